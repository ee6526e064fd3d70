// XML writer in the CommonMark XML vocabulary: one element per node, named
// by its type string, with the node's properties as attributes and the
// text of leaf nodes as element content.  A single iterator walk appends to
// one buffer; nesting is shown by two spaces of indentation per level, up
// to a fixed depth.  Whatever the tree holds, the output is well-formed
// XML 1.0: characters XML cannot carry are replaced.
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

#include "buffer.h"
#include "iterator.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"
#include "node.h"
#include "render.h"
#include "syntax_extension.h"

namespace {

constexpr char XML_NAMESPACE[] = "http://commonmark.org/xml/1.0";

// Elements deeper than this are indented as this level.  Nesting costs as
// little as one input byte per level (">"), while each level costs two
// indented lines: with indentation up to 16 levels (32 columns), a ">" of
// input writes at most 93 bytes, 125 with source positions.  Documents
// seldom nest deeper than a dozen levels (lists of lists of links).
constexpr int MAX_INDENT_LEVELS = 16;

constexpr auto SPACES = [] {
  struct {
    unsigned char at[2 * MAX_INDENT_LEVELS];
  } s{};
  for (unsigned char &c : s.at)
    c = ' ';
  return s;
}();

// The ASCII bytes XML 1.0 cannot carry in any form, not even as character
// references: the C0 controls except tab, line feed and carriage return.
constexpr auto XML_FORBIDDEN = [] {
  ledra::byte_table<bool> t{};
  for (int c = 0; c < 0x20; ++c)
    t.at[c] = c != '\t' && c != '\n' && c != '\r';
  return t;
}();
static_assert(XML_FORBIDDEN[0] && XML_FORBIDDEN[0x0B] && XML_FORBIDDEN[0x1F] &&
              !XML_FORBIDDEN[0x09] && !XML_FORBIDDEN[0x0D] &&
              !XML_FORBIDDEN[0x7F] && XML_FORBIDDEN.count(true) == 29);

// The bytes that need a look before they are escaped as markup: the
// forbidden controls and every byte of a multi-byte sequence.
constexpr auto NEEDS_LOOK = [] {
  ledra::byte_table<uint8_t> t{};
  for (int c = 0; c < 256; ++c)
    t.at[c] = c >= 0x80 || XML_FORBIDDEN[static_cast<unsigned char>(c)];
  return t;
}();

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
// Sixteen bytes at a time: the lanes of bytes below 0x20 (signed, so bytes
// from 0x80 on are among them) other than tab, line feed and return.
inline unsigned S_look_lanes(const unsigned char *p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i allowed =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_andnot_si128(allowed, low)));
}
#endif

// The first position at or after i whose byte needs a look, or size.
int32_t S_skip_clean(const unsigned char *bytes, int32_t i, int32_t size) {
#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
  if (size >= 16)
    return ledra::find_marked(bytes, i, size, S_look_lanes);
#endif
  while (i < size && !NEEDS_LOOK[bytes[i]])
    ++i;
  return i;
}

constexpr unsigned char REPLACEMENT[] = {0xEF, 0xBF, 0xBD};

// Appends a string constant.
template <size_t N> void S_lit(ledra_strbuf *out, const char (&text)[N]) {
  ledra_strbuf_append(out, reinterpret_cast<const unsigned char *>(text),
                      static_cast<int32_t>(N - 1));
}

void S_puts(ledra_strbuf *out, const char *text) {
  ledra_strbuf_append(out, reinterpret_cast<const unsigned char *>(text),
                      static_cast<int32_t>(strlen(text)));
}

// Appends n in decimal.
void S_put_int(ledra_strbuf *out, int32_t n) {
  unsigned char digits[12];
  int k = sizeof digits;
  uint32_t v = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  do {
    digits[--k] = static_cast<unsigned char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (n < 0)
    digits[--k] = '-';
  ledra_strbuf_append(out, digits + k, static_cast<int32_t>(sizeof digits) - k);
}

// Escapes markup characters and writes U+FFFD for every character XML
// forbids: the controls above, U+FFFE and U+FFFF (which character
// references may produce) and bytes that are not UTF-8 (the tree may hold
// any bytes unless the input was validated), one per byte.
void S_escape(ledra_strbuf *out, const ledra_chunk &c) {
  const unsigned char *bytes = c.bytes;
  int32_t run = 0;
  int32_t i = 0;
  while ((i = S_skip_clean(bytes, i, c.length)) < c.length) {
    int32_t n = 1;
    bool forbidden;
    if (bytes[i] < 0x80) {
      forbidden = true;
    } else {
      int32_t cp;
      n = ledra_utf8proc_iterate(bytes + i, c.length - i, &cp);
      forbidden = n < 0 || cp == 0xFFFE || cp == 0xFFFF;
      if (n < 0)
        n = 1;
    }
    if (forbidden) {
      houdini_escape_html0(out, bytes + run, i - run, 0);
      ledra_strbuf_append(out, REPLACEMENT, 3);
      run = i + n;
    }
    i += n;
  }
  houdini_escape_html0(out, bytes + run, c.length - run, 0);
}

// Writes ` name="value"` (name given with its space and "=\"") with the
// value escaped.
template <size_t N>
void S_put_attribute(ledra_strbuf *out, const char (&name)[N],
                     const ledra_chunk &value) {
  S_lit(out, name);
  S_escape(out, value);
  ledra_strbuf_append_byte(out, '"');
}

void S_indent(ledra_strbuf *out, int depth) {
  const int levels = depth < MAX_INDENT_LEVELS ? depth : MAX_INDENT_LEVELS;
  ledra_strbuf_append(out, SPACES.at, 2 * levels);
}

// Writes the attributes, and for the types that carry text the content;
// returns whether content was written (the element is then closed with an
// end tag instead of " />" or ">").
bool S_put_attributes(ledra_strbuf *out, ledra_node *node) {
  switch (node->type) {
  case LEDRA_NODE_DOCUMENT:
    S_lit(out, " xmlns=\"");
    S_lit(out, XML_NAMESPACE);
    ledra_strbuf_append_byte(out, '"');
    return false;
  case LEDRA_NODE_LIST: {
    const ledra_list &list = node->variant.list;
    if (list.list_type == LEDRA_BULLET_LIST) {
      S_lit(out, " type=\"bullet\"");
    } else if (list.list_type == LEDRA_ORDERED_LIST) {
      S_lit(out, " type=\"ordered\" start=\"");
      S_put_int(out, list.start);
      ledra_strbuf_append_byte(out, '"');
      if (list.delim == LEDRA_PAREN_DELIM)
        S_lit(out, " delim=\"paren\"");
      else if (list.delim == LEDRA_PERIOD_DELIM)
        S_lit(out, " delim=\"period\"");
    }
    if (list.tight)
      S_lit(out, " tight=\"true\"");
    else
      S_lit(out, " tight=\"false\"");
    return false;
  }
  case LEDRA_NODE_HEADING:
    S_lit(out, " level=\"");
    S_put_int(out, node->variant.heading.level);
    ledra_strbuf_append_byte(out, '"');
    return false;
  case LEDRA_NODE_CODE_BLOCK:
    if (node->variant.code.fence_info.length > 0)
      S_put_attribute(out, " info=\"", node->variant.code.fence_info);
    ledra_strbuf_append_byte(out, '>');
    S_escape(out, node->variant.code.literal);
    return true;
  case LEDRA_NODE_HTML_BLOCK:
  case LEDRA_NODE_TEXT:
  case LEDRA_NODE_CODE:
  case LEDRA_NODE_HTML_INLINE:
    ledra_strbuf_append_byte(out, '>');
    S_escape(out, node->variant.literal);
    return true;
  case LEDRA_NODE_CUSTOM_BLOCK:
  case LEDRA_NODE_CUSTOM_INLINE:
    S_put_attribute(out, " on_enter=\"", node->variant.custom.on_enter);
    S_put_attribute(out, " on_exit=\"", node->variant.custom.on_exit);
    return false;
  case LEDRA_NODE_LINK:
  case LEDRA_NODE_IMAGE:
    S_put_attribute(out, " destination=\"", node->variant.link.url);
    S_put_attribute(out, " title=\"", node->variant.link.title);
    return false;
  default:
    return false;
  }
}

// The text a leaf of an extension type holds (a formula, a front matter
// block), as its content; returns whether it wrote any.
bool S_put_extension_text(ledra_strbuf *out, const ledra_node *node) {
  if (!ledra::node_type_is_extension(node->type) || node->first_child ||
      node->variant.ext.text_length == 0)
    return false;
  const ledra_chunk text = {node->variant.ext.text,
                            node->variant.ext.text_length, 0};
  ledra_strbuf_append_byte(out, '>');
  S_escape(out, text);
  return true;
}

// ` sourcepos="startline:startcol-endline:endcol"`.
void S_put_sourcepos(ledra_strbuf *out, const ledra_node *node) {
  S_lit(out, " sourcepos=\"");
  S_put_int(out, node->start_line);
  ledra_strbuf_append_byte(out, ':');
  S_put_int(out, node->start_column);
  ledra_strbuf_append_byte(out, '-');
  S_put_int(out, node->end_line);
  ledra_strbuf_append_byte(out, ':');
  S_put_int(out, node->end_column);
  ledra_strbuf_append_byte(out, '"');
}

} // namespace

char *ledra_render_xml_with_mem(ledra_node *root, int options, ledra_mem *mem) {
  ledra_strbuf xml = {mem, ledra_strbuf__initbuf, 0, 0};
  ledra::output_guard guard(&xml);
  ledra_strbuf *out = &xml;
  S_lit(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  S_lit(out, "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n");

  // The iterator's walk, without its allocation and calls.
  int depth = 0;
  ledra_node *node = root;
  ledra_event_type ev = LEDRA_EVENT_ENTER;
  while (node) {
    ledra_node *here = node;
    const ledra_event_type here_ev = ev;
    ledra::walk_next(root, node, ev);
    if (here_ev == LEDRA_EVENT_ENTER) {
      const char *name = ledra_node_get_type_string(here);
      S_indent(out, depth);
      ledra_strbuf_append_byte(out, '<');
      S_puts(out, name);
      if ((options & LEDRA_OPT_SOURCEPOS) && here->start_line != 0)
        S_put_sourcepos(out, here);
      ledra_syntax_extension *ext = ledra::node_extension(here);
      if (ext && ext->xml_attributes_func)
        ext->xml_attributes_func(ext, here, out, options);
      if (S_put_attributes(out, here) ||
          ((here->flags & LEDRA_NODE_FLAG_EXTENSION) &&
           S_put_extension_text(out, here))) {
        S_lit(out, "</");
        S_puts(out, name);
        S_lit(out, ">\n");
      } else if (here->first_child == nullptr) {
        S_lit(out, " />\n");
      } else {
        S_lit(out, ">\n");
        ++depth;
      }
    } else if (here->first_child != nullptr) {
      --depth;
      S_indent(out, depth);
      S_lit(out, "</");
      S_puts(out, ledra_node_get_type_string(here));
      S_lit(out, ">\n");
    }
  }
  return guard.take();
}

char *ledra_render_xml(ledra_node *root, int options) {
  return ledra_render_xml_with_mem(root, options, ledra_render_mem(root));
}
