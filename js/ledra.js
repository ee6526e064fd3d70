// ledra for JavaScript: the C library and its extension pack compiled to
// WebAssembly (ledra.wasm, beside this file), behind a small API.
//
// Strings go into the module as UTF-8, written straight into its memory,
// and come out decoded from that memory when asked for: a tree's texts stay
// in the module until a getter reads one.  A parsed document lives in the
// module's memory until doc.free() (or, as a safety net, until the garbage
// collector finds the Document unreachable).  If the module ever fails (it
// runs out of memory, say), the call throws an Error and a fresh instance
// takes over: documents parsed before that can no longer be used, and every
// other call works as before.

const MODULE_URL = new URL('./ledra.wasm', import.meta.url);

async function compileModule() {
  if (MODULE_URL.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(MODULE_URL));
  }
  const response = fetch(MODULE_URL);
  if (WebAssembly.compileStreaming) {
    try {
      return await WebAssembly.compileStreaming(response);
    } catch {
      // A server that sends another media type than application/wasm:
      // compile from the bytes instead.
    }
  }
  const fetched = await fetch(MODULE_URL);
  if (!fetched.ok)
    throw new Error(`ledra: cannot load ${MODULE_URL} (${fetched.status})`);
  return WebAssembly.compile(await fetched.arrayBuffer());
}

const wasmModule = await compileModule();

const encoder = new TextEncoder();
// ignoreBOM keeps a U+FEFF that starts a text: it is content here.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

// The option bits of ledra.h, by their JavaScript names.
const OPTION_BITS = {
  sourcepos: 1 << 1,
  hardbreaks: 1 << 2,
  safe: 1 << 3,
  nobreaks: 1 << 4,
  validateUtf8: 1 << 9,
  smart: 1 << 10,
  preLang: 1 << 11,
  liberalHtmlTag: 1 << 12,
  footnotes: 1 << 13,
};

// What each stage reads.  Parsing reads sourcepos too, to place the
// positions of inline nodes; the CommonMark writer reads smart, to escape
// what a smart reader would change, and liberalHtmlTag, to keep inline
// HTML on its line.  HTML takes extensions: those whose HTML filters apply
// (the document's own, unless given).
const PARSE_OPTIONS = ['smart', 'footnotes', 'validateUtf8', 'liberalHtmlTag',
  'sourcepos', 'extensions', 'gfm'];
const FORMATS = {
  html: { code: 0, method: 'toHtml', name: 'HTML',
    options: ['sourcepos', 'hardbreaks', 'nobreaks', 'safe', 'preLang',
      'extensions', 'headingIdPrefix', 'headingSelfLinks'] },
  xml: { code: 1, method: 'toXml', name: 'XML', options: ['sourcepos'] },
  commonmark: { code: 2, method: 'toCommonmark', name: 'CommonMark',
    options: ['hardbreaks', 'nobreaks', 'smart', 'liberalHtmlTag', 'width'] },
  latex: { code: 3, method: 'toLatex', name: 'LaTeX',
    options: ['hardbreaks', 'nobreaks', 'width'] },
  man: { code: 4, method: 'toMan', name: 'man',
    options: ['hardbreaks', 'nobreaks', 'width'] },
  plaintext: { code: 5, method: 'toPlaintext', name: 'plain text',
    options: ['hardbreaks', 'nobreaks', 'width'] },
};
const ALL_OPTIONS = new Set([...PARSE_OPTIONS, 'width',
  ...Object.values(FORMATS).flatMap((f) => f.options)]);
const HTML_CALL_OPTIONS = new Set([...PARSE_OPTIONS, ...FORMATS.html.options]);
const RENDER_OPTIONS = Object.fromEntries(Object.entries(FORMATS).map(
  ([name, format]) => [name, new Set(format.options)]));

// GitHub Flavored Markdown: the pack's GitHub extensions.
const GFM = ['table', 'strikethrough', 'tasklist', 'autolink', 'tagfilter'];

const WIDTH_MAX = 2147483647;

// The node types the library walks as leaves (one enter event, no exit),
// as ledra_iter does.
const LEAF_TYPES = new Set([0x8005, 0x8006, 0x800A, 0xC001, 0xC002, 0xC003,
  0xC004, 0xC005]);

const LIST_TYPES = [null, 'bullet', 'ordered'];
const LIST_DELIMS = [null, 'period', 'paren'];
const ALIGNMENTS = { l: 'left', c: 'center', r: 'right', n: null };
const FRONT_MATTER_FORMATS = [null, 'yaml', 'toml'];

// ------------------------------------------------------------------------
// The module instance
// ------------------------------------------------------------------------

// What the module writes to standard error just before it traps (the
// library's message on exhausted memory, for one) is kept for the Error.
const STDERR_KEEP = 4096;

let runtime = null;
let generation = 0;

function instantiate() {
  const state = { stderr: '' };
  let memory = null;
  const wasi = {
    fd_write(fd, iovs, iovsLength, writtenOut) {
      const view = new DataView(memory.buffer);
      let written = 0;
      for (let i = 0; i < iovsLength; i++) {
        const base = view.getUint32(iovs + 8 * i, true);
        const length = view.getUint32(iovs + 8 * i + 4, true);
        if (fd === 1 || fd === 2) {
          state.stderr += decoder.decode(
            new Uint8Array(memory.buffer, base, length));
          state.stderr = state.stderr.slice(-STDERR_KEEP);
        }
        written += length;
      }
      view.setUint32(writtenOut, written, true);
      return 0;
    },
    // The library reads no file; stdio's closing and seeking find none.
    fd_close: () => 8,
    fd_seek: () => 8,
    // The seed of the hash table that numbers heading ids, so that no
    // document can be written to make its ids collide.  Node 18 has no
    // global crypto without a flag.
    random_get(buffer, length) {
      const bytes = new Uint8Array(memory.buffer, buffer, length);
      if (globalThis.crypto && globalThis.crypto.getRandomValues)
        globalThis.crypto.getRandomValues(bytes);
      else
        for (let i = 0; i < length; i++)
          bytes[i] = Math.floor(Math.random() * 256);
      return 0;
    },
  };
  const instance = new WebAssembly.Instance(wasmModule,
    { wasi_snapshot_preview1: wasi });
  const exports = instance.exports;
  memory = exports.memory;
  exports._initialize();
  exports.lj_init();
  const rt = {
    exports,
    memory,
    heap: new Uint8Array(memory.buffer),
    state,
    generation: ++generation,
    lists: new Map(), // extension lists by their names, for this instance
    extensionNames: null,
  };
  runtime = rt;
  const names = exports.lj_extension_names();
  rt.extensionNames = takeString(rt, names).split('\n').filter(Boolean);
  return rt;
}

function heap(rt) {
  if (rt.heap.buffer !== rt.memory.buffer)
    rt.heap = new Uint8Array(rt.memory.buffer);
  return rt.heap;
}

// Runs fn(rt) against the module.  A trap leaves the module's memory in an
// unknown state, so the instance is dropped for a fresh one and the caller
// gets an Error that says what the module reported.
function call(fn) {
  const rt = runtime;
  try {
    return fn(rt);
  } catch (error) {
    if (!(error instanceof WebAssembly.RuntimeError))
      throw error;
    const reported = rt.state.stderr.trim().split('\n').pop() || error.message;
    const what = /null pointer/.test(reported) ? 'out of memory' : 'failed';
    instantiate();
    throw new Error(`ledra: the WebAssembly module ${what} (${reported}) and ` +
      'was reset; documents parsed before are lost', { cause: error });
  }
}

function readString(rt, pointer) {
  const bytes = heap(rt);
  const end = bytes.indexOf(0, pointer);
  return decoder.decode(bytes.subarray(pointer, end));
}

function readOptionalString(rt, pointer) {
  return pointer ? readString(rt, pointer) : null;
}

// Decodes a string the module allocated and frees it.
function takeString(rt, pointer) {
  try {
    return readString(rt, pointer);
  } finally {
    rt.exports.lj_free(pointer);
  }
}

// Copies text (a string, encoded as UTF-8, or bytes) into the module's
// memory; returns [pointer, length], to be freed with lj_free.
function putText(rt, text) {
  const e = rt.exports;
  if (typeof text === 'string') {
    // One byte per code unit fits any ASCII text; the rest of a text that
    // does not fit needs at most three bytes per code unit.
    let capacity = text.length + 1;
    let pointer = e.lj_malloc(capacity);
    let { read, written } = encoder.encodeInto(text,
      heap(rt).subarray(pointer, pointer + capacity));
    if (read < text.length) {
      capacity = written + 3 * (text.length - read) + 1;
      pointer = e.lj_realloc(pointer, capacity);
      written += encoder.encodeInto(text.slice(read),
        heap(rt).subarray(pointer + written, pointer + capacity)).written;
    }
    return [pointer, written];
  }
  let bytes;
  if (text instanceof Uint8Array)
    bytes = text;
  else if (ArrayBuffer.isView(text))
    bytes = new Uint8Array(text.buffer, text.byteOffset, text.byteLength);
  else if (text instanceof ArrayBuffer)
    bytes = new Uint8Array(text);
  else
    throw new TypeError('ledra: the Markdown must be a string, a Uint8Array ' +
      `or an ArrayBuffer, not ${describe(text)}`);
  const pointer = e.lj_malloc(bytes.length);
  heap(rt).set(bytes, pointer);
  return [pointer, bytes.length];
}

function putCString(rt, string) {
  const bytes = encoder.encode(string);
  const pointer = rt.exports.lj_malloc(bytes.length + 1);
  const view = heap(rt);
  view.set(bytes, pointer);
  view[pointer + bytes.length] = 0;
  return pointer;
}

function describe(value) {
  if (value === null)
    return 'null';
  if (Array.isArray(value))
    return 'an array';
  return typeof value === 'object' ? `a ${value.constructor?.name ?? 'object'}`
    : `${typeof value} ${String(value)}`;
}

// ------------------------------------------------------------------------
// Options
// ------------------------------------------------------------------------

function checkOptions(options, where) {
  if (options === undefined || options === null)
    return {};
  if (typeof options !== 'object' || Array.isArray(options))
    throw new TypeError(`ledra: ${where}'s options must be an object, not ` +
      describe(options));
  return options;
}

// Where a known option takes effect, for the message that says it has
// none at the place it was given.
function misplaced(name) {
  const places = [];
  if (PARSE_OPTIONS.includes(name))
    places.push('when parsing (parse(), markdownToHtml())');
  const formats = Object.values(FORMATS).filter((f) => f.options.includes(name));
  if (formats.length > 0)
    places.push(`to ${formats.map((f) => f.name).join(', ')} output (` +
      `${formats.map((f) => f.method + '()').join(', ')})`);
  return `it applies ${places.join(' and ')}`;
}

// The option bits of options, starting from base; allowed lists the names
// the caller may give.
function optionBits(options, allowed, where, base = 0) {
  let bits = base;
  for (const [name, value] of Object.entries(options)) {
    if (!ALL_OPTIONS.has(name))
      throw new TypeError(`ledra: unknown option "${name}" for ${where}; the ` +
        `options are ${[...ALL_OPTIONS].join(', ')}`);
    if (!allowed.has(name))
      throw new TypeError(`ledra: ${where} does not take "${name}": ` +
        misplaced(name));
    if (name === 'width' || name === 'extensions' || value === undefined)
      continue;
    if (name === 'headingIdPrefix') {
      if (typeof value !== 'string')
        throw new TypeError('ledra: option "headingIdPrefix" must be a ' +
          `string, not ${describe(value)}`);
      continue;
    }
    if (typeof value !== 'boolean')
      throw new TypeError(`ledra: option "${name}" must be true or false, not ` +
        describe(value));
    if (name === 'gfm' || name === 'headingSelfLinks')
      continue;
    bits = value ? bits | OPTION_BITS[name] : bits & ~OPTION_BITS[name];
  }
  return bits;
}

function widthOption(options, fallback) {
  const width = options.width;
  if (width === undefined)
    return fallback;
  if (!Number.isInteger(width) || width < 0 || width > WIDTH_MAX)
    throw new RangeError('ledra: width must be an integer from 0 (no ' +
      `wrapping) to ${WIDTH_MAX}, not ${describe(width)}`);
  return width;
}

// The registered extensions that options name (extensions, gfm), in the
// registry's order.
function extensionNames(rt, options) {
  const wanted = new Set();
  if (options.extensions !== undefined) {
    const given = options.extensions;
    if (typeof given === 'string' || given === null ||
        typeof given[Symbol.iterator] !== 'function')
      throw new TypeError('ledra: "extensions" must be an array of names, ' +
        `not ${describe(given)}`);
    for (const name of given) {
      if (!rt.extensionNames.includes(name))
        throw new RangeError(`ledra: unknown extension ${JSON.stringify(name)}` +
          `; the extensions are ${rt.extensionNames.join(', ')}`);
      wanted.add(name);
    }
  }
  if (options.gfm)
    for (const name of GFM)
      wanted.add(name);
  return rt.extensionNames.filter((name) => wanted.has(name));
}

// The heading ids options of an HTML rendering: those given, over the
// document's own.
function headingOptions(options, base = {}) {
  return {
    prefix: options.headingIdPrefix ?? base.prefix ?? '',
    selfLinks: options.headingSelfLinks ?? base.selfLinks ?? false,
  };
}

// Runs an HTML rendering with the heading_ids extension configured as
// asked, and puts its defaults back after: the module's extensions are
// shared by every rendering, which run one at a time.
function withHeadingOptions(rt, headings, render) {
  if (headings.prefix === '' && !headings.selfLinks)
    return render();
  const prefix = putCString(rt, headings.prefix);
  try {
    if (!rt.exports.lj_heading_ids_configure(prefix, headings.selfLinks ? 1 : 0))
      throw new RangeError('ledra: "headingIdPrefix" must hold no white ' +
        `space or control characters, not ${describe(headings.prefix)}`);
    return render();
  } finally {
    rt.exports.lj_free(prefix);
    const none = putCString(rt, '');
    rt.exports.lj_heading_ids_configure(none, 0);
    rt.exports.lj_free(none);
  }
}

// The module's list of those extensions, made once per set and kept for
// the life of the instance (there are only so many sets).
function extensionList(rt, names) {
  if (names.length === 0)
    return 0;
  const key = names.join('\n');
  let list = rt.lists.get(key);
  if (list === undefined) {
    const pointer = putCString(rt, key);
    try {
      list = rt.exports.lj_extension_list(pointer);
    } finally {
      rt.exports.lj_free(pointer);
    }
    rt.lists.set(key, list);
  }
  return list;
}

// ------------------------------------------------------------------------
// Conversion in one call
// ------------------------------------------------------------------------

/**
 * Converts Markdown (a string, or UTF-8 bytes) to HTML.
 */
export function markdownToHtml(text, options) {
  options = checkOptions(options, 'markdownToHtml()');
  const bits = optionBits(options, HTML_CALL_OPTIONS, 'markdownToHtml()');
  return call((rt) => {
    const list = extensionList(rt, extensionNames(rt, options));
    const [pointer, length] = putText(rt, text);
    let html;
    try {
      html = withHeadingOptions(rt, headingOptions(options), () =>
        rt.exports.lj_markdown_to_html(pointer, length, bits, list));
    } finally {
      rt.exports.lj_free(pointer);
    }
    if (!html)
      throw new Error('ledra: the HTML output would be too large');
    return takeString(rt, html);
  });
}

// ------------------------------------------------------------------------
// Trees
// ------------------------------------------------------------------------

// The safety net: a Document dropped without free() is freed when it is
// collected (if its instance is still the current one).
const unfreed = new FinalizationRegistry(({ pointer, instance }) => {
  if (runtime && runtime.generation === instance) {
    try {
      call((rt) => rt.exports.ledra_node_free(pointer));
    } catch {
      // Nobody to tell: the module has been reset.
    }
  }
});

// Proves that a constructor call comes from this module.
const INTERNAL = Symbol('ledra');

// What a Document knows besides its root, out of reach of its users.
const documents = new WeakMap();

// The root of a document that can still be used, or an Error.
function documentRoot(document) {
  const state = documents.get(document);
  if (state.freed)
    throw new Error('ledra: the document has been freed');
  if (state.instance !== runtime.generation)
    throw new Error('ledra: the document was lost when the module was ' +
      'reset after a failure');
  return state;
}

/**
 * A node of a parsed document.  Node objects are views: two objects may
 * stand for the same node (compare them with equals()).
 */
export class Node {
  #document;
  #pointer;

  constructor(token, document, pointer) {
    if (token !== INTERNAL)
      throw new TypeError('ledra: nodes come from parse(), not new Node()');
    this.#document = document ?? this;
    this.#pointer = pointer;
  }

  // The node's address in the module, after checking that its document is
  // still there.
  get #live() {
    documentRoot(this.#document);
    return this.#pointer;
  }

  #wrap(pointer) {
    return pointer ? new Node(INTERNAL, this.#document, pointer) : null;
  }

  #string(getter) {
    const pointer = this.#live;
    return call((rt) => readOptionalString(rt, rt.exports[getter](pointer)));
  }

  #setString(setter, value, name) {
    const pointer = this.#live;
    if (typeof value !== 'string')
      throw new TypeError(`ledra: ${name} must be a string, not ${describe(value)}`);
    const ok = call((rt) => {
      const string = putCString(rt, value);
      try {
        return rt.exports[setter](pointer, string);
      } finally {
        rt.exports.lj_free(string);
      }
    });
    if (!ok)
      throw new TypeError(`ledra: a ${this.type} node has no ${name}`);
  }

  #int(getter) {
    const pointer = this.#live;
    return runtime.exports[getter](pointer);
  }

  /** The document this node belongs to. */
  get document() {
    return this.#document;
  }

  /** The type's name: "paragraph", "heading", "table_cell", ... */
  get type() {
    return this.#string('ledra_node_get_type_string');
  }

  /** The type's number (ledra_node_type). */
  get typeCode() {
    return this.#int('ledra_node_get_type');
  }

  /** Whether this is a block (else an inline). */
  get isBlock() {
    return (this.typeCode & 0xC000) === 0x8000;
  }

  get parent() {
    return this.#wrap(this.#int('ledra_node_parent'));
  }

  get firstChild() {
    return this.#wrap(this.#int('ledra_node_first_child'));
  }

  get lastChild() {
    return this.#wrap(this.#int('ledra_node_last_child'));
  }

  get next() {
    return this.#wrap(this.#int('ledra_node_next'));
  }

  get previous() {
    return this.#wrap(this.#int('ledra_node_previous'));
  }

  /** The children, in order, as a new array. */
  get children() {
    const e = runtime.exports;
    const children = [];
    for (let p = e.ledra_node_first_child(this.#live); p;
      p = e.ledra_node_next(p))
      children.push(new Node(INTERNAL, this.#document, p));
    return children;
  }

  *[Symbol.iterator]() {
    for (let child = this.firstChild; child; child = child.next)
      yield child;
  }

  /**
   * Walks the subtree depth first: containers give { entering: true } and
   * { entering: false } steps around their children, leaves (code and HTML
   * blocks, thematic breaks, text, breaks, code, inline HTML) a single
   * entering step.
   */
  *walk() {
    const root = this.#live;
    const e = runtime.exports;
    let pointer = root;
    let entering = true;
    for (;;) {
      yield { entering, node: new Node(INTERNAL, this.#document, pointer) };
      documentRoot(this.#document);
      if (entering && !LEAF_TYPES.has(e.ledra_node_get_type(pointer))) {
        const child = e.ledra_node_first_child(pointer);
        if (child)
          pointer = child;
        else
          entering = false;
      } else if (pointer === root) {
        return;
      } else {
        const next = e.ledra_node_next(pointer);
        if (next) {
          pointer = next;
          entering = true;
        } else {
          pointer = e.ledra_node_parent(pointer);
          entering = false;
        }
      }
    }
  }

  /** Whether other stands for the same node. */
  equals(other) {
    return other instanceof Node && other.#document === this.#document &&
      other.#pointer === this.#pointer;
  }

  /** The text of a text, code, code block, HTML or footnote reference node;
   * null for other nodes. */
  get literal() {
    return this.#string('ledra_node_get_literal');
  }

  set literal(value) {
    this.#setString('ledra_node_set_literal', value, 'literal');
  }

  /** A link's or image's destination; null for other nodes. */
  get url() {
    return this.#string('ledra_node_get_url');
  }

  set url(value) {
    this.#setString('ledra_node_set_url', value, 'url');
  }

  /** A link's or image's title ("" when none); null for other nodes. */
  get title() {
    return this.#string('ledra_node_get_title');
  }

  set title(value) {
    this.#setString('ledra_node_set_title', value, 'title');
  }

  /** A code block's info string ("" when none); null for other nodes. */
  get fenceInfo() {
    return this.#string('ledra_node_get_fence_info');
  }

  set fenceInfo(value) {
    this.#setString('ledra_node_set_fence_info', value, 'fenceInfo');
  }

  /** Whether a code block is fenced; null for other nodes. */
  get fenced() {
    const fenced = this.#int('lj_node_fenced');
    return fenced < 0 ? null : fenced === 1;
  }

  /** A heading's level, 1 to 6; null for other nodes. */
  get headingLevel() {
    return this.#int('ledra_node_get_heading_level') || null;
  }

  set headingLevel(level) {
    const pointer = this.#live;
    if (!Number.isInteger(level) || level < 1 || level > 6)
      throw new RangeError(`ledra: a heading level is 1 to 6, not ${describe(level)}`);
    if (!runtime.exports.ledra_node_set_heading_level(pointer, level))
      throw new TypeError(`ledra: a ${this.type} node has no heading level`);
  }

  /** "bullet" or "ordered" for a list; null for other nodes. */
  get listType() {
    return LIST_TYPES[this.#int('ledra_node_get_list_type')] ?? null;
  }

  /** "period" or "paren" for an ordered list; null for other nodes. */
  get listDelim() {
    return LIST_DELIMS[this.#int('ledra_node_get_list_delim')] ?? null;
  }

  /** An ordered list's first number; null for other nodes. */
  get listStart() {
    return this.listType === 'ordered' ? this.#int('ledra_node_get_list_start')
      : null;
  }

  /** Whether a list is tight; null for other nodes. */
  get listTight() {
    return this.listType ? this.#int('ledra_node_get_list_tight') === 1 : null;
  }

  /** The raw text a custom node writes on entering it; null for others. */
  get onEnter() {
    return this.#string('ledra_node_get_on_enter');
  }

  /** The raw text a custom node writes on leaving it; null for others. */
  get onExit() {
    return this.#string('ledra_node_get_on_exit');
  }

  /** Source positions: 1-based lines and byte columns (0 when unknown). */
  get startLine() {
    return this.#int('ledra_node_get_start_line');
  }

  get startColumn() {
    return this.#int('ledra_node_get_start_column');
  }

  get endLine() {
    return this.#int('ledra_node_get_end_line');
  }

  get endColumn() {
    return this.#int('ledra_node_get_end_column');
  }

  /** [[startLine, startColumn], [endLine, endColumn]]. */
  get sourcepos() {
    return [[this.startLine, this.startColumn], [this.endLine, this.endColumn]];
  }

  /** A table's number of columns; null for other nodes. */
  get tableColumns() {
    return this.#int('ledra_extensions_table_get_columns') || null;
  }

  /** A table's column alignments: "left", "center", "right" or null for
   * each column; null for other nodes. */
  get tableAlignments() {
    const columns = this.#int('ledra_extensions_table_get_columns');
    if (!columns)
      return null;
    const pointer = this.#int('ledra_extensions_table_get_alignments');
    return Array.from(heap(runtime).subarray(pointer, pointer + columns),
      (letter) => ALIGNMENTS[String.fromCharCode(letter)] ?? null);
  }

  /** A table cell's alignment: "left", "center", "right", or null (also
   * for other nodes).  It counts the cells before this one: for a whole
   * row, index the table's tableAlignments instead. */
  get cellAlignment() {
    const letter = String.fromCharCode(
      this.#int('ledra_extensions_table_get_cell_alignment'));
    return ALIGNMENTS[letter] ?? null;
  }

  /** Whether a table row is the header row; null for other nodes. */
  get isHeaderRow() {
    if (this.#int('ledra_extensions_table_row_is_header'))
      return true;
    return this.type === 'table_row' ? false : null;
  }

  /** For a task list item, whether it is checked; null for other nodes. */
  get taskChecked() {
    if (!this.#int('ledra_extensions_tasklist_is_task'))
      return null;
    return this.#int('ledra_extensions_tasklist_get_checked') === 1;
  }

  /** A heading's id (heading_ids extension), without the prefix; null for
   * other nodes and headings without one. */
  get headingId() {
    return this.#string('ledra_extensions_heading_get_id');
  }

  set headingId(id) {
    if (this.type === 'heading' && typeof id === 'string' &&
        /[\s\p{Cc}]/u.test(id))
      throw new RangeError('ledra: a heading id holds no white space or ' +
        `control characters, not ${describe(id)}`);
    this.#setString('ledra_extensions_heading_set_id', id, 'headingId');
  }

  /** The text of front matter (front_matter extension), without its
   * fences; null for other nodes. */
  get frontMatter() {
    return this.#string('ledra_extensions_front_matter_get_text');
  }

  /** "yaml" or "toml" for front matter; null for other nodes. */
  get frontMatterFormat() {
    return FRONT_MATTER_FORMATS[
      this.#int('ledra_extensions_front_matter_get_format')] ?? null;
  }

  /** The TeX of a formula (math extension); null for other nodes. */
  get mathTex() {
    return this.#string('ledra_extensions_math_get_tex');
  }

  /** Whether a formula is display math; null for other nodes. */
  get mathDisplay() {
    if (this.mathTex === null)
      return null;
    return this.#int('ledra_extensions_math_is_display') === 1;
  }

  #render(format, options) {
    const spec = FORMATS[format];
    const where = `${spec.method}()`;
    options = checkOptions(options, where);
    const pointer = this.#live;
    const state = documentRoot(this.#document);
    const bits = optionBits(options, RENDER_OPTIONS[format], where,
      state.options);
    const width = widthOption(options, state.width);
    return call((rt) => {
      const list = options.extensions === undefined ? state.list
        : extensionList(rt, extensionNames(rt,
          { extensions: options.extensions }));
      const render = () =>
        rt.exports.lj_render(pointer, spec.code, bits, width, list);
      const out = format === 'html'
        ? withHeadingOptions(rt, headingOptions(options, state.headings), render)
        : render();
      if (!out)
        throw new Error(`ledra: the ${spec.name} output would be too large`);
      return takeString(rt, out);
    });
  }

  /** Renders the subtree as HTML. */
  toHtml(options) {
    return this.#render('html', options);
  }

  /** Renders the subtree as XML in the CommonMark vocabulary. */
  toXml(options) {
    return this.#render('xml', options);
  }

  /** Renders the subtree as CommonMark. */
  toCommonmark(options) {
    return this.#render('commonmark', options);
  }

  /** Renders the subtree as a LaTeX fragment. */
  toLatex(options) {
    return this.#render('latex', options);
  }

  /** Renders the subtree as the body of a manual page (roff). */
  toMan(options) {
    return this.#render('man', options);
  }

  /** Renders the subtree as plain text. */
  toPlaintext(options) {
    return this.#render('plaintext', options);
  }

  /** Renders the subtree in a format named by its key: "html", "xml",
   * "commonmark", "latex", "man" or "plaintext". */
  render(format, options) {
    if (!Object.hasOwn(FORMATS, format))
      throw new RangeError(`ledra: unknown format ${JSON.stringify(format)}; ` +
        `the formats are ${Object.keys(FORMATS).join(', ')}`);
    return this.#render(format, options);
  }
}

/**
 * A parsed document: its root node, with the options and extensions it was
 * parsed with, which its renderings apply unless told otherwise.  Free it
 * with free() when done.
 */
export class Document extends Node {
  constructor(token, pointer, state) {
    if (token !== INTERNAL)
      throw new TypeError('ledra: documents come from parse()');
    super(INTERNAL, null, pointer);
    documents.set(this, { ...state, pointer, freed: false });
    unfreed.register(this, { pointer, instance: state.instance }, this);
  }

  /** The extensions the document was parsed with. */
  get extensions() {
    return [...documents.get(this).names];
  }

  /** Whether free() has been called. */
  get freed() {
    return documents.get(this).freed;
  }

  /** Releases the document's memory; the document and its nodes cannot be
   * used afterwards.  Calling it again does nothing. */
  free() {
    const state = documents.get(this);
    if (state.freed)
      return;
    state.freed = true;
    unfreed.unregister(this);
    if (state.instance === runtime.generation)
      call((rt) => rt.exports.ledra_node_free(state.pointer));
  }
}
if (typeof Symbol.dispose === 'symbol')
  Document.prototype[Symbol.dispose] = Document.prototype.free;

/**
 * Parses Markdown (a string, or UTF-8 bytes) into a Document.  Rendering
 * options given here (safe, width, ...) become the document's defaults.
 */
export function parse(text, options) {
  options = checkOptions(options, 'parse()');
  const bits = optionBits(options, ALL_OPTIONS, 'parse()');
  const width = widthOption(options, 0);
  return call((rt) => {
    const names = extensionNames(rt, options);
    const list = extensionList(rt, names);
    const [pointer, length] = putText(rt, text);
    let root;
    try {
      root = rt.exports.lj_parse(pointer, length, bits, list);
    } finally {
      rt.exports.lj_free(pointer);
    }
    return new Document(INTERNAL, root, { instance: rt.generation,
      options: bits, width, list, names, headings: headingOptions(options) });
  });
}

instantiate();

/** The extensions that can be named in options.extensions. */
export const EXTENSIONS = Object.freeze([...runtime.extensionNames]);

/** GitHub's extensions, those that `gfm: true` turns on. */
export const GFM_EXTENSIONS = Object.freeze([...GFM]);

/** The output formats of Node.render(). */
export const FORMAT_NAMES = Object.freeze(Object.keys(FORMATS));

/** The version of the C library inside. */
export const libraryVersion = call((rt) =>
  readString(rt, rt.exports.ledra_version_string()));

/** The module's memory in bytes (it grows, and never shrinks). */
export function memorySize() {
  return runtime.memory.buffer.byteLength;
}
