#!/bin/sh
# Installs the package's development dependencies (the benchmark's
# markdown-it, the declarations test's TypeScript) into DIR/node_modules from the committed package-lock.json,
# once per version of the lock file.  No browser is downloaded.
#   usage: js/tools/install_deps.sh DIR
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
npm=${NPM:-npm}
mkdir -p "$dir"
if [ -f "$dir/node_modules/.ledra-lock" ] &&
  cmp -s "$here/package-lock.json" "$dir/node_modules/.ledra-lock"; then
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$dir/"
cd "$dir"
PUPPETEER_SKIP_DOWNLOAD=1 PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 \
  "$npm" ci --ignore-scripts --no-audit --no-fund
cp "$here/package-lock.json" node_modules/.ledra-lock
