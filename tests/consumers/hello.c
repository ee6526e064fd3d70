/* A program built against ledra as its users build theirs: it converts a
 * line of Markdown, walks the tree and checks that the library it runs
 * with is the one whose header it was compiled against. */
#include <stdio.h>
#include <string.h>

#include <ledra.h>

int main(void) {
  const char *md = "# Hello\n\nSome *emphasis*.\n";
  const char *want = "<h1>Hello</h1>\n<p>Some <em>emphasis</em>.</p>\n";
  ledra_node *doc = ledra_parse_document(md, strlen(md), LEDRA_OPT_DEFAULT);
  ledra_iter *it = ledra_iter_new(doc);
  char *html;
  int nodes = 0;
  int ok;

  while (ledra_iter_next(it) != LEDRA_EVENT_DONE)
    if (ledra_iter_get_event_type(it) == LEDRA_EVENT_ENTER)
      nodes++;
  ledra_iter_free(it);
  html = ledra_render_html(doc, LEDRA_OPT_DEFAULT, NULL);
  ok = strcmp(html, want) == 0 && nodes == 8 &&
       ledra_version() == LEDRA_VERSION &&
       strcmp(ledra_version_string(), LEDRA_VERSION_STRING) == 0;
  printf("ledra %s: %d nodes\n%s", ledra_version_string(), nodes, html);
  ledra_get_default_mem_allocator()->free(html);
  ledra_node_free(doc);
  return ok ? 0 : 1;
}
