/*
 * What the test extensions share: HTML output helpers, text nodes, the
 * node type kept in an extension's private data, and the registration
 * function of the plug-in that offers them all.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "test_extensions.h"

/* Holds the helpers that the test extensions share for writing HTML, making text nodes and keeping
   a node type. An extension's constructor first takes a node type, which is stored in the
   extension's private data, and its hooks read it back from there. The registration function
   builds the four extensions and hands them to the plug-in. */
void test_html_cr(ledra_strbuf *html) {
  if (html->length > 0 && html->bytes[html->length - 1] != '\n')
    ledra_strbuf_putc(html, '\n');
}

void test_html_sourcepos(ledra_strbuf *html, ledra_node *node, int options) {
  char attribute[100];
  if (!(options & LEDRA_OPT_SOURCEPOS))
    return;
  /* Four numbers of up to 11 characters and 22 bytes for the rest make at most 66, within the
     array. */
  snprintf(attribute, sizeof attribute, " data-sourcepos=\"%d:%d-%d:%d\"",
           ledra_node_get_start_line(node), ledra_node_get_start_column(node),
           ledra_node_get_end_line(node), ledra_node_get_end_column(node));
  ledra_strbuf_puts(html, attribute);
}

ledra_node *test_text_node(const unsigned char *bytes, int len) {
  ledra_node *node = ledra_node_new(LEDRA_NODE_TEXT);
  /* The setter takes a C string, so the bytes are copied with a zero added. */
  char *copy = malloc((size_t)len + 1);
  if (!copy) {
    ledra_node_free(node);
    return NULL;
  }
  memcpy(copy, bytes, (size_t)len);
  copy[len] = '\0';
  ledra_node_set_literal(node, copy);
  free(copy);
  return node;
}

static void S_free_type(ledra_mem *mem, void *type) {
  (void)mem;
  free(type);
}

void test_extension_take_node_type(ledra_syntax_extension *extension,
                                   int is_inline) {
  ledra_node_type *type = malloc(sizeof *type);
  if (!type)
    abort();
  *type = ledra_syntax_extension_add_node(is_inline);
  /* The release function is passed along with the pointer, matching the malloc above. */
  ledra_syntax_extension_set_private(extension, type, S_free_type);
}

ledra_node_type test_extension_node_type(ledra_syntax_extension *extension) {
  return *(ledra_node_type *)ledra_syntax_extension_get_private(extension);
}

int test_extensions_register(ledra_plugin *plugin) {
  ledra_plugin_register_syntax_extension(plugin,
                                         test_container_extension_new());
  ledra_plugin_register_syntax_extension(plugin, test_mark_extension_new());
  ledra_plugin_register_syntax_extension(plugin,
                                         test_shortcode_extension_new());
  ledra_plugin_register_syntax_extension(plugin,
                                         test_heading_ids_extension_new());
  return 1;
}
