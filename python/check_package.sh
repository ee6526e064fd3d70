#!/bin/sh
# Installs the package as a user would, with pip offline and without build
# isolation, into scratch directories under DIR: once from the source tree
# and once from an sdist (which carries its own copy of the library's
# sources); then imports each copy and converts a line.
#   usage: python/check_package.sh DIR
# Exits 77 (skipped) when the interpreter has no development headers.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
py=${PYTHON:-/usr/bin/python3}
out=$1

if ! "$py" -c 'import os, sys, sysconfig
sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))'; then
  echo "check_package.sh: no Python.h for $py (install python3-dev); skipping"
  exit 77
fi

rm -rf "$out"
mkdir -p "$out"
pip_install() {
  "$py" -m pip install -q --no-build-isolation --no-deps --no-index \
    --disable-pip-version-check --target "$1" "$2"
}
pip_install "$out/from-tree" "$here"
(cd "$here" && "$py" setup.py -q sdist -d "$out/dist" >/dev/null 2>&1)
tar -tzf "$out"/dist/ledra-*.tar.gz | grep -q '/vendor/src/blocks.cc$'
tar -tzf "$out"/dist/ledra-*.tar.gz | grep -q '/vendor/extensions/table.cc$'
pip_install "$out/from-sdist" "$(ls "$out"/dist/ledra-*.tar.gz)"
for copy in from-tree from-sdist; do
  (cd "$out" && PYTHONPATH="$out/$copy" "$py" -c '
import ledra, os, sys
assert os.path.dirname(ledra.__file__).startswith(sys.argv[1]), ledra.__file__
assert ledra.markdown_to_html("*a*") == "<p><em>a</em></p>\n"
assert "<del>" in ledra.markdown_to_html("~~a~~", extensions=["strikethrough"])
assert os.path.exists(os.path.join(os.path.dirname(ledra.__file__), "_ledra.pyi"))
' "$out/$copy")
  echo "$copy: ok"
done
