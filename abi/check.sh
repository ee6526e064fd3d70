#!/usr/bin/env bash
# The ABI check: compares the binary interface of a built libledra.so
# (functions, variables and every type reachable from them, read from the
# debug information by abidw) with the stored baseline abi/libledra.abi.
#
#   abi/check.sh check  LIB BASELINE HEADERS   fail on an incompatible change
#                                              under an unchanged SONAME
#   abi/check.sh update LIB BASELINE HEADERS   record LIB as the new baseline
#                                              (`make abi-update`)
#
# Added functions and variables are compatible and pass; they are listed so
# that the baseline can be brought up to date.  Removed or changed ones pass
# only when the SONAME changed too (LEDRA_ABI_VERSION in CMakeLists.txt).
set -euo pipefail
mode=$1 lib=$2 baseline=$3 headers=$4

dump() {
  abidw --no-corpus-path --no-show-locs --no-comp-dir-path \
    --type-id-style hash --drop-private-types --headers-dir "$headers" \
    "$lib" --out-file "$1"
}
soname_of() { sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$1"; }

if [ "$mode" = update ]; then
  dump "$baseline"
  echo "ABI baseline $baseline recorded for $(soname_of "$baseline")"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dump "$work/current.abi"
old=$(soname_of "$baseline")
new=$(soname_of "$work/current.abi")

set +e
abidiff --no-added-syms "$baseline" "$work/current.abi" >"$work/report"
status=$?
set -e
if [ $((status & 3)) -ne 0 ]; then
  cat "$work/report"
  echo "abidiff failed (status $status)"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  cat "$work/report"
  if [ "$old" = "$new" ]; then
    echo "The ABI changed incompatibly, but the SONAME is still $new."
    echo "Raise LEDRA_ABI_VERSION in CMakeLists.txt, or undo the change."
    exit 1
  fi
  echo "The ABI changed with the SONAME ($old -> $new)."
  echo "Run 'make abi-update' to record the new baseline."
  exit 0
fi

abidiff "$baseline" "$work/current.abi" >"$work/added" || true
if grep -q '^[0-9]* Added' "$work/added"; then
  grep -A1000 '^[0-9]* Added' "$work/added"
  echo "Compatible additions; 'make abi-update' records them in the baseline."
fi
echo "ABI of $new matches $baseline"
