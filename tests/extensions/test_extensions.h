/*
 * Small syntax extensions written as outside code would write them: plain
 * C99 against the public headers only.  Each exercises one family of hooks:
 *  - "container": ":::" fenced blocks holding other blocks (open_block,
 *    match_block, can_contain, a node type of its own);
 *  - "mark": "==text==" as a delimiter run (match_inline with pushed
 *    delimiters, insert_inline_from_delim, the emphasis flag);
 *  - "shortcode": ":name:" replaced by its character (match_inline alone);
 *  - "heading-ids": headings rendered with an id made from their text
 *    (postprocess, render hooks on built-in nodes).
 * Render hooks are kept per output format in each file, so a text format
 * needs one more function and one more setter call there.
 *
 * Nodes the hooks make come from ledra_node_new (the default allocator):
 * attach these extensions to parsers that use the default allocator.
 */
#ifndef LEDRA_TEST_EXTENSIONS_H
#define LEDRA_TEST_EXTENSIONS_H

#include "ledra.h"
#include "ledra_extension.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each returns a new extension that the caller owns (or hands to a
 * plug-in).  The container and mark extensions take a node type code of
 * their own on every call. */
ledra_syntax_extension *test_container_extension_new(void);
ledra_syntax_extension *test_mark_extension_new(void);
ledra_syntax_extension *test_shortcode_extension_new(void);
ledra_syntax_extension *test_heading_ids_extension_new(void);

/* A registration function for ledra_register_plugin: registers the four
 * extensions above, in that order. */
int test_extensions_register(ledra_plugin *plugin);

/* Helpers the render hooks share. */
/* Starts a new line of HTML output unless at the start of one. */
void test_html_cr(ledra_strbuf *html);
/* Appends the data-sourcepos attribute when options ask for it. */
void test_html_sourcepos(ledra_strbuf *html, ledra_node *node, int options);
/* A new text node holding a copy of len bytes. */
ledra_node *test_text_node(const unsigned char *bytes, int len);
/* The node type code an extension keeps in its private data. */
ledra_node_type test_extension_node_type(ledra_syntax_extension *extension);
/* Makes extension keep a type code from ledra_syntax_extension_add_node. */
void test_extension_take_node_type(ledra_syntax_extension *extension,
                                   int is_inline);

#ifdef __cplusplus
}
#endif

#endif
