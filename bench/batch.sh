#!/bin/sh
# The batch benchmark: a folder of documents cut from the real-document
# corpus (bench/corpus/doc.md), converted to HTML files
#   - by ledra-render's batch mode on 1 thread and on THREADS threads,
#   - by a shell loop running md4c's converter once per file (md4c_render,
#     bench/md4c_render.c; Debian has md4c's library but not its md2html),
#   - by the same loop spread over THREADS processes with xargs -P,
#   - by a shell loop running ledra-render once per file,
# ROUNDS rounds, the roads in the same order in each; prints the median
# time, documents per second and MB per second of each road, and the
# median over rounds of the md4c loop's time divided by the road's.
#   usage: bench/batch.sh [BUILD_DIR]       (default: build-bench)
#   BATCH_ROUNDS=n   rounds (default 5)
#   BATCH_JOBS=n     threads and processes of the parallel roads (default:
#                    the cores)
#   BATCH_DOCS=n     documents to cut (default 10000)
#
# The cut: document k (from 0) starts at the first heading line («#» to
# «######» and a space) at or after byte k * size / n of doc.md, or at the
# first line after byte (k + 1/2) * size / n when no heading comes first,
# so that the documents begin where sections begin and have about the same
# size.  They go into bench/corpus/batch/dNN/docNNNNN.md, 100 per
# directory, the same bytes on every run on a given machine.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-bench}
case $build in
/*) ;;
*) [ -d "$build" ] || build="$(dirname "$here")/$build" ;;
esac
rounds=${BATCH_ROUNDS:-5}
threads=${BATCH_JOBS:-$(nproc)}
docs=${BATCH_DOCS:-10000}
render="$build/examples/ledra-render"
md4c="$build/bench/md4c_render"
# Built when missing (md4c_render exists once md4c is installed, which
# run.sh sees to).
[ -x "$render" ] && [ -x "$md4c" ] ||
  cmake --build "$build" --target ledra-render md4c_render >/dev/null

corpus="$here/corpus"
[ -f "$corpus/doc.md" ] || "$here/make_corpora.sh" >/dev/null
size=$(wc -c <"$corpus/doc.md")

# The documents, made afresh (cutting takes a second).
src="$corpus/batch"
rm -rf "$src.new"
mkdir -p "$src.new"
i=0
while [ "$i" -lt $(((docs + 99) / 100)) ]; do
  mkdir "$src.new/$(printf 'd%02d' "$i")"
  i=$((i + 1))
done
made=$(LC_ALL=C awk -v total="$size" -v n="$docs" -v dir="$src.new" '
  BEGIN { k = -1; off = 0; file = "" }
  {
    cut = (k + 1) * total / n
    if (k < 0 || (k + 1 < n && off >= cut &&
                  ($0 ~ /^#{1,6}( |$)/ || off >= cut + total / (2 * n)))) {
      if (file != "") close(file)
      k++
      file = sprintf("%s/d%02d/doc%05d.md", dir, int(k / 100), k)
    }
    printf "%s\n", $0 > file
    off += length($0) + 1
  }
  END { if (file != "") close(file); print k + 1 }' "$corpus/doc.md")
rm -rf "$src"
mv "$src.new" "$src"
bytes=$(cat "$src"/*/*.md | wc -c)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$src" && find . -name '*.md' | LC_ALL=C sort) >"$work/files"

now() { date +%s.%N; }

# Each road writes into $work/out, emptied before it starts (outside the
# timing); the loops get the directories made beforehand.
fresh_out() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  (cd "$src" && for d in */; do mkdir "$work/out/$d"; done)
}

road_batch_1() { "$render" --out-dir "$work/out" --jobs 1 "$src"; }
road_batch_n() { "$render" --out-dir "$work/out" --jobs "$threads" "$src"; }
road_md4c_loop() {
  while IFS= read -r f; do
    "$md4c" "$src/$f" >"$work/out/${f%.md}.html"
  done <"$work/files"
}
road_md4c_xargs() {
  # The inner script gets the paths as its own arguments.
  # shellcheck disable=SC2016
  tr '\n' '\0' <"$work/files" | xargs -0 -n 100 -P "$threads" sh -c '
    m=$1 s=$2 o=$3
    shift 3
    for f do "$m" "$s/$f" >"$o/${f%.md}.html"; done' sh "$md4c" "$src" \
    "$work/out"
}
road_ledra_loop() {
  while IFS= read -r f; do
    "$render" "$src/$f" >"$work/out/${f%.md}.html"
  done <"$work/files"
}

roads="batch_1 batch_n md4c_loop md4c_xargs ledra_loop"
: >"$work/times"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
r=1
while [ "$r" -le "$rounds" ]; do
  for road in $roads; do
    fresh_out
    t0=$(now)
    "road_$road"
    t1=$(now)
    echo "$r $road $t0 $t1" >>"$work/times"
  done
  if [ "$r" -eq 1 ]; then
    # The batch writes what ledra-render writes for each file alone.
    cp -r "$work/out" "$work/loop-out"
    fresh_out
    road_batch_n
    diff -r "$work/out" "$work/loop-out" >/dev/null ||
      { echo "batch.sh: the batch's output differs from the loop's" >&2; exit 1; }
    rm -rf "$work/loop-out"
  fi
  r=$((r + 1))
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "batch: $made documents, $bytes bytes (doc.md cut at headings), to HTML;"
echo "$rounds rounds, medians; parallel roads on $threads threads or processes;"
echo "load average before: $load_before, after: $load_after (on $(nproc) cores)"
awk -v docs="$made" -v bytes="$bytes" -v roads="$roads" -v threads="$threads" '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { t[$1, $2] = $4 - $3; if ($1 > rounds) rounds = $1 }
  END {
    split(roads, names, " ")
    label["batch_1"] = "ledra-render --out-dir, 1 thread"
    label["batch_n"] = "ledra-render --out-dir, " threads " threads"
    label["md4c_loop"] = "shell loop, md4c per file"
    label["md4c_xargs"] = "xargs -P " threads ", md4c per file"
    label["ledra_loop"] = "shell loop, ledra-render per file"
    printf "%-36s %9s %9s %8s %11s\n", "road", "seconds", "docs/s", "MB/s", "vs md4c loop"
    for (i = 1; i in names; i++) {
      road = names[i]
      for (r = 1; r <= rounds; r++) { s[r] = t[r, road]; q[r] = t[r, "md4c_loop"] / t[r, road] }
      m = median(s, rounds)
      printf "%-36s %9.2f %9.0f %8.1f %10.2fx\n", label[road], m, docs / m,
             bytes / 1e6 / m, median(q, rounds)
    }
  }' "$work/times"
