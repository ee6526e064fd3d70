// The math extension: TeX formulas as GitHub accepts them.  Inline, at a
// "$" (math_rules.cc says where a formula ends): «$x^2$», «$`x^2`$», and
// display «$$x^2$$», which can span lines.  A paragraph that is one
// display formula and nothing else, and a fenced code block whose info
// string is «math», become a display block.  A formula's node holds its
// TeX as it was written (its string content), never parsed for inlines;
// its payload says how it was written, so that CommonMark writes it back
// the same way.  HTML writes the TeX escaped, between \( \) or \[ \], in
// the elements that KaTeX's and MathJax's auto-render look into.
#include <stdint.h>
#include <string.h>

#include "ledra_extensions.h"
#include "math_rules.h"
#include "pack.h"

namespace ledra::extensions {

namespace {

// How a formula was written, its node's payload (a small number, not a
// pointer: no release hook).
enum class spelling : uintptr_t {
  dollar = 1,        // $x$
  display_dollar,    // $$x$$ in a paragraph
  code,              // $`x`$
  fence,             // ```math
  display_paragraph, // a paragraph of $$x$$ alone
};

spelling S_spelling(ledra_node *node) {
  return static_cast<spelling>(
      reinterpret_cast<uintptr_t>(ledra_node_get_opaque(node)));
}

bool S_is_math(ledra_node *node) {
  return types.math != LEDRA_NODE_NONE &&
         (is_type(node, types.math) || is_type(node, types.math_block));
}

bool S_is_display(ledra_node *node) {
  spelling s = S_spelling(node);
  return s == spelling::display_dollar || s == spelling::fence ||
         s == spelling::display_paragraph;
}

// What the scans of the subject being parsed have learnt.  Inline hooks
// run on the thread that finishes the document, one subject at a time, so
// one record per thread serves; it is started afresh for each subject
// (and at the end of each document, so that a later document whose text
// happens to sit at the same address is not taken for the same subject).
struct subject_memo {
  const ledra_inline_parser *subject;
  const unsigned char *text;
  int32_t length;
  math_memo memo;
};
thread_local subject_memo S_memo
    __attribute__((tls_model("initial-exec"))) = {nullptr, nullptr, 0, {}};

math_memo *S_memo_for(ledra_inline_parser *subject, const ledra_chunk *text) {
  subject_memo &m = S_memo;
  if (m.subject != subject || m.text != text->bytes ||
      m.length != text->length) {
    m.subject = subject;
    m.text = text->bytes;
    m.length = text->length;
    m.memo.reset();
  }
  return &m.memo;
}

void S_forget_memo() { S_memo.subject = nullptr; }

ledra_node *S_new_math(ledra_syntax_extension *ext, ledra_node *like,
                       ledra_node_type type, spelling how, const char *tex) {
  ledra_node *node = new_node_like(like, type);
  ledra_node_set_syntax_extension(node, ext);
  ledra_node_set_string_content(node, tex);
  ledra_node_set_opaque(node,
                        reinterpret_cast<void *>(static_cast<uintptr_t>(how)));
  return node;
}

// A run of dollars that makes no formula, taken whole as text so that its
// later dollars are not asked again.
ledra_node *S_dollars_text(ledra_node *parent, int32_t run) {
  scratch dollars;
  for (int32_t i = 0; i < run; i++)
    ledra_strbuf_putc(&dollars.buf, '$');
  ledra_node *text = new_node_like(parent, LEDRA_NODE_TEXT);
  ledra_node_set_literal(text, dollars.cstr());
  return text;
}

ledra_node *S_match_inline(ledra_syntax_extension *ext, ledra_parser *,
                           ledra_node *parent, unsigned char c,
                           ledra_inline_parser *subject) {
  if (c != '$')
    return nullptr;
  const ledra_chunk *chunk = ledra_inline_parser_get_chunk(subject);
  const unsigned char *text = chunk->bytes;
  int32_t pos = ledra_inline_parser_get_offset(subject);
  math_span span;
  if (!scan_math(text, chunk->length, pos, S_memo_for(subject, chunk), &span)) {
    int32_t run = dollar_run(text, chunk->length, pos);
    if (run == 1)
      return nullptr;
    const int32_t line = ledra_inline_parser_get_line(subject);
    const int32_t column = ledra_inline_parser_get_column(subject);
    ledra_inline_parser_set_offset(subject, pos + run);
    ledra_node *dollars = S_dollars_text(parent, run);
    ledra_node_set_start_position(dollars, line, column);
    ledra_node_set_end_position(dollars, line, column + run - 1);
    return dollars;
  }
  scratch tex;
  ledra_strbuf_grow(&tex.buf, span.tex_length + 1);
  spelling how = spelling::dollar;
  if (span.form == math_form::code) {
    int32_t n =
        code_form_tex(text + span.tex_start, span.tex_length, tex.buf.bytes);
    ledra_strbuf_truncate(&tex.buf, n);
    tex.buf.bytes[n] = 0;
    how = spelling::code;
  } else {
    ledra_strbuf_put(&tex.buf, text + span.tex_start, span.tex_length);
    if (span.form == math_form::display_dollar)
      how = spelling::display_dollar;
  }
  const int32_t line = ledra_inline_parser_get_line(subject);
  const int32_t column = ledra_inline_parser_get_column(subject);
  ledra_inline_parser_set_offset(subject, span.end);
  ledra_node *math = S_new_math(ext, parent, types.math, how, tex.cstr());
  // It ends on the closing dollar, just before the position now.
  ledra_node_set_start_position(math, line, column);
  ledra_node_set_end_position(math, ledra_inline_parser_get_line(subject),
                              ledra_inline_parser_get_column(subject) - 1);
  return math;
}

// A code block fenced with the info string «math» (its first word).
bool S_is_math_fence(ledra_node *node) {
  if (!is_type(node, LEDRA_NODE_CODE_BLOCK) ||
      !ledra_node_get_fenced(node, nullptr, nullptr, nullptr))
    return false;
  const char *info = ledra_node_get_fence_info(node);
  return info && strncmp(info, "math", 4) == 0 &&
         (info[4] == 0 || info[4] == ' ' || info[4] == '\t');
}

// Turns the block into a display formula of the TeX, in place: the block
// keeps its position in the tree and in the source.
void S_make_block(ledra_syntax_extension *ext, ledra_node *block, spelling how,
                  const char *tex) {
  scratch copy;
  ledra_strbuf_puts(&copy.buf, tex);
  if (!ledra_node_set_type(block, types.math_block))
    return;
  ledra_node_set_syntax_extension(block, ext);
  ledra_node_set_string_content(block, copy.cstr());
  ledra_node_set_opaque(block,
                        reinterpret_cast<void *>(static_cast<uintptr_t>(how)));
}

// Display blocks: math fences, and paragraphs that hold one display
// formula only.  Only blocks that hold blocks are walked.
ledra_node *S_postprocess(ledra_syntax_extension *ext, ledra_parser *,
                          ledra_node *root) {
  S_forget_memo();
  for (ledra_node *node = ledra_node_first_child(root); node;
       node = next_in_walk(node, root, holds_blocks(node))) {
    if (S_is_math_fence(node)) {
      S_make_block(ext, node, spelling::fence, ledra_node_get_literal(node));
      continue;
    }
    if (!is_type(node, LEDRA_NODE_PARAGRAPH))
      continue;
    ledra_node *only = ledra_node_first_child(node);
    if (!is_type(only, types.math) || ledra_node_next(only) ||
        S_spelling(only) != spelling::display_dollar)
      continue;
    scratch tex;
    ledra_strbuf_puts(&tex.buf, ledra_node_get_string_content(only));
    ledra_node_free(only);
    S_make_block(ext, node, spelling::display_paragraph, tex.cstr());
  }
  return nullptr;
}

int S_can_contain(ledra_syntax_extension *, ledra_node *, ledra_node_type) {
  return 0;
}

const char *S_type_string(ledra_syntax_extension *, ledra_node *node) {
  if (is_type(node, types.math))
    return "math";
  return is_type(node, types.math_block) ? "math_block" : "<unknown>";
}

void S_xml_attributes(ledra_syntax_extension *, ledra_node *node,
                      ledra_strbuf *xml, int) {
  if (is_type(node, types.math))
    xml_attribute(xml, "mode", S_is_display(node) ? "display" : "inline");
}

// Formulas hold no nodes: each writes itself on entering, and its exit
// event (which the walk gives every node of an extension type) writes
// nothing.
void S_html_render(ledra_syntax_extension *, ledra_html_renderer *renderer,
                   ledra_node *node, ledra_event_type ev, int options) {
  if (ev != LEDRA_EVENT_ENTER || !S_is_math(node))
    return;
  ledra_strbuf *html = renderer->html;
  bool block = is_type(node, types.math_block);
  bool display = S_is_display(node);
  if (block) {
    html_cr(html);
    ledra_strbuf_puts(html, "<div class=\"math math-display\"");
    html_sourcepos(html, node, options);
    ledra_strbuf_putc(html, '>');
  } else {
    ledra_strbuf_puts(html, display ? "<span class=\"math math-display\">"
                                    : "<span class=\"math math-inline\">");
  }
  ledra_strbuf_puts(html, display ? "\\[" : "\\(");
  html_escape(html, ledra_node_get_string_content(node));
  ledra_strbuf_puts(html, display ? "\\]" : "\\)");
  ledra_strbuf_puts(html, block ? "</div>\n" : "</span>");
}

void S_lit(ledra_renderer *renderer, ledra_node *node, const char *text) {
  renderer->out(renderer, node, text, 0, LEDRA_ESCAPE_LITERAL);
}

// Whether a display formula in text may be set off as LaTeX's display
// math: only in a paragraph's own text.  A section title, a table cell and
// a link's text are typeset on one line, where \[ is an error.
bool S_may_display(ledra_node *node) {
  for (ledra_node *up = ledra_node_parent(node); up;
       up = ledra_node_parent(up)) {
    ledra_node_type type = ledra_node_get_type(up);
    if (type == LEDRA_NODE_PARAGRAPH)
      return true;
    if (!is_inline_type(type) || type == LEDRA_NODE_LINK ||
        type == LEDRA_NODE_IMAGE)
      return false;
  }
  return false;
}

// LaTeX takes the TeX itself, in math mode; a display formula where no
// display can go is inline math in display style.
void S_latex_render(ledra_syntax_extension *, ledra_renderer *renderer,
                    ledra_node *node, ledra_event_type ev, int) {
  if (ev != LEDRA_EVENT_ENTER || !S_is_math(node))
    return;
  bool block = is_type(node, types.math_block);
  bool display = block || (S_is_display(node) && S_may_display(node));
  if (block)
    renderer->blankline(renderer);
  if (display)
    S_lit(renderer, node, "\\[");
  else if (S_is_display(node))
    S_lit(renderer, node, "\\(\\displaystyle ");
  else
    S_lit(renderer, node, "\\(");
  S_lit(renderer, node, ledra_node_get_string_content(node));
  S_lit(renderer, node, display ? "\\]" : "\\)");
  if (block)
    renderer->blankline(renderer);
}

// Man pages and plain text show the TeX as text, a display block as a
// paragraph of its own without the line ends around its TeX.
void S_text_render(ledra_renderer *renderer, ledra_node *node,
                   ledra_event_type ev, ledra_escaping escape, bool man) {
  if (ev != LEDRA_EVENT_ENTER || !S_is_math(node))
    return;
  const char *tex = ledra_node_get_string_content(node);
  if (!is_type(node, types.math_block)) {
    renderer->out(renderer, node, tex, 0, escape);
    return;
  }
  scratch lines;
  while (*tex == '\n')
    tex++;
  ledra_strbuf_puts(&lines.buf, tex);
  while (lines.buf.length > 0 && lines.buf.bytes[lines.buf.length - 1] == '\n')
    ledra_strbuf_truncate(&lines.buf, lines.buf.length - 1);
  if (man) {
    renderer->cr(renderer);
    S_lit(renderer, node, ".PP");
    renderer->cr(renderer);
  } else {
    renderer->blankline(renderer);
  }
  renderer->out(renderer, node, lines.cstr(), 0, escape);
  if (man)
    renderer->cr(renderer);
  else
    renderer->blankline(renderer);
}

void S_man_render(ledra_syntax_extension *, ledra_renderer *renderer,
                  ledra_node *node, ledra_event_type ev, int) {
  S_text_render(renderer, node, ev, LEDRA_ESCAPE_NORMAL, true);
}

void S_plaintext_render(ledra_syntax_extension *, ledra_renderer *renderer,
                        ledra_node *node, ledra_event_type ev, int) {
  S_text_render(renderer, node, ev, LEDRA_ESCAPE_LITERAL, false);
}

// ---------------------------------------------------------------------------
// CommonMark

// Whether text, read with the math extension from its first byte, is one
// formula of the given form and nothing after it.
bool S_reads_as(const ledra_strbuf &text, int32_t formula_end, math_form form) {
  math_memo memo;
  memo.reset();
  math_span span;
  return scan_math(text.bytes, text.length, 0, &memo, &span) &&
         span.form == form && span.end == formula_end;
}

// In a table's cell every pipe is escaped, or it would end the cell; the
// table reads the escape back as the pipe before the cell's text is read.
// A line of a formula over lines is indented by four spaces, so that it
// reads as a line of its paragraph whatever it begins with (a fence, a
// list marker): a paragraph's lines drop their indentation, which is how
// the TeX lost it.
void S_put_tex(ledra_strbuf *out, const char *tex, bool in_table) {
  for (const char *p = tex; *p; p++) {
    if (*p == '|' && in_table)
      ledra_strbuf_putc(out, '\\');
    ledra_strbuf_putc(out, *p);
    if (*p == '\n')
      ledra_strbuf_puts(out, "    ");
  }
}

int32_t S_longest_run(const char *text, char c) {
  int32_t longest = 0, run = 0;
  for (const char *p = text; *p; p++) {
    run = *p == c ? run + 1 : 0;
    if (run > longest)
      longest = run;
  }
  return longest;
}

// $`x`$: a code span between dollars, with a space inside its backticks
// where the code span would otherwise drop or join one.
void S_code_form(ledra_strbuf *out, const char *tex, bool in_table) {
  int32_t ticks = S_longest_run(tex, '`') + 1;
  size_t n = strlen(tex);
  bool all_spaces = strspn(tex, " ") == n;
  bool pad = n > 0 && !all_spaces &&
             (tex[0] == '`' || tex[n - 1] == '`' ||
              (tex[0] == ' ' && tex[n - 1] == ' '));
  ledra_strbuf_putc(out, '$');
  for (int32_t i = 0; i < ticks; i++)
    ledra_strbuf_putc(out, '`');
  if (pad)
    ledra_strbuf_putc(out, ' ');
  S_put_tex(out, tex, in_table);
  if (pad)
    ledra_strbuf_putc(out, ' ');
  for (int32_t i = 0; i < ticks; i++)
    ledra_strbuf_putc(out, '`');
  ledra_strbuf_putc(out, '$');
}

// The way of writing an inline formula that reads back as it is: as it
// was written if that still reads as the same formula (the text after it
// may now begin with a digit), else as a code span between dollars.
void S_inline_text(ledra_node *node, ledra_strbuf *out, bool in_table) {
  const char *tex = ledra_node_get_string_content(node);
  spelling how = S_spelling(node);
  if (how == spelling::dollar || how == spelling::display_dollar) {
    const char *delimiter = how == spelling::dollar ? "$" : "$$";
    math_form form =
        how == spelling::dollar ? math_form::dollar : math_form::display_dollar;
    scratch probe;
    ledra_strbuf_puts(&probe.buf, delimiter);
    ledra_strbuf_puts(&probe.buf, tex);
    ledra_strbuf_puts(&probe.buf, delimiter);
    int32_t end = probe.buf.length;
    ledra_node *next = ledra_node_next(node);
    const char *after =
        is_type(next, LEDRA_NODE_TEXT) ? ledra_node_get_literal(next) : "";
    ledra_strbuf_putc(&probe.buf, *after ? *after : ' ');
    if (S_reads_as(probe.buf, end, form)) {
      ledra_strbuf_puts(out, delimiter);
      S_put_tex(out, tex, in_table);
      ledra_strbuf_puts(out, delimiter);
      return;
    }
  }
  S_code_form(out, tex, in_table);
}

void S_commonmark_render(ledra_syntax_extension *, ledra_renderer *renderer,
                         ledra_node *node, ledra_event_type ev, int) {
  if (ev != LEDRA_EVENT_ENTER || !S_is_math(node))
    return;
  scratch text;
  if (is_type(node, types.math)) {
    S_inline_text(node, &text.buf, commonmark_escaping > 0);
    S_lit(renderer, node, text.cstr());
    return;
  }
  const char *tex = ledra_node_get_string_content(node);
  renderer->blankline(renderer);
  if (S_spelling(node) == spelling::display_paragraph) {
    ledra_strbuf_puts(&text.buf, "$$");
    ledra_strbuf_puts(&text.buf, tex);
    ledra_strbuf_puts(&text.buf, "$$");
    if (S_reads_as(text.buf, text.buf.length, math_form::display_dollar)) {
      ledra_strbuf_clear(&text.buf);
      ledra_strbuf_puts(&text.buf, "$$");
      S_put_tex(&text.buf, tex, false);
      ledra_strbuf_puts(&text.buf, "$$");
      S_lit(renderer, node, text.cstr());
      renderer->blankline(renderer);
      return;
    }
    ledra_strbuf_clear(&text.buf);
  }
  // A fence longer than any run of backticks in the TeX.
  int32_t ticks = S_longest_run(tex, '`') + 1;
  for (int32_t i = 0; i < (ticks < 3 ? 3 : ticks); i++)
    ledra_strbuf_putc(&text.buf, '`');
  S_lit(renderer, node, text.cstr());
  S_lit(renderer, node, "math");
  renderer->cr(renderer);
  // As a code block's literal: every line with its line end, blank ones
  // too.
  S_lit(renderer, node, tex);
  renderer->cr(renderer);
  S_lit(renderer, node, text.cstr());
  renderer->blankline(renderer);
}

} // namespace

ledra_syntax_extension *create_math_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("math");
  ledra_llist *chars =
      ledra_llist_append(ledra_get_default_mem_allocator(), nullptr,
                         reinterpret_cast<void *>(static_cast<uintptr_t>('$')));
  ledra_syntax_extension_set_special_inline_chars(ext, chars);
  ledra_syntax_extension_set_match_inline_func(ext, S_match_inline);
  ledra_syntax_extension_set_postprocess_func(ext, S_postprocess);
  ledra_syntax_extension_set_can_contain_func(ext, S_can_contain);
  ledra_syntax_extension_set_get_type_string_func(ext, S_type_string);
  ledra_syntax_extension_set_xml_attributes_func(ext, S_xml_attributes);
  ledra_syntax_extension_set_html_render_func(ext, S_html_render);
  ledra_syntax_extension_set_commonmark_render_func(ext, S_commonmark_render);
  ledra_syntax_extension_set_latex_render_func(ext, S_latex_render);
  ledra_syntax_extension_set_man_render_func(ext, S_man_render);
  ledra_syntax_extension_set_plaintext_render_func(ext, S_plaintext_render);
  return ext;
}

} // namespace ledra::extensions

using namespace ledra::extensions;

const char *ledra_extensions_math_get_tex(ledra_node *node) {
  return S_is_math(node) ? ledra_node_get_string_content(node) : nullptr;
}

int ledra_extensions_math_is_display(ledra_node *node) {
  return S_is_math(node) && S_is_display(node);
}
