/*
 * "container": fenced blocks that hold other blocks.
 *
 *   ::: note          opens a container of class "note" (a name is needed,
 *   text, lists, ...  so that a bare fence can never open one)
 *   :::               closes the innermost open container
 *
 * A container keeps its class in its string content while the document is
 * parsed.  The closing fence belongs to the container it closes: that
 * container consumes the line, remembers it is closed (a line feed after
 * the class) and refuses the next line.  While a fenced code block or a
 * nested container is open right inside, a fence is left to them.
 */
#include <stdlib.h>
#include <string.h>

#include "test_extensions.h"

/* Length of the run of colons at p when it is a fence, else 0. */
static int S_fence_length(const unsigned char *p) {
  int n = 0;
  while (p[n] == ':')
    n++;
  return n >= 3 ? n : 0;
}

static int S_is_line_end(unsigned char c) {
  return c == '\n' || c == '\r' || c == '\0';
}

static const unsigned char *S_skip_blanks(const unsigned char *p) {
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

static int S_is_closed(ledra_node *node) {
  const char *content = ledra_node_get_string_content(node);
  size_t len = strlen(content);
  return len > 0 && content[len - 1] == '\n';
}

static void S_mark_closed(ledra_node *node) {
  const char *content = ledra_node_get_string_content(node);
  size_t len = strlen(content);
  char *closed = malloc(len + 2);
  if (!closed)
    abort();
  memcpy(closed, content, len);
  closed[len] = '\n';
  closed[len + 1] = '\0';
  ledra_node_set_string_content(node, closed);
  free(closed);
}

/* Moves the parser to the end of the line, before its line ending. */
static void S_consume_line(ledra_parser *parser, const unsigned char *input,
                           int len) {
  int end = len;
  while (end > 0 && (input[end - 1] == '\n' || input[end - 1] == '\r'))
    end--;
  ledra_parser_advance_offset(parser, (const char *)input,
                              end - ledra_parser_get_offset(parser), 0);
}

static int S_is_container(ledra_syntax_extension *ext, ledra_node *node) {
  return node && ledra_node_get_syntax_extension(node) == ext &&
         ledra_node_get_type(node) == test_extension_node_type(ext);
}

/* Whether a fence on this line belongs to a block open inside container:
 * a nested container not yet closed (containers close only through their
 * fence, or with an ancestor), or a fenced code block still open, which has
 * no end line beyond its first until its closing fence. */
static int S_fence_is_for_inner_block(ledra_syntax_extension *ext,
                                      ledra_node *container) {
  ledra_node *child = ledra_node_last_child(container);
  if (!child)
    return 0;
  if (S_is_container(ext, child))
    return !S_is_closed(child);
  return ledra_node_get_type(child) == LEDRA_NODE_CODE_BLOCK &&
         ledra_node_get_fenced(child, NULL, NULL, NULL) &&
         ledra_node_get_end_line(child) == ledra_node_get_start_line(child);
}

static int S_match_block(ledra_syntax_extension *ext, ledra_parser *parser,
                         unsigned char *input, int len, ledra_node *container) {
  const unsigned char *p = input + ledra_parser_get_first_nonspace(parser);
  int fence;
  if (S_is_closed(container))
    return 0;
  if (ledra_parser_get_indent(parser) > 3)
    return 1;
  fence = S_fence_length(p);
  if (fence == 0 || !S_is_line_end(*S_skip_blanks(p + fence)) ||
      S_fence_is_for_inner_block(ext, container))
    return 1;
  S_mark_closed(container);
  S_consume_line(parser, input, len);
  return 1;
}

static ledra_node *S_open_block(ledra_syntax_extension *ext, int indented,
                                ledra_parser *parser, ledra_node *parent,
                                unsigned char *input, int len) {
  const unsigned char *p = input + ledra_parser_get_first_nonspace(parser);
  const unsigned char *name;
  const unsigned char *end;
  ledra_node *node;
  char *class_name;
  int fence;
  if (indented || (fence = S_fence_length(p)) == 0)
    return NULL;
  name = S_skip_blanks(p + fence);
  for (end = name; !S_is_line_end(*end); end++) {
  }
  while (end > name && (end[-1] == ' ' || end[-1] == '\t'))
    end--;
  if (end == name || memchr(name, ':', (size_t)(end - name)))
    return NULL;

  node = ledra_parser_add_child(parser, parent, test_extension_node_type(ext),
                                ledra_parser_get_first_nonspace_column(parser) +
                                    1);
  if (!node)
    return NULL;
  ledra_node_set_syntax_extension(node, ext);
  class_name = malloc((size_t)(end - name) + 1);
  if (!class_name)
    abort();
  memcpy(class_name, name, (size_t)(end - name));
  class_name[end - name] = '\0';
  ledra_node_set_string_content(node, class_name);
  free(class_name);
  S_consume_line(parser, input, len);
  return node;
}

/* Like a block quote: any block but a list item. */
static int S_can_contain(ledra_syntax_extension *ext, ledra_node *node,
                         ledra_node_type child_type) {
  (void)ext;
  (void)node;
  return (child_type & LEDRA_NODE_TYPE_MASK) == LEDRA_NODE_TYPE_BLOCK &&
         child_type != LEDRA_NODE_ITEM;
}

static const char *S_type_string(ledra_syntax_extension *ext,
                                 ledra_node *node) {
  (void)ext;
  (void)node;
  return "container";
}

/* The class, without the closed mark. */
static void S_put_class(ledra_strbuf *out, ledra_node *node) {
  const char *content = ledra_node_get_string_content(node);
  size_t len = strlen(content);
  if (len > 0 && content[len - 1] == '\n')
    len--;
  houdini_escape_html(out, (const uint8_t *)content, (int32_t)len);
}

static void S_render_html(ledra_syntax_extension *ext,
                          ledra_html_renderer *renderer, ledra_node *node,
                          ledra_event_type ev, int options) {
  ledra_strbuf *html = renderer->html;
  (void)ext;
  test_html_cr(html);
  if (ev == LEDRA_EVENT_ENTER) {
    ledra_strbuf_puts(html, "<div class=\"");
    S_put_class(html, node);
    ledra_strbuf_putc(html, '"');
    test_html_sourcepos(html, node, options);
    ledra_strbuf_puts(html, ">\n");
  } else {
    ledra_strbuf_puts(html, "</div>\n");
  }
}

ledra_syntax_extension *test_container_extension_new(void) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("container");
  test_extension_take_node_type(ext, 0);
  ledra_syntax_extension_set_open_block_func(ext, S_open_block);
  ledra_syntax_extension_set_match_block_func(ext, S_match_block);
  ledra_syntax_extension_set_can_contain_func(ext, S_can_contain);
  ledra_syntax_extension_set_get_type_string_func(ext, S_type_string);
  /* Rendering: one hook per output format. */
  ledra_syntax_extension_set_html_render_func(ext, S_render_html);
  return ext;
}
