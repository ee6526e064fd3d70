# Stages an installation with DESTDIR and checks its layout: the files a
# distribution package carries, the SONAME links, and a ledra.pc that names
# the installation's own prefix.
#   BUILD_DIR  the build to install     STAGE   the DESTDIR to use
#   PREFIX     the prefix to install to LIBDIR, INCLUDEDIR, BINDIR, MANDIR,
#   DOCDIR     the GNUInstallDirs paths (relative or absolute)
#   SOVERSION, LIBVERSION   the expected library names
#   EXAMPLES   whether ledra-render is installed
file(REMOVE_RECURSE "${STAGE}")
set(ENV{DESTDIR} "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                        --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "staged install failed: ${status}")
endif()

foreach(dir LIBDIR INCLUDEDIR BINDIR MANDIR DOCDIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(${dir} "${STAGE}${${dir}}")
  else()
    set(${dir} "${STAGE}${PREFIX}/${${dir}}")
  endif()
endforeach()

set(expected
  "${INCLUDEDIR}/ledra.h" "${INCLUDEDIR}/ledra_extension.h"
  "${LIBDIR}/libledra.so.${LIBVERSION}" "${LIBDIR}/libledra.a"
  "${LIBDIR}/cmake/ledra/ledraConfig.cmake"
  "${LIBDIR}/cmake/ledra/ledraConfigVersion.cmake"
  "${LIBDIR}/cmake/ledra/ledraTargets.cmake"
  "${LIBDIR}/pkgconfig/ledra.pc" "${DOCDIR}/guide.md" "${DOCDIR}/README.md")
if(EXAMPLES)
  list(APPEND expected "${BINDIR}/ledra-render"
                       "${MANDIR}/man1/ledra-render.1")
endif()
foreach(f ${expected})
  if(NOT EXISTS "${f}")
    message(SEND_ERROR "not installed: ${f}")
  endif()
endforeach()

# libledra.so -> libledra.so.N -> libledra.so.N.x.y.z
foreach(link "libledra.so:libledra.so.${SOVERSION}"
             "libledra.so.${SOVERSION}:libledra.so.${LIBVERSION}")
  string(REPLACE ":" ";" pair "${link}")
  list(GET pair 0 name)
  list(GET pair 1 target)
  file(READ_SYMLINK "${LIBDIR}/${name}" got)
  if(NOT got STREQUAL target)
    message(SEND_ERROR "${name} points to '${got}', expected ${target}")
  endif()
endforeach()

file(STRINGS "${LIBDIR}/pkgconfig/ledra.pc" pc_prefix REGEX "^prefix=")
if(NOT pc_prefix STREQUAL "prefix=${PREFIX}")
  message(SEND_ERROR "ledra.pc says '${pc_prefix}', installed to ${PREFIX}")
endif()
file(REMOVE_RECURSE "${STAGE}")
