// What the extensions of the pack share: their node type codes, the
// constructors the registration calls, and small helpers for building nodes
// and writing output through ledra's public interface.
#ifndef LEDRA_EXTENSIONS_PACK_H
#define LEDRA_EXTENSIONS_PACK_H

#include <stdint.h>
#include <string.h>

#include "ledra.h"
#include "ledra_extension.h"

namespace ledra::extensions {

// Type codes, handed out once per process (the counters only grow).
struct node_types {
  ledra_node_type table;
  ledra_node_type table_header;
  ledra_node_type table_row;
  ledra_node_type table_cell;
  ledra_node_type strikethrough;
  ledra_node_type front_matter;
  ledra_node_type math;       // inline: $...$, $$...$$, $`...`$
  ledra_node_type math_block; // display: a ```math fence, a $$...$$ paragraph
};
extern node_types types;

// Hands out the type codes on the first call; later calls do nothing.
void ensure_node_types();

ledra_syntax_extension *create_table_extension();
ledra_syntax_extension *create_strikethrough_extension();
ledra_syntax_extension *create_tasklist_extension();
ledra_syntax_extension *create_autolink_extension();
ledra_syntax_extension *create_tagfilter_extension();
ledra_syntax_extension *create_heading_ids_extension();
ledra_syntax_extension *create_front_matter_extension();
ledra_syntax_extension *create_math_extension();

// A new node of the given type with the allocator of `like`: nodes of one
// tree must share an allocator.
inline ledra_node *new_node_like(ledra_node *like, ledra_node_type type) {
  return ledra_node_new_with_mem(type, ledra_node_get_mem(like));
}

inline bool is_type(ledra_node *node, ledra_node_type type) {
  return node && ledra_node_get_type(node) == type;
}

inline bool is_inline_type(ledra_node_type type) {
  return (type & LEDRA_NODE_TYPE_MASK) == LEDRA_NODE_TYPE_INLINE;
}

// The built-in blocks whose children are blocks: walks that look for
// blocks (items, headings, paragraphs) descend into these only, so they
// never visit inline content.
inline bool holds_blocks(ledra_node *node) {
  switch (ledra_node_get_type(node)) {
  case LEDRA_NODE_DOCUMENT:
  case LEDRA_NODE_BLOCK_QUOTE:
  case LEDRA_NODE_LIST:
  case LEDRA_NODE_ITEM:
  case LEDRA_NODE_CUSTOM_BLOCK:
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
    return true;
  default:
    return false;
  }
}

// Appends the NUL-terminated text, HTML-escaped.
inline void html_escape(ledra_strbuf *html, const char *text) {
  houdini_escape_html0(html, reinterpret_cast<const uint8_t *>(text),
                       static_cast<int32_t>(strlen(text)), 0);
}

// Appends the XML attribute ` name="value"`, the value escaped.
inline void xml_attribute(ledra_strbuf *xml, const char *name,
                          const char *value) {
  ledra_strbuf_putc(xml, ' ');
  ledra_strbuf_puts(xml, name);
  ledra_strbuf_puts(xml, "=\"");
  html_escape(xml, value);
  ledra_strbuf_putc(xml, '"');
}

// The escape hooks of the pack are consulted by every text format, yet the
// backslashes they ask for are CommonMark syntax.  The CommonMark render
// hook of tables raises this count on entering a table and lowers it on
// leaving, and the escape hooks answer only while it is above zero: only
// the pipes of a table's cells need the pack's escapes.  Per thread
// (initial-exec: read from the thread pointer, with no TLS helper from the
// dynamic loader), as renderings are.
extern thread_local int32_t commonmark_escaping
    __attribute__((tls_model("initial-exec")));

// The node after `node` in document order within root's subtree: its first
// child when `descend` is set and it has one, else the next node that is
// not inside it; null at the end.  Walks that step over subtrees (links,
// paragraphs) use it in place of the iterator.
ledra_node *next_in_walk(ledra_node *node, ledra_node *root, bool descend);

// A constant piece of output and its length.
struct piece {
  const char *text;
  int32_t length;
  template <size_t N>
  constexpr piece(const char (&s)[N]) : text(s), length(N - 1) {}
};

// Appends the piece: in place while the buffer has room (leaving it
// NUL-terminated, as the buffer's own appends do), else through the
// buffer, which grows it.  The pack writes a few pieces per table cell,
// strikethrough and task item, and a call each cost as much as the copy.
inline void html_put(ledra_strbuf *html, const piece &p) {
  if (html->capacity - html->length > p.length) {
    memcpy(html->bytes + html->length, p.text, static_cast<size_t>(p.length));
    html->length += p.length;
    html->bytes[html->length] = 0;
    return;
  }
  ledra_strbuf_put(html, reinterpret_cast<const unsigned char *>(p.text),
                   p.length);
}

// HTML output helpers: a line break unless the output is at a line start,
// and the data-sourcepos attribute the built-in elements carry.
inline void html_cr(ledra_strbuf *html) {
  if (html->length > 0 && html->bytes[html->length - 1] != '\n')
    html_put(html, "\n");
}
void html_sourcepos(ledra_strbuf *html, ledra_node *node, int options);

// A zero-filled block of `size` bytes (below 1 GB) from mem, to be freed
// with mem->free.  It is taken as a byte buffer's storage, so that it goes
// through the library's checked allocation: an allocator that returns null
// ends the process with the library's message, as it does everywhere in
// the library, instead of the pack writing through a null pointer.
inline void *checked_calloc(ledra_mem *mem, size_t size) {
  ledra_strbuf block;
  ledra_strbuf_init(mem, &block, static_cast<int32_t>(size));
  memset(block.bytes, 0, size);
  return ledra_strbuf_detach(&block);
}

// An uncleared block of exactly `size` bytes (below 1 GB), to be freed with
// mem->free.  Only when the allocator fails is the request made again as a
// byte buffer's, whose failure ends the process with the library's message
// (a buffer's storage is half again as large, so it is not the usual road).
inline void *checked_alloc(ledra_mem *mem, size_t size) {
  if (void *block = mem->realloc(nullptr, size))
    return block;
  return checked_calloc(mem, size);
}

// A short-lived byte buffer on the default allocator, freed on scope exit.
struct scratch {
  ledra_strbuf buf;
  scratch() { ledra_strbuf_init(ledra_get_default_mem_allocator(), &buf, 0); }
  ~scratch() { ledra_strbuf_free(&buf); }
  scratch(const scratch &) = delete;
  scratch &operator=(const scratch &) = delete;
  const char *cstr() const { return reinterpret_cast<const char *>(buf.bytes); }
};

} // namespace ledra::extensions

#endif
