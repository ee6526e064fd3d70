# Runs ledra-render once and checks what it did.  Variables:
#   PROGRAM          the program to run
#   ARGS             its arguments, separated by spaces
#   WORKDIR          the directory to run it in
#   INPUT            file given as standard input (optional)
#   EXPECT_STDOUT    file whose bytes standard output must equal (optional)
#   STDOUT_HAS       text standard output must contain (optional)
#   STDERR_LINE      the one line standard error must hold (default: none)
#   STDERR_HAS       text standard error must contain (instead of exact)
#   EXPECT_STATUS    exit status, or "nonzero" (default 0)
#   WRITTEN          file the program writes (removed before the run)
#   EXPECT_WRITTEN   file whose bytes WRITTEN must equal
if(NOT DEFINED EXPECT_STATUS)
  set(EXPECT_STATUS 0)
endif()
separate_arguments(arg_list UNIX_COMMAND "${ARGS}")

if(DEFINED WRITTEN)
  file(REMOVE ${WRITTEN})
endif()
set(run_options)
if(DEFINED INPUT)
  list(APPEND run_options INPUT_FILE ${INPUT})
endif()
execute_process(COMMAND ${PROGRAM} ${arg_list}
  WORKING_DIRECTORY ${WORKDIR}
  ${run_options}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

set(failed FALSE)
macro(fail message)
  message(SEND_ERROR "${message}")
  set(failed TRUE)
endmacro()

if(EXPECT_STATUS STREQUAL "nonzero")
  if(status STREQUAL "0")
    fail("exit status 0, expected a failure")
  endif()
elseif(NOT status STREQUAL EXPECT_STATUS)
  fail("exit status '${status}', expected ${EXPECT_STATUS}")
endif()

if(DEFINED EXPECT_STDOUT)
  file(READ ${EXPECT_STDOUT} expected)
  if(NOT out STREQUAL expected)
    fail("standard output differs\n--- got:\n${out}--- expected:\n${expected}")
  endif()
endif()
if(DEFINED STDOUT_HAS)
  string(FIND "${out}" "${STDOUT_HAS}" at)
  if(at EQUAL -1)
    fail("standard output lacks '${STDOUT_HAS}':\n${out}")
  endif()
endif()

if(DEFINED EXPECT_WRITTEN)
  if(NOT EXISTS ${WRITTEN})
    fail("${WRITTEN} was not written")
  else()
    file(READ ${WRITTEN} written)
    file(READ ${EXPECT_WRITTEN} expected)
    if(NOT written STREQUAL expected)
      fail("${WRITTEN} differs\n--- got:\n${written}--- expected:\n${expected}")
    endif()
  endif()
endif()

if(DEFINED STDERR_HAS)
  string(FIND "${err}" "${STDERR_HAS}" at)
  if(at EQUAL -1)
    fail("standard error lacks '${STDERR_HAS}':\n${err}")
  endif()
else()
  set(expected_err "")
  if(DEFINED STDERR_LINE)
    set(expected_err "${STDERR_LINE}\n")
  endif()
  if(NOT err STREQUAL expected_err)
    fail("standard error differs\n--- got:\n${err}--- expected:\n${expected_err}")
  endif()
endif()

if(failed)
  message(FATAL_ERROR "ledra-render ${ARGS}: check failed")
endif()
