# Install rules: the layout a distribution packages as it stands.
#   include/ledra.h, include/ledra_extension.h
#   lib/libledra.so.0.28.3.12, libledra.so.0 (the SONAME), libledra.so, and
#   lib/libledra.a
#   lib/cmake/ledra/  package configuration, version file and targets
#   lib/libledra_extensions.so.*, .so and .a (the extension pack)
#   lib/pkgconfig/ledra.pc, ledra_extensions.pc
#   bin/ledra-render and share/man/man1/ledra-render.1 (with the examples)
#   share/doc/ledra/  README, guide, changes, licence, and the generated
#                     reference (html/, and man3 pages) when LEDRA_DOCS is on
# Every path follows GNUInstallDirs, so CMAKE_INSTALL_LIBDIR and friends may
# be relative or absolute, and DESTDIR staging works for all of them.
include(CMakePackageConfigHelpers)

set(LEDRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ledra)

install(TARGETS ledra ledra_static ledra_default EXPORT ledraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(EXPORT ledraTargets NAMESPACE ledra::
  DESTINATION ${LEDRA_CMAKE_DIR})

# find_package(ledra 0.28) accepts any 0.28.x.y at least as new as the
# request, and no other minor version: each minor version follows a new
# revision of CommonMark and so may change what a document renders to.
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ledraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ledraConfig.cmake
  INSTALL_DESTINATION ${LEDRA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ledraConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ledraConfig.cmake
              ${PROJECT_BINARY_DIR}/ledraConfigVersion.cmake
  DESTINATION ${LEDRA_CMAKE_DIR})

# ledra.pc (and ledra_extensions.pc for the extension pack) names the
# prefix of the installation, which is known only when it runs; the project
# fields are filled in now and the paths then.
foreach(var pc_prefix pc_libdir pc_includedir)
  set(${var} "@${var}@")
endforeach()
foreach(pc ledra ledra_extensions)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in
                 ${PROJECT_BINARY_DIR}/${pc}.pc.in @ONLY)
  install(CODE "
    set(LEDRA_PC_TEMPLATE \"${PROJECT_BINARY_DIR}/${pc}.pc.in\")
    set(LEDRA_PC_OUTPUT \"${PROJECT_BINARY_DIR}/${pc}.pc\")
    set(LEDRA_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(LEDRA_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/write_pc.cmake)
endforeach()

if(LEDRA_EXAMPLES)
  install(TARGETS ledra-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${PROJECT_SOURCE_DIR}/docs/ledra-render.1.in
                 ${PROJECT_BINARY_DIR}/docs/ledra-render.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/docs/ledra-render.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/guide.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(LEDRA_DOCS)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/man/man3
          DESTINATION ${CMAKE_INSTALL_MANDIR})
endif()
