// The tree: walking it, reading and changing node attributes, source
// positions, and documents' lifetime.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';

import { find, ledra, packageDir, withDoc } from './helpers.js';

const { parse, markdownToHtml, Node, Document, memorySize } = ledra;

const SAMPLE = `# Café *au lait*

1) one
2) two

- loose

- list

\`\`\`js extra
let x = "é";
\`\`\`

    indented

<div>raw</div>

[link](/url "the title") ![img](/pic.png) \`span\` <b>hi</b>
line\\
break
***
`;

test('walk enters and leaves containers, and enters leaves once', () => {
  withDoc('> a *b*\n\n---\n', undefined, (doc) => {
    const steps = [...doc.walk()].map(({ entering, node }) =>
      `${entering ? '+' : '-'}${node.type}`);
    assert.deepEqual(steps, ['+document', '+block_quote', '+paragraph', '+text',
      '+emph', '+text', '-emph', '-paragraph', '-block_quote',
      '+thematic_break', '-document']);
    // A walk of a subtree stays inside it.
    const quote = doc.firstChild;
    assert.deepEqual([...quote.walk()].map((s) => s.node.type),
      ['block_quote', 'paragraph', 'text', 'emph', 'text', 'emph', 'paragraph',
        'block_quote']);
  });
});

test('an empty container is entered and left', () => {
  withDoc('- \n', undefined, (doc) => {
    assert.deepEqual([...doc.walk()].map((s) => `${s.entering}:${s.node.type}`),
      ['true:document', 'true:list', 'true:item', 'false:item', 'false:list',
        'false:document']);
  });
});

test('links between nodes', () => {
  withDoc('a\n\nb\n\nc\n', undefined, (doc) => {
    const [a, b, c] = doc.children;
    assert.equal(doc.children.length, 3);
    assert.deepEqual([...doc].map((n) => n.firstChild.literal), ['a', 'b', 'c']);
    assert.ok(doc.firstChild.equals(a) && doc.lastChild.equals(c));
    assert.ok(a.next.equals(b) && c.previous.equals(b));
    assert.equal(a.previous, null);
    assert.equal(c.next, null);
    assert.ok(b.parent.equals(doc));
    assert.equal(doc.parent, null);
    assert.ok(!a.equals(b) && !a.equals('a'));
    assert.equal(b.document, doc);
    assert.ok(doc.isBlock && !b.firstChild.isBlock);
    assert.equal(b.typeCode, 0x8008);
  });
});

test('typed attributes of each kind of node', () => {
  withDoc(SAMPLE, undefined, (doc) => {
    const nodes = [...doc.walk()].filter((s) => s.entering).map((s) => s.node);
    const first = (type, n = 0) => nodes.filter((x) => x.type === type)[n];
    const heading = first('heading');
    assert.equal(heading.headingLevel, 1);
    assert.equal(first('text').literal, 'Café ');
    const ordered = first('list');
    assert.deepEqual([ordered.listType, ordered.listDelim, ordered.listStart,
      ordered.listTight], ['ordered', 'paren', 1, true]);
    const bullet = first('list', 1);
    assert.deepEqual([bullet.listType, bullet.listDelim, bullet.listStart,
      bullet.listTight], ['bullet', null, null, false]);
    const fenced = first('code_block');
    assert.deepEqual([fenced.fenceInfo, fenced.fenced, fenced.literal],
      ['js extra', true, 'let x = "é";\n']);
    const indented = first('code_block', 1);
    assert.deepEqual([indented.fenceInfo, indented.fenced, indented.literal],
      ['', false, 'indented\n']);
    assert.equal(first('html_block').literal, '<div>raw</div>\n');
    const link = first('link');
    assert.deepEqual([link.url, link.title], ['/url', 'the title']);
    const image = first('image');
    assert.deepEqual([image.url, image.title], ['/pic.png', '']);
    assert.equal(first('code').literal, 'span');
    assert.equal(first('html_inline').literal, '<b>');
    assert.ok(first('linebreak') && first('thematic_break'));
    // Attributes of other types are null.
    const paragraph = first('paragraph');
    for (const name of ['literal', 'url', 'title', 'fenceInfo', 'fenced',
      'headingLevel', 'listType', 'listDelim', 'listStart', 'listTight',
      'onEnter', 'onExit', 'tableColumns', 'tableAlignments', 'cellAlignment',
      'isHeaderRow', 'taskChecked', 'headingId', 'frontMatter',
      'frontMatterFormat', 'mathTex', 'mathDisplay'])
      assert.equal(paragraph[name], null, name);
  });
});

test('source positions count lines and bytes from 1', () => {
  withDoc('é *x*\n\n> quote\n> more\n', { sourcepos: true }, (doc) => {
    const [paragraph, quote] = doc.children;
    assert.deepEqual(paragraph.sourcepos, [[1, 1], [1, 6]]);
    assert.deepEqual(find(doc, 'emph').sourcepos, [[1, 4], [1, 6]]);
    assert.deepEqual([quote.startLine, quote.startColumn, quote.endLine,
      quote.endColumn], [3, 1, 4, 6]);
  });
});

test('setters change what is rendered, and refuse what does not fit', () => {
  withDoc('# T\n\n[a](http://x) `c`\n\n```\ncode\n```\n', undefined, (doc) => {
    const heading = doc.firstChild;
    heading.headingLevel = 3;
    heading.firstChild.literal = 'Tïtle';
    const link = find(doc, 'link');
    link.url = 'https://example.org/?q=1&r=2';
    link.title = 'T "q"';
    find(doc, 'code').literal = '<x>';
    find(doc, 'code_block').fenceInfo = 'python';
    assert.equal(doc.toHtml(), '<h3>Tïtle</h3>\n<p><a href="https://example.org/' +
      '?q=1&amp;r=2" title="T &quot;q&quot;">a</a> <code>&lt;x&gt;</code></p>\n' +
      '<pre><code class="language-python">code\n</code></pre>\n');
    assert.throws(() => { heading.literal = 'x'; },
      { name: 'TypeError', message: /heading node has no literal/ });
    assert.throws(() => { link.headingLevel = 2; }, TypeError);
    assert.throws(() => { heading.headingLevel = 7; }, RangeError);
    assert.throws(() => { link.url = 5; }, TypeError);
  });
});

test('nodes and documents come only from parse()', () => {
  assert.throws(() => new Node(), TypeError);
  assert.throws(() => new Document(), TypeError);
});

test('a freed document and its nodes refuse to be used', () => {
  const doc = parse('# a\n\nb\n');
  const heading = doc.firstChild;
  const walk = doc.walk();
  walk.next();
  assert.equal(doc.freed, false);
  doc.free();
  assert.equal(doc.freed, true);
  doc.free(); // a second time does nothing
  const freed = { message: 'ledra: the document has been freed' };
  assert.throws(() => heading.type, freed);
  assert.throws(() => heading.firstChild, freed);
  assert.throws(() => heading.children, freed);
  assert.throws(() => doc.toHtml(), freed);
  assert.throws(() => heading.literal = 'x', freed);
  assert.throws(() => walk.next(), freed);
});

// A document of every kind of block and inline, with the pack's.
const CYCLE_TEXT = `${SAMPLE}\n| a | b |\n|:-|-:|\n| ~~x~~ | www.example.com |\n\n` +
  '- [x] task\n\n'.repeat(20) + 'word *emph* **strong** [l](u) '.repeat(200);

test('10,000 parse/free cycles do not grow the memory', () => {
  const cycle = (i) => {
    const doc = parse(CYCLE_TEXT, { gfm: true, footnotes: true });
    if (i % 100 === 0) {
      for (const { node } of doc.walk())
        node.literal;
      doc.toHtml();
      doc.toCommonmark({ width: 40 });
    }
    doc.free();
    markdownToHtml(CYCLE_TEXT, { gfm: true });
  };
  // The allocator settles on its working set first.
  for (let i = 0; i < 1000; i++)
    cycle(i);
  const before = memorySize();
  for (let i = 0; i < 10000; i++)
    cycle(i);
  assert.equal(memorySize(), before);
});

test('documents dropped without free() are freed when collected', () => {
  // A child process with the collector at hand: 2000 documents of ~60 kB
  // would hold hundreds of megabytes if nothing freed them.
  const script = `
    const ledra = await import(${JSON.stringify(`${packageDir}/ledra.js`)});
    const text = ${JSON.stringify(CYCLE_TEXT)}.repeat(4);
    for (let i = 0; i < 2000; i++) {
      ledra.parse(text);
      if (i % 50 === 0) {
        globalThis.gc();
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    }
    console.log(ledra.memorySize());`;
  const size = Number(execFileSync(process.execPath,
    ['--expose-gc', '--input-type=module', '-e', script], { encoding: 'utf8' }));
  assert.ok(size < 128 * 1024 * 1024, `memory grew to ${size} bytes`);
});
