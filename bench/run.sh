#!/bin/sh
# Runs the benchmark: builds the corpora, then on each corpus alternates
# ledra_bench and md4c_bench (ledra, md4c, ledra, md4c ...), one warm-up and
# one timed conversion per invocation, and prints the medians, the ratio of
# ledra's to md4c's parse+render throughput, and both programs' peak memory;
# then the side-by-side report of compare.sh (one process, every round,
# instructions per byte, memory, threads), and the batch benchmark of
# batch.sh (10,000 files converted by ledra-render's batch mode and by
# shell loops over md4c).
#   usage: bench/run.sh [BUILD_DIR]     (default: build-bench)
#   ROUNDS=n  number of alternating rounds, default 11 (compare.sh's other
#             settings are described there)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-build-bench}
case $build in
/*) ;;
*) [ -d "$build" ] || build="$root/$build" ;;
esac
rounds=${ROUNDS:-11}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "run.sh: need root to run: $*" >&2
    exit 1
  fi
}

apt_install() {
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "$@" >/dev/null
}

# md4c (found through pkg-config) and GNU time, installed only when missing.
if ! pkg-config --exists md4c-html 2>/dev/null; then
  echo "installing md4c ..."
  apt_install pkg-config libmd4c-dev libmd4c-html0-dev
fi
if [ ! -x /usr/bin/time ]; then
  echo "installing time ..."
  apt_install time
fi
# valgrind: callgrind counts the instructions per byte, and its header lets
# compare_bench mark each call as a dump of its own, hence the rebuild.
rebuild=no
if ! command -v valgrind >/dev/null 2>&1; then
  echo "installing valgrind ..."
  apt_install valgrind
  rebuild=yes
fi

ledra="$build/bench/ledra_bench"
md4c="$build/bench/md4c_bench"
if [ "$rebuild" = yes ] || [ ! -x "$md4c" ] ||
  [ ! -x "$build/bench/compare_bench" ] || [ ! -x "$build/bench/md4c_render" ]; then
  # md4c or valgrind may have been installed after the build was configured.
  cmake "$build" >/dev/null
  cmake --build "$build" --target md4c_bench compare_bench \
    compare_bench_counted md4c_render >/dev/null
fi
for p in "$ledra" "$md4c"; do
  if [ ! -x "$p" ]; then
    echo "run.sh: $p missing; build $build with -DLEDRA_BENCH=ON" >&2
    exit 1
  fi
done

"$here/make_corpora.sh"
"$here/make_gfm_corpus.sh"
corpus="$here/corpus"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Median seconds of one measure ($2) in a sample file ($1).
med() {
  awk -v k="$2" '$1 == k { print $2 }' "$1" | median
}

echo
echo "$rounds alternating rounds per corpus; medians; MB = 10^6 bytes of input"
printf '%-12s %10s %12s %13s %12s %12s %7s\n' corpus size \
  "ledra parse" "ledra render" "ledra total" "md4c total" ratio
printf '%-12s %10s %12s %13s %12s %12s %7s\n' "" bytes MB/s MB/s MB/s MB/s ""
# gfm and tables: the pack's corpora, both programs with their table,
# strikethrough, task-list and autolink extensions (ledra also runs its tag
# filter, which md4c does not have).
for name in examples doc gfm tables; do
  file="$corpus/$name.md"
  flags=
  case $name in gfm | tables) flags=--gfm ;; esac
  : >"$work/ledra"
  : >"$work/md4c"
  i=0
  while [ "$i" -lt "$rounds" ]; do
    "$ledra" -n 1 -w 1 --raw $flags "$file" >>"$work/ledra"
    "$md4c" -n 1 -w 1 --raw $flags "$file" >>"$work/md4c"
    i=$((i + 1))
  done
  size=$(wc -c <"$file")
  awk -v n="$name" -v s="$size" \
    -v p="$(med "$work/ledra" parse)" -v r="$(med "$work/ledra" render)" \
    -v t="$(med "$work/ledra" total)" -v m="$(med "$work/md4c" total)" \
    'BEGIN { mb = s / 1e6
      printf "%-12s %10d %12.1f %13.1f %12.1f %12.1f %7.2f\n",
             n, s, mb / p, mb / r, mb / t, mb / m, m / t }'
done

# Every output format rendering the same parsed trees: instructions per
# byte and MB/s, each next to the HTML renderer's.
"$here/render.sh" "$build"

# Peak memory of one whole conversion of the 10 MB corpus, input buffer
# included.
rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
file="$corpus/examples.md"
echo
echo "peak RSS, one conversion of examples.md ($(wc -c <"$file") bytes, input buffer included):"
printf '  ledra %8d kB\n' "$(rss "$ledra" -n 1 -w 0 --total-only "$file")"
printf '  md4c  %8d kB\n' "$(rss "$md4c" -n 1 -w 0 --total-only "$file")"

"$here/compare.sh" "$build"

# Folders of documents: ledra-render's batch mode against shell loops.
"$here/batch.sh" "$build"
