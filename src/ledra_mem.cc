// The one funnel through which the library takes memory from any
// ledra_mem (checked: a null block ends the process), the default
// allocator over the C library, and, for the large blocks the library takes
// from it, the huge-page advice and the per-thread cache.
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "checks.h"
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

// ---------------------------------------------------------------------------
// The cache of large blocks
// ---------------------------------------------------------------------------

namespace {

// A cached block, linked through its first bytes; the rest is poisoned.
struct cached_block {
  cached_block *next;
  size_t bytes;
};

struct block_cache {
  cached_block *blocks; // in no particular order
  size_t bytes;         // their sizes, summed
  bool registered;      // the thread-exit release is set up
};

} // namespace

static thread_local block_cache S_cache
    __attribute__((tls_model("initial-exec")));

static pthread_key_t S_cache_key;
static pthread_once_t S_cache_key_once = PTHREAD_ONCE_INIT;
static bool S_cache_key_made = false;

static void S_cache_release(void *cache) {
  auto *c = static_cast<block_cache *>(cache);
  while (cached_block *b = c->blocks) {
    c->blocks = b->next;
    LEDRA_UNPOISON(b, b->bytes);
    free(b);
  }
  c->bytes = 0;
  c->registered = false;
}

static void S_cache_make_key() {
  S_cache_key_made = pthread_key_create(&S_cache_key, S_cache_release) == 0;
}

// A program may unload the library (dlclose) while its threads still hold
// caches: their exit would then call the release through code that is
// gone.  Unloading deletes the key, so no release runs later, and frees
// this thread's cache; other threads' caches are left to the process.
__attribute__((destructor)) static void S_cache_unload() {
  if (S_cache_key_made) {
    pthread_key_delete(S_cache_key);
    S_cache_key_made = false;
  }
  S_cache_release(&S_cache);
}

void ledra::cache_put(void *block, size_t bytes) {
  if (!S_cache.registered) {
    pthread_once(&S_cache_key_once, S_cache_make_key);
    S_cache.registered =
        S_cache_key_made && pthread_setspecific(S_cache_key, &S_cache) == 0;
  }
  if (!S_cache.registered || bytes > BLOCK_CACHE_LIMIT ||
      S_cache.bytes > BLOCK_CACHE_LIMIT - bytes) {
    LEDRA_UNPOISON(block, bytes);
    free(block);
    return;
  }
  LEDRA_UNPOISON(block, sizeof(cached_block));
  auto *b = static_cast<cached_block *>(block);
  b->next = S_cache.blocks;
  b->bytes = bytes;
  S_cache.blocks = b;
  S_cache.bytes += bytes;
  LEDRA_POISON(b + 1, bytes - sizeof(cached_block));
}

void *ledra::cache_take(size_t bytes, size_t *size) {
  cached_block **best = nullptr;
  for (cached_block **p = &S_cache.blocks; *p; p = &(*p)->next)
    if ((*p)->bytes >= bytes && (!best || (*p)->bytes > (*best)->bytes))
      best = p;
  if (!best)
    return nullptr;
  cached_block *b = *best;
  *best = b->next;
  S_cache.bytes -= b->bytes;
  *size = b->bytes;
  LEDRA_UNPOISON(b, b->bytes);
  return b;
}
