// The task list extension: list items whose first block is a paragraph
// that begins with «[ ]» or «[x]».  The marker is read while the item's
// first line is parsed and consumed, and the item remembers its mark in its
// string content (" ", "x", "X" or a tab), which a list item otherwise
// leaves empty.  The item keeps its built-in type and continuation rules
// during parsing; only at the end of the document, once its first block is
// known to have stayed a paragraph, does it take the extension, so that the
// render hooks below write it.
#include <string.h>

#include "ledra_extensions.h"
#include "pack.h"
#include "syntax_rules.h"

namespace ledra::extensions {

namespace {

ledra_syntax_extension *S_tasklist = nullptr;

// The marks of «[ ]», «[\t]», «[x]» and «[X]», as kept in the item.
bool S_is_mark(char c) { return c == ' ' || c == '\t' || c == 'x' || c == 'X'; }

bool S_marked(ledra_node *item) {
  const char *state = ledra_node_get_string_content(item);
  return S_is_mark(state[0]) && state[1] == '\0';
}

bool S_is_task(ledra_node *item) {
  return S_tasklist && is_type(item, LEDRA_NODE_ITEM) &&
         ledra_node_get_syntax_extension(item) == S_tasklist && S_marked(item);
}

bool S_checked(ledra_node *item) {
  char mark = ledra_node_get_string_content(item)[0];
  return mark == 'x' || mark == 'X';
}

// At the start of a list item's first line: a task marker followed by some
// content.  Returns nothing, which ends the search for block starts: the
// rest of the line is the item's paragraph («- [ ] # a» is a task whose
// text is «# a», as «[ ] # a» is a paragraph).
ledra_node *S_open_block(ledra_syntax_extension *, int indented,
                         ledra_parser *parser, ledra_node *parent,
                         unsigned char *input, int len) {
  if (indented || !is_type(parent, LEDRA_NODE_ITEM) ||
      ledra_node_first_child(parent) ||
      ledra_node_get_start_line(parent) != ledra_parser_get_line_number(parser))
    return nullptr;
  int32_t first = ledra_parser_get_first_nonspace(parser);
  bool checked = false;
  int32_t n = task_marker(input + first, len - first, &checked);
  if (n == 0)
    return nullptr;
  int32_t rest = first + n;
  while (rest < len && (input[rest] == ' ' || input[rest] == '\t'))
    rest++;
  if (rest >= len || input[rest] == '\n' || input[rest] == '\r')
    return nullptr;
  ledra_parser_advance_offset(parser, reinterpret_cast<const char *>(input),
                              first + n - ledra_parser_get_offset(parser), 0);
  const char mark[2] = {static_cast<char>(input[first + 1]), '\0'};
  ledra_node_set_string_content(parent, mark);
  return nullptr;
}

// The paragraph that the marker began did not stay one: a setext underline
// made it a heading («- [ ] a» over «---»), a delimiter row a table's
// header.  Such an item is no task item; its marker goes back to the start
// of that block's text, where it stands without the extension.
void S_restore_marker(ledra_node *item) {
  const char marker[] = {'[', ledra_node_get_string_content(item)[0], ']', ' ',
                         '\0'};
  ledra_node_set_string_content(item, "");
  // Down to the first block that holds inlines: the heading itself, a
  // table's first header cell.
  ledra_node *block = ledra_node_first_child(item);
  for (ledra_node *child = ledra_node_first_child(block);
       child && !is_inline_type(ledra_node_get_type(child));
       child = ledra_node_first_child(block))
    block = child;
  ledra_node *first = ledra_node_first_child(block);
  if (is_type(first, LEDRA_NODE_TEXT)) {
    ledra_strbuf text;
    ledra_strbuf_init(ledra_node_get_mem(item), &text, 0);
    ledra_strbuf_puts(&text, marker);
    ledra_strbuf_puts(&text, ledra_node_get_literal(first));
    ledra_node_set_literal(first, reinterpret_cast<const char *>(text.bytes));
    ledra_strbuf_free(&text);
    return;
  }
  ledra_node *text = new_node_like(item, LEDRA_NODE_TEXT);
  ledra_node_set_literal(text, marker);
  if (!(first ? ledra_node_insert_before(first, text)
              : ledra_node_append_child(block, text)))
    ledra_node_free(text);
}

// Gives the marked items the extension.  Only container blocks are walked:
// items sit in lists, and lists in containers, never in paragraphs, so
// inline content is never visited.
ledra_node *S_postprocess(ledra_syntax_extension *ext, ledra_parser *,
                          ledra_node *root) {
  for (ledra_node *node = ledra_node_first_child(root); node;
       node = next_in_walk(node, root, holds_blocks(node))) {
    if (!is_type(node, LEDRA_NODE_ITEM) ||
        ledra_node_get_syntax_extension(node) || !S_marked(node))
      continue;
    // The block the marker began starts on the item's first line.  An
    // item whose paragraph was all link reference definitions keeps its
    // marker: there is no text to put it back into.
    ledra_node *first = ledra_node_first_child(node);
    if (first && !is_type(first, LEDRA_NODE_PARAGRAPH) &&
        ledra_node_get_start_line(first) == ledra_node_get_start_line(node))
      S_restore_marker(node);
    else
      ledra_node_set_syntax_extension(node, ext);
  }
  return nullptr;
}

const char *S_type_string(ledra_syntax_extension *, ledra_node *node) {
  return S_checked(node) ? "tasklist_item_checked" : "tasklist_item";
}

// Items hold blocks, as built-in items do.
int S_can_contain(ledra_syntax_extension *, ledra_node *,
                  ledra_node_type child) {
  return (child & LEDRA_NODE_TYPE_MASK) == LEDRA_NODE_TYPE_BLOCK &&
         child != LEDRA_NODE_ITEM;
}

void S_html_render(ledra_syntax_extension *, ledra_html_renderer *renderer,
                   ledra_node *node, ledra_event_type ev, int options) {
  ledra_strbuf *html = renderer->html;
  if (ev != LEDRA_EVENT_ENTER) {
    html_put(html, "</li>\n");
    return;
  }
  html_cr(html);
  html_put(html, "<li");
  html_sourcepos(html, node, options);
  html_put(html, S_checked(node)
                     ? piece("><input checked=\"\" disabled=\"\" "
                             "type=\"checkbox\">")
                     : piece("><input disabled=\"\" type=\"checkbox\">"));
  // In a tight list the item's text follows on the same line.
  if (ledra_node_get_list_tight(ledra_node_parent(node)))
    html_put(html, " ");
}

const char *S_box(ledra_node *node) {
  return S_checked(node) ? "[x] " : "[ ] ";
}

// Whether the rest of the task marker's line, read back, can begin the
// item's first block: only a paragraph starts there (block starts are not
// looked for after the marker), and a paragraph can still become a table
// (whose header row the table writes on the marker line).  A setext
// heading would also do, but only of levels 1 and 2.
bool S_first_block_fits_marker_line(ledra_node *item) {
  ledra_node *first = ledra_node_first_child(item);
  return first &&
         (is_type(first, LEDRA_NODE_PARAGRAPH) || is_type(first, types.table));
}

// Plain text: the item's marker, then the task marker.
void S_plaintext_render(ledra_syntax_extension *, ledra_renderer *renderer,
                        ledra_node *node, ledra_event_type ev, int) {
  ledra_renderer_item_marker(renderer, node, ev);
  if (ev == LEDRA_EVENT_ENTER) {
    renderer->out(renderer, node, S_box(node), 0, LEDRA_ESCAPE_LITERAL);
    renderer->begin_content = 1;
  }
}

// CommonMark: as plain text, and an item whose first block cannot begin
// on the marker's line (a heading, a code block, another list, or no block
// at all) gets a link reference definition there, which reads back as
// nothing, and its blocks on the lines after.  The writer spells every
// link inline and escapes every "[" of text, so the definition is never
// used.
void S_commonmark_render(ledra_syntax_extension *ext, ledra_renderer *renderer,
                         ledra_node *node, ledra_event_type ev, int options) {
  S_plaintext_render(ext, renderer, node, ev, options);
  if (ev == LEDRA_EVENT_ENTER && !S_first_block_fits_marker_line(node)) {
    renderer->out(renderer, node, "[task]: #", 0, LEDRA_ESCAPE_LITERAL);
    renderer->cr(renderer);
  }
}

void S_latex_render(ledra_syntax_extension *, ledra_renderer *renderer,
                    ledra_node *node, ledra_event_type ev, int) {
  if (ev == LEDRA_EVENT_ENTER)
    renderer->out(renderer, node,
                  S_checked(node) ? "\\item[$\\boxtimes$] "
                                  : "\\item[$\\square$] ",
                  0, LEDRA_ESCAPE_LITERAL);
  else
    renderer->cr(renderer);
}

void S_man_render(ledra_syntax_extension *, ledra_renderer *renderer,
                  ledra_node *node, ledra_event_type ev, int) {
  renderer->cr(renderer);
  if (ev == LEDRA_EVENT_ENTER) {
    renderer->out(renderer, node,
                  S_checked(node) ? ".IP \"[x]\" 4" : ".IP \"[ ]\" 4", 0,
                  LEDRA_ESCAPE_LITERAL);
    renderer->cr(renderer);
  }
}

} // namespace

ledra_syntax_extension *create_tasklist_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("tasklist");
  ledra_syntax_extension_set_open_block_func(ext, S_open_block);
  ledra_syntax_extension_set_postprocess_func(ext, S_postprocess);
  ledra_syntax_extension_set_get_type_string_func(ext, S_type_string);
  ledra_syntax_extension_set_can_contain_func(ext, S_can_contain);
  ledra_syntax_extension_set_html_render_func(ext, S_html_render);
  ledra_syntax_extension_set_commonmark_render_func(ext, S_commonmark_render);
  ledra_syntax_extension_set_plaintext_render_func(ext, S_plaintext_render);
  ledra_syntax_extension_set_latex_render_func(ext, S_latex_render);
  ledra_syntax_extension_set_man_render_func(ext, S_man_render);
  S_tasklist = ext;
  return ext;
}

} // namespace ledra::extensions

using namespace ledra::extensions;

int ledra_extensions_tasklist_is_task(ledra_node *item) {
  return S_is_task(item);
}

int ledra_extensions_tasklist_get_checked(ledra_node *item) {
  return S_is_task(item) && S_checked(item);
}

int ledra_extensions_tasklist_set_checked(ledra_node *item, int checked) {
  ledra_syntax_extension *ext = ledra_find_syntax_extension("tasklist");
  if (!ext || !is_type(item, LEDRA_NODE_ITEM))
    return 0;
  S_tasklist = ext;
  ledra_node_set_syntax_extension(item, ext);
  ledra_node_set_string_content(item, checked ? "x" : " ");
  return 1;
}
