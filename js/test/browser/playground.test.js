// The playground in headless Chromium: Markdown typed into the editor is
// rendered live, in every format, with the options and the extension
// pack; a script typed with the safe option on does not run or even reach
// the preview.  Leaves a screenshot, playground.png, in the build directory.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { serve } from '../../tools/serve.js';
import { packageDir, outDir } from '../helpers.js';
import { findChromium, launch } from './chromium.js';

// No step may hang the run: each has a minute.
const LIMIT = { timeout: 60000 };
const chromium = findChromium();
let server;
let browser;
let page;

before(async () => {
  assert.ok(chromium, 'Chromium was not found on PATH (Debian: chromium), ' +
    'nor named by LEDRA_CHROMIUM');
  server = await serve(packageDir);
  browser = await launch(chromium);
  page = await browser.newPage();
  await page.goto(`${server.url}playground/`);
  await page.waitUntil('document.body.dataset.ready === "true"');
}, LIMIT);

after(async () => {
  try {
    await browser?.close();
  } finally {
    await server?.close();
  }
}, LIMIT);

// Replaces the editor's text by typing it, then waits for the conversion
// that follows the last key.
async function typeMarkdown(text) {
  await page.evaluate(`(() => {
    const editor = document.getElementById('editor');
    editor.value = '';
    editor.focus();
    editor.dispatchEvent(new Event('input'));
  })()`);
  await page.type(text);
  await page.waitUntil(`(() => {
    const editor = document.getElementById('editor');
    return editor.value === ${JSON.stringify(text)};
  })()`);
  await settle();
}

// Waits until no conversion is pending: two frames without a new one.
async function settle() {
  await page.evaluate(`new Promise((resolve) => requestAnimationFrame(() =>
    requestAnimationFrame(() => requestAnimationFrame(resolve))))`);
}

const previewHtml = `document.getElementById('preview').contentDocument.body.innerHTML`;

async function setChecked(name, checked) {
  const current = await page.evaluate(
    `document.querySelector('input[name=${name}]').checked`);
  if (current !== checked)
    await page.click(`input[name=${name}]`);
  await settle();
}

async function chooseFormat(value) {
  await page.evaluate(`(() => {
    const select = document.getElementById('format');
    select.value = ${JSON.stringify(value)};
    select.dispatchEvent(new Event('change'));
  })()`);
  await settle();
}

test('typed Markdown is rendered as the user types', LIMIT, async () => {
  await chooseFormat('preview');
  const updatesBefore = Number(await page.evaluate('document.body.dataset.updates'));
  await typeMarkdown('# Hello\n\nSome *emphasis*, ~~gone~~ and www.example.com\n\n' +
    '- [x] done\n\n| a | b |\n|:--|--:|\n| 1 | 2 |\n');
  const updates = Number(await page.evaluate('document.body.dataset.updates'));
  assert.ok(updates - updatesBefore > 5, `only ${updates - updatesBefore} updates`);
  const dom = await page.evaluate(`(() => {
    const body = document.getElementById('preview').contentDocument.body;
    const q = (s) => body.querySelector(s);
    return {
      h1: q('h1')?.textContent,
      em: q('p em')?.textContent,
      del: q('del')?.textContent,
      link: q('a')?.getAttribute('href'),
      task: q('li input[type=checkbox]')?.checked,
      headers: body.querySelectorAll('th').length,
      rightCell: q('td:nth-child(2)')?.getAttribute('align'),
    };
  })()`);
  assert.deepEqual(dom, { h1: 'Hello', em: 'emphasis', del: 'gone',
    link: 'http://www.example.com', task: true, headers: 2, rightCell: 'right' });
  const timing = await page.evaluate(`document.getElementById('timing').textContent`);
  assert.match(timing, /^\d[\d,]* bytes converted in \d+\.\d\d ms$/);
});

test('every format is rendered', LIMIT, async () => {
  await typeMarkdown('# Title\n\nA *word*.\n');
  const expected = {
    html: '<h1>Title</h1>\n<p>A <em>word</em>.</p>\n',
    commonmark: '# Title\n\nA *word*.\n',
    latex: /\\section\{Title\}/,
    man: /^\.SH\n?TITLE|\.SH/,
    plaintext: 'Title\n\nA word.\n',
    xml: /<heading level="1">/,
  };
  for (const [format, want] of Object.entries(expected)) {
    await chooseFormat(format);
    const text = await page.evaluate(`document.getElementById('source').textContent`);
    if (typeof want === 'string')
      assert.equal(text, want, format);
    else
      assert.match(text, want, format);
  }
  await chooseFormat('preview');
});

test('an extension can be turned off', LIMIT, async () => {
  await typeMarkdown('~~gone~~\n');
  assert.match(await page.evaluate(previewHtml), /<del>gone<\/del>/);
  await setChecked('strikethrough', false);
  assert.equal(await page.evaluate(previewHtml), '<p>~~gone~~</p>\n');
  await setChecked('strikethrough', true);
});

test('a typed script does not run with safe on, nor reach the preview', LIMIT, async () => {
  await setChecked('safe', true);
  await page.evaluate('window.ran = []');
  await typeMarkdown('<script>parent.ran.push("script")</script>\n\n' +
    '<img src="x" onerror="parent.ran.push(\'img\')">\n\n' +
    '[x](javascript:parent.ran.push("link"))\n');
  const html = await page.evaluate(previewHtml);
  assert.doesNotMatch(html, /<script|onerror|javascript:/i);
  assert.match(html, /raw HTML omitted/);
  // Give a script or a failed image every chance to run.
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(await page.evaluate('window.ran'), []);
  await page.click('#preview');
  assert.deepEqual(await page.evaluate('window.ran'), []);

  // With safe off (and the tag filter, which would defuse the script tag)
  // the elements reach the preview, whose sandbox still keeps them from
  // running.
  await setChecked('safe', false);
  await setChecked('tagfilter', false);
  const unsafe = await page.evaluate(`(() => {
    const body = document.getElementById('preview').contentDocument.body;
    return { scripts: body.querySelectorAll('script').length,
      images: body.querySelectorAll('img[onerror]').length };
  })()`);
  assert.deepEqual(unsafe, { scripts: 1, images: 1 });
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(await page.evaluate('window.ran'), []);
  await setChecked('safe', true);
  await setChecked('tagfilter', true);
});

test('the page raises no error, and its screenshot is saved', LIMIT, async () => {
  await typeMarkdown('# ledra playground\n\nTyped in **headless Chromium**: ' +
    '*emphasis*, `code`, ~~strikethrough~~ and www.example.com.\n\n' +
    '- [x] tables\n- [ ] footnotes[^1]\n\n| Format | Aligned |\n|:--|--:|\n' +
    '| HTML | 1 |\n| LaTeX | 22 |\n\n> "Smart" quotes -- with *smart*.\n\n' +
    '[^1]: The footnote.\n');
  assert.deepEqual(page.errors, []);
  const file = join(outDir, 'playground.png');
  writeFileSync(file, await page.screenshot());
  console.log(`screenshot: ${file}`);
});
