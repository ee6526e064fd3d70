// The default allocator (the C library's, ending the process when memory
// runs out), the version queries, and the one-call Markdown-to-HTML entry
// that parses with the default allocator and renders the result as HTML.
#include <stdio.h>
#include <stdlib.h>

#include "ledra.h"
#include "ledra_mem.h"

static void *S_xcalloc(size_t count, size_t size) {
  void *block = calloc(count, size);
  if (!block) {
    fprintf(stderr, "[ledra] calloc returned null pointer, aborting\n");
    abort();
  }
  return block;
}

static void *S_xrealloc(void *block, size_t size) {
  void *grown = realloc(block, size);
  if (!grown) {
    fprintf(stderr, "[ledra] realloc returned null pointer, aborting\n");
    abort();
  }
  return grown;
}

static void S_xfree(void *block) { free(block); }

ledra_mem LEDRA_DEFAULT_MEM_ALLOCATOR = {S_xcalloc, S_xrealloc, S_xfree};

ledra_mem *ledra_get_default_mem_allocator(void) {
  return &LEDRA_DEFAULT_MEM_ALLOCATOR;
}

int ledra_version(void) { return LEDRA_VERSION; }

const char *ledra_version_string(void) { return LEDRA_VERSION_STRING; }

char *ledra_markdown_to_html(const char *text, size_t len, int options) {
  ledra_node *doc = ledra_parse_document(text, len, options);
  char *html = ledra_render_html(doc, options, nullptr);
  ledra_node_free(doc);
  return html;
}
