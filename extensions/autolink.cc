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

// Splits one text node around the links in it.  The new nodes go after it,
// where the walk, which already knows its next step, does not visit them.
void S_link_text(ledra_node *text) {
  const char *literal = ledra_node_get_literal(text);
  if (!literal)
    return;
  scratch copy;
  ledra_strbuf_sets(&copy.buf, literal);
  const unsigned char *bytes = copy.buf.bytes;
  int32_t length = copy.buf.length;
  bool boundary = S_boundary_before(text);
  autolink_match m = find_autolink(bytes, length, 0, boundary);
  if (m.kind == autolink_kind::none)
    return;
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
  if (pos < length)
    ledra_node_insert_after(last, S_text_node(text, bytes + pos, length - pos));
  if (emptied)
    ledra_node_free(text);
}

ledra_node *S_postprocess(ledra_syntax_extension *, ledra_parser *,
                          ledra_node *root) {
  ledra_iter *iter = ledra_iter_new(root);
  ledra_event_type ev;
  int32_t in_link = 0;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *node = ledra_iter_get_node(iter);
    ledra_node_type type = ledra_node_get_type(node);
    if (type == LEDRA_NODE_LINK || type == LEDRA_NODE_IMAGE)
      in_link += ev == LEDRA_EVENT_ENTER ? 1 : -1;
    else if (type == LEDRA_NODE_TEXT && in_link == 0)
      S_link_text(node);
  }
  ledra_iter_free(iter);
  return nullptr;
}

} // namespace

ledra_syntax_extension *create_autolink_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("autolink");
  ledra_syntax_extension_set_postprocess_func(ext, S_postprocess);
  return ext;
}

} // namespace ledra::extensions
