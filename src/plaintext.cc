// Plain-text writer: the text of a tree without markup, keeping the layout
// that makes it readable (blank lines between paragraphs, list markers with
// indented continuation lines, code as it is).  The CommonMark writer's
// layout without its syntax or escaping, on the same engine.
#include "commonmark.h"
#include "ledra.h"
#include "ledra_extension.h"
#include "node.h"
#include "render.h"
#include "syntax_extension.h"

namespace {

// Indentation written per line at most.  Deeply nested lists indent by
// four columns a level, and past this depth more indentation only makes
// the output grow with depth times lines.
constexpr int32_t MAX_INDENT = 64;

struct plain_state {
  bool allow_wrap;
  ledra_list_markers markers;
  // The widths of the marks of the notes being written, innermost last.
  ledra_strbuf note_marks;
};

// A note follows the text under its mark, "[1] ", its lines indented by
// the mark's width, as a list item's are by its marker's.
void S_note(ledra_renderer *r, plain_state *st, ledra_node *note,
            bool entering) {
  if (entering) {
    char mark[16];
    const int width = ledra_render_footnote_number(r, mark) + 1;
    ledra_render_lit(r, note, mark);
    ledra_render_lit(r, note, " ");
    r->begin_content = 1;
    for (int i = 0; i < width; ++i)
      ledra_strbuf_putc(r->prefix, ' ');
    ledra_strbuf_putc(&st->note_marks, width);
  } else {
    const int32_t top = st->note_marks.length - 1;
    ledra_strbuf_truncate(r->prefix,
                          r->prefix->length - st->note_marks.bytes[top]);
    ledra_strbuf_truncate(&st->note_marks, top);
    r->cr(r);
  }
}

void S_outc(ledra_renderer *r, ledra_node *, ledra_escaping, int32_t c,
            unsigned char) {
  ledra_render_code_point(r, c);
}

// A line break is a line end: plain text has no other way to write one.
void S_linebreak(ledra_renderer *r, ledra_node *) { r->cr(r); }

int S_item_marker(ledra_renderer *r, ledra_node *item, bool entering) {
  auto *st = static_cast<plain_state *>(ledra_render_data(r));
  return ledra_commonmark_item(r, item, entering, &st->markers);
}

int S_render_node(ledra_renderer *r, ledra_node *node, ledra_event_type ev,
                  int options) {
  auto *st = static_cast<plain_state *>(ledra_render_data(r));
  const bool entering = ev == LEDRA_EVENT_ENTER;
  ledra_commonmark_tight_state(r, node, entering);

  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->plaintext_render_func) {
    ext->plaintext_render_func(ext, r, node, ev, options);
    return 1;
  }

  switch (node->type) {
  case LEDRA_NODE_LIST:
    if (entering) {
      ledra_list_markers_enter(&st->markers, node);
    } else {
      ledra_list_markers_exit(&st->markers, node);
      if (node->next && (node->next->type == LEDRA_NODE_LIST ||
                         node->next->type == LEDRA_NODE_CODE_BLOCK))
        r->cr(r);
    }
    break;
  case LEDRA_NODE_ITEM:
    S_item_marker(r, node, entering);
    break;
  case LEDRA_NODE_FOOTNOTE_REFERENCE:
    if (entering)
      ledra_render_footnote_mark(r, node);
    break;
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
    S_note(r, st, node, entering);
    break;
  case LEDRA_NODE_CODE_BLOCK:
    if (node->previous || !node->parent ||
        (node->parent->type != LEDRA_NODE_ITEM &&
         node->parent->type != LEDRA_NODE_FOOTNOTE_DEFINITION))
      r->blankline(r);
    ledra_render_out(r, node, node->variant.code.literal, false,
                     LEDRA_ESCAPE_LITERAL);
    r->blankline(r);
    break;
  case LEDRA_NODE_PARAGRAPH:
    if (!entering)
      r->blankline(r);
    break;
  case LEDRA_NODE_HEADING:
    if (entering) {
      r->begin_content = 1;
      r->no_linebreaks = 1;
    } else {
      r->no_linebreaks = 0;
      r->blankline(r);
    }
    break;
  case LEDRA_NODE_THEMATIC_BREAK:
    r->blankline(r);
    break;
  case LEDRA_NODE_TEXT:
    ledra_render_out(r, node, node->variant.literal, st->allow_wrap,
                     LEDRA_ESCAPE_NORMAL);
    break;
  case LEDRA_NODE_SOFTBREAK:
    ledra_render_softbreak(r, node, options, st->allow_wrap,
                           LEDRA_ESCAPE_LITERAL, S_linebreak);
    break;
  case LEDRA_NODE_LINEBREAK:
    S_linebreak(r, node);
    break;
  case LEDRA_NODE_CODE:
    ledra_render_out(r, node, node->variant.literal, st->allow_wrap,
                     LEDRA_ESCAPE_LITERAL);
    break;
  default:
    break;
  }
  return 1;
}

// outc writes every character unchanged.
constexpr ledra_run_bytes S_RUNS = ledra_make_run_bytes(
    ledra_text_bytes(true), ledra_text_bytes(true), ledra_text_bytes(true));

constexpr ledra_text_format PLAINTEXT = {S_outc,     S_render_node, nullptr,
                                         MAX_INDENT, S_item_marker, &S_RUNS,
                                         &S_RUNS};

} // namespace

char *ledra_render_plaintext_with_mem(ledra_node *root, int options, int width,
                                      ledra_mem *mem) {
  if (options & LEDRA_OPT_HARDBREAKS)
    width = 0;
  plain_state st;
  st.allow_wrap =
      width > 0 && !(options & (LEDRA_OPT_NOBREAKS | LEDRA_OPT_HARDBREAKS));
  ledra_list_markers_init(&st.markers, mem, false);
  st.note_marks = {mem, ledra_strbuf__initbuf, 0, 0};
  char *result = ledra_render(mem, root, options, width, PLAINTEXT, &st);
  ledra_list_markers_free(&st.markers);
  ledra_strbuf_free(&st.note_marks);
  return result;
}

char *ledra_render_plaintext(ledra_node *root, int options, int width) {
  return ledra_render_plaintext_with_mem(root, options, width,
                                         ledra_render_mem(root));
}
