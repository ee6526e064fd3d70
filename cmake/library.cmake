# Reads the library's compile from cmake/library.txt, the one place it is
# described, into
#   LEDRA_LIBRARY_SOURCES, LEDRA_PACK_SOURCES  sources (absolute paths)
#   LEDRA_LIBRARY_STANDARD                    the C++ standard, as CMake
#                                             numbers it (20)
#   LEDRA_LIBRARY_FLAGS                       flags of both
#   LEDRA_LIBRARY_INCLUDES, LEDRA_PACK_INCLUDES
#   LEDRA_LIBRARY_DEFINES, LEDRA_PACK_DEFINES
# and defines the functions that build the library's variants from it.
# Every source of src/ and extensions/ must be listed: a unit added without
# its line stops the configuration with a message, not at the link.
set(ledra_list ${CMAKE_CURRENT_LIST_DIR}/library.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ledra_list})
file(STRINGS ${ledra_list} ledra_lines)
foreach(kind SOURCES FLAGS INCLUDES DEFINES)
  set(LEDRA_LIBRARY_${kind})
  set(LEDRA_PACK_${kind})
endforeach()
foreach(line ${ledra_lines})
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  elseif(NOT line MATCHES "^([a-z-]+)[ \t]+(.+)$")
    message(FATAL_ERROR "${ledra_list}: cannot read \"${line}\"")
  endif()
  set(value ${CMAKE_MATCH_2})
  if(CMAKE_MATCH_1 STREQUAL "standard")
    string(REGEX REPLACE "^c\\+\\+" "" LEDRA_LIBRARY_STANDARD ${value})
  elseif(CMAKE_MATCH_1 STREQUAL "flag")
    list(APPEND LEDRA_LIBRARY_FLAGS ${value})
  elseif(CMAKE_MATCH_1 STREQUAL "include")
    list(APPEND LEDRA_LIBRARY_INCLUDES ${PROJECT_SOURCE_DIR}/${value})
  elseif(CMAKE_MATCH_1 STREQUAL "define")
    list(APPEND LEDRA_LIBRARY_DEFINES ${value})
  elseif(CMAKE_MATCH_1 STREQUAL "source")
    list(APPEND LEDRA_LIBRARY_SOURCES ${PROJECT_SOURCE_DIR}/${value})
  elseif(CMAKE_MATCH_1 STREQUAL "pack-include")
    list(APPEND LEDRA_PACK_INCLUDES ${PROJECT_SOURCE_DIR}/${value})
  elseif(CMAKE_MATCH_1 STREQUAL "pack-define")
    list(APPEND LEDRA_PACK_DEFINES ${value})
  elseif(CMAKE_MATCH_1 STREQUAL "pack")
    list(APPEND LEDRA_PACK_SOURCES ${PROJECT_SOURCE_DIR}/${value})
  else()
    message(FATAL_ERROR "${ledra_list}: unknown kind \"${CMAKE_MATCH_1}\"")
  endif()
endforeach()

foreach(dir src extensions)
  file(GLOB present CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cc)
  foreach(source ${present})
    if(NOT source IN_LIST LEDRA_LIBRARY_SOURCES AND
       NOT source IN_LIST LEDRA_PACK_SOURCES)
      file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
      message(FATAL_ERROR "${name} is not listed in cmake/library.txt")
    endif()
  endforeach()
endforeach()

# A static build of the library's sources under <name>, with the extra
# definitions given (as the counted and fuzzing builds need); it exports
# the public and private headers to what links it.
function(ledra_library_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEFINES")
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${LEDRA_LIBRARY_SOURCES})
  target_compile_options(${name} PRIVATE ${LEDRA_LIBRARY_FLAGS})
  target_compile_definitions(${name} PRIVATE ${LEDRA_LIBRARY_DEFINES}
                             ${arg_DEFINES})
  target_include_directories(${name} PUBLIC ${LEDRA_LIBRARY_INCLUDES})
endfunction()

# The pack built statically over the library variant <library>.
function(ledra_pack_variant name library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEFINES")
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${LEDRA_PACK_SOURCES})
  target_compile_options(${name} PRIVATE ${LEDRA_LIBRARY_FLAGS})
  target_compile_definitions(${name} PUBLIC LEDRA_EXTENSIONS_STATIC
                             PRIVATE ${LEDRA_PACK_DEFINES} ${arg_DEFINES})
  target_include_directories(${name} PUBLIC ${LEDRA_PACK_INCLUDES})
  target_link_libraries(${name} PUBLIC ${library})
endfunction()
