// XML writer in the CommonMark XML vocabulary: one element per node, named
// by its type string, with the node's properties as attributes and the
// text of leaf nodes as element content.  A single iterator walk appends to
// one buffer; nesting is shown by two spaces of indentation per level, up
// to a fixed depth.  Whatever the tree holds, the output is well-formed
// XML 1.0: characters XML cannot carry are replaced.
#include <stdio.h>
#include <string.h>

#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"
#include "node.h"
#include "render.h"

namespace {

constexpr char XML_NAMESPACE[] = "http://commonmark.org/xml/1.0";

// Elements deeper than this are indented as this level.  Nesting costs a
// few input bytes per level ("> " or "- "), while unbounded indentation
// costs two output bytes per level on every line: 10000 nested quotes in
// 40 KB of input would otherwise make gigabytes of spaces.
constexpr int MAX_INDENT_LEVELS = 40;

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

constexpr unsigned char REPLACEMENT[] = {0xEF, 0xBF, 0xBD};

// Escapes markup characters and writes U+FFFD for every character XML
// forbids: the controls above, U+FFFE and U+FFFF (which character
// references may produce) and bytes that are not UTF-8 (the tree may hold
// any bytes unless the input was validated).
void S_escape(ledra_strbuf *out, const ledra_chunk &c) {
  const unsigned char *bytes = c.bytes;
  int32_t run = 0;
  int32_t i = 0;
  while (i < c.length) {
    int32_t n = 1;
    bool forbidden;
    if (bytes[i] < 0x80) {
      forbidden = XML_FORBIDDEN[bytes[i]];
    } else {
      int32_t cp;
      n = ledra_utf8proc_iterate(bytes + i, c.length - i, &cp);
      forbidden = n < 0 || cp == 0xFFFE || cp == 0xFFFF;
      if (n < 0)
        n = 1;
    }
    if (forbidden) {
      houdini_escape_html0(out, bytes + run, i - run, 0);
      ledra_strbuf_put(out, REPLACEMENT, 3);
      run = i + n;
    }
    i += n;
  }
  houdini_escape_html0(out, bytes + run, c.length - run, 0);
}

// Writes ` name="value"` with the value escaped.
void S_put_attribute(ledra_strbuf *out, const char *name,
                     const ledra_chunk &value) {
  ledra_strbuf_putc(out, ' ');
  ledra_strbuf_puts(out, name);
  ledra_strbuf_puts(out, "=\"");
  S_escape(out, value);
  ledra_strbuf_putc(out, '"');
}

void S_indent(ledra_strbuf *out, int depth) {
  int levels = depth < MAX_INDENT_LEVELS ? depth : MAX_INDENT_LEVELS;
  for (int i = 0; i < 2 * levels; ++i)
    ledra_strbuf_putc(out, ' ');
}

// Writes the attributes, and for the types that carry text the content;
// returns whether content was written (the element is then closed with an
// end tag instead of " />" or ">").
bool S_put_attributes(ledra_strbuf *out, ledra_node *node) {
  char buffer[100];
  switch (node->type) {
  case LEDRA_NODE_DOCUMENT:
    ledra_strbuf_puts(out, " xmlns=\"");
    ledra_strbuf_puts(out, XML_NAMESPACE);
    ledra_strbuf_putc(out, '"');
    return false;
  case LEDRA_NODE_LIST: {
    const ledra_list &list = node->variant.list;
    if (list.list_type == LEDRA_BULLET_LIST) {
      ledra_strbuf_puts(out, " type=\"bullet\"");
    } else if (list.list_type == LEDRA_ORDERED_LIST) {
      ledra_strbuf_puts(out, " type=\"ordered\"");
      snprintf(buffer, sizeof(buffer), " start=\"%d\"", list.start);
      ledra_strbuf_puts(out, buffer);
      if (list.delim == LEDRA_PAREN_DELIM)
        ledra_strbuf_puts(out, " delim=\"paren\"");
      else if (list.delim == LEDRA_PERIOD_DELIM)
        ledra_strbuf_puts(out, " delim=\"period\"");
    }
    snprintf(buffer, sizeof(buffer), " tight=\"%s\"",
             list.tight ? "true" : "false");
    ledra_strbuf_puts(out, buffer);
    return false;
  }
  case LEDRA_NODE_HEADING:
    snprintf(buffer, sizeof(buffer), " level=\"%d\"",
             node->variant.heading.level);
    ledra_strbuf_puts(out, buffer);
    return false;
  case LEDRA_NODE_CODE_BLOCK:
    if (node->variant.code.fence_info.length > 0)
      S_put_attribute(out, "info", node->variant.code.fence_info);
    ledra_strbuf_putc(out, '>');
    S_escape(out, node->variant.code.literal);
    return true;
  case LEDRA_NODE_HTML_BLOCK:
  case LEDRA_NODE_TEXT:
  case LEDRA_NODE_CODE:
  case LEDRA_NODE_HTML_INLINE:
    ledra_strbuf_putc(out, '>');
    S_escape(out, node->variant.literal);
    return true;
  case LEDRA_NODE_CUSTOM_BLOCK:
  case LEDRA_NODE_CUSTOM_INLINE:
    S_put_attribute(out, "on_enter", node->variant.custom.on_enter);
    S_put_attribute(out, "on_exit", node->variant.custom.on_exit);
    return false;
  case LEDRA_NODE_LINK:
  case LEDRA_NODE_IMAGE:
    S_put_attribute(out, "destination", node->variant.link.url);
    S_put_attribute(out, "title", node->variant.link.title);
    return false;
  default:
    return false;
  }
}

} // namespace

char *ledra_render_xml_with_mem(ledra_node *root, int options, ledra_mem *mem) {
  ledra_strbuf xml = {mem, ledra_strbuf__initbuf, 0, 0};
  ledra_strbuf *out = &xml;
  ledra_strbuf_puts(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  ledra_strbuf_puts(out, "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n");

  ledra_iter *iter = ledra_iter_new(root);
  int depth = 0;
  ledra_event_type ev;
  while (iter && (ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *node = ledra_iter_get_node(iter);
    const char *name = ledra_node_get_type_string(node);
    if (ev == LEDRA_EVENT_ENTER) {
      S_indent(out, depth);
      ledra_strbuf_putc(out, '<');
      ledra_strbuf_puts(out, name);
      if ((options & LEDRA_OPT_SOURCEPOS) && node->start_line != 0)
        ledra_render_sourcepos(out, node, "sourcepos");
      if (S_put_attributes(out, node)) {
        ledra_strbuf_puts(out, "</");
        ledra_strbuf_puts(out, name);
        ledra_strbuf_puts(out, ">\n");
      } else if (node->first_child == nullptr) {
        ledra_strbuf_puts(out, " />\n");
      } else {
        ledra_strbuf_puts(out, ">\n");
        ++depth;
      }
    } else if (ev == LEDRA_EVENT_EXIT && node->first_child != nullptr) {
      --depth;
      S_indent(out, depth);
      ledra_strbuf_puts(out, "</");
      ledra_strbuf_puts(out, name);
      ledra_strbuf_puts(out, ">\n");
    }
  }
  if (iter)
    ledra_iter_free(iter);
  return reinterpret_cast<char *>(ledra_strbuf_detach(out));
}

char *ledra_render_xml(ledra_node *root, int options) {
  return ledra_render_xml_with_mem(root, options, ledra_render_mem(root));
}
