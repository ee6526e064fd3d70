# Runs at install time: writes ledra.pc for the prefix the installation
# really uses (cmake --install --prefix may differ from the configured one)
# and installs it, honouring DESTDIR.  A libdir or includedir given as an
# absolute path is written as it stands.
#   LEDRA_PC_TEMPLATE  the ledra.pc.in template, configured at build time
#   LEDRA_PC_OUTPUT    where to write the result before installing it
#   LEDRA_LIBDIR, LEDRA_INCLUDEDIR  CMAKE_INSTALL_LIBDIR and _INCLUDEDIR
set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${LEDRA_${dir}}")
    set(pc_${dir} "${LEDRA_${dir}}")
    set(abs_${dir} "${LEDRA_${dir}}")
  else()
    set(pc_${dir} "\${prefix}/${LEDRA_${dir}}")
    set(abs_${dir} "${CMAKE_INSTALL_PREFIX}/${LEDRA_${dir}}")
  endif()
endforeach()
set(pc_libdir "${pc_LIBDIR}")
set(pc_includedir "${pc_INCLUDEDIR}")
configure_file("${LEDRA_PC_TEMPLATE}" "${LEDRA_PC_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${abs_LIBDIR}/pkgconfig" TYPE FILE
     FILES "${LEDRA_PC_OUTPUT}")
