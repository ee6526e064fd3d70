// Before `npm pack` or `npm publish` in js/: builds ledra.wasm from the
// source tree (make wasm) and copies the licence beside the package.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('..', import.meta.url));
const root = fileURLToPath(new URL('../..', import.meta.url));
if (!existsSync(`${root}/Makefile`))
  throw new Error('prepack: run it in js/ of a ledra source tree');
execFileSync('make', ['-C', root, 'wasm'], { stdio: 'inherit' });
copyFileSync(`${root}/LICENSE`, `${here}/LICENSE`);
