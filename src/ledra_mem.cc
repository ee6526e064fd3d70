// The one funnel through which the library takes memory from any
// ledra_mem (checked: a null block ends the process), the default
// allocator over the C library, and the huge-page advice for large blocks
// the library takes from it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "ledra.h"
#include "ledra_mem.h"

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

void ledra::advise_huge_pages(void *chunk, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
  if (bytes < 2 * HUGE_PAGE)
    return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(chunk);
  const uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const uintptr_t last = (start + bytes) & ~(HUGE_PAGE - 1);
  if (last > first)
    (void)madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
  (void)chunk;
  (void)bytes;
#endif
}
