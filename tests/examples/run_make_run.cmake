# `make run FILE=...` with a file name that holds spaces and quotes.  The
# rule's configure and build steps are skipped (CMAKE=true) and RUN_BUILD
# points at a directory holding the program already built.  Variables:
#   PROGRAM  the program;  SOURCE  the source tree;  WORK  a scratch directory
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/examples)
file(CREATE_LINK ${PROGRAM} ${WORK}/examples/ledra-render SYMBOLIC)
set(name "${WORK}/my \"new\" notes's.md")
file(WRITE ${name} "# Notes\n")
find_program(MAKE_PROGRAM NAMES gmake make REQUIRED)
# When the suite itself runs under make (`make check`), the outer make's
# flags reach this one through the environment and can turn on its
# "Entering directory" lines; the rule's output must be the HTML alone.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS
                        --unset=MFLAGS --unset=MAKELEVEL
                        ${MAKE_PROGRAM} -s --no-print-directory -C ${SOURCE} run CMAKE=true
                        RUN_BUILD=${WORK} "FILE=${name}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0" OR NOT out STREQUAL "<h1>Notes</h1>\n")
  message(FATAL_ERROR "make run FILE=\"${name}\": status ${status}\n"
                      "--- output:\n${out}--- errors:\n${err}")
endif()
