#!/bin/sh
# The JavaScript package's tests, one step per CTest entry.
#   usage: js/tools/run_tests.sh STEP OUT
#   build    builds the WebAssembly module into OUT/wasm (CMake with
#            cmake/wasm32-wasi.cmake) and lays the package out in
#            OUT/package as npm would pack it, with the playground beside it
#   node     the Node tests (js/test/*.test.js) against OUT/package
#   browser  the playground in headless Chromium (js/test/browser/)
#   no-node  says that node is missing and exits 77 (CTest: skipped)
# LEDRA_NODE and CMAKE name the programs (default: node and cmake on PATH).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(dirname "$here")
step=$1
out=$2
node=${LEDRA_NODE:-node}
cmake=${CMAKE:-cmake}

if [ "$step" = no-node ]; then
  echo "js: node was not found (Debian: nodejs); the JavaScript tests are skipped"
  exit 77
fi
major=$("$node" -p 'process.versions.node.split(".")[0]')
if [ "$major" -lt 18 ]; then
  echo "js: node $("$node" --version) is too old; the package needs Node 18 or later"
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

case $step in
build)
  "$cmake" -S "$root" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/wasm32-wasi.cmake" >"$out/wasm.log" 2>&1 &&
    "$cmake" --build "$out/wasm" --target ledra_wasm -j "${LEDRA_JS_JOBS:-4}" \
      >>"$out/wasm.log" 2>&1 || {
    cat "$out/wasm.log"
    echo "js: building ledra.wasm failed (the log is above)"
    exit 1
  }
  rm -rf "$out/package"
  mkdir -p "$out/package"
  cp "$here/package.json" "$here/ledra.js" "$here/ledra.d.ts" "$here/README.md" \
    "$root/LICENSE" "$out/wasm/js/ledra.wasm" "$out/package/"
  cp -R "$here/playground" "$out/package/playground"
  echo "js: $out/package/ledra.wasm: $(wc -c <"$out/package/ledra.wasm") bytes"
  ;;
node)
  cd "$out"
  LEDRA_JS_PACKAGE="$out/package" LEDRA_JS_OUT="$out" \
    exec "$node" --test "$here"/test/*.test.js
  ;;
browser)
  cd "$out"
  LEDRA_JS_PACKAGE="$out/package" LEDRA_JS_OUT="$out" \
    exec "$node" --test "$here"/test/browser/*.test.js
  ;;
*)
  echo "usage: $0 build|node|browser|no-node OUT" >&2
  exit 2
  ;;
esac
