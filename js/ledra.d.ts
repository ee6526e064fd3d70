// Type declarations of the ledra package (ledra.js).

/** Markdown: a string, or its UTF-8 bytes. */
export type Markdown = string | Uint8Array | ArrayBufferView | ArrayBuffer;

/** A name of an extension in EXTENSIONS. */
export type ExtensionName =
  | 'table'
  | 'strikethrough'
  | 'tasklist'
  | 'autolink'
  | 'tagfilter'
  | 'heading_ids'
  | 'front_matter'
  | 'math'
  | (string & {});

/** Options read when parsing. */
export interface ParseOptions {
  /** Curly quotes, en and em dashes, ellipses. */
  smart?: boolean;
  /** Footnote definitions and references ("[^1]"). */
  footnotes?: boolean;
  /** Replace invalid UTF-8 in the input by U+FFFD. */
  validateUtf8?: boolean;
  /** Accept inline raw HTML by the liberal pattern (up to the last ">"). */
  liberalHtmlTag?: boolean;
  /** Record source positions, and write them into HTML and XML. */
  sourcepos?: boolean;
  /** Extensions to parse with, by name (see EXTENSIONS). */
  extensions?: Iterable<ExtensionName>;
  /** GitHub Flavored Markdown: table, strikethrough, tasklist, autolink and
   * tagfilter, on top of `extensions`. */
  gfm?: boolean;
}

/** Options of HTML output. */
export interface HtmlOptions {
  /** Source positions as data-sourcepos attributes. */
  sourcepos?: boolean;
  /** Soft line breaks as hard line breaks. */
  hardbreaks?: boolean;
  /** Soft line breaks as spaces. */
  nobreaks?: boolean;
  /** Raw HTML replaced by a comment, javascript:, vbscript:, file: and
   * non-image data: URLs left empty.  Turn it on for untrusted input. */
  safe?: boolean;
  /** The language of a code block in a lang attribute of <pre>. */
  preLang?: boolean;
  /** With heading_ids: written before every heading's id, such as
   * "user-content-" for untrusted text. */
  headingIdPrefix?: string;
  /** With heading_ids: each heading begins with an empty anchor to
   * itself (class "anchor"). */
  headingSelfLinks?: boolean;
}

/** Options of a document's HTML output. */
export interface NodeHtmlOptions extends HtmlOptions {
  /** The extensions whose HTML filters apply (tagfilter): by default those
   * the document was parsed with. */
  extensions?: Iterable<ExtensionName>;
}

/** Options of XML output. */
export interface XmlOptions {
  sourcepos?: boolean;
}

/** Options of the text formats (CommonMark, LaTeX, man, plain text). */
export interface TextOptions {
  hardbreaks?: boolean;
  nobreaks?: boolean;
  /** Wrap lines at this many columns; 0 (the default) does not wrap. */
  width?: number;
}

/** Options of CommonMark output. */
export interface CommonmarkOptions extends TextOptions {
  /** Escape what a smart reader would change. */
  smart?: boolean;
  /** Keep inline HTML that a liberal reader takes on its line. */
  liberalHtmlTag?: boolean;
}

/** Options of markdownToHtml(). */
export interface MarkdownToHtmlOptions extends ParseOptions, HtmlOptions {}

/** Options of parse(): those of parsing, and any rendering option, which
 * becomes the document's default. */
export interface DocumentOptions
  extends ParseOptions,
    HtmlOptions,
    CommonmarkOptions {}

/** The names of the output formats. */
export type Format = 'html' | 'xml' | 'commonmark' | 'latex' | 'man' | 'plaintext';

/** The names of the built-in node types, and of the extension pack's. */
export type NodeTypeName =
  | 'document'
  | 'block_quote'
  | 'list'
  | 'item'
  | 'code_block'
  | 'html_block'
  | 'custom_block'
  | 'paragraph'
  | 'heading'
  | 'thematic_break'
  | 'footnote_definition'
  | 'text'
  | 'softbreak'
  | 'linebreak'
  | 'code'
  | 'html_inline'
  | 'custom_inline'
  | 'emph'
  | 'strong'
  | 'link'
  | 'image'
  | 'footnote_reference'
  | 'table'
  | 'table_header'
  | 'table_row'
  | 'table_cell'
  | 'strikethrough'
  | 'front_matter'
  | 'math'
  | 'math_block'
  | (string & {});

export type Alignment = 'left' | 'center' | 'right' | null;

/** One step of Node.walk(). */
export interface WalkStep {
  /** true before the node's children, false after them (containers only). */
  entering: boolean;
  node: Node;
}

/** A node of a parsed document.  Node objects are views: two objects may
 * stand for the same node (compare them with equals()).  Using a node of a
 * freed document throws. */
export class Node implements Iterable<Node> {
  protected constructor();
  readonly document: Document;
  /** The type's name ("paragraph", "heading", "table_cell", ...). */
  readonly type: NodeTypeName;
  /** The type's number, as in ledra.h. */
  readonly typeCode: number;
  readonly isBlock: boolean;
  readonly parent: Node | null;
  readonly firstChild: Node | null;
  readonly lastChild: Node | null;
  readonly next: Node | null;
  readonly previous: Node | null;
  /** The children as a new array. */
  readonly children: Node[];
  [Symbol.iterator](): Iterator<Node>;
  /** Depth first; containers are entered and left, leaves only entered. */
  walk(): Generator<WalkStep, void, undefined>;
  equals(other: unknown): boolean;

  /** Text of text, code, code block, HTML and footnote reference nodes. */
  literal: string | null;
  /** A link's or image's destination. */
  url: string | null;
  /** A link's or image's title ("" when none). */
  title: string | null;
  /** A code block's info string ("" when none). */
  fenceInfo: string | null;
  readonly fenced: boolean | null;
  /** A heading's level, 1 to 6. */
  headingLevel: number | null;
  readonly listType: 'bullet' | 'ordered' | null;
  readonly listDelim: 'period' | 'paren' | null;
  readonly listStart: number | null;
  readonly listTight: boolean | null;
  readonly onEnter: string | null;
  readonly onExit: string | null;
  /** Source positions: 1-based lines and byte columns, 0 when unknown. */
  readonly startLine: number;
  readonly startColumn: number;
  readonly endLine: number;
  readonly endColumn: number;
  readonly sourcepos: [[number, number], [number, number]];

  /** A table's number of columns. */
  readonly tableColumns: number | null;
  /** A table's alignment per column. */
  readonly tableAlignments: Alignment[] | null;
  /** A table cell's alignment (counts the cells before it). */
  readonly cellAlignment: Alignment;
  /** true for a table's header row, false for its other rows. */
  readonly isHeaderRow: boolean | null;
  /** For a task list item, whether it is checked. */
  readonly taskChecked: boolean | null;
  /** A heading's id (heading_ids), without the prefix. */
  headingId: string | null;
  /** The text of front matter, without its fences. */
  readonly frontMatter: string | null;
  readonly frontMatterFormat: 'yaml' | 'toml' | null;
  /** The TeX of a formula. */
  readonly mathTex: string | null;
  /** Whether a formula is display math. */
  readonly mathDisplay: boolean | null;

  /** Rendering applies the document's options (those given to parse()),
   * changed by the options given here. */
  toHtml(options?: NodeHtmlOptions): string;
  toXml(options?: XmlOptions): string;
  toCommonmark(options?: CommonmarkOptions): string;
  toLatex(options?: TextOptions): string;
  toMan(options?: TextOptions): string;
  toPlaintext(options?: TextOptions): string;
  render(format: Format, options?: NodeHtmlOptions | XmlOptions | CommonmarkOptions): string;
}

/** A parsed document, its root node.  Free it with free(). */
export class Document extends Node {
  private constructor();
  /** The extensions it was parsed with. */
  readonly extensions: ExtensionName[];
  readonly freed: boolean;
  /** Releases its memory; its nodes cannot be used afterwards. */
  free(): void;
}

/** Converts Markdown to HTML. */
export function markdownToHtml(text: Markdown, options?: MarkdownToHtmlOptions): string;

/** Parses Markdown into a Document. */
export function parse(text: Markdown, options?: DocumentOptions): Document;

/** The extensions the module holds. */
export const EXTENSIONS: readonly ExtensionName[];

/** GitHub's extensions, those that `gfm: true` turns on. */
export const GFM_EXTENSIONS: readonly ExtensionName[];

/** The formats Node.render() takes. */
export const FORMAT_NAMES: readonly Format[];

/** The version of the C library inside. */
export const libraryVersion: string;

/** The size of the module's memory in bytes; it grows and never shrinks. */
export function memorySize(): number;
