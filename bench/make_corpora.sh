#!/bin/sh
# Builds the two benchmark corpora in bench/corpus/ and prints their sizes.
#   examples.md  the Markdown of the CommonMark 0.28 examples, each followed by
#                a blank line, the whole set repeated to about 10 MB;
#   doc.md       every regular *.md file under /usr/share/doc, in byte order of
#                path, each followed by a blank line.
# Both come out byte-identical on every run on a given machine.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$here/corpus"
examples_json="$root/tests/data/commonmark-0.28-examples.json"
target=${LEDRA_BENCH_SIZE:-10000000}

mkdir -p "$out"
tmp=$(mktemp "$out/.one.XXXXXX")
trap 'rm -f "$tmp" "$out/.examples.md" "$out/.doc.md"' EXIT

# One pass over the examples.
if command -v jq >/dev/null 2>&1; then
  jq -j '.[] | .markdown + "\n"' "$examples_json" >"$tmp"
else
  python3 -c '
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    ex = json.load(f)
sys.stdout.buffer.write("".join(e["markdown"] + "\n" for e in ex).encode("utf-8"))
' "$examples_json" >"$tmp"
fi

one=$(wc -c <"$tmp")
# Number of passes nearest to the target size, at least one.
reps=$(((target + one / 2) / one))
[ "$reps" -ge 1 ] || reps=1
: >"$out/.examples.md"
i=0
while [ "$i" -lt "$reps" ]; do
  cat "$tmp" >>"$out/.examples.md"
  i=$((i + 1))
done
mv "$out/.examples.md" "$out/examples.md"

# The documentation: find without -L neither descends into symlinked
# directories nor reports symlinked files, so nothing outside the tree is
# read; -type f with the exact suffix leaves out compressed files (*.md.gz).
: >"$out/.doc.md"
nfiles=0
if [ -d /usr/share/doc ]; then
  # The inner script gets the paths as its own arguments, hence the quotes.
  # shellcheck disable=SC2016
  find /usr/share/doc -type f -name '*.md' -print0 | LC_ALL=C sort -z |
    xargs -0 -r sh -c 'for f do cat "$f"; printf "\n"; done' sh >>"$out/.doc.md"
  nfiles=$(find /usr/share/doc -type f -name '*.md' | wc -l)
fi
mv "$out/.doc.md" "$out/doc.md"

printf '%-12s %10d bytes  (%d passes over %d bytes of examples)\n' \
  examples.md "$(wc -c <"$out/examples.md")" "$reps" "$one"
printf '%-12s %10d bytes  (%d files under /usr/share/doc)\n' \
  doc.md "$(wc -c <"$out/doc.md")" "$nfiles"
