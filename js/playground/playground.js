// The playground: Markdown on the left, converted on every keystroke.
// The HTML preview is an iframe sandboxed without scripts, so nothing typed
// into the editor runs even with the safe option off; with it on, raw HTML
// does not reach the preview at all.
import { EXTENSIONS, GFM_EXTENSIONS, markdownToHtml, parse } from '../ledra.js';

const SAMPLE = `# ledra playground

Type **Markdown** on the left; the output follows as you type.

- [x] CommonMark, with *emphasis*, \`code\` and [links](https://commonmark.org)
- [ ] tables, ~~strikethrough~~, task lists and bare links: www.example.com

| Format | Option | Aligned |
|:-------|:------:|--------:|
| HTML   | safe   |       1 |
| LaTeX  | width  |      22 |

\`\`\`js
console.log("fenced code");
\`\`\`

> "Smart" quotes -- and dashes... when *smart* is on.[^1]

[^1]: Footnotes need the *footnotes* option.
`;

// The options with what they apply to: the formats that read them, or
// every format for the parse options.
const OPTIONS = [
  ['safe', 'no raw HTML or dangerous URLs', ['preview', 'html'], true],
  ['smart', 'curly quotes and dashes', 'parse', false],
  ['footnotes', 'footnotes', 'parse', true],
  ['sourcepos', 'source positions', ['preview', 'html', 'xml'], false],
  ['hardbreaks', 'soft breaks as hard breaks',
    ['preview', 'html', 'commonmark', 'latex', 'man', 'plaintext'], false],
  ['nobreaks', 'soft breaks as spaces',
    ['preview', 'html', 'commonmark', 'latex', 'man', 'plaintext'], false],
  ['validateUtf8', 'replace invalid UTF-8', 'parse', false],
  ['preLang', 'code language on <pre>', ['preview', 'html'], false],
  ['liberalHtmlTag', 'liberal inline HTML', 'parse', false],
];
const TEXT_FORMATS = ['commonmark', 'latex', 'man', 'plaintext'];

const $ = (id) => document.getElementById(id);
const editor = $('editor');
const format = $('format');
const width = $('width');
const timing = $('timing');
const preview = $('preview');
const source = $('source');

function checkbox(parent, name, label, checked, title) {
  const box = document.createElement('label');
  box.title = title;
  const input = document.createElement('input');
  input.type = 'checkbox';
  input.name = name;
  input.checked = checked;
  box.append(input, ` ${label}`);
  parent.append(box);
  return input;
}

const optionBoxes = OPTIONS.map(([name, title, applies, on]) => ({
  name, applies, input: checkbox($('options'), name, name, on, title),
}));
// The extension pack, whatever the module holds; GitHub's are on at first.
const extensionBoxes = EXTENSIONS.map((name) => ({
  name, input: checkbox($('extensions'), name, name,
    GFM_EXTENSIONS.includes(name), `the ${name} extension`),
}));

function applies(option, to) {
  return option.applies === 'parse' || option.applies.includes(to);
}

// The preview document: the page's fonts, no scripts.
const PREVIEW_STYLE = `
  body { font: 16px/1.5 system-ui, sans-serif; margin: 1rem 1.25rem; color: #1d2330; }
  pre, code { font: 14px/1.45 ui-monospace, monospace; background: #f3f5f8; }
  pre { padding: .6rem .8rem; overflow: auto; border-radius: 4px; }
  table { border-collapse: collapse; } th, td { border: 1px solid #c8ced8; padding: .2rem .6rem; }
  blockquote { margin-left: 0; padding-left: 1rem; border-left: 3px solid #c8ced8; color: #4a5263; }
  del { color: #8a90a0; } img { max-width: 100%; }`;
const previewReady = new Promise((resolve) => {
  preview.addEventListener('load', resolve, { once: true });
  preview.srcdoc = `<!doctype html><html><head><meta charset="utf-8"><style>${
    PREVIEW_STYLE}</style></head><body></body></html>`;
});

function options(to) {
  const chosen = { extensions: extensionBoxes.filter((b) => b.input.checked)
    .map((b) => b.name) };
  for (const option of optionBoxes) {
    option.input.disabled = !applies(option, to);
    option.input.parentElement.classList.toggle('inactive', option.input.disabled);
    if (!option.input.disabled)
      chosen[option.name] = option.input.checked;
  }
  if (TEXT_FORMATS.includes(to))
    chosen.width = Math.max(0, Math.min(1000, Number(width.value) || 0));
  return chosen;
}

function convert(text, to) {
  const chosen = options(to);
  if (to === 'preview' || to === 'html')
    return markdownToHtml(text, chosen);
  const doc = parse(text, chosen);
  try {
    return doc.render(to);
  } finally {
    doc.free();
  }
}

function formatTime(ms) {
  return `${ms.toFixed(2)} ms`;
}

let pending = false;
async function update() {
  pending = false;
  const to = format.value;
  width.disabled = !TEXT_FORMATS.includes(to);
  const text = editor.value;
  let output;
  const start = performance.now();
  try {
    output = convert(text, to);
  } catch (error) {
    timing.textContent = error.message;
    timing.classList.add('error');
    return;
  }
  const ms = performance.now() - start;
  const bytes = new TextEncoder().encode(text).length;
  timing.classList.remove('error');
  timing.textContent = `${bytes.toLocaleString('en')} bytes converted in ${formatTime(ms)}`;
  timing.dataset.ms = String(ms);
  $('output-title').textContent = format.selectedOptions[0].textContent;
  const showPreview = to === 'preview';
  preview.hidden = !showPreview;
  source.hidden = showPreview;
  if (showPreview) {
    await previewReady;
    preview.contentDocument.body.innerHTML = output;
  } else {
    source.textContent = output;
  }
  document.body.dataset.updates = String(Number(document.body.dataset.updates ?? 0) + 1);
}

// One conversion per frame at most, however fast the typing.
function schedule() {
  if (!pending) {
    pending = true;
    requestAnimationFrame(update);
  }
}

editor.value = SAMPLE;
for (const element of [editor, width])
  element.addEventListener('input', schedule);
for (const element of [format, $('options'), $('extensions')])
  element.addEventListener('change', schedule);
await update();
document.body.dataset.ready = 'true';
