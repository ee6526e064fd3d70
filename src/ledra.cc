// The default allocator (the C library's, ending the process when memory
// runs out), the version queries, and the one-call Markdown-to-HTML entry,
// which parses into a private region (arena.cc) and renders the result as
// HTML.
#include <stdio.h>
#include <stdlib.h>

#include "ledra.h"
#include "ledra_mem.h"
#include "parser.h"

[[noreturn]] void ledra::out_of_memory(const char *operation) {
  fprintf(stderr, "[ledra] %s returned null pointer, aborting\n", operation);
  abort();
}

static void *S_xcalloc(size_t count, size_t size) {
  void *block = calloc(count, size);
  if (!block)
    ledra::out_of_memory("calloc");
  return block;
}

static void *S_xrealloc(void *block, size_t size) {
  void *grown = realloc(block, size);
  if (!grown)
    ledra::out_of_memory("realloc");
  return grown;
}

void *ledra::mem_calloc(ledra_mem *mem, size_t count, size_t size) {
  void *block = mem->calloc(count, size);
  if (!block)
    ledra::out_of_memory("calloc");
  return block;
}

void *ledra::mem_realloc(ledra_mem *mem, void *block, size_t size) {
  void *grown = mem->realloc(block, size);
  if (!grown)
    ledra::out_of_memory("realloc");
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
  ledra::region region;
  ledra_node *doc =
      ledra_parse_document_with_mem(text, len, options, region.mem());
  // The result belongs to the caller, who frees it with the default
  // allocator; the tree holds no user data and no extension payload, so
  // releasing the region releases all of it.
  return ledra_render_html_with_mem(doc, options, nullptr,
                                    &LEDRA_DEFAULT_MEM_ALLOCATOR);
}
