// The strikethrough extension: text between runs of one or two tildes,
// «~~like this~~» or «~this~».  Tildes are delimiters of the inline
// parser's emphasis pass, flanking like asterisks; an opener pairs only with
// a closer of the same length (the nearest one, past runs of the other
// length), and a run of three or more tildes is text.
#include <stdint.h>

#include "ledra_extensions.h"
#include "pack.h"
#include "syntax_rules.h"

namespace ledra::extensions {

namespace {

// Reads the whole run, however long, so that no part of a long run can pair.
constexpr int kWholeRun = INT32_MAX - 1;

ledra_node *S_match_inline(ledra_syntax_extension *, ledra_parser *,
                           ledra_node *, unsigned char c,
                           ledra_inline_parser *subject) {
  if (c != kTildeCode)
    return nullptr;
  int left = 0, right = 0, punct_before = 0, punct_after = 0;
  int32_t run = ledra_inline_parser_scan_delimiters(
      subject, kWholeRun, '~', &left, &right, &punct_before, &punct_after);
  if (run <= 0)
    return nullptr;
  // The run's text borrows the tildes from the block, and takes their
  // place (a run is on one line).
  ledra_node *text = ledra_inline_parser_make_text(
      subject, ledra_inline_parser_get_offset(subject) - run, run);
  if (tilde_run_delimits(run))
    ledra_inline_parser_push_delimiter(subject, tilde_delimiter_code(run), left,
                                       right, text);
  return text;
}

ledra_delimiter *S_insert(ledra_syntax_extension *ext, ledra_parser *,
                          ledra_inline_parser *subject, ledra_delimiter *opener,
                          ledra_delimiter *closer) {
  ledra_delimiter *next = closer->next;
  if (!tilde_runs_pair(opener->length, closer->length))
    return next;
  ledra_node *strike = opener->text_node;
  ledra_node *end = closer->text_node;
  if (!ledra_node_set_type(strike, types.strikethrough))
    return next;
  // From the opening run's first tilde to the closing run's last, which
  // may be on a later line.
  ledra_node_set_end_position(strike, ledra_node_get_end_line(end),
                              ledra_node_get_end_column(end));
  ledra_node_set_syntax_extension(strike, ext);
  for (ledra_node *n = ledra_node_next(strike); n && n != end;) {
    ledra_node *after = ledra_node_next(n);
    ledra_node_append_child(strike, n);
    n = after;
  }
  // The pair and everything between them are used up.
  for (ledra_delimiter *d = closer; d && d != opener;) {
    ledra_delimiter *below = d->previous;
    ledra_inline_parser_remove_delimiter(subject, d);
    d = below;
  }
  ledra_inline_parser_remove_delimiter(subject, opener);
  ledra_node_free(end);
  return next;
}

bool S_is_strike(ledra_node *node) {
  return is_type(node, types.strikethrough);
}

int S_can_contain(ledra_syntax_extension *, ledra_node *node,
                  ledra_node_type child) {
  return S_is_strike(node) && is_inline_type(child);
}

const char *S_type_string(ledra_syntax_extension *, ledra_node *node) {
  return S_is_strike(node) ? "strikethrough" : "<unknown>";
}

void S_html_render(ledra_syntax_extension *, ledra_html_renderer *renderer,
                   ledra_node *node, ledra_event_type ev, int) {
  if (S_is_strike(node))
    html_put(renderer->html,
             ev == LEDRA_EVENT_ENTER ? piece("<del>") : piece("</del>"));
}

// Strikethroughs open in the CommonMark rendering on this thread.  An
// opener pairs only with a closer of its own length, so a strikethrough
// inside another takes the other length: "~~a ~b~ c~~" (written "~~"
// throughout, the inner opener would pair with the outer closer).
thread_local int32_t S_open_strikes __attribute__((tls_model("initial-exec"))) =
    0;

void S_commonmark_render(ledra_syntax_extension *, ledra_renderer *renderer,
                         ledra_node *node, ledra_event_type ev, int) {
  if (!S_is_strike(node))
    return;
  if (ev != LEDRA_EVENT_ENTER)
    --S_open_strikes;
  renderer->out(renderer, node, S_open_strikes % 2 ? "~" : "~~", 0,
                LEDRA_ESCAPE_LITERAL);
  if (ev == LEDRA_EVENT_ENTER)
    ++S_open_strikes;
}

void S_latex_render(ledra_syntax_extension *, ledra_renderer *renderer,
                    ledra_node *node, ledra_event_type ev, int) {
  if (S_is_strike(node))
    renderer->out(renderer, node, ev == LEDRA_EVENT_ENTER ? "\\sout{" : "}", 0,
                  LEDRA_ESCAPE_LITERAL);
}

// roff has no struck-through font: man pages and plain text keep the words.
void S_plain_render(ledra_syntax_extension *, ledra_renderer *, ledra_node *,
                    ledra_event_type, int) {}

// In a table cell a pipe would split the cell, even in a code span (the
// table reads "\\|" there as a pipe of the cell's text).  The writer
// escapes the tildes and pipes of text itself.
int S_commonmark_escape(ledra_syntax_extension *, ledra_node *node, int c) {
  return c == '|' && commonmark_escaping > 0 && !S_is_strike(node);
}

} // namespace

ledra_syntax_extension *create_strikethrough_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("strikethrough");
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_llist *chars = nullptr;
  constexpr unsigned char kCodes[] = {kTildeCode, kSingleTildeCode};
  for (unsigned char c : kCodes)
    chars = ledra_llist_append(
        mem, chars, reinterpret_cast<void *>(static_cast<uintptr_t>(c)));
  ledra_syntax_extension_set_special_inline_chars(ext, chars);
  // The emphasis flag stays off: for the flanking of "*" and "_" a tilde is
  // punctuation like any other, so «a*~b*» stays text as CommonMark has it.
  ledra_syntax_extension_set_match_inline_func(ext, S_match_inline);
  ledra_syntax_extension_set_inline_from_delim_func(ext, S_insert);
  ledra_syntax_extension_set_can_contain_func(ext, S_can_contain);
  ledra_syntax_extension_set_get_type_string_func(ext, S_type_string);
  ledra_syntax_extension_set_html_render_func(ext, S_html_render);
  ledra_syntax_extension_set_commonmark_render_func(ext, S_commonmark_render);
  ledra_syntax_extension_set_latex_render_func(ext, S_latex_render);
  ledra_syntax_extension_set_man_render_func(ext, S_plain_render);
  ledra_syntax_extension_set_plaintext_render_func(ext, S_plain_render);
  ledra_syntax_extension_set_commonmark_escape_func(ext, S_commonmark_escape);
  return ext;
}

} // namespace ledra::extensions
