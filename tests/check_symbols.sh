#!/usr/bin/env bash
# Checks a built libledra.so: its NEEDED entries name the C library only,
# its SONAME is the expected libledra.so.N, and its dynamic symbol table
# defines exactly the names of the expected list.  A fourth argument names
# the NEEDED entries instead (space separated), for libraries built on
# libledra.
set -euo pipefail
lib=$1
expected=$2
want_soname=$3
want_needed=$(echo "${4:-libc.so.6}" | tr ' ' '\n' | sort)

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
if [ "$needed" != "$want_needed" ]; then
  echo "NEEDED entries other than $(echo $want_needed):"
  echo "$needed"
  exit 1
fi

soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "$want_soname" ]; then
  echo "unexpected SONAME: $soname (expected $want_soname)"
  exit 1
fi

actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^$' | sort -u)
wanted=$(grep -v '^#' "$expected" | grep -v '^$' | sort -u)
if [ "$actual" != "$wanted" ]; then
  echo "exported symbols differ from $expected (< built, > expected):"
  diff <(echo "$actual") <(echo "$wanted") || true
  exit 1
fi
echo "NEEDED: $needed; SONAME: $soname; $(echo "$actual" | wc -l) symbols as expected"
