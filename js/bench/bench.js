// Throughput of the package against markdown-it in the same Node process,
// on the bench corpora, with the native library for comparison:
//   node js/bench/bench.js [--rounds N] [--native ledra_bench] FILE...
// Each corpus is converted whole, and again cut into pieces of about 1 MB
// at blank lines (markdown-it slows down on documents of many megabytes).
// A file whose name holds "gfm" is converted with the GitHub extensions
// (ledra's gfm: true; markdown-it's default preset, which has tables and
// strikethrough, with linkify on; it has no task lists).  Each round runs
// every contender once, alternately, after one warm-up round; the table
// gives medians in MB/s (10^6 bytes of input per second).  markdown-it is
// loaded from LEDRA_JS_DEPS/node_modules (js/tools/install_deps.sh), the
// package from LEDRA_JS_PACKAGE (default: js/, after `make wasm`).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { brotliCompressSync, gzipSync } from 'node:zlib';

const jsDir = fileURLToPath(new URL('..', import.meta.url));
const packageDir = resolve(process.env.LEDRA_JS_PACKAGE ?? jsDir);
const depsDir = resolve(process.env.LEDRA_JS_DEPS ?? jsDir);

const args = process.argv.slice(2);
let rounds = 5;
let native = null;
const files = [];
while (args.length > 0) {
  const arg = args.shift();
  if (arg === '--rounds')
    rounds = Number(args.shift());
  else if (arg === '--native')
    native = args.shift();
  else
    files.push(arg);
}
if (files.length === 0 || !(rounds >= 1)) {
  console.error('usage: bench.js [--rounds N] [--native ledra_bench] FILE...');
  process.exit(2);
}

const ledra = await import(pathToFileURL(resolve(packageDir, 'ledra.js')));
const MarkdownIt = createRequire(resolve(depsDir, 'package.json'))('markdown-it');
const markdownItVersion = createRequire(resolve(depsDir, 'package.json'))(
  'markdown-it/package.json').version;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]
    : (sorted[middle - 1] + sorted[middle]) / 2;
};

function throughput(bytes, fn) {
  const start = process.hrtime.bigint();
  fn();
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return bytes / 1e6 / seconds;
}

// The native library's one-call conversion, as bench/ledra_bench times it.
function nativeThroughput(file, gfm) {
  const out = execFileSync(native, ['-n', String(rounds), '--total-only',
    ...(gfm ? ['--gfm'] : []), file], { encoding: 'utf8' });
  const match = /total ([\d.]+) MB\/s/.exec(out);
  if (!match)
    throw new Error(`unexpected output of ${native}: ${out}`);
  return Number(match[1]);
}

const wasm = readFileSync(resolve(packageDir, 'ledra.wasm'));
console.log(`node ${process.version}, markdown-it ${markdownItVersion}, ` +
  `ledra ${ledra.libraryVersion}; ${rounds} rounds after a warm-up`);
console.log(`ledra.wasm: ${wasm.length} bytes, gzip -9 ${gzipSync(wasm,
  { level: 9 }).length}, brotli ${brotliCompressSync(wasm).length}`);
console.log();
console.log('| corpus | bytes | ledra (string) | ledra (bytes) | markdown-it | ' +
  'ledra / markdown-it | native | native / wasm |');
console.log('| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');

// The text cut at blank lines into pieces of about size bytes.
function pieces(text, size) {
  const out = [];
  let start = 0;
  while (start < text.length) {
    let end = text.indexOf('\n\n', start + size);
    end = end < 0 ? text.length : end + 2;
    out.push(text.slice(start, end));
    start = end;
  }
  return out;
}

const runs = [];
for (const file of files) {
  const bytes = readFileSync(file);
  const text = bytes.toString('utf8');
  runs.push({ name: basename(file), file, bytes, texts: [text], buffers: [bytes] });
  const cut = pieces(text, 1e6);
  runs.push({ name: `${basename(file)} in ${cut.length} pieces`, file, bytes,
    texts: cut, buffers: cut.map((piece) => Buffer.from(piece)) });
}

let failed = false;
for (const { name, file, bytes, texts, buffers } of runs) {
  const gfm = basename(file).includes('gfm');
  const options = gfm ? { gfm: true } : {};
  const md = gfm ? new MarkdownIt({ linkify: true }) : new MarkdownIt('commonmark');
  const contenders = {
    string: () => texts.forEach((text) => ledra.markdownToHtml(text, options)),
    bytes: () => buffers.forEach((piece) => ledra.markdownToHtml(piece, options)),
    markdownIt: () => texts.forEach((text) => md.render(text)),
  };
  const samples = { string: [], bytes: [], markdownIt: [] };
  for (let round = -1; round < rounds; round++)
    for (const [name, fn] of Object.entries(contenders)) {
      const value = throughput(bytes.length, fn);
      if (round >= 0)
        samples[name].push(value);
    }
  const m = Object.fromEntries(Object.entries(samples).map(([k, v]) =>
    [k, median(v)]));
  const ratio = m.string / m.markdownIt;
  failed ||= ratio < 5;
  let nativeCells = '| | |';
  if (native && texts.length === 1) {
    const n = nativeThroughput(file, gfm);
    nativeCells = `| ${n.toFixed(1)} | ${(n / m.string).toFixed(2)}x |`;
  }
  console.log(`| ${name}${gfm ? ' (gfm)' : ''} | ${bytes.length} | ` +
    `${m.string.toFixed(1)} | ${m.bytes.toFixed(1)} | ${m.markdownIt.toFixed(1)} | ` +
    `${ratio.toFixed(1)}x ${nativeCells}`);
}
console.log();
console.log(failed ? 'ledra is below 5x markdown-it on a corpus'
  : 'ledra is at least 5x markdown-it on every corpus');
process.exitCode = failed ? 1 : 0;
