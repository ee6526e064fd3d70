// The autolink extension: turns «www.» links, «http://», «https://» and
// «ftp://» links and bare e-mail addresses in text into links.  It works on
// the finished tree, after inline parsing and text merging, so text inside
// links, images and code never reaches it and every text node is scanned
// once.  A www link gets "http://" in front of its URL, an address
// "mailto:".
#include <string.h>

#include "ledra_extensions.h"
#include "pack.h"
#include "syntax_rules.h"

namespace ledra::extensions {

namespace {

// Whether the text node's first byte follows white space or a delimiter:
// the start of a block or a line, or the end of emphasis («*a*www.b.c»),
// which a link may follow.
bool S_boundary_before(ledra_node *text) {
  ledra_node *prev = ledra_node_previous(text);
  if (!prev)
    return true;
  ledra_node_type t = ledra_node_get_type(prev);
  return t == LEDRA_NODE_SOFTBREAK || t == LEDRA_NODE_LINEBREAK ||
         t == LEDRA_NODE_EMPH || t == LEDRA_NODE_STRONG ||
         (types.strikethrough != LEDRA_NODE_NONE && t == types.strikethrough);
}

ledra_node *S_text_node(ledra_node *like, const unsigned char *bytes,
                        int32_t length) {
  scratch s;
  ledra_strbuf_set(&s.buf, bytes, length);
  ledra_node *text = new_node_like(like, LEDRA_NODE_TEXT);
  ledra_node_set_literal(text, s.cstr());
  return text;
}

ledra_node *S_link_node(ledra_node *like, const unsigned char *bytes,
                        const autolink_match &m) {
  scratch url;
  if (m.kind == autolink_kind::www)
    ledra_strbuf_puts(&url.buf, "http://");
  else if (m.kind == autolink_kind::email)
    ledra_strbuf_puts(&url.buf, "mailto:");
  ledra_strbuf_put(&url.buf, bytes + m.start, m.end - m.start);
  ledra_node *link = new_node_like(like, LEDRA_NODE_LINK);
  ledra_node_set_url(link, url.cstr());
  ledra_node_append_child(link,
                          S_text_node(like, bytes + m.start, m.end - m.start));
  return link;
}

// Splits one text node around the links in it.  The new nodes go after it;
// the walk below steps over them.  Returns the last node of the text.
ledra_node *S_link_text(ledra_node *text) {
  const char *literal = ledra_node_get_literal(text);
  if (!literal)
    return text;
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(literal);
  int32_t length = static_cast<int32_t>(strlen(literal));
  bool boundary = S_boundary_before(text);
  autolink_match m = find_autolink(bytes, length, 0, boundary);
  if (m.kind == autolink_kind::none)
    return text;
  // Setting the first piece replaces the literal: work on a copy.
  scratch copy;
  ledra_strbuf_set(&copy.buf, bytes, length);
  bytes = copy.buf.bytes;
  bool emptied = m.start == 0;
  ledra_node *last = text;
  int32_t pos = 0;
  bool first = true;
  while (m.kind != autolink_kind::none) {
    if (first) {
      scratch before;
      ledra_strbuf_set(&before.buf, bytes, m.start);
      ledra_node_set_literal(text, before.cstr());
    } else if (m.start > pos) {
      ledra_node *between = S_text_node(text, bytes + pos, m.start - pos);
      ledra_node_insert_after(last, between);
      last = between;
    }
    ledra_node *link = S_link_node(text, bytes, m);
    ledra_node_insert_after(last, link);
    last = link;
    pos = m.end;
    first = false;
    m = find_autolink(bytes, length, pos, boundary);
  }
  if (pos < length) {
    ledra_node *rest = S_text_node(text, bytes + pos, length - pos);
    ledra_node_insert_after(last, rest);
    last = rest;
  }
  if (emptied)
    ledra_node_free(text);
  return last;
}

// Visits every text node outside links and images once, in document order.
// Link and image subtrees are stepped over whole, and so are the links made
// here.
ledra_node *S_postprocess(ledra_syntax_extension *, ledra_parser *,
                          ledra_node *root) {
  for (ledra_node *node = ledra_node_first_child(root); node;) {
    ledra_node_type type = ledra_node_get_type(node);
    if (type == LEDRA_NODE_TEXT)
      node = next_in_walk(S_link_text(node), root, false);
    else
      node = next_in_walk(node, root,
                          type != LEDRA_NODE_LINK && type != LEDRA_NODE_IMAGE);
  }
  return nullptr;
}

} // namespace

ledra_syntax_extension *create_autolink_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("autolink");
  ledra_syntax_extension_set_postprocess_func(ext, S_postprocess);
  return ext;
}

} // namespace ledra::extensions
