// Man writer: the body of a manual page in roff with the man macros.
// Block nodes become requests on lines of their own, inline markup font
// escapes; outc protects the characters roff would interpret.  Built on
// the text renderer engine.
#include <stdio.h>
#include <string.h>

#include "commonmark.h"
#include "ledra.h"
#include "ledra_extension.h"
#include "node.h"
#include "render.h"
#include "syntax_extension.h"

namespace {

// A text line beginning with "." or "'" is a roff request; outc guards
// the first character of a line, and wrapping never moves one of these to
// a line start.
constexpr ledra_byte_set S_make_unsafe_starts() {
  ledra_byte_set s{};
  s.has[static_cast<unsigned char>('.')] = true;
  s.has[static_cast<unsigned char>('\'')] = true;
  return s;
}
constexpr ledra_byte_set UNSAFE_STARTS = S_make_unsafe_starts();

// The two ASCII characters roff reads as syntax wherever they stand: a
// hyphen would be a breakable hyphen, a backslash starts an escape.
constexpr ledra_run_replacement S_REPLACED[] = {
    {'-', RUN_IN_ALL, "\\-"},
    {'\\', RUN_IN_ALL, "\\e"},
};

void S_outc(ledra_renderer *r, ledra_node *, ledra_escaping escape, int32_t c,
            unsigned char) {
  const char *s = nullptr;
  if (escape != LEDRA_ESCAPE_LITERAL) {
    for (const ledra_run_replacement &row : S_REPLACED)
      if (c == row.byte)
        s = row.text;
    switch (c) {
    case '.':
      s = r->begin_line ? "\\&." : nullptr;
      break;
    case '\'':
      s = r->begin_line ? "\\&'" : nullptr;
      break;
    case 0x2013:
      s = "\\[en]";
      break;
    case 0x2014:
      s = "\\[em]";
      break;
    case 0x2018:
      s = "\\[oq]";
      break;
    case 0x2019:
      s = "\\[cq]";
      break;
    case 0x201C:
      s = "\\[lq]";
      break;
    case 0x201D:
      s = "\\[rq]";
      break;
    default:
      break;
    }
  }
  if (s) {
    ledra_render_ascii(r, s);
  } else if (c > 0x7F && escape != LEDRA_ESCAPE_LITERAL) {
    // roff reads its input as Latin-1 unless told otherwise; the named
    // code point escape means the same character to every reader:
    // "\\[u" and four to six upper-case hex digits.
    char named[16] = "\\[u";
    int digits = c > 0xFFFFF ? 6 : c > 0xFFFF ? 5 : 4;
    for (int k = 0; k < digits; ++k)
      named[3 + k] = "0123456789ABCDEF"[(c >> (4 * (digits - 1 - k))) & 0xF];
    named[3 + digits] = ']';
    named[4 + digits] = 0;
    ledra_render_ascii(r, named);
  } else {
    ledra_render_code_point(r, c);
  }
}

void S_lit(ledra_renderer *r, ledra_node *node, const char *s) {
  ledra_render_lit(r, node, s);
}

void S_linebreak(ledra_renderer *r, ledra_node *node) {
  r->cr(r);
  S_lit(r, node, ".PD 0\n.P\n.PD");
  r->cr(r);
}

int S_render_node(ledra_renderer *r, ledra_node *node, ledra_event_type ev,
                  int options) {
  const bool entering = ev == LEDRA_EVENT_ENTER;
  const bool allow_wrap = r->width > 0 && !(options & LEDRA_OPT_NOBREAKS);
  auto *markers = static_cast<ledra_list_markers *>(ledra_render_data(r));

  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->man_render_func) {
    ext->man_render_func(ext, r, node, ev, options);
    return 1;
  }

  switch (node->type) {
  case LEDRA_NODE_BLOCK_QUOTE:
    r->cr(r);
    S_lit(r, node, entering ? ".RS" : ".RE");
    r->cr(r);
    break;
  case LEDRA_NODE_LIST:
    if (entering)
      ledra_list_markers_enter(markers, node);
    else
      ledra_list_markers_exit(markers, node);
    break;
  case LEDRA_NODE_ITEM:
    r->cr(r);
    if (entering) {
      ledra_node *list = node->parent;
      S_lit(r, node, ".IP ");
      if (!list || list->type != LEDRA_NODE_LIST ||
          list->variant.list.list_type == LEDRA_BULLET_LIST) {
        S_lit(r, node, "\\[bu] 2");
      } else {
        const int32_t number = ledra_list_markers_number(markers, node, true);
        char buffer[24];
        snprintf(buffer, sizeof(buffer), "\"%d.\" 4", number);
        S_lit(r, node, buffer);
      }
      r->cr(r);
    }
    break;
  case LEDRA_NODE_FOOTNOTE_REFERENCE:
    if (entering)
      ledra_render_footnote_mark(r, node);
    break;
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
    // The notes follow the text, each tagged with its mark.
    r->cr(r);
    if (entering) {
      char mark[16];
      char request[48];
      const int width = ledra_render_footnote_number(r, mark);
      snprintf(request, sizeof request, ".IP \"%s\" %d", mark, width + 1);
      S_lit(r, node, request);
      r->cr(r);
    }
    break;
  case LEDRA_NODE_CODE_BLOCK:
    r->cr(r);
    S_lit(r, node, ".IP\n.nf\n\\f[C]\n");
    ledra_render_out(r, node, node->variant.code.literal, false,
                     LEDRA_ESCAPE_NORMAL);
    r->cr(r);
    S_lit(r, node, "\\f[]\n.fi");
    r->cr(r);
    break;
  case LEDRA_NODE_CUSTOM_BLOCK:
    ledra_render_custom_block(r, node, entering);
    break;
  case LEDRA_NODE_PARAGRAPH:
    if (entering) {
      // The first paragraph of an item or a note continues its .IP line.
      if (node->parent && !node->previous &&
          (node->parent->type == LEDRA_NODE_ITEM ||
           node->parent->type == LEDRA_NODE_FOOTNOTE_DEFINITION))
        break;
      r->cr(r);
      S_lit(r, node, ".PP");
      r->cr(r);
    } else {
      r->cr(r);
    }
    break;
  case LEDRA_NODE_HEADING:
    r->cr(r);
    if (entering) {
      S_lit(r, node, node->variant.heading.level == 1 ? ".SH" : ".SS");
      r->cr(r);
    }
    break;
  case LEDRA_NODE_THEMATIC_BREAK:
    r->cr(r);
    S_lit(r, node, ".PP\n  *  *  *  *  *");
    r->cr(r);
    break;
  case LEDRA_NODE_TEXT:
    ledra_render_out(r, node, node->variant.literal, allow_wrap,
                     LEDRA_ESCAPE_NORMAL);
    break;
  case LEDRA_NODE_SOFTBREAK:
    ledra_render_softbreak(r, node, options, allow_wrap, LEDRA_ESCAPE_LITERAL,
                           S_linebreak);
    break;
  case LEDRA_NODE_LINEBREAK:
    S_linebreak(r, node);
    break;
  case LEDRA_NODE_CODE:
    S_lit(r, node, "\\f[C]");
    ledra_render_out(r, node, node->variant.literal, allow_wrap,
                     LEDRA_ESCAPE_NORMAL);
    S_lit(r, node, "\\f[]");
    break;
  case LEDRA_NODE_CUSTOM_INLINE:
    ledra_render_custom(r, node, entering);
    break;
  case LEDRA_NODE_EMPH:
    S_lit(r, node, entering ? "\\f[I]" : "\\f[]");
    break;
  case LEDRA_NODE_STRONG:
    S_lit(r, node, entering ? "\\f[B]" : "\\f[]");
    break;
  case LEDRA_NODE_LINK:
    bool email;
    // An autolink's text is its URL already: it is not written twice.
    if (!entering && !ledra_render_link_text_is_url(node, &email)) {
      S_lit(r, node, " (");
      ledra_render_out(r, node, node->variant.link.url, allow_wrap,
                       LEDRA_ESCAPE_URL);
      S_lit(r, node, ")");
    }
    break;
  case LEDRA_NODE_IMAGE:
    S_lit(r, node, entering ? "[IMAGE: " : "]");
    break;
  default:
    break;
  }
  return 1;
}

// What outc writes unchanged in the middle of a line (runs never begin
// one): ASCII but the hyphen and the backslash, in every mode.
constexpr ledra_byte_set S_PLAIN =
    ledra_without(ledra_text_bytes(false), "-\\");
constexpr ledra_run_bytes S_RUNS =
    ledra_make_run_bytes(S_PLAIN, S_PLAIN, S_PLAIN, S_REPLACED);
// At a line start a full stop or an apostrophe would begin a request.
constexpr ledra_byte_set S_START_PLAIN = ledra_without(S_PLAIN, ".'");
constexpr ledra_run_bytes S_START_RUNS = ledra_make_run_bytes(
    S_START_PLAIN, S_START_PLAIN, S_START_PLAIN, S_REPLACED);

constexpr ledra_text_format MAN = {S_outc,  S_render_node, &UNSAFE_STARTS, 0,
                                   nullptr, &S_RUNS,       &S_START_RUNS};

} // namespace

char *ledra_render_man_with_mem(ledra_node *root, int options, int width,
                                ledra_mem *mem) {
  ledra_list_markers markers;
  ledra_list_markers_init(&markers, mem, false);
  char *result = ledra_render(mem, root, options, width, MAN, &markers);
  ledra_list_markers_free(&markers);
  return result;
}

char *ledra_render_man(ledra_node *root, int options, int width) {
  return ledra_render_man_with_mem(root, options, width,
                                   ledra_render_mem(root));
}
