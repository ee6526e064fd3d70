// Every output format, the options (where each takes effect, and the
// errors for the places it does not), and the extension pack.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { find, ledra, testData, withDoc } from './helpers.js';

const { parse, markdownToHtml, EXTENSIONS, FORMAT_NAMES } = ledra;

test('every format matches the C library\'s reference output', () => {
  const simple = testData('examples/simple.md');
  withDoc(simple, undefined, (doc) => {
    const expected = {
      html: testData('examples/simple.html'),
      xml: testData('examples/simple.xml'),
      latex: testData('examples/simple.latex'),
      man: testData('examples/simple.man'),
      plaintext: testData('examples/simple.plaintext'),
    };
    for (const [format, want] of Object.entries(expected)) {
      const method = `to${format[0].toUpperCase()}${format.slice(1)}`;
      assert.equal(doc[method](), want, method);
      assert.equal(doc.render(format), want, `render("${format}")`);
    }
    assert.equal(doc.toCommonmark({ width: 20 }),
      testData('examples/simple-20.md'));
  });
  assert.deepEqual(FORMAT_NAMES,
    ['html', 'xml', 'commonmark', 'latex', 'man', 'plaintext']);
  assert.equal(markdownToHtml(simple), testData('examples/simple.html'));
});

test('CommonMark output parses back to the same HTML', () => {
  const text = testData('examples/simple.md') + '\n> quote *x*\n\n1. a\n2. b\n';
  withDoc(text, undefined, (doc) => {
    // Wrapping turns spaces into soft breaks: compare without them.
    for (const width of [0, 10, 72])
      assert.equal(markdownToHtml(doc.toCommonmark({ width }), { nobreaks: true }),
        doc.toHtml({ nobreaks: true }), `width ${width}`);
  });
});

test('a node renders its subtree', () => {
  withDoc('# Head\n\n*a* b\n', undefined, (doc) => {
    const paragraph = doc.lastChild;
    assert.equal(paragraph.toHtml(), '<p><em>a</em> b</p>\n');
    assert.equal(paragraph.toPlaintext(), 'a b\n');
    assert.equal(paragraph.firstChild.toCommonmark(), '*a*\n');
  });
});

test('unknown formats are refused', () => {
  withDoc('x', undefined, (doc) => {
    assert.throws(() => doc.render('pdf'), { name: 'RangeError',
      message: /unknown format "pdf"; the formats are html, xml, commonmark/ });
  });
});

// [options, Markdown, what the HTML must hold, what it must not]
const HTML_OPTION_CASES = [
  [{ smart: true }, '"a" -- b...', '“a” – b…', '"a"'],
  [{ footnotes: true }, 'x[^1]\n\n[^1]: note\n', 'class="footnotes"', '[^1]'],
  [{}, 'x[^1]\n\n[^1]: note\n', '<p>x', 'footnotes'],
  [{ sourcepos: true }, '# h\n', 'data-sourcepos="1:1-1:3"', null],
  [{ hardbreaks: true }, 'a\nb\n', 'a<br />\nb', null],
  [{ nobreaks: true }, 'a\nb\n', '<p>a b</p>', null],
  [{ safe: true }, '<i>x</i> [a](javascript:alert(1))\n', '<!-- raw HTML omitted -->',
    'javascript:'],
  [{}, '<i>x</i>\n', '<i>x</i>', null],
  [{ preLang: true }, '```js\nx\n```\n', '<pre lang="js">', 'class='],
  [{ liberalHtmlTag: true }, 'a <x y=">b\n', '<x y=">', '&lt;x'],
];

test('each option takes effect in markdownToHtml and through a tree', () => {
  for (const [options, text, has, lacks] of HTML_OPTION_CASES) {
    const label = JSON.stringify(options);
    const html = markdownToHtml(text, options);
    assert.ok(html.includes(has), `${label}: ${html}`);
    if (lacks)
      assert.ok(!html.includes(lacks), `${label}: ${html}`);
    withDoc(text, options, (doc) => assert.equal(doc.toHtml(), html, label));
  }
});

test('invalid UTF-8 is replaced when validateUtf8 is on', () => {
  const bytes = Uint8Array.of(0x61, 0xff, 0x62, 0x0a);
  withDoc(bytes, { validateUtf8: true }, (doc) => {
    assert.equal(find(doc, 'text').literal, 'a\uFFFDb');
  });
});

test('a document keeps its rendering options; a call overrides them', () => {
  const text = '<b>x</b>\n\nsome words to wrap here\n';
  withDoc(text, { safe: true, width: 10, hardbreaks: false }, (doc) => {
    assert.match(doc.toHtml(), /raw HTML omitted/);
    assert.match(doc.toHtml({ safe: false }), /<b>x<\/b>/);
    assert.match(doc.toHtml(), /raw HTML omitted/);
    assert.equal(doc.lastChild.toPlaintext(), 'some words\nto wrap\nhere\n');
    assert.equal(doc.lastChild.toPlaintext({ width: 0 }),
      'some words to wrap here\n');
  });
  withDoc('"q"\n', { smart: true }, (doc) => {
    // The writer escapes for a smart reader, as the document was read.
    assert.equal(markdownToHtml(doc.toCommonmark(), { smart: true }),
      doc.toHtml());
  });
});

test('options given where they have no effect are refused', () => {
  withDoc('x', undefined, (doc) => {
    const cases = [
      [() => doc.toHtml({ smart: true }), /toHtml\(\) does not take "smart": it applies when parsing/],
      [() => doc.toXml({ safe: true }), /toXml\(\) does not take "safe": it applies to HTML output \(toHtml\(\)\)/],
      [() => doc.toHtml({ width: 10 }), /does not take "width": it applies to CommonMark, LaTeX, man, plain text output/],
      [() => doc.toLatex({ sourcepos: true }), /does not take "sourcepos": it applies when parsing .* and to HTML, XML output/],
      [() => doc.toXml({ extensions: ['table'] }), /toXml\(\) does not take "extensions": it applies when parsing .* and to HTML output/],
      [() => doc.toHtml({ gfm: true }), /toHtml\(\) does not take "gfm": it applies when parsing/],
      [() => markdownToHtml('x', { width: 2 }), /markdownToHtml\(\) does not take "width"/],
      [() => markdownToHtml('x', { sfae: true }), /unknown option "sfae" for markdownToHtml\(\); the options are smart, /],
      [() => parse('x', { safe: 'yes' }), /option "safe" must be true or false, not string yes/],
      [() => markdownToHtml('x', 'safe'), /options must be an object, not string safe/],
      [() => parse('x', { extensions: 'table' }), /"extensions" must be an array of names/],
    ];
    for (const [fn, message] of cases)
      assert.throws(fn, { name: 'TypeError', message }, String(message));
  });
  for (const width of [-1, 2 ** 31, 1.5, '3'])
    assert.throws(() => parse('x').toCommonmark({ width }),
      { name: 'RangeError', message: /width must be an integer from 0/ });
  assert.throws(() => parse('x', { extensions: ['tables'] }),
    { name: 'RangeError', message: 'ledra: unknown extension "tables"; the ' +
      `extensions are ${EXTENSIONS.join(', ')}` });
  // undefined means "not given".
  assert.equal(markdownToHtml('*x*', { safe: undefined }), '<p><em>x</em></p>\n');
});

test('the extension pack is listed and each extension works', () => {
  assert.deepEqual(EXTENSIONS, ['table', 'strikethrough', 'tasklist',
    'autolink', 'tagfilter', 'heading_ids', 'front_matter', 'math']);
  const cases = [
    ['strikethrough', '~~x~~', '<del>x</del>'],
    ['autolink', 'see www.example.com', '<a href="http://www.example.com">'],
    ['tasklist', '- [x] done', 'checked=""'],
    ['table', '| a |\n|---|\n| b |', '<td>b</td>'],
    ['tagfilter', '<style>x</style>', '&lt;style>'],
    ['heading_ids', '# Hello, World!', '<h1 id="hello-world">'],
    ['math', '$x^2$', '<span class="math math-inline">\\(x^2\\)</span>'],
  ];
  for (const [name, text, has] of cases) {
    assert.ok(markdownToHtml(text, { extensions: [name] }).includes(has), name);
    assert.ok(!markdownToHtml(text).includes(has), name);
  }
  const front = '---\ntitle: x\n---\n';
  assert.equal(markdownToHtml(front, { extensions: ['front_matter'] }), '');
  assert.equal(markdownToHtml(front), '<hr />\n<h2>title: x</h2>\n');
});

test('gfm: true is the five GitHub extensions', () => {
  const text = testData('examples/gfm.md');
  const expected = testData('examples/gfm.html');
  assert.equal(markdownToHtml(text, { gfm: true }), expected);
  assert.equal(markdownToHtml(text, { extensions: ['tagfilter', 'autolink',
    'tasklist', 'strikethrough', 'table'] }), expected);
  withDoc(text, { gfm: true }, (doc) => {
    assert.deepEqual(doc.extensions, ['table', 'strikethrough', 'tasklist',
      'autolink', 'tagfilter']);
    // The tree keeps its tag filter.
    assert.equal(doc.toHtml(), expected);
  });
});

test('toHtml() applies the HTML filters of the extensions it is given', () => {
  const text = '<style>x</style>\n';
  const filtered = markdownToHtml(text, { extensions: ['tagfilter'] });
  assert.match(filtered, /^&lt;style>x/);
  withDoc(text, undefined, (doc) => {
    assert.equal(doc.toHtml(), text);
    assert.equal(doc.toHtml({ extensions: ['tagfilter'] }), filtered);
  });
  withDoc(text, { gfm: true }, (doc) => {
    assert.equal(doc.toHtml(), filtered);
    assert.equal(doc.toHtml({ extensions: [] }), text);
  });
});

test('heading ids take a prefix and self links, per rendering', () => {
  const text = '# A b\n# A b\n';
  assert.equal(markdownToHtml(text, { extensions: ['heading_ids'],
    headingIdPrefix: 'user-content-', headingSelfLinks: true }),
  '<h1 id="user-content-a-b"><a class="anchor" aria-hidden="true" ' +
    'href="#user-content-a-b"></a>A b</h1>\n<h1 id="user-content-a-b-1">' +
    '<a class="anchor" aria-hidden="true" href="#user-content-a-b-1"></a>' +
    'A b</h1>\n');
  // The next rendering has the defaults again.
  assert.equal(markdownToHtml('# x', { extensions: ['heading_ids'] }),
    '<h1 id="x">x</h1>\n');
  withDoc(text, { extensions: ['heading_ids'], headingIdPrefix: 'p-' }, (doc) => {
    assert.match(doc.toHtml(), /^<h1 id="p-a-b">/);
    assert.match(doc.toHtml({ headingIdPrefix: '' }), /^<h1 id="a-b">/);
    assert.throws(() => doc.toHtml({ headingIdPrefix: 'a b' }), RangeError);
    assert.throws(() => doc.toHtml({ headingIdPrefix: 1 }), TypeError);
    assert.throws(() => doc.toXml({ headingIdPrefix: 'x' }), TypeError);
    const heading = doc.firstChild;
    assert.equal(heading.headingId, 'a-b');
    heading.headingId = 'intro';
    assert.equal(doc.lastChild.headingId, 'a-b-1');
    assert.match(doc.toHtml(), /^<h1 id="p-intro">/);
    assert.throws(() => { heading.headingId = 'two words'; }, RangeError);
    assert.throws(() => { heading.firstChild.headingId = 'x'; }, TypeError);
  });
});

test('front matter and formulas in the tree', () => {
  const text = '---\ntitle: T\n---\nA $x$ and $$y$$.\n\n```math\nz\n```\n';
  withDoc(text, { extensions: ['front_matter', 'math'] }, (doc) => {
    const [front, paragraph, block] = doc.children;
    assert.deepEqual([front.type, front.frontMatter, front.frontMatterFormat],
      ['front_matter', 'title: T\n', 'yaml']);
    const formulas = paragraph.children.filter((n) => n.type === 'math');
    assert.deepEqual(formulas.map((n) => [n.mathTex, n.mathDisplay]),
      [['x', false], ['y', true]]);
    assert.deepEqual([block.type, block.mathTex, block.mathDisplay],
      ['math_block', 'z\n', true]);
    assert.equal(doc.toHtml(), '<p>A <span class="math math-inline">\\(x\\)' +
      '</span> and <span class="math math-display">\\[y\\]</span>.</p>\n' +
      '<div class="math math-display">\\[z\n\\]</div>\n');
    assert.equal(doc.toCommonmark(), text.replace('---\nA', '---\n\nA'));
  });
});

test('the pack\'s attributes: table alignments, header rows, tasks', () => {
  const text = '| l | c | r | n |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n\n' +
    '- [x] done\n- [ ] open\n- plain\n\n~~gone~~\n';
  withDoc(text, { gfm: true }, (doc) => {
    const table = find(doc, 'table');
    assert.equal(table.tableColumns, 4);
    assert.deepEqual(table.tableAlignments, ['left', 'center', 'right', null]);
    const [header, row] = table.children;
    assert.deepEqual([header.isHeaderRow, row.isHeaderRow], [true, false]);
    assert.deepEqual(row.children.map((cell) => cell.cellAlignment),
      ['left', 'center', 'right', null]);
    assert.equal(row.children[2].firstChild.literal, '3');
    const items = find(doc, 'list').children;
    assert.deepEqual(items.map((item) => item.taskChecked), [true, false, null]);
    assert.equal(find(doc, 'strikethrough').firstChild.literal, 'gone');
    assert.equal(find(doc, 'strikethrough').isBlock, false);
    assert.equal(table.isBlock, true);
  });
});

test('the pack renders to every format', () => {
  withDoc(testData('examples/gfm.md'), { gfm: true }, (doc) => {
    const commonmark = doc.toCommonmark();
    assert.match(commonmark, /\| Change +\| Kind +\| Issue +\|/);
    assert.match(commonmark, /- \[x\] tables/);
    assert.equal(markdownToHtml(commonmark, { gfm: true }), doc.toHtml());
    assert.match(doc.toXml(), /<table/);
    assert.match(doc.toLatex(), /\\sout\{Old parser\}|Old parser/);
    assert.match(doc.toMan(), /Old parser/);
    assert.match(doc.toPlaintext(), /Old parser/);
  });
});
