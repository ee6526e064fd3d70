# The manual page and --help name the same options, and groff reads the
# page without a warning.  Variables: PROGRAM, MANUAL (ledra-render.1.in),
# WORK (a scratch directory for the page groff reads).
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help
                RESULT_VARIABLE status)
file(READ ${MANUAL} manual)
string(REPLACE "\\-" "-" manual_text "${manual}")
set(pattern "(^|[ ,(])(-[a-z]|--[a-z][a-z0-9-]*)")
foreach(source help manual_text)
  string(REGEX MATCHALL "${pattern}" found "${${source}}")
  set(names)
  foreach(match ${found})
    string(REGEX REPLACE "^[ ,(]" "" match "${match}")
    list(APPEND names "${match}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${source}_names "${names}")
endforeach()
if(NOT "${help_names}" STREQUAL "${manual_text_names}")
  message(FATAL_ERROR "--help and the manual name different options\n"
                      "--help:  ${help_names}\nmanual:  ${manual_text_names}")
endif()
find_program(GROFF groff)
if(GROFF)
  string(REPLACE "@PROJECT_VERSION@" "0" page "${manual}")
  file(WRITE ${WORK}/ledra-render.1 "${page}")
  execute_process(COMMAND ${GROFF} -man -ww -z -Tutf8
                          ${WORK}/ledra-render.1
                  ERROR_VARIABLE warnings)
  if(NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff warns about the manual:\n${warnings}")
  endif()
endif()
