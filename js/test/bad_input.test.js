// Input that is not well-formed, large or hostile gives a result or a clear
// Error, and the module keeps working afterwards.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ledra, withDoc } from './helpers.js';

const { parse, markdownToHtml, FORMAT_NAMES } = ledra;

// Parses text with options and renders it to every format.
function everyFormat(text, options) {
  return withDoc(text, options,
    (doc) => FORMAT_NAMES.map((format) => doc.render(format)));
}

function stillWorks() {
  assert.equal(markdownToHtml('*ok*'), '<p><em>ok</em></p>\n');
}

test('invalid UTF-8 bytes pass through as U+FFFD in the strings', () => {
  const inputs = [
    Uint8Array.of(0xff, 0xfe, 0x0a),
    Uint8Array.of(0x2a, 0xc3, 0x2a, 0x0a), // a lead byte without its tail
    Uint8Array.of(0xe2, 0x82), // cut off at the end
    Uint8Array.of(0xed, 0xa0, 0x80, 0x20, 0x5b, 0x61, 0x5d), // a surrogate
    Uint8Array.of(0xf4, 0x90, 0x80, 0x80, 0x7c, 0x0a, 0x2d, 0x7c, 0x0a), // > U+10FFFF
    Uint8Array.of(0x23, 0x20, 0x00, 0x61, 0x00), // zero bytes
  ];
  for (const bytes of inputs) {
    for (const options of [{}, { gfm: true }, { validateUtf8: true }]) {
      const outputs = everyFormat(bytes, options);
      for (const output of outputs)
        assert.equal(typeof output, 'string');
      assert.ok(outputs[0].includes('\uFFFD'), `${bytes}: ${outputs[0]}`);
    }
    assert.ok(markdownToHtml(bytes).includes('\uFFFD'));
  }
  // ArrayBuffer and other views are bytes too.
  const buffer = new TextEncoder().encode('# é').buffer;
  assert.equal(markdownToHtml(buffer), '<h1>é</h1>\n');
  assert.equal(markdownToHtml(new DataView(buffer, 2)), '<p>é</p>\n');
});

test('lone surrogates in a string become U+FFFD', () => {
  for (const text of ['\uD800', 'a \uDFFF b', '*\uD83D*', '| \uDC00 |\n|-|\n'])
    for (const output of everyFormat(text, { gfm: true }))
      assert.match(output, /\uFFFD|\\\[uFFFD\]/); // man names it
  const doc = parse('x\uD800y');
  try {
    assert.equal(doc.firstChild.firstChild.literal, 'x\uFFFDy');
  } finally {
    doc.free();
  }
  // A pair stays a pair; a byte order mark stays text.
  assert.equal(markdownToHtml('\uD83D\uDE00'), '<p>\uD83D\uDE00</p>\n');
  assert.equal(markdownToHtml('`\uFEFF`'), '<p><code>\uFEFF</code></p>\n');
});

test('what is not Markdown is refused with a TypeError', () => {
  for (const value of [undefined, null, 42, {}, ['#'], Symbol('x')])
    assert.throws(() => markdownToHtml(value), {
      name: 'TypeError', message: /the Markdown must be a string, a Uint8Array/,
    });
  assert.throws(() => parse(5), TypeError);
  stillWorks();
});

test('a 50 MB input converts', () => {
  const unit = '# Heading *x*\n\nSome text with `code`, [a link](http://e.org) and ' +
    'é ü 中文 😀.\n\n- item\n- item two\n\n> quoted ~~text~~\n\n';
  const text = unit.repeat(Math.ceil(50e6 / unit.length));
  const html = markdownToHtml(text);
  assert.ok(html.length > text.length, `${html.length}`);
  assert.ok(html.startsWith('<h1>Heading <em>x</em></h1>\n<p>Some text'));
  const bytes = new TextEncoder().encode(text);
  assert.ok(bytes.length >= 50e6);
  const doc = parse(bytes, { gfm: true });
  try {
    assert.equal(doc.lastChild.type, 'block_quote');
    assert.equal(doc.toHtml(), html.replaceAll('~~text~~', '<del>text</del>'));
  } finally {
    doc.free();
  }
  stillWorks();
});

test('hostile inputs give a result in every format, with the pack', () => {
  const n = 100000;
  const families = {
    brackets: '['.repeat(n) + 'a' + ']'.repeat(n),
    stars: '*a '.repeat(n),
    quotes: '> '.repeat(n) + 'deep',
    lists: Array.from({ length: 2000 }, (_, i) => ' '.repeat(i * 2) + '- x').join('\n'),
    backticks: '`'.repeat(n) + 'x',
    links: '[a](b '.repeat(n),
    tags: '<a '.repeat(n),
    entities: '&#'.repeat(n),
    table: '|a'.repeat(1000) + '\n' + '|-'.repeat(1000) + '\n' + 'x\n'.repeat(2000),
    tildes: '~~a '.repeat(n),
    autolinks: 'www.a.'.repeat(n),
    emphasis: '**_'.repeat(n) + 'x',
  };
  for (const [name, text] of Object.entries(families))
    for (const output of everyFormat(text, { gfm: true, footnotes: true,
      smart: true }))
      assert.equal(typeof output, 'string', name);
  stillWorks();
});

test('running out of memory throws, and the module goes on working', () => {
  const kept = parse('# kept');
  // Each 4-byte reference to a long link destination writes ~330 bytes:
  // 3.5 million of them need more than the module's 4 GiB.
  const text = `[a]: http://e.org/${'p'.repeat(300)}\n\n${'[a] '.repeat(3.5e6)}`;
  assert.throws(() => markdownToHtml(text),
    { message: /^ledra: (the WebAssembly module out of memory|the HTML output would be too large)/ });
  stillWorks();
  // If the module was reset, older documents refuse to be used.
  try {
    assert.equal(kept.toHtml(), '<h1>kept</h1>\n');
  } catch (error) {
    assert.match(error.message, /lost when the module was reset/);
  }
  kept.free();
  const doc = parse('- [x] a', { gfm: true });
  assert.equal(doc.firstChild.firstChild.taskChecked, true);
  doc.free();
});
