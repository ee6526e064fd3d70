#!/usr/bin/env bash
# Checks a built libledra.so: its NEEDED entries name the C library only,
# its SONAME carries the version, and its dynamic symbol table defines
# exactly the names of the expected list.
set -euo pipefail
lib=$1
expected=$2

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
if [ "$needed" != "libc.so.6" ]; then
  echo "NEEDED entries other than libc.so.6:"
  echo "$needed"
  exit 1
fi

soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
case "$soname" in
  libledra.so.0.28.3*) ;;
  *) echo "unexpected SONAME: $soname"; exit 1 ;;
esac

actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^$' | sort -u)
wanted=$(grep -v '^#' "$expected" | grep -v '^$' | sort -u)
if [ "$actual" != "$wanted" ]; then
  echo "exported symbols differ from $expected (< built, > expected):"
  diff <(echo "$actual") <(echo "$wanted") || true
  exit 1
fi
echo "NEEDED: $needed; SONAME: $soname; $(echo "$actual" | wc -l) symbols as expected"
