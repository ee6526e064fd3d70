#!/usr/bin/env bash
# Builds and runs the extension pack's C test against an installed ledra
# found through pkg-config only (ledra_extensions.pc, which requires
# ledra.pc), with the shared and with the static libraries.
#   $1  the installation prefix   $2  its libdir (relative to the prefix)
#   $3  the C compiler            $4  pack_c_test.c (check.h beside it)
set -euo pipefail
prefix=$1 libdir=$2 cc=$3 src=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
unset PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR

pkg-config --exact-version="$(pkg-config --modversion ledra)" ledra_extensions

"$cc" -std=c99 -Wall -Wextra -Werror -I"$(dirname "$src")" "$src" \
  $(pkg-config --cflags --libs ledra_extensions) -o "$work/pack_shared"
LD_LIBRARY_PATH="$prefix/$libdir" "$work/pack_shared"

# The static pack, like libledra.a, needs no C++ runtime: a C compiler
# driver links both archives.
"$cc" -std=c99 -Wall -Wextra -Werror -DLEDRA_EXTENSIONS_STATIC \
  -I"$(dirname "$src")" "$src" $(pkg-config --cflags ledra_extensions) \
  "$prefix/$libdir/libledra_extensions.a" "$prefix/$libdir/libledra.a" \
  -o "$work/pack_static"
"$work/pack_static"
