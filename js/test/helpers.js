// Where the tests find the package and the repository's test data.
// LEDRA_JS_PACKAGE names a laid-out package (js/tools/run_tests.sh makes
// one); without it the tests use js/ itself, after `make wasm`.
import { mkdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const jsDir = fileURLToPath(new URL('..', import.meta.url));
export const rootDir = resolve(jsDir, '..');
export const packageDir = resolve(process.env.LEDRA_JS_PACKAGE ?? jsDir);
export const outDir = resolve(process.env.LEDRA_JS_OUT ??
  resolve(rootDir, 'build-wasm'));
mkdirSync(outDir, { recursive: true });

export const ledra = await import(pathToFileURL(resolve(packageDir, 'ledra.js')));

export function testData(name) {
  return readFileSync(resolve(rootDir, 'tests', name), 'utf8');
}

// Calls fn with a document parsed from text, and frees it afterwards.
export function withDoc(text, options, fn) {
  const doc = ledra.parse(text, options);
  try {
    return fn(doc);
  } finally {
    doc.free();
  }
}

// The first node of the type in a walk of doc, or null.
export function find(doc, type) {
  for (const { entering, node } of doc.walk())
    if (entering && node.type === type)
      return node;
  return null;
}
