/*
 * "heading-ids": every heading gets an id made from its text, "Hello,
 * World!" giving "hello-world".  Post-processing hands the headings of the
 * finished document to the extension; its HTML hook then writes them with
 * the id, and the other renderers, which it has no hook for, as usual.
 */
#include <stdio.h>

#include "test_extensions.h"

static ledra_node *S_postprocess(ledra_syntax_extension *ext,
                                 ledra_parser *parser, ledra_node *root) {
  ledra_iter *iter = ledra_iter_new(root);
  ledra_event_type ev;
  (void)parser;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *node = ledra_iter_get_node(iter);
    if (ev == LEDRA_EVENT_ENTER &&
        ledra_node_get_type(node) == LEDRA_NODE_HEADING)
      ledra_node_set_syntax_extension(node, ext);
  }
  ledra_iter_free(iter);
  return NULL;
}

/* ASCII letters and digits, lower-cased, and bytes of other scripts stay;
 * runs of anything else become one hyphen between words. */
static void S_put_id(ledra_strbuf *out, ledra_node *heading) {
  ledra_iter *iter = ledra_iter_new(heading);
  ledra_strbuf id = {NULL, ledra_strbuf__initbuf, 0, 0};
  ledra_event_type ev;
  int gap = 0;
  id.allocator = ledra_get_default_mem_allocator();
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *node = ledra_iter_get_node(iter);
    const char *text = ledra_node_get_literal(node);
    ledra_node_type type = ledra_node_get_type(node);
    if (type != LEDRA_NODE_TEXT && type != LEDRA_NODE_CODE)
      continue;
    for (; *text; text++) {
      unsigned char c = (unsigned char)*text;
      if (c >= 'A' && c <= 'Z')
        c = (unsigned char)(c - 'A' + 'a');
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) {
        if (gap && id.length > 0)
          ledra_strbuf_putc(&id, '-');
        ledra_strbuf_putc(&id, c);
        gap = 0;
      } else {
        gap = 1;
      }
    }
  }
  ledra_iter_free(iter);
  houdini_escape_html(out, id.bytes, id.length);
  ledra_strbuf_free(&id);
}

static void S_render_html(ledra_syntax_extension *ext,
                          ledra_html_renderer *renderer, ledra_node *node,
                          ledra_event_type ev, int options) {
  ledra_strbuf *html = renderer->html;
  char tag[8];
  (void)ext;
  snprintf(tag, sizeof tag, "h%d", ledra_node_get_heading_level(node));
  if (ev == LEDRA_EVENT_ENTER) {
    test_html_cr(html);
    ledra_strbuf_putc(html, '<');
    ledra_strbuf_puts(html, tag);
    ledra_strbuf_puts(html, " id=\"");
    S_put_id(html, node);
    ledra_strbuf_putc(html, '"');
    test_html_sourcepos(html, node, options);
    ledra_strbuf_putc(html, '>');
  } else {
    ledra_strbuf_puts(html, "</");
    ledra_strbuf_puts(html, tag);
    ledra_strbuf_puts(html, ">\n");
  }
}

ledra_syntax_extension *test_heading_ids_extension_new(void) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("heading-ids");
  ledra_syntax_extension_set_postprocess_func(ext, S_postprocess);
  /* Rendering: one hook per output format (headings only). */
  ledra_syntax_extension_set_html_render_func(ext, S_render_html);
  return ext;
}
