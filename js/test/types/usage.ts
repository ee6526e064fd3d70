// Typed use of the package, checked by tsc --strict (the js_types test):
// the declarations must accept what the README shows and refuse what the
// module refuses.
import { EXTENSIONS, FORMAT_NAMES, GFM_EXTENSIONS, libraryVersion, markdownToHtml, memorySize,
  parse } from 'ledra';
import type { Alignment, Document, Node, WalkStep } from 'ledra';

const html: string = markdownToHtml('# x', { gfm: true, safe: true });
const fromBytes: string = markdownToHtml(new Uint8Array([0x23]), { extensions: ['table'] });
const doc: Document = parse('# x', { smart: true, sourcepos: true, width: 20, safe: true });
for (const { entering, node } of doc.walk()) {
  if (entering && node.type === 'link' && node.url !== null)
    node.url = node.url.replace(/^http:/, 'https:');
  if (node.headingLevel !== null)
    node.headingLevel = Math.min(6, node.headingLevel + 1);
}
const steps: WalkStep[] = [...doc.walk()];
const alignments: Alignment[] | null = doc.firstChild?.tableAlignments ?? null;
const children: Node[] = doc.children;
const checked: boolean | null = children[0].taskChecked;
const ids: string = markdownToHtml('# x', { extensions: ['heading_ids'],
  headingIdPrefix: 'user-content-', headingSelfLinks: true });
if (children[0].headingId !== null)
  children[0].headingId = 'intro';
const tex: [string | null, boolean | null] = [children[0].mathTex, children[0].mathDisplay];
const front: [string | null, 'yaml' | 'toml' | null] =
  [children[0].frontMatter, children[0].frontMatterFormat];
const outputs: string[] = [
  doc.toHtml({ extensions: ['tagfilter'], preLang: true }),
  doc.toXml({ sourcepos: true }),
  doc.toCommonmark({ width: 72, smart: true, liberalHtmlTag: true }),
  doc.toLatex({ width: 0 }),
  doc.toMan({ hardbreaks: true }),
  doc.toPlaintext({ nobreaks: true }),
  doc.render(FORMAT_NAMES[0]),
];
const lines: [[number, number], [number, number]] = doc.sourcepos;
// @ts-expect-error width is not an HTML option
markdownToHtml('x', { width: 3 });
// @ts-expect-error safe does not apply to XML
doc.toXml({ safe: true });
// @ts-expect-error no such format
doc.render('pdf');
// @ts-expect-error a prefix is a string
markdownToHtml('x', { headingIdPrefix: true });
// @ts-expect-error nodes come from parse()
new (doc.constructor as typeof Document)();
doc.free();
const freed: boolean = doc.freed;
console.log(html, fromBytes, steps, alignments, checked, ids, tex, front, outputs, lines,
  freed, EXTENSIONS, GFM_EXTENSIONS, libraryVersion, memorySize());
