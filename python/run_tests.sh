#!/bin/sh
# Builds the extension module into DIR and runs the Python tests against it.
#   usage: python/run_tests.sh DIR [pytest arguments...]
#   LEDRA_PY_SANITIZE=1  build with AddressSanitizer and UBSan and run the
#                        interpreter with the ASan runtime preloaded
#   PYTHON               interpreter (default /usr/bin/python3)
# Exits 77, which CTest counts as skipped, when the interpreter has no
# development headers (python3-dev); everything else missing is a failure.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
py=${PYTHON:-/usr/bin/python3}
out=$1
shift
mkdir -p "$out"
out=$(cd "$out" && pwd)

if ! "$py" -c 'import os, sys, sysconfig
sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))'; then
  echo "run_tests.sh: no Python.h for $py (install python3-dev); skipping"
  exit 77
fi

# The tests lower the library's output limit through its test hooks.
export LEDRA_PY_TEST_HOOKS=1
# A module of another build (one made before the module used the stable
# ABI) would be imported before the new one.
rm -f "$out"/lib/ledra/_ledra.cpython-*.so
"$py" "$here/setup.py" -q build --build-base "$out" --build-lib "$out/lib" \
  --build-temp "$out/temp" >"$out/build.log" 2>&1 || {
  cat "$out/build.log"
  exit 1
}

cd "$out"
export PYTHONPATH="$out/lib"
export PYTHONDONTWRITEBYTECODE=1
if [ -n "${LEDRA_PY_SANITIZE:-}" ]; then
  # The interpreter itself is not instrumented: the ASan runtime must be
  # loaded first, Python's own allocator is bypassed so that ASan sees every
  # object, and leak checking is off because the interpreter never frees
  # everything at exit (the tests count the library's blocks instead).
  LD_PRELOAD=$(gcc -print-file-name=libasan.so)
  export LD_PRELOAD
  export PYTHONMALLOC=malloc
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
exec "$py" -m pytest -q -p no:cacheprovider "$here/tests" "$@"
