#!/bin/sh
# The render-only report: every output format rendering the same parsed
# tree, per corpus (gfm with the extension pack attached), as instructions
# per input byte (callgrind, first 1 MB of the corpus, one rendering per
# format after the parse) and as MB/s of input (medians of ROUNDS renderings
# of the whole corpus), each next to the HTML renderer's and as a multiple
# of it.  Run by bench/run.sh after the corpora are built.
#   usage: bench/render.sh BUILD_DIR
#   ROUNDS=n   timed renderings per format, default 11
#   WIDTHS="0 80"   line widths of the text formats (HTML and XML ignore it)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$1
rounds=${ROUNDS:-11}
widths=${WIDTHS:-0 80}
bench="$build/bench/render_bench"
corpus="$here/corpus"
if [ ! -x "$bench" ]; then
  echo "render.sh: $bench missing; build $build with -DLEDRA_BENCH=ON" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

have_valgrind=no
command -v valgrind >/dev/null 2>&1 && have_valgrind=yes

# Instructions per byte of each format on a file ($1, the other arguments
# are render_bench's): "format value" lines.
instr() {
  file=$1
  shift
  rm -f "$work"/cg.out*
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    "$bench" --dump "$@" "$file" >/dev/null 2>&1
  b=$(wc -c <"$file")
  for f in "$work"/cg.out.*; do
    awk '/^desc: Trigger: Client Request: / { sub(/.*Request: /, ""); name = $0 }
      /^summary:/ { print name, $2 }' "$f"
  done | awk -v b="$b" '{ printf "%s %.1f\n", $1, $2 / b }'
}

echo
echo "== Rendering an already parsed tree, every format on the same tree"
echo "   instructions: callgrind, user space, per input byte, first 1 MB of"
echo "   each corpus; MB/s: medians of $rounds renderings of the whole corpus;"
echo "   x html: the same-run multiple of the HTML renderer's figure"
for width in $widths; do
  echo
  echo "   width $width (html and xml do not wrap)"
  printf '   %-9s %-11s %9s %7s %9s %7s\n' corpus format instr/B "x html" MB/s "x html"
  for name in examples doc gfm; do
    file="$corpus/$name.md"
    head -c 1000000 "$file" >"$work/$name-1m.md"
    flags=
    [ "$name" = gfm ] && flags=--gfm
    if [ "$have_valgrind" = yes ]; then
      # shellcheck disable=SC2086
      instr "$work/$name-1m.md" $flags --width "$width" >"$work/instr"
    else
      : >"$work/instr"
    fi
    # shellcheck disable=SC2086
    "$bench" $flags --width "$width" --rounds "$rounds" "$file" >"$work/speed"
    awk -v n="$name" '
      FNR == NR { ins[$1] = $2; next }
      { mbps[$1] = $5; order[++k] = $1 }
      END {
        for (i = 1; i <= k; i++) {
          f = order[i]
          ip = (f in ins) ? sprintf("%.1f", ins[f]) : "-"
          ix = (f in ins && ins["html"] > 0) ? sprintf("%.2f", ins[f] / ins["html"]) : "-"
          printf "   %-9s %-11s %9s %7s %9.1f %7.2f\n", n, f, ip, ix, mbps[f],
                 mbps["html"] / mbps[f]
        }
      }' "$work/instr" "$work/speed"
  done
done
