#!/bin/sh
# Where the instructions go: callgrind on one call of each road (md4c, tree,
# once; see compare.cc) on a file, the heaviest functions by inclusive and by
# self cost, in instructions per input byte, and the road's allocation calls
# per MB from the counting build.  Not part of make bench; for before/after
# comparisons of speed work.
#   usage: bench/profile.sh BUILD_DIR FILE [ROAD ...]   (default: once tree)
#   TOP=n  functions per list, default 10
#   CALL=n profile the n-th call of the process (1: the first), default 1
set -eu

build=$1
file=$2
shift 2
[ $# -gt 0 ] || set -- once tree
top=${TOP:-10}
call=${CALL:-1}
bench="$build/bench/compare_bench"
counted="$build/bench/compare_bench_counted"
size=$(wc -c <"$file")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the top lines of callgrind_annotate's list ($2: yes for inclusive)
# of a dump ($1) as "instructions/byte  share  function", leaving out the
# frames above the road itself (the process start, main, the road's own
# wrapper), which hold 100% by construction.
heaviest() {
  callgrind_annotate --inclusive="$2" --threshold=100 "$1" 2>/dev/null |
    awk -v b="$size" -v top="$top" '
      /^-+$/ { sep++ }
      sep >= 4 && /^ *[0-9,]+ +\(/ {
        line = $0
        n = $1; gsub(/,/, "", n)
        share = ""
        if (match(line, /\( *[0-9.]+%\)/))
          share = substr(line, RSTART + 1, RLENGTH - 2)
        sub(/^ *[0-9,]+ +\([^)]*\) +/, "", line)
        sub(/ \[[^]]*\]$/, "", line)
        sub(/^[^:]*:/, "", line)
        if (line ~ /PROGRAM TOTALS|^\(below main\)|^main$|__libc_start|^0x0|S_calls|S_once|S_tree|S_md4c|S_pack/)
          next
        if (shown++ < top)
          printf "  %8.2f %7s  %s\n", n / b, share, line
      }'
}

for road in "$@"; do
  rm -f "$work"/cg.out*
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    "$bench" --path "$road" --calls "$call" "$file" >/dev/null 2>&1
  dump="$work/cg.out.$call"
  total=$(awk '/^summary:/ { print $2 }' "$dump")
  echo
  echo "== $road, call $call, on $file ($size bytes):" \
    "$(awk -v n="$total" -v b="$size" 'BEGIN { printf "%.1f", n / b }') instructions per byte"
  echo "   inclusive (instructions per byte, share, function)"
  heaviest "$dump" yes
  echo "   self"
  heaviest "$dump" no
  "$counted" --path "$road" --calls "$call" "$file" | tail -n 1 |
    awk -v b="$size" '{ for (i = 1; i < NF; i++) v[$i] = $(i + 1)
      mb = b / 1e6
      printf "   allocation calls per MB: malloc %.0f, calloc %.0f, realloc %.0f, free %.0f\n",
        v["malloc"] / mb, v["calloc"] / mb, v["realloc"] / mb, v["free"] / mb }'
done
