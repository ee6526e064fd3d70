/* The entry points the JavaScript package calls besides the library's own
 * interface: memory for the strings it passes in, parsing with extensions
 * chosen by name, one-call conversion and rendering to a format chosen by
 * number.  Everything is allocated with the library's default allocator,
 * whose free operation also releases the library's rendered strings. */
#include <string.h>

#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_extensions.h"

#define LJ_EXPORT(name) __attribute__((export_name(#name)))

static ledra_mem *S_mem(void) { return ledra_get_default_mem_allocator(); }

LJ_EXPORT(lj_init) void lj_init(void) { ledra_extensions_ensure_registered(); }

LJ_EXPORT(lj_malloc) void *lj_malloc(size_t size) {
  return S_mem()->realloc(NULL, size ? size : 1);
}

LJ_EXPORT(lj_realloc) void *lj_realloc(void *block, size_t size) {
  return S_mem()->realloc(block, size ? size : 1);
}

LJ_EXPORT(lj_free) void lj_free(void *block) { S_mem()->free(block); }

/* The names of the registered extensions, each followed by a line feed;
 * the caller frees the string. */
LJ_EXPORT(lj_extension_names) char *lj_extension_names(void) {
  ledra_strbuf names;
  ledra_strbuf_init(S_mem(), &names, 64);
  ledra_llist *all = ledra_list_syntax_extensions(S_mem());
  for (ledra_llist *cell = all; cell; cell = cell->next) {
    ledra_strbuf_puts(&names, ledra_syntax_extension_get_name(
                                  (ledra_syntax_extension *)cell->payload));
    ledra_strbuf_putc(&names, '\n');
  }
  ledra_llist_free(S_mem(), all);
  return (char *)ledra_strbuf_detach(&names);
}

/* A list of the registered extensions named in names, separated by line
 * feeds, in that order (NULL for none); names not registered are left out.
 * Free it with lj_extension_list_free. */
LJ_EXPORT(lj_extension_list) ledra_llist *lj_extension_list(char *names) {
  ledra_llist *list = NULL;
  while (*names) {
    char *end = strchr(names, '\n');
    char *next = end ? end + 1 : names + strlen(names);
    if (end)
      *end = '\0';
    ledra_syntax_extension *ext = ledra_find_syntax_extension(names);
    if (ext)
      list = ledra_llist_append(S_mem(), list, ext);
    names = next;
  }
  return list;
}

LJ_EXPORT(lj_extension_list_free)
void lj_extension_list_free(ledra_llist *list) {
  ledra_llist_free(S_mem(), list);
}

/* Parses text with the extensions of list attached. */
LJ_EXPORT(lj_parse)
ledra_node *lj_parse(const char *text, size_t length, int options,
                     ledra_llist *extensions) {
  ledra_parser *parser = ledra_parser_new(options);
  for (ledra_llist *cell = extensions; cell; cell = cell->next)
    ledra_parser_attach_syntax_extension(
        parser, (ledra_syntax_extension *)cell->payload);
  ledra_parser_feed(parser, text, length);
  ledra_node *document = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  return document;
}

enum { LJ_HTML, LJ_XML, LJ_COMMONMARK, LJ_LATEX, LJ_MAN, LJ_PLAINTEXT };

/* The tree under root in one of the formats above; NULL when the renderer
 * gives up (its output would be too large) or the format is unknown. */
LJ_EXPORT(lj_render)
char *lj_render(ledra_node *root, int format, int options, int width,
                ledra_llist *extensions) {
  switch (format) {
  case LJ_HTML:
    return ledra_render_html(root, options, extensions);
  case LJ_XML:
    return ledra_render_xml(root, options);
  case LJ_COMMONMARK:
    return ledra_render_commonmark(root, options, width);
  case LJ_LATEX:
    return ledra_render_latex(root, options, width);
  case LJ_MAN:
    return ledra_render_man(root, options, width);
  case LJ_PLAINTEXT:
    return ledra_render_plaintext(root, options, width);
  default:
    return NULL;
  }
}

/* Markdown to HTML in one call, the tree never leaving it. */
LJ_EXPORT(lj_markdown_to_html)
char *lj_markdown_to_html(const char *text, size_t length, int options,
                          ledra_llist *extensions) {
  if (!extensions)
    return ledra_markdown_to_html(text, length, options);
  ledra_node *document = lj_parse(text, length, options, extensions);
  char *html = ledra_render_html(document, options, extensions);
  ledra_node_free(document);
  return html;
}

/* Configures the registered heading_ids extension for the HTML renderings
 * that follow: the prefix of every id ("" for none) and the self-link
 * anchors.  The module runs one call at a time, so the package sets them
 * around each rendering.  1, or 0 when the prefix cannot be an id's. */
LJ_EXPORT(lj_heading_ids_configure)
int lj_heading_ids_configure(const char *prefix, int self_links) {
  ledra_syntax_extension *ext = ledra_find_syntax_extension("heading_ids");
  return ledra_extensions_heading_ids_set_prefix(ext, prefix) &&
         ledra_extensions_heading_ids_set_self_links(ext, self_links);
}

/* 1 for a fenced code block, 0 for an indented one, -1 for other nodes. */
LJ_EXPORT(lj_node_fenced) int lj_node_fenced(ledra_node *node) {
  int length = 0, offset = 0;
  char character = 0;
  if (ledra_node_get_type(node) != LEDRA_NODE_CODE_BLOCK)
    return -1;
  return ledra_node_get_fenced(node, &length, &offset, &character);
}
