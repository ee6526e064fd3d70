# Runs ledra-render's batch mode (--out-dir) on a tree made here and checks
# what it wrote.  Variables:
#   PROGRAM   the program to run
#   WORK      a scratch directory, emptied first
#   CASE      which run: tree, formats, full_html, long_line, in_place,
#             out_dir_inside, render_failure
# Every output is compared with the program's output for that file alone
# (without --out-dir), and the list of files under the output directory is
# compared whole, so that a temporary file left behind or an output written
# where it should not be fails the check.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/run)
set(tree ${WORK}/tree)
set(out ${WORK}/out)

set(failed FALSE)
macro(fail message)
  message(SEND_ERROR "${message}")
  set(failed TRUE)
endmacro()

# Runs the program in WORK/run; sets status, stdout and stderr.
function(run_program)
  execute_process(COMMAND ${PROGRAM} ${ARGN}
    WORKING_DIRECTORY ${WORK}/run
    RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(status "${status}" PARENT_SCOPE)
  set(stdout "${stdout}" PARENT_SCOPE)
  set(stderr "${stderr}" PARENT_SCOPE)
endfunction()

# got and want, lists, must hold the same items in any order.
function(check_same_items what got want)
  list(SORT got)
  list(SORT want)
  if(NOT "${got}" STREQUAL "${want}")
    string(REPLACE ";" "\n" got "${got}")
    string(REPLACE ";" "\n" want "${want}")
    fail("${what} differ\n--- got:\n${got}\n--- expected:\n${want}")
  endif()
  set(failed ${failed} PARENT_SCOPE)
endfunction()

# Runs the batch with ARGN and checks its status and the set of lines on
# standard error (in any order: the threads finish in any order).
function(run_batch expect_status expect_lines)
  run_program(${ARGN})
  if(NOT "${status}" STREQUAL "${expect_status}")
    fail("status ${status}, expected ${expect_status}\n${stderr}")
  endif()
  string(REGEX REPLACE "\n$" "" got "${stderr}")
  string(REPLACE "\n" ";" got "${got}")
  check_same_items("lines of standard error" "${got}" "${expect_lines}")
  set(failed ${failed} PARENT_SCOPE)
endfunction()

# The files under dir (hidden ones too), relative to it, must be expected.
function(check_files dir expected)
  file(GLOB_RECURSE got LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  check_same_items("files under ${dir}" "${got}" "${expected}")
  set(failed ${failed} PARENT_SCOPE)
endfunction()

# The file must hold exactly text.
function(check_content file text)
  file(READ ${file} content)
  if(NOT "${content}" STREQUAL "${text}")
    fail("${file} holds something else:\n${content}")
  endif()
  set(failed ${failed} PARENT_SCOPE)
endfunction()

# The output file must hold what the program writes for the input alone,
# with the options in ARGN.
function(check_output input output)
  run_program(${ARGN} ${input})
  if(NOT EXISTS ${output})
    fail("${output} was not written")
  else()
    file(READ ${output} written)
    if(NOT "${written}" STREQUAL "${stdout}")
      fail("${output} differs from the output for ${input} alone\n"
           "--- got:\n${written}--- expected:\n${stdout}")
    endif()
  endif()
  set(failed ${failed} PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "tree")
  # Each file is a document of its own: a missing final line end, an open
  # fence or a reference definition does not reach into another file.
  file(WRITE ${tree}/a.md "# A\n\n[ref] text")
  file(WRITE ${tree}/sub/b.markdown "```\nan open fence\n")
  file(WRITE ${tree}/sub/deep/C.MD "c *em*\n\n[ref]: /url\n")
  file(WRITE ${tree}/notes.txt "not Markdown\n")
  # A directory named like a document is a directory: it is searched.
  file(WRITE ${tree}/dir.md/inner.md "# Inner\n")
  # A link to a file is read; a link to a directory is not followed.
  file(CREATE_LINK sub/deep/C.MD ${tree}/linked.md SYMBOLIC)
  file(CREATE_LINK sub ${tree}/linkdir SYMBOLIC)
  # Failures, each reported while the rest goes on.
  file(CREATE_LINK nowhere ${tree}/broken.md SYMBOLIC)
  execute_process(COMMAND mkfifo ${tree}/fifo.md)
  file(WRITE ${tree}/blocked/x.md "x\n")
  file(WRITE ${out}/blocked "a file where a directory must go\n")
  file(WRITE ${tree}/taken.md "t\n")
  file(MAKE_DIRECTORY ${out}/taken.html)
  # Paths given as FILE land inside the output directory whatever they
  # hold: ".." components and absolute paths included.
  file(WRITE ${WORK}/outside/escape.md "escape\n")
  file(WRITE ${WORK}/outside/up.md "up\n")
  file(WRITE ${WORK}/outside/abs.md "abs\n")
  file(MAKE_DIRECTORY ${WORK}/run/x)
  string(REGEX REPLACE "^/+" "" abs_rel "${WORK}/outside/abs.html")
  set(messages
    "ledra-render: cannot open ../tree/broken.md: No such file or directory"
    "ledra-render: cannot read ../tree/fifo.md: not a regular file"
    "ledra-render: cannot write ../out/blocked/x.html: Not a directory"
    "ledra-render: cannot write ../out/taken.html: Is a directory"
    "ledra-render: cannot write ../out/outside/escape.html for ../outside/./escape.md: also the output of ../outside/escape.md")
  set(total 13)
  # Root reads any file, so the unreadable one exists for other users only.
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT uid STREQUAL "0")
    file(WRITE ${tree}/secret.md "s\n")
    file(CHMOD ${tree}/secret.md PERMISSIONS OWNER_WRITE)
    list(APPEND messages
      "ledra-render: cannot open ../tree/secret.md: Permission denied")
    math(EXPR total "${total} + 1")
  endif()
  list(LENGTH messages failures)
  list(APPEND messages "ledra-render: ${failures} of ${total} files failed")
  run_batch(2 "${messages}" --out-dir ../out --jobs 4 ../tree
    ../outside/escape.md ${WORK}/outside/abs.md x/../../outside/up.md
    ../outside/./escape.md --smart)
  check_files(${out} "a.html;blocked;dir.md/inner.html;linked.html;sub/b.html;sub/deep/C.html;outside/escape.html;outside/up.html;${abs_rel}")
  foreach(pair "tree/a.md:a.html" "tree/sub/b.markdown:sub/b.html"
               "tree/sub/deep/C.MD:sub/deep/C.html"
               "tree/dir.md/inner.md:dir.md/inner.html"
               "tree/linked.md:linked.html"
               "outside/escape.md:outside/escape.html"
               "outside/up.md:outside/up.html"
               "outside/abs.md:${abs_rel}")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 input)
    list(GET pair 1 output)
    check_output(${WORK}/${input} ${out}/${output} --smart)
  endforeach()
  # Nothing was written beside the output directory.
  check_files(${WORK}/outside "abs.md;escape.md;up.md")
  check_files(${WORK}/run "")

elseif(CASE STREQUAL "formats")
  # Each format's suffix; a name without a Markdown suffix keeps its own.
  file(WRITE ${tree}/doc.md "# Doc\n\nSome *text* and `code`.\n")
  file(WRITE ${tree}/notes.txt "Plain notes.\n")
  foreach(pair html:html xml:xml commonmark:md latex:tex man:1
               plaintext:txt)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 format)
    list(GET pair 1 suffix)
    run_batch(0 "" --out-dir ../out/${format} --to ${format} --jobs 1
      ../tree/doc.md ../tree/notes.txt)
    check_files(${out}/${format} "tree/doc.${suffix};tree/notes.txt.${suffix}")
    check_output(../tree/doc.md ${out}/${format}/tree/doc.${suffix}
                 --to ${format})
  endforeach()

elseif(CASE STREQUAL "full_html")
  # Whole pages: the title from the first heading, else the file name.
  file(WRITE ${tree}/titled.md "Intro.\n\n## Fish & <i>chips</i>\n\n# Later\n")
  file(WRITE ${tree}/plain.md "No heading & no title.\n")
  run_batch(0 "" --out-dir ../out -f --css "s.css?a=1&b=2" ../tree)
  check_files(${out} "titled.html;plain.html")
  check_output(../tree/titled.md ${out}/titled.html -f --css "s.css?a=1&b=2")
  check_output(../tree/plain.md ${out}/plain.html --full-html
               "--css=s.css?a=1&b=2")
  file(READ ${out}/titled.html page)
  string(FIND "${page}" "<title>Fish &amp; chips</title>" at)
  if(at EQUAL -1)
    fail("titled.html has not the heading's title:\n${page}")
  endif()
  file(READ ${out}/plain.html page)
  string(FIND "${page}" "<title>plain.md</title>" at)
  if(at EQUAL -1)
    fail("plain.html has not the file name as title:\n${page}")
  endif()
  # A title holds at most 1024 bytes of the heading, cut before a character
  # that would cross the limit: "x" and 511 two-byte characters.
  string(REPEAT "é" 600 long)
  string(REPEAT "é" 511 cut)
  file(WRITE ${tree}/long.md "# x${long}\n")
  run_batch(0 "" --out-dir ../out -f ../tree/long.md)
  file(READ ${out}/tree/long.html page)
  string(FIND "${page}" "<title>x${cut}</title>" at)
  if(at EQUAL -1)
    fail("long.html's title is not cut at a character:\n${page}")
  endif()

elseif(CASE STREQUAL "long_line")
  # A line longer than one read of the input stays one line, in one file,
  # in files joined and in a batch.
  string(REPEAT "x" 70000 xs)
  file(WRITE ${tree}/long.md "${xs}")
  foreach(args "../tree/long.md" "../tree/long.md;../tree/long.md")
    run_program(${args})
    set(want "<p>${xs}</p>\n")
    if(args MATCHES ";")
      set(want "<p>${xs}\n${xs}</p>\n")
    endif()
    if(NOT "${stdout}" STREQUAL "${want}")
      fail("${args}: a long line was cut")
    endif()
  endforeach()
  run_batch(0 "" --out-dir ../out ../tree)
  check_content(${out}/long.html "<p>${xs}</p>\n")

elseif(CASE STREQUAL "in_place")
  # The output directory may be the input's: the pages go beside their
  # sources, but an output never replaces its input.
  file(WRITE ${tree}/a.md "# A\n")
  run_batch(0 "" --out-dir ../tree ../tree)
  check_files(${tree} "a.md;a.html")
  run_batch(2 "ledra-render: cannot write ../tree/a.md: it is the input file;ledra-render: 1 of 1 files failed"
    --out-dir ../tree --to commonmark ../tree)
  check_files(${tree} "a.md;a.html")
  check_content(${tree}/a.md "# A\n")

elseif(CASE STREQUAL "out_dir_inside")
  # An output directory inside the tree being read is not read itself, so
  # a second run converts the same files.
  file(WRITE ${tree}/a.md "# A\n")
  file(WRITE ${tree}/b/c.md "c\n")
  foreach(round 1 2)
    run_batch(0 "" --out-dir ../tree/site --to commonmark ../tree)
    check_files(${tree} "a.md;b/c.md;site/a.md;site/b/c.md")
  endforeach()

elseif(CASE STREQUAL "render_failure")
  # A rendering that fails (the program runs over a library whose output
  # limit is 4 KB) is reported, and the other files are converted.
  file(WRITE ${tree}/good.md "good\n")
  string(REPEAT "Too long for the limit. " 250 long)
  file(WRITE ${tree}/bad.md "${long}\n")
  run_batch(2 "ledra-render: cannot render ../tree/bad.md: the html output is too large (over 1073741823 bytes);ledra-render: 1 of 2 files failed"
    --out-dir ../out ../tree)
  check_files(${out} "good.html")

else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()

if(failed)
  message(FATAL_ERROR "batch case ${CASE}: check failed")
endif()
