#!/bin/sh
# ledra-render's batch mode where a terminal or a signal is involved:
#   progress   on a terminal (script(1) gives it one) the progress line is
#              drawn on standard error and ends with every file counted;
#   interrupt  SIGINT in the middle of a run ends it by that signal, leaves
#              no temporary file, and every output written is whole.
#   usage: batch_terminal.sh PROGRAM WORK_DIR progress|interrupt
set -eu
program=$1
work=$2
case_name=$3

rm -rf "$work"
mkdir -p "$work/tree"
cd "$work"

fail() {
  echo "batch_terminal.sh $case_name: $*" >&2
  exit 1
}

# count files of about size bytes each, in ten directories.
make_tree() {
  count=$1
  size=$2
  awk -v size="$size" 'BEGIN {
    line = "Some *emphasis*, a [link](https://example.org) and `code`.\n\n"
    while (length(text) < size) text = text line
    printf "%s", text }' >"$work/body"
  i=0
  while [ "$i" -lt "$count" ]; do
    d="tree/d$((i % 10))"
    mkdir -p "$d"
    {
      printf '# Document %d\n\n' "$i"
      cat "$work/body"
    } >"$d/f$i.md"
    i=$((i + 1))
  done
}

case $case_name in
progress)
  make_tree 40 2000
  script -qec "'$program' --out-dir out --jobs 2 tree" /dev/null >log 2>&1 ||
    fail "the run failed: $(cat log)"
  grep -q 'ledra-render: 40/40 files, [0-9.]* MB, [0-9.]* MB/s' log ||
    fail "no final progress line: $(cat log)"
  # Without a terminal: nothing on standard error.
  "$program" --out-dir out2 --jobs 2 tree 2>err
  [ ! -s err ] || fail "progress without a terminal: $(cat err)"
  ;;
interrupt)
  make_tree 300 60000
  "$program" --out-dir out --jobs 2 tree &
  pid=$!
  sleep 0.3
  kill -INT "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  # 130: ended by SIGINT; 0: it finished before the signal came.
  [ "$status" -eq 130 ] || [ "$status" -eq 0 ] ||
    fail "exit status $status after SIGINT"
  left=$(find out -name '.ledra-*' | wc -l)
  [ "$left" -eq 0 ] || fail "$left temporary files left behind"
  for page in $(find out -name '*.html'); do
    rel=${page#out/}
    "$program" "tree/${rel%.html}.md" | cmp -s - "$page" ||
      fail "$page is not whole"
  done
  ;;
*)
  fail "unknown case"
  ;;
esac
