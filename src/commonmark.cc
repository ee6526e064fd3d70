// CommonMark writer: turns a tree back into Markdown text that parses to
// the same tree.  Block markers and the line prefix of containers are
// managed here; outc backslash-escapes every character that would be read
// as syntax where it lands.  Built on the text renderer engine.
#include <stdio.h>
#include <string.h>

#include "buffer.h"
#include "commonmark.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"
#include "node.h"
#include "render.h"
#include "scanners.h"
#include "syntax_extension.h"

namespace {

// Per-rendering state.
struct cm_state {
  int options;
  bool allow_wrap;
  ledra_list_markers markers;
};

cm_state *S_cm(ledra_renderer *r) {
  return static_cast<cm_state *>(ledra_render_data(r));
}

// Bytes that must not begin a line made by wrapping: they were written
// for the middle of a line, and at a line start would open a block (list
// marker, heading, quote, fence, setext underline, HTML block) or change
// the indentation.  Wrapping uses the next eligible space instead.
constexpr ledra_byte_set S_make_unsafe_starts() {
  ledra_byte_set s{};
  for (const char *p = "0123456789-+=~<>#*_`| \t"; *p; ++p)
    s.has[static_cast<unsigned char>(*p)] = true;
  return s;
}
constexpr ledra_byte_set UNSAFE_STARTS = S_make_unsafe_starts();
static_assert(UNSAFE_STARTS.has[0x2D] && UNSAFE_STARTS.has[0x37] &&
              !UNSAFE_STARTS.has[0x61] && !UNSAFE_STARTS.has[0x5C]);

bool S_ends_with_space(ledra_renderer *r) {
  const ledra_strbuf *b = r->buffer;
  return b->length > 0 &&
         (b->bytes[b->length - 1] == ' ' || b->bytes[b->length - 1] == '\t');
}

bool S_follows_digit(ledra_renderer *r) {
  const ledra_strbuf *b = r->buffer;
  return b->length > 0 && ledra::is_digit(b->bytes[b->length - 1]);
}

bool S_needs_escape(ledra_renderer *r, ledra_escaping escape, int32_t c,
                    unsigned char nextc) {
  switch (escape) {
  case LEDRA_ESCAPE_NORMAL: {
    if (strchr("!#*<>[\\]_`", c))
      return true;
    // "&" before a letter or "#" would start an entity reference.
    if (c == '&')
      return ledra::is_alpha(nextc) || nextc == '#';
    const bool smart = S_cm(r)->options & LEDRA_OPT_SMART;
    // With smart punctuation the reader would curl quotes and join
    // hyphens and full stops that the text holds as they are.
    if (smart && (c == '"' || c == '\''))
      return true;
    if (smart && (c == '-' || c == '.') && nextc == c)
      return true;
    if (!r->begin_content)
      return false;
    if ((c == '-' || c == '+' || c == '=' || c == '~') && !S_follows_digit(r))
      return true;
    return (c == '.' || c == ')') && S_follows_digit(r) &&
           (nextc == 0 || ledra::is_space(nextc));
  }
  case LEDRA_ESCAPE_URL:
    return c < 0x20 || c == 0x7F || strchr("<>()\\` ", c);
  case LEDRA_ESCAPE_TITLE:
    return strchr("\"<>\\`", c) != nullptr;
  default:
    return false;
  }
}

void S_outc(ledra_renderer *r, ledra_node *, ledra_escaping escape, int32_t c,
            unsigned char nextc) {
  if (c > 127 || escape == LEDRA_ESCAPE_LITERAL || c == 0 ||
      !S_needs_escape(r, escape, c, nextc)) {
    ledra_render_code_point(r, c);
    return;
  }
  if (escape == LEDRA_ESCAPE_URL && (c <= 0x20 || c == 0x7F)) {
    // A link destination cannot hold white space or control characters
    // even escaped; the percent form means the same to the reader.
    char hex[12];
    snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned>(c));
    ledra_render_ascii(r, hex);
    return;
  }
  ledra_render_ascii(r, "\\");
  ledra_render_code_point(r, c);
}

void S_lit(ledra_renderer *r, ledra_node *node, const char *s) {
  ledra_render_lit(r, node, s);
}

void S_repeat(ledra_renderer *r, ledra_node *node, char c, int32_t n) {
  const char s[2] = {c, 0};
  for (int32_t i = 0; i < n; ++i)
    S_lit(r, node, s);
}

// The length of the longest run of byte c in the chunk.
int32_t S_longest_run(const ledra_chunk &text, unsigned char c) {
  int32_t longest = 0, run = 0;
  for (int32_t i = 0; i < text.length; ++i) {
    run = text.bytes[i] == c ? run + 1 : 0;
    if (run > longest)
      longest = run;
  }
  return longest;
}

bool S_first_in_item(ledra_node *node) {
  return !node->previous && node->parent &&
         node->parent->type == LEDRA_NODE_ITEM;
}

void S_code_block(ledra_renderer *r, ledra_node *node) {
  const ledra_chunk &info = node->variant.code.fence_info;
  const ledra_chunk &code = node->variant.code.literal;
  const bool first_in_item = S_first_in_item(node);
  if (!first_in_item)
    r->blankline(r);
  // The indented form needs a blank line before it (it cannot interrupt a
  // paragraph, and after a list it would continue the last item) and code
  // whose first and last lines are not blank.
  const bool after_list =
      node->previous && node->previous->type == LEDRA_NODE_LIST;
  if (info.length == 0 && code.length > 2 && !ledra::is_space(code.bytes[0]) &&
      !(ledra::is_space(code.bytes[code.length - 1]) &&
        ledra::is_space(code.bytes[code.length - 2])) &&
      !first_in_item && !after_list && !r->in_tight_list_item) {
    S_lit(r, node, "    ");
    ledra_strbuf_puts(r->prefix, "    ");
    ledra_render_out(r, node, code, false, LEDRA_ESCAPE_LITERAL);
    ledra_strbuf_truncate(r->prefix, r->prefix->length - 4);
    r->blankline(r);
    return;
  }
  // Backtick fences cannot carry an info string holding a backtick.
  const unsigned char fence =
      memchr(info.bytes, '`', static_cast<size_t>(info.length)) ? '~' : '`';
  int32_t fence_length = S_longest_run(code, fence) + 1;
  if (fence_length < 3)
    fence_length = 3;
  S_repeat(r, node, static_cast<char>(fence), fence_length);
  S_lit(r, node, " ");
  ledra_render_out(r, node, info, false, LEDRA_ESCAPE_LITERAL);
  r->cr(r);
  ledra_render_out(r, node, code, false, LEDRA_ESCAPE_LITERAL);
  r->cr(r);
  S_repeat(r, node, static_cast<char>(fence), fence_length);
  r->blankline(r);
}

void S_code_span(ledra_renderer *r, ledra_node *node, bool allow_wrap) {
  const ledra_chunk &code = node->variant.literal;
  // The fence is the shortest run of backticks that the code does not
  // contain; runs longer than 31 cannot be the shortest free one.
  uint32_t used = 1;
  int32_t run = 0;
  for (int32_t i = 0; i <= code.length; ++i) {
    if (i < code.length && code.bytes[i] == '`') {
      ++run;
      continue;
    }
    if (run > 0 && run < 32)
      used |= 1u << run;
    run = 0;
  }
  int32_t ticks = 1;
  while (ticks < 32 && (used & (1u << ticks)))
    ++ticks;
  S_repeat(r, node, '`', ticks);
  if (code.length == 0) {
    S_lit(r, node, "  ");
  } else {
    if (code.bytes[0] == '`')
      S_lit(r, node, " ");
    ledra_render_out(r, node, code, allow_wrap, LEDRA_ESCAPE_LITERAL);
    if (code.bytes[code.length - 1] == '`')
      S_lit(r, node, " ");
  }
  S_repeat(r, node, '`', ticks);
}

// A link can be written as an autolink when its only child is text equal
// to the URL (without "mailto:") and that text, read back between angle
// brackets, is an autolink to the same URL: no entity or character the
// autolink grammar refuses.
bool S_is_autolink(ledra_node *node, bool *email) {
  ledra_chunk *url = &node->variant.link.url;
  if (url->length == 0 || node->variant.link.title.length != 0 ||
      ledra::_scan_at(&ledra::_scan_scheme, url, 0) == 0 ||
      !ledra_render_link_text_is_url(node, email))
    return false;
  const ledra_chunk &label = node->first_child->variant.literal;
  if (memchr(label.bytes, '&', static_cast<size_t>(label.length)))
    return false;
  // The scanners want the text after "<", up to and with ">".
  ledra_strbuf probe = {LEDRA_NODE_MEM(node), ledra_strbuf__initbuf, 0, 0};
  ledra_strbuf_put(&probe, label.bytes, label.length);
  ledra_strbuf_putc(&probe, '>');
  ledra_chunk c = {probe.bytes, probe.length, 0};
  const int32_t m = ledra::_scan_at(*email ? &ledra::_scan_autolink_email
                                           : &ledra::_scan_autolink_uri,
                                    &c, 0);
  ledra_strbuf_free(&probe);
  return m == label.length + 1;
}

void S_link_tail(ledra_renderer *r, ledra_node *node, bool allow_wrap) {
  S_lit(r, node, "](");
  ledra_render_out(r, node, node->variant.link.url, false, LEDRA_ESCAPE_URL);
  const ledra_chunk &title = node->variant.link.title;
  if (title.length > 0) {
    const unsigned char quote[] = " \"";
    ledra_render_out(r, node, quote, 2, allow_wrap, LEDRA_ESCAPE_LITERAL);
    ledra_render_out(r, node, title, false, LEDRA_ESCAPE_TITLE);
    S_lit(r, node, "\"");
  }
  S_lit(r, node, ")");
}

// A heading whose text holds a line break that will be written as one can
// only take the setext form; every other heading the one-line form.
bool S_setext(ledra_renderer *r, ledra_node *heading, int options) {
  if (heading->variant.heading.level > 2)
    return false;
  const bool soft_is_break = (options & LEDRA_OPT_HARDBREAKS) ||
                             (r->width == 0 && !(options & LEDRA_OPT_NOBREAKS));
  ledra_node *n = heading->first_child;
  while (n) {
    if (n->type == LEDRA_NODE_LINEBREAK ||
        (n->type == LEDRA_NODE_SOFTBREAK && soft_is_break))
      return true;
    if (n->first_child) {
      n = n->first_child;
      continue;
    }
    while (n != heading && !n->next)
      n = n->parent;
    n = n == heading ? nullptr : n->next;
  }
  return false;
}

int S_render_node(ledra_renderer *r, ledra_node *node, ledra_event_type ev,
                  int options) {
  cm_state *st = S_cm(r);
  const bool entering = ev == LEDRA_EVENT_ENTER;
  const bool allow_wrap = st->allow_wrap;
  ledra_commonmark_tight_state(r, node, entering);

  if (node->extension && node->extension->commonmark_render_func) {
    node->extension->commonmark_render_func(node->extension, r, node, ev,
                                            options);
    return 1;
  }

  switch (node->type) {
  case LEDRA_NODE_BLOCK_QUOTE:
    if (entering) {
      S_lit(r, node, "> ");
      r->begin_content = 1;
      ledra_strbuf_puts(r->prefix, "> ");
    } else {
      ledra_strbuf_truncate(r->prefix, r->prefix->length - 2);
      r->blankline(r);
    }
    break;
  case LEDRA_NODE_LIST:
    if (entering)
      ledra_list_markers_enter(&st->markers, node);
    else
      ledra_list_markers_exit(&st->markers, node);
    break;
  case LEDRA_NODE_ITEM:
    ledra_commonmark_item(r, node, entering, &st->markers);
    break;
  case LEDRA_NODE_CODE_BLOCK:
    S_code_block(r, node);
    break;
  case LEDRA_NODE_HTML_BLOCK:
    if (!S_first_in_item(node))
      r->blankline(r);
    ledra_render_out(r, node, node->variant.literal, false,
                     LEDRA_ESCAPE_LITERAL);
    r->blankline(r);
    break;
  case LEDRA_NODE_CUSTOM_BLOCK:
    r->blankline(r);
    ledra_render_custom(r, node, entering);
    r->blankline(r);
    break;
  case LEDRA_NODE_PARAGRAPH:
    ledra_render_set_lazy(r, entering);
    if (!entering)
      r->blankline(r);
    break;
  case LEDRA_NODE_HEADING:
    // The setext form is decided on entering and again on exiting, from
    // the same children.  Its lines are not wrapped either: a wrapped
    // heading would read back with line breaks it did not have.
    if (S_setext(r, node, options)) {
      if (entering) {
        r->begin_content = 1;
        r->no_linebreaks = r->width > 0;
      } else {
        r->no_linebreaks = 0;
        r->cr(r);
        S_lit(r, node, node->variant.heading.level == 1 ? "===" : "---");
        r->blankline(r);
      }
    } else if (entering) {
      S_repeat(r, node, '#', node->variant.heading.level);
      S_lit(r, node, " ");
      r->begin_content = 1;
      r->no_linebreaks = 1;
    } else {
      r->no_linebreaks = 0;
      r->blankline(r);
    }
    break;
  case LEDRA_NODE_THEMATIC_BREAK:
    // Right under a list marker, or after a paragraph of a tight item
    // (where no blank line separates them), hyphens would make a setext
    // underline or a thematic break of the marker's line.
    if (!S_first_in_item(node))
      r->blankline(r);
    S_lit(r, node,
          S_first_in_item(node) || r->in_tight_list_item ? "_____" : "-----");
    r->blankline(r);
    break;
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
    if (entering) {
      char n[32];
      r->footnote_ix += 1;
      snprintf(n, sizeof(n), "[^%u]:\n", static_cast<unsigned>(r->footnote_ix));
      S_lit(r, node, n);
      ledra_strbuf_puts(r->prefix, "    ");
    } else {
      ledra_strbuf_truncate(r->prefix, r->prefix->length - 4);
    }
    break;
  case LEDRA_NODE_TEXT:
    ledra_render_out(r, node, node->variant.literal, allow_wrap,
                     LEDRA_ESCAPE_NORMAL);
    break;
  case LEDRA_NODE_SOFTBREAK:
    if (options & LEDRA_OPT_HARDBREAKS) {
      S_lit(r, node, "  ");
      r->cr(r);
    } else if (!r->no_linebreaks && r->width == 0 &&
               !(options & LEDRA_OPT_NOBREAKS)) {
      r->cr(r);
    } else {
      const unsigned char space[] = " ";
      ledra_render_out(r, node, space, 1, allow_wrap, LEDRA_ESCAPE_LITERAL);
    }
    break;
  case LEDRA_NODE_LINEBREAK:
    // After a space the two-space form would let the reader strip that
    // space together with the marker; the backslash form keeps it.
    if (!(options & LEDRA_OPT_HARDBREAKS))
      S_lit(r, node, S_ends_with_space(r) ? "\\" : "  ");
    r->cr(r);
    break;
  case LEDRA_NODE_CODE:
    S_code_span(r, node, allow_wrap);
    break;
  case LEDRA_NODE_HTML_INLINE:
    ledra_render_out(r, node, node->variant.literal, false,
                     LEDRA_ESCAPE_LITERAL);
    break;
  case LEDRA_NODE_CUSTOM_INLINE:
    ledra_render_custom(r, node, entering);
    break;
  case LEDRA_NODE_EMPH: {
    // Emphasis directly inside emphasis, as its only child, takes the
    // other delimiter, or the two would read as strong emphasis.
    ledra_node *p = node->parent;
    const bool nested =
        p && p->type == LEDRA_NODE_EMPH && !node->previous && !node->next;
    S_lit(r, node, nested ? "_" : "*");
    break;
  }
  case LEDRA_NODE_STRONG:
    S_lit(r, node, "**");
    break;
  case LEDRA_NODE_LINK: {
    bool email = false;
    if (S_is_autolink(node, &email)) {
      if (entering) {
        S_lit(r, node, "<");
        const ledra_chunk &label = node->first_child->variant.literal;
        ledra_render_out(r, node, label, false, LEDRA_ESCAPE_LITERAL);
        S_lit(r, node, ">");
        return 0;
      }
    } else if (entering) {
      S_lit(r, node, "[");
    } else {
      S_link_tail(r, node, false);
    }
    break;
  }
  case LEDRA_NODE_IMAGE:
    if (entering)
      S_lit(r, node, "![");
    else
      S_link_tail(r, node, allow_wrap);
    break;
  case LEDRA_NODE_FOOTNOTE_REFERENCE:
    if (entering) {
      S_lit(r, node, "[^");
      ledra_render_out(r, node, node->variant.literal, false,
                       LEDRA_ESCAPE_LITERAL);
      S_lit(r, node, "]");
    }
    break;
  default:
    break;
  }
  return 1;
}

constexpr ledra_text_format COMMONMARK = {S_outc, S_render_node, &UNSAFE_STARTS,
                                          0};

} // namespace

// The state of an inline node is that of its block, set at the block's
// enter event and unchanged since (a block holding inlines holds no
// blocks), so only block events compute it; walking up from every inline
// would cost the inline nesting depth per node.
void ledra_commonmark_tight_state(ledra_renderer *renderer, ledra_node *node,
                                  bool entering) {
  if (!ledra_node_type_is_block(node->type))
    return;
  if (node->type == LEDRA_NODE_ITEM && !node->previous && entering)
    return;
  auto tight_item = [](ledra_node *n) {
    return n && n->type == LEDRA_NODE_ITEM && n->parent &&
           n->parent->type == LEDRA_NODE_LIST && n->parent->variant.list.tight;
  };
  renderer->in_tight_list_item = tight_item(node) || tight_item(node->parent);
}

namespace {

struct list_mark {
  ledra_node *list;
  int32_t next; // number of the next item
  char c;       // marker character
};

list_mark *S_top_mark(ledra_list_markers *m) {
  if (m->stack.length < static_cast<int32_t>(sizeof(list_mark)))
    return nullptr;
  return reinterpret_cast<list_mark *>(m->stack.bytes + m->stack.length -
                                       sizeof(list_mark));
}

} // namespace

void ledra_list_markers_init(ledra_list_markers *markers, ledra_mem *mem,
                             bool alternate) {
  *markers = {{mem, ledra_strbuf__initbuf, 0, 0}, nullptr, 0, alternate};
}

void ledra_list_markers_free(ledra_list_markers *markers) {
  ledra_strbuf_free(&markers->stack);
}

void ledra_list_markers_enter(ledra_list_markers *markers, ledra_node *list) {
  const bool bullet = list->variant.list.list_type == LEDRA_BULLET_LIST;
  char c = bullet                                          ? '-'
           : list->variant.list.delim == LEDRA_PAREN_DELIM ? ')'
                                                           : '.';
  ledra_node *prev = list->previous;
  if (markers->alternate && prev && prev == markers->last_list &&
      prev->variant.list.list_type == list->variant.list.list_type &&
      markers->last_char == c)
    c = bullet ? '*' : c == '.' ? ')' : '.';
  list_mark mark = {list, list->variant.list.start, c};
  ledra_strbuf_put(&markers->stack, reinterpret_cast<unsigned char *>(&mark),
                   static_cast<int32_t>(sizeof mark));
}

void ledra_list_markers_exit(ledra_list_markers *markers, ledra_node *list) {
  list_mark *top = S_top_mark(markers);
  if (!top || top->list != list)
    return;
  markers->last_list = list;
  markers->last_char = top->c;
  ledra_strbuf_truncate(&markers->stack,
                        markers->stack.length -
                            static_cast<int32_t>(sizeof(list_mark)));
}

int32_t ledra_list_markers_number(ledra_list_markers *markers, ledra_node *item,
                                  bool entering) {
  list_mark *top = S_top_mark(markers);
  if (!top || top->list != item->parent)
    return 1;
  if (entering)
    top->next += 1;
  return top->next - 1;
}

int ledra_list_markers_item(ledra_list_markers *markers, ledra_node *item,
                            bool entering, char buffer[24]) {
  list_mark *top = S_top_mark(markers);
  // An item outside a list (an edited tree) is written as a bullet.
  if (!top || top->list != item->parent)
    return snprintf(buffer, 24, "  - ");
  if (top->list->variant.list.list_type == LEDRA_BULLET_LIST)
    return snprintf(buffer, 24, "  %c ", top->c);
  const int32_t number = ledra_list_markers_number(markers, item, entering);
  return snprintf(buffer, 24, "%d%c%s", number, top->c,
                  number < 10 ? "  " : " ");
}

void ledra_commonmark_item(ledra_renderer *renderer, ledra_node *item,
                           bool entering, ledra_list_markers *markers) {
  char marker[24];
  const int width = ledra_list_markers_item(markers, item, entering, marker);
  if (entering) {
    ledra_render_lit(renderer, item, marker);
    renderer->begin_content = 1;
    for (int i = 0; i < width; ++i)
      ledra_strbuf_putc(renderer->prefix, ' ');
  } else {
    ledra_strbuf_truncate(renderer->prefix, renderer->prefix->length - width);
    renderer->cr(renderer);
  }
}

char *ledra_render_commonmark_with_mem(ledra_node *root, int options, int width,
                                       ledra_mem *mem) {
  if (options & LEDRA_OPT_HARDBREAKS)
    width = 0;
  cm_state st;
  st.options = options;
  st.allow_wrap =
      width > 0 && !(options & (LEDRA_OPT_NOBREAKS | LEDRA_OPT_HARDBREAKS));
  ledra_list_markers_init(&st.markers, mem, true);
  char *result = ledra_render(mem, root, options, width, COMMONMARK, &st);
  ledra_list_markers_free(&st.markers);
  return result;
}

char *ledra_render_commonmark(ledra_node *root, int options, int width) {
  return ledra_render_commonmark_with_mem(root, options, width,
                                          ledra_render_mem(root));
}
