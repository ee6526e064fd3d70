#!/bin/sh
# The JavaScript package's tests, one step per CTest entry.
#   usage: js/tools/run_tests.sh STEP OUT
#   build    builds the WebAssembly module into OUT/wasm (CMake with
#            cmake/wasm32-wasi.cmake) and lays the package out in
#            OUT/package as npm would pack it, with the playground beside it
#   node     the Node tests (js/test/*.test.js) against OUT/package
#   browser  the playground in headless Chromium (js/test/browser/)
#   types    tsc --strict over js/test/types/usage.ts against the laid-out
#            package's declarations (installs the development dependencies
#            from the npm registry into OUT/deps once)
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
types)
  NODE="$node" "$here/tools/install_deps.sh" "$out/deps" >"$out/deps.log" 2>&1 || {
    cat "$out/deps.log"
    echo "js: installing the development dependencies failed"
    exit 1
  }
  rm -rf "$out/types"
  mkdir -p "$out/types/node_modules"
  ln -s "$out/package" "$out/types/node_modules/ledra"
  cp "$here/test/types/usage.ts" "$out/types/"
  echo '{ "type": "module" }' >"$out/types/package.json"
  cat >"$out/types/tsconfig.json" <<'JSON'
{
  "compilerOptions": {
    "strict": true, "noEmit": true, "target": "es2022", "lib": ["es2022", "dom"],
    "module": "nodenext", "moduleResolution": "nodenext", "types": []
  },
  "files": ["usage.ts"]
}
JSON
  "$node" "$out/deps/node_modules/typescript/bin/tsc" -p "$out/types/tsconfig.json"
  echo "js: the declarations type-check"
  ;;
*)
  echo "usage: $0 build|node|browser|types|no-node OUT" >&2
  exit 2
  ;;
esac
