#!/bin/sh
# Packages and installs the module as a user or a distribution would, offline
# and without build isolation, into scratch directories under DIR:
#   - `python3 -m build` makes an sdist (which carries its own copy of the
#     library's sources) and from it one abi3 wheel for CPython 3.8 and later;
#   - the wheel, the sdist and the source tree are each installed with pip;
# then imports each copy and converts a line, runs the test suite against
# the wheel's copy, and checks that none of it wrote into the source tree.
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
out=$(cd "$out" && pwd)
# Everything in the source tree, with times, to compare after the builds.
tree_state() { (cd "$here" && find . -newer "$out/.start" -print | sort); }
touch "$out/.start"
sleep 1

"$py" -m build --no-isolation --outdir "$out/dist" "$here" >"$out/build.log" 2>&1 || {
  cat "$out/build.log"
  exit 1
}
sdist=$(ls "$out"/dist/ledra-*.tar.gz)
wheel=$(ls "$out"/dist/ledra-*-cp38-abi3-*.whl)
tar -tzf "$sdist" | grep -q '/vendor/src/blocks.cc$'
tar -tzf "$sdist" | grep -q '/vendor/extensions/table.cc$'
"$py" -c 'import sys, zipfile
assert "ledra/_ledra.abi3.so" in zipfile.ZipFile(sys.argv[1]).namelist()' "$wheel"

pip_install() {
  "$py" -m pip install -q --no-build-isolation --no-deps --no-index \
    --disable-pip-version-check --target "$1" "$2"
}
pip_install "$out/from-wheel" "$wheel"
pip_install "$out/from-sdist" "$sdist"
pip_install "$out/from-tree" "$here"

changed=$(tree_state)
if [ -n "$changed" ]; then
  echo "check_package.sh: packaging wrote into the source tree:"
  echo "$changed"
  exit 1
fi

for copy in from-wheel from-sdist from-tree; do
  (cd "$out" && PYTHONPATH="$out/$copy" "$py" -c '
import ledra, os, sys
assert os.path.dirname(ledra.__file__).startswith(sys.argv[1]), ledra.__file__
assert ledra.markdown_to_html("*a*") == "<p><em>a</em></p>\n"
assert "<del>" in ledra.markdown_to_html("~~a~~", extensions=["strikethrough"])
assert os.path.exists(os.path.join(os.path.dirname(ledra.__file__), "_ledra.pyi"))
' "$out/$copy")
  echo "$copy: ok"
done

# The wheel's copy passes the test suite.
cd "$out"
PYTHONPATH="$out/from-wheel" PYTHONDONTWRITEBYTECODE=1 \
  "$py" -m pytest -q -p no:cacheprovider "$here/tests"
