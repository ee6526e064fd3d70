/* Replaces the C library's malloc family with counting wrappers around the
 * library's own entry points (__libc_malloc and friends), so a benchmark can
 * read the high-water mark of live heap bytes and the number of calls of
 * whatever it runs (ledra with the default allocator, ledra's one-call
 * conversion, md4c) without changing it.  Linked only into the counting
 * benchmark: the atomic counters would slow the timed runs. */
#define _GNU_SOURCE
#include <errno.h>
#include <malloc.h>
#include <stdatomic.h>
#include <stdint.h>
#include <string.h>

#include "alloc_count.h"

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void *block);

static _Atomic size_t S_live, S_peak;
static _Atomic size_t S_malloc_calls, S_calloc_calls, S_realloc_calls,
    S_free_calls;

static void S_gain(void *block) {
  if (!block)
    return;
  size_t now = atomic_fetch_add_explicit(&S_live, malloc_usable_size(block),
                                         memory_order_relaxed) +
               malloc_usable_size(block);
  size_t peak = atomic_load_explicit(&S_peak, memory_order_relaxed);
  while (now > peak &&
         !atomic_compare_exchange_weak_explicit(
             &S_peak, &peak, now, memory_order_relaxed, memory_order_relaxed))
    ;
}

static void S_lose(void *block) {
  if (block)
    atomic_fetch_sub_explicit(&S_live, malloc_usable_size(block),
                              memory_order_relaxed);
}

static void S_count(_Atomic size_t *calls) {
  atomic_fetch_add_explicit(calls, 1, memory_order_relaxed);
}

void *malloc(size_t size) {
  S_count(&S_malloc_calls);
  void *block = __libc_malloc(size);
  S_gain(block);
  return block;
}

void *calloc(size_t count, size_t size) {
  S_count(&S_calloc_calls);
  void *block = __libc_calloc(count, size);
  S_gain(block);
  return block;
}

void *realloc(void *block, size_t size) {
  S_count(&S_realloc_calls);
  size_t old = block ? malloc_usable_size(block) : 0;
  void *grown = __libc_realloc(block, size);
  if (grown || size == 0) {
    /* The old block is gone (moved, resized or, for size 0, freed). */
    atomic_fetch_sub_explicit(&S_live, old, memory_order_relaxed);
    S_gain(grown);
  }
  return grown;
}

void *reallocarray(void *block, size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return NULL;
  }
  return realloc(block, count * size);
}

void free(void *block) {
  S_count(&S_free_calls);
  S_lose(block);
  __libc_free(block);
}

void *memalign(size_t alignment, size_t size) {
  S_count(&S_malloc_calls);
  void *block = __libc_memalign(alignment, size);
  S_gain(block);
  return block;
}

void *aligned_alloc(size_t alignment, size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) {
  if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
    return EINVAL;
  void *block = memalign(alignment, size);
  if (!block)
    return ENOMEM;
  *out = block;
  return 0;
}

void *valloc(size_t size) { return memalign(4096, size); }

void *pvalloc(size_t size) {
  return memalign(4096, (size + 4095) & ~(size_t)4095);
}

void bench_alloc_snapshot(bench_alloc_stats *stats) {
  stats->live = atomic_load(&S_live);
  stats->peak = atomic_load(&S_peak);
  stats->malloc_calls = atomic_load(&S_malloc_calls);
  stats->calloc_calls = atomic_load(&S_calloc_calls);
  stats->realloc_calls = atomic_load(&S_realloc_calls);
  stats->free_calls = atomic_load(&S_free_calls);
}

void bench_alloc_reset_peak(void) {
  atomic_store(&S_peak, atomic_load(&S_live));
}
