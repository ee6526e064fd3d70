#!/usr/bin/env bash
# Builds and runs the C consumer against an installed ledra found through
# pkg-config only, with the shared and with the static library.
#   $1  the installation prefix   $2  its libdir (relative to the prefix)
#   $3  the C compiler            $4  the C++ compiler   $5  hello.c
set -euo pipefail
prefix=$1 libdir=$2 cc=$3 cxx=$4 src=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
unset PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR

version=$(pkg-config --modversion ledra)
pkg-config --atleast-version=0.28 ledra ||
  { echo "pkg-config orders $version below 0.28"; exit 1; }
pkg-config --exact-version="$version" ledra

# Shared: the library is found at run time through the library path.
"$cc" -std=c99 -Wall -Wextra -Werror "$src" $(pkg-config --cflags --libs ledra) \
  -o "$work/hello_shared"
LD_LIBRARY_PATH="$prefix/$libdir" "$work/hello_shared"
readelf -d "$work/hello_shared" | grep -q 'NEEDED.*\[libledra\.so\.' ||
  { echo "hello_shared does not need libledra.so.N"; exit 1; }

# Static: libledra.a needs nothing beyond the C library, not even the C++
# runtime, so a C compiler driver can link it.
"$cc" -std=c99 -Wall -Wextra -Werror "$src" $(pkg-config --cflags ledra) \
  "$prefix/$libdir/libledra.a" -o "$work/hello_static"
"$work/hello_static"
if readelf -d "$work/hello_static" | grep -q 'NEEDED.*libledra'; then
  echo "hello_static still needs libledra.so"; exit 1
fi
