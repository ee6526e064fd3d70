// The autolink extension: turns «www.» links, «http://», «https://» and
// «ftp://» links, «mailto:» and «xmpp:» addresses and bare e-mail
// addresses in text into links.  They are recognised while inlines are
// parsed, at their trigger bytes («w», ":", «@»), in the text as written,
// before emphasis pairs or entities are decoded, so «https://x.com/a**b**»
// is one link.  A scheme or an address's local part comes before its
// trigger: those bytes are taken back from the text nodes already made.
// Inside brackets a link's path ends at «]»; should the brackets make a
// link or an image, the links inside go back to text once the document is
// finished.  A www link gets "http://" in front of its URL, an address
// "mailto:".
#include <stdint.h>
#include <string.h>

#include "ledra_extensions.h"
#include "pack.h"
#include "syntax_rules.h"

namespace ledra::extensions {

namespace {

// How far back, from the current position, the bytes of the text as
// written lie in text nodes at the end of parent that can be taken back:
// nodes made on this line that are no delimiter run (a run must stay whole
// for the pairing pass).  The walk stops once it reaches `want`.  A node's
// columns give its place in the text, since nodes of one line count their
// columns from the same origin.
int32_t S_reclaimable_from(ledra_node *parent, ledra_inline_parser *subject,
                           int32_t want) {
  const int32_t pos = ledra_inline_parser_get_offset(subject);
  const int32_t column = ledra_inline_parser_get_column(subject);
  const int32_t line = ledra_inline_parser_get_line(subject);
  ledra_delimiter *top = ledra_inline_parser_get_last_delimiter(subject);
  ledra_node *run = top ? top->text_node : nullptr;
  int32_t from = pos;
  for (ledra_node *n = ledra_node_last_child(parent); n && from > want;
       n = ledra_node_previous(n)) {
    if (ledra_node_get_type(n) != LEDRA_NODE_TEXT || n == run ||
        ledra_node_get_start_line(n) != line)
      break;
    int32_t start = pos - (column - ledra_node_get_start_column(n));
    if (start < 0 || start >= from)
      break;
    from = start;
  }
  return from;
}

// Takes the bytes from `start` to the current position off the text nodes
// at the end of parent: the nodes that lie wholly in them go, the one they
// begin in is shortened, and then ends before `start`.
void S_take_back(ledra_node *parent, ledra_inline_parser *subject,
                 int32_t start) {
  const int32_t pos = ledra_inline_parser_get_offset(subject);
  const int32_t column = ledra_inline_parser_get_column(subject);
  int32_t end = pos;
  for (ledra_node *n = ledra_node_last_child(parent); n && end > start;) {
    ledra_node *before = ledra_node_previous(n);
    int32_t n_start = pos - (column - ledra_node_get_start_column(n));
    if (n_start >= start) {
      ledra_node_free(n);
      end = n_start;
    } else {
      ledra_node_unput(parent, end - start);
      ledra_node_set_end_position(n, ledra_node_get_end_line(n),
                                  column - (pos - start) - 1);
      end = start;
    }
    n = before;
  }
}

// Places a node on the bytes from `start` to `end` (exclusive) of the
// current line.  A link holds no line end, so it is on one line.
void S_place(ledra_node *node, ledra_inline_parser *subject, int32_t start,
             int32_t end) {
  const int32_t line = ledra_inline_parser_get_line(subject);
  const int32_t base = ledra_inline_parser_get_column(subject) -
                       ledra_inline_parser_get_offset(subject);
  ledra_node_set_start_position(node, line, base + start);
  ledra_node_set_end_position(node, line, base + end - 1);
}

// The link for text[m.start, m.end), its text and URL with entities
// decoded as in any other autolink; backslashes stay as they are.  Most
// links are short and hold no "&": their URL is put together on the stack,
// and their text borrows the bytes as written from the block.
ledra_node *S_link_node(ledra_node *parent, ledra_inline_parser *subject,
                        const unsigned char *text, const autolink_match &m) {
  const char *prefix = m.kind == autolink_kind::www     ? "http://"
                       : m.kind == autolink_kind::email ? "mailto:"
                                                        : "";
  const int32_t prefix_length = static_cast<int32_t>(strlen(prefix));
  const int32_t length = m.end - m.start;
  char small[256];
  ledra_strbuf buf;
  ledra_strbuf_init(ledra_node_get_mem(parent), &buf, 0);
  const char *url = small;
  ledra_node *label;
  if (prefix_length + length < static_cast<int32_t>(sizeof small) &&
      !memchr(text + m.start, '&', static_cast<size_t>(length))) {
    memcpy(small, prefix, static_cast<size_t>(prefix_length));
    memcpy(small + prefix_length, text + m.start, static_cast<size_t>(length));
    small[prefix_length + length] = '\0';
    label = ledra_inline_parser_make_text(subject, m.start, length);
  } else {
    ledra_strbuf_puts(&buf, prefix);
    houdini_unescape_html_f(&buf, text + m.start, length);
    url = reinterpret_cast<const char *>(buf.bytes);
    label = new_node_like(parent, LEDRA_NODE_TEXT);
    ledra_node_set_literal(label, url + prefix_length);
    // A borrowed text has the place of its bytes; a copy is put there.
    S_place(label, subject, m.start, m.end);
  }
  ledra_node *link = new_node_like(parent, LEDRA_NODE_LINK);
  ledra_node_set_url(link, url);
  ledra_node_append_child(link, label);
  ledra_strbuf_free(&buf);
  return link;
}

// Cheap tests that rule out nearly every trigger byte of prose before the
// scanner and the parser are asked anything.
bool S_may_start(const unsigned char *text, int32_t length, int32_t at) {
  switch (text[at]) {
  case 'w':
    return at + 3 < length && text[at + 1] == 'w' && text[at + 2] == 'w' &&
           text[at + 3] == '.';
  case ':':
    // «://», or the last letter of «mailto» or «xmpp».
    return (at + 2 < length && text[at + 1] == '/' && text[at + 2] == '/') ||
           (at >= 4 && (text[at - 1] == 'o' || text[at - 1] == 'p'));
  case '@':
    return at > 0 && at + 1 < length;
  default:
    return false;
  }
}

// Links made inside brackets, which may yet turn out to be a link's text:
// such a link is marked in its user data until the finished document is
// looked over, and counted per thread (the inline pass and post-processing
// of a document run in one call on one thread).
constexpr char kInBrackets = 0;
void *const kInBracketsMark = const_cast<char *>(&kInBrackets);
thread_local int32_t links_in_brackets
    __attribute__((tls_model("initial-exec"))) = 0;

// The link whose trigger is at `at`, or null.
[[gnu::noinline]] ledra_node *S_match_link(ledra_node *parent,
                                           ledra_inline_parser *subject,
                                           const unsigned char *text,
                                           int32_t length, int32_t at) {
  const bool in_brackets = ledra_inline_parser_in_bracket(subject, 0) ||
                           ledra_inline_parser_in_bracket(subject, 1);
  autolink_match m = match_autolink(text, length, at, in_brackets);
  if (m.kind == autolink_kind::none)
    return nullptr;
  if (m.start < at) {
    m = clip_autolink(m, S_reclaimable_from(parent, subject, m.start));
    if (m.kind == autolink_kind::none)
      return nullptr;
    S_take_back(parent, subject, m.start);
  }
  ledra_node *link = S_link_node(parent, subject, text, m);
  // The link and its text are the same bytes: no brackets surround them.
  S_place(link, subject, m.start, m.end);
  if (in_brackets) {
    ledra_node_set_user_data(link, kInBracketsMark);
    links_in_brackets++;
  }
  ledra_inline_parser_set_offset(subject, m.end);
  return link;
}

// Called at every byte that starts a text run: kept to a few tests.
ledra_node *S_match_inline(ledra_syntax_extension *, ledra_parser *,
                           ledra_node *parent, unsigned char c,
                           ledra_inline_parser *subject) {
  if (!is_autolink_trigger(c))
    return nullptr;
  const ledra_chunk *input = ledra_inline_parser_get_chunk(subject);
  const int32_t at = ledra_inline_parser_get_offset(subject);
  if (!S_may_start(input->bytes, input->length, at))
    return nullptr;
  return S_match_link(parent, subject, input->bytes, input->length, at);
}

bool S_is_link_or_image(ledra_node *node) {
  ledra_node_type t = ledra_node_get_type(node);
  return t == LEDRA_NODE_LINK || t == LEDRA_NODE_IMAGE;
}

// A link's text holds no other link: the links made in brackets that did
// become a link or an image go back to being their text, merged with the
// text beside it once per outermost link or image (each is merged once, so
// the walk stays linear).  Every mark is cleared.  Documents without such
// links are not walked at all.
ledra_node *S_postprocess(ledra_syntax_extension *, ledra_parser *,
                          ledra_node *root) {
  if (links_in_brackets == 0)
    return nullptr;
  links_in_brackets = 0;
  int32_t inside = 0;     // links and images around the node
  bool unwrapped = false; // in the outermost one
  for (ledra_node *n = ledra_node_first_child(root); n;) {
    if (ledra_node_get_user_data(n) == kInBracketsMark &&
        ledra_node_get_type(n) == LEDRA_NODE_LINK) {
      ledra_node_set_user_data(n, nullptr);
      if (inside > 0) {
        ledra_node *label = ledra_node_first_child(n);
        ledra_node_insert_before(n, label);
        ledra_node_free(n);
        n = label;
        unwrapped = true;
      }
    }
    if (ledra_node_first_child(n)) {
      inside += S_is_link_or_image(n);
      n = ledra_node_first_child(n);
      continue;
    }
    while (n != root && !ledra_node_next(n)) {
      n = ledra_node_parent(n);
      if (n == root || !S_is_link_or_image(n) || --inside > 0)
        continue;
      if (unwrapped)
        ledra_consolidate_text_nodes(n);
      unwrapped = false;
    }
    n = n == root ? nullptr : ledra_node_next(n);
  }
  return nullptr;
}

} // namespace

ledra_syntax_extension *create_autolink_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("autolink");
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_llist *chars = nullptr;
  constexpr unsigned char kTriggers[] = {'w', ':', '@'};
  for (unsigned char c : kTriggers)
    chars = ledra_llist_append(
        mem, chars, reinterpret_cast<void *>(static_cast<uintptr_t>(c)));
  ledra_syntax_extension_set_special_inline_chars(ext, chars);
  ledra_syntax_extension_set_match_inline_func(ext, S_match_inline);
  ledra_syntax_extension_set_postprocess_func(ext, S_postprocess);
  return ext;
}

} // namespace ledra::extensions
