// The process-wide arena allocator: blocks are bump-allocated from large
// zero-filled chunks and never freed one by one.  Chunks grow by half when
// one fills; push marks the current chunk so that pop can free everything
// made after it.  Each block is preceded by its 8-byte usable size.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ledra.h"

namespace {

struct arena_chunk {
  size_t capacity;
  size_t used;
  unsigned char push_mark;
  unsigned char *bytes;
  arena_chunk *older;
};

constexpr size_t FIRST_CHUNK_SIZE = 4194304;
constexpr size_t PUSH_CHUNK_SIZE = 10240;
constexpr size_t HEADER_SIZE = sizeof(uint64_t);

static_assert(HEADER_SIZE == 8);

// The newest chunk; null while the arena is empty.
arena_chunk *A = nullptr;

} // namespace

// Chunks come from the platform allocator directly; without memory there
// is nothing sensible left to do, so the process ends at once.
static arena_chunk *S_alloc_arena_chunk(size_t n, arena_chunk *older) {
  auto *c = static_cast<arena_chunk *>(calloc(1, sizeof(arena_chunk)));
  if (!c)
    abort();
  c->bytes = static_cast<unsigned char *>(calloc(1, n));
  if (!c->bytes)
    abort();
  c->capacity = n;
  c->used = 0;
  c->push_mark = 0;
  c->older = older;
  return c;
}

static void S_free_chunk(arena_chunk *c) {
  free(c->bytes);
  free(c);
}

static void *S_carve(arena_chunk *c, size_t s) {
  unsigned char *at = c->bytes + c->used;
  c->used += s;
  uint64_t usable = s - HEADER_SIZE;
  memcpy(at, &usable, HEADER_SIZE);
  return at + HEADER_SIZE;
}

static void *S_arena_calloc(size_t count, size_t size) {
  if (!A)
    A = S_alloc_arena_chunk(FIRST_CHUNK_SIZE, nullptr);
  size_t bytes;
  // A size that cannot even be computed cannot be allocated either.
  if (__builtin_mul_overflow(count, size, &bytes) ||
      bytes > SIZE_MAX - 2 * HEADER_SIZE)
    abort();
  size_t s = (bytes + HEADER_SIZE + 7) & ~static_cast<size_t>(7);
  if (s > A->capacity) {
    // A block bigger than the whole current chunk gets a chunk of its own,
    // placed behind the current one so that its free room is not lost.
    arena_chunk *own = S_alloc_arena_chunk(s, A->older);
    A->older = own;
    return S_carve(own, s);
  }
  if (s > A->capacity - A->used)
    A = S_alloc_arena_chunk(A->capacity + A->capacity / 2, A);
  return S_carve(A, s);
}

static void *S_arena_realloc(void *block, size_t size) {
  void *fresh = S_arena_calloc(1, size);
  if (block) {
    uint64_t old_size;
    memcpy(&old_size, static_cast<unsigned char *>(block) - HEADER_SIZE,
           HEADER_SIZE);
    // Blocks only move on reallocation; copying no more than the new block
    // holds keeps a shrinking call from writing past it.
    size_t n = old_size < size ? static_cast<size_t>(old_size) : size;
    memcpy(fresh, block, n);
  }
  return fresh;
}

static void S_arena_free(void *) {}

static ledra_mem LEDRA_ARENA_MEM_ALLOCATOR = {S_arena_calloc, S_arena_realloc,
                                              S_arena_free};

ledra_mem *ledra_get_arena_mem_allocator(void) {
  return &LEDRA_ARENA_MEM_ALLOCATOR;
}

void ledra_arena_push(void) {
  if (!A)
    return;
  A->push_mark = 1;
  A = S_alloc_arena_chunk(PUSH_CHUNK_SIZE, A);
}

int ledra_arena_pop(void) {
  if (!A)
    return 0;
  while (!A->push_mark) {
    arena_chunk *older = A->older;
    S_free_chunk(A);
    A = older;
    if (!A)
      return 1;
  }
  A->push_mark = 0;
  return 1;
}

void ledra_arena_reset(void) {
  while (A) {
    arena_chunk *older = A->older;
    S_free_chunk(A);
    A = older;
  }
}
