// The 624 CommonMark 0.28 examples through markdownToHtml, byte for byte,
// given as a string and as UTF-8 bytes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ledra, testData } from './helpers.js';

const examples = JSON.parse(testData('data/commonmark-0.28-examples.json'));

test('the corpus holds the 624 examples', () => {
  assert.equal(examples.length, 624);
});

test('every example renders its expected HTML', () => {
  const failed = [];
  for (const example of examples) {
    const html = ledra.markdownToHtml(example.markdown);
    if (html !== example.html)
      failed.push(`example ${example.example} (${example.section}):\n` +
        `${JSON.stringify(example.markdown)}\n  got ${JSON.stringify(html)}\n` +
        `  want ${JSON.stringify(example.html)}`);
  }
  assert.equal(failed.length, 0, failed.slice(0, 10).join('\n'));
});

test('bytes in give the same HTML as the string', () => {
  const encoder = new TextEncoder();
  for (const example of examples)
    assert.equal(ledra.markdownToHtml(encoder.encode(example.markdown)),
      example.html, `example ${example.example}`);
});

test('the tree road gives the same HTML as the one call', () => {
  for (const example of examples) {
    const doc = ledra.parse(example.markdown);
    try {
      assert.equal(doc.toHtml(), example.html, `example ${example.example}`);
    } finally {
      doc.free();
    }
  }
});
