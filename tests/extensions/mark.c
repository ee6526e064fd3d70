/*
 * "mark": "==text==" marks text, like emphasis with a character of its own.
 *
 * A run of exactly two "=" becomes a text node with a delimiter on the
 * inline parser's stack (other runs stay text); when a closing run finds an
 * opener, insert_inline_from_delim moves the nodes between them into a
 * "mark" node.  With the emphasis flag, "=" is looked through by the
 * built-in flanking tests, so "*==a==*" is emphasis around the mark.
 */
#include <limits.h>
#include <stdint.h>

#include "test_extensions.h"

static ledra_node *S_match_inline(ledra_syntax_extension *ext,
                                  ledra_parser *parser, ledra_node *parent,
                                  unsigned char c, ledra_inline_parser *inl) {
  int left, right, punct_before, punct_after, n;
  int32_t start = ledra_inline_parser_get_offset(inl);
  ledra_node *text;
  (void)ext;
  (void)parser;
  (void)parent;
  if (c != '=')
    return NULL;
  n = ledra_inline_parser_scan_delimiters(inl, INT_MAX, '=', &left, &right,
                                          &punct_before, &punct_after);
  text = test_text_node(ledra_inline_parser_get_chunk(inl)->bytes + start, n);
  if (text && n == 2 && (left || right))
    ledra_inline_parser_push_delimiter(inl, '=', left, right, text);
  return text;
}

static ledra_delimiter *S_insert(ledra_syntax_extension *ext,
                                 ledra_parser *parser, ledra_inline_parser *inl,
                                 ledra_delimiter *opener,
                                 ledra_delimiter *closer) {
  ledra_delimiter *next = closer->next;
  ledra_node *open_text = opener->text_node;
  ledra_node *close_text = closer->text_node;
  ledra_node *mark = ledra_node_new(test_extension_node_type(ext));
  ledra_node *child = ledra_node_next(open_text);
  ledra_delimiter *d;
  (void)parser;

  ledra_node_set_syntax_extension(mark, ext);
  while (child && child != close_text) {
    ledra_node *following = ledra_node_next(child);
    ledra_node_append_child(mark, child);
    child = following;
  }
  ledra_node_insert_after(open_text, mark);

  /* The delimiters in between went into the mark with their nodes. */
  for (d = closer->previous; d && d != opener;) {
    ledra_delimiter *previous = d->previous;
    ledra_inline_parser_remove_delimiter(inl, d);
    d = previous;
  }
  ledra_inline_parser_remove_delimiter(inl, opener);
  ledra_inline_parser_remove_delimiter(inl, closer);
  ledra_node_free(open_text);
  ledra_node_free(close_text);
  return next;
}

static int S_can_contain(ledra_syntax_extension *ext, ledra_node *node,
                         ledra_node_type child_type) {
  (void)ext;
  (void)node;
  return (child_type & LEDRA_NODE_TYPE_MASK) == LEDRA_NODE_TYPE_INLINE;
}

static const char *S_type_string(ledra_syntax_extension *ext,
                                 ledra_node *node) {
  (void)ext;
  (void)node;
  return "mark";
}

static void S_render_html(ledra_syntax_extension *ext,
                          ledra_html_renderer *renderer, ledra_node *node,
                          ledra_event_type ev, int options) {
  (void)ext;
  (void)node;
  (void)options;
  ledra_strbuf_puts(renderer->html,
                    ev == LEDRA_EVENT_ENTER ? "<mark>" : "</mark>");
}

ledra_syntax_extension *test_mark_extension_new(void) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("mark");
  ledra_mem *mem = ledra_get_default_mem_allocator();
  test_extension_take_node_type(ext, 1);
  ledra_syntax_extension_set_special_inline_chars(
      ext, ledra_llist_append(mem, NULL, (void *)(uintptr_t)'='));
  ledra_syntax_extension_set_emphasis(ext, 1);
  ledra_syntax_extension_set_match_inline_func(ext, S_match_inline);
  ledra_syntax_extension_set_inline_from_delim_func(ext, S_insert);
  ledra_syntax_extension_set_can_contain_func(ext, S_can_contain);
  ledra_syntax_extension_set_get_type_string_func(ext, S_type_string);
  /* Rendering: one hook per output format. */
  ledra_syntax_extension_set_html_render_func(ext, S_render_html);
  return ext;
}
