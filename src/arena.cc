// Bump allocators over large zero-filled chunks, in two flavours that
// share the chunk record, the block layout and the carving:
//  - the process-wide arena of the public interface: blocks are never freed
//    one by one; chunks grow by half when one fills; push marks the current
//    chunk so that pop can free everything made after it;
//  - the private region of one conversion (ledra_markdown_to_html), whose
//    freed blocks are reused and whose chunks all go when it ends.
// Each block is preceded by its 8-byte usable size, so realloc can copy.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ledra.h"
#include "ledra_mem.h"

namespace ledra {

struct arena_chunk {
  arena_chunk *older;
  size_t used;     // bytes handed out, block headers included
  size_t capacity; // bytes of block space behind this record
  bool push_mark;  // the arena: pop frees the chunks made after this one
};

} // namespace ledra

using ledra::arena_chunk;

namespace {

constexpr size_t HEADER_SIZE = sizeof(uint64_t);
static_assert(HEADER_SIZE == 8);
static_assert(sizeof(arena_chunk) % 8 == 0, "blocks stay 8-byte aligned");

// The arena's first chunk is large because the arena serves whole
// documents; a push starts a small one, since what follows a push is
// usually short-lived.
constexpr size_t ARENA_FIRST_CHUNK = 4194304;
constexpr size_t ARENA_PUSH_CHUNK = 10240;
// A region's chunks double from a size that fits a small document into a
// few pages, up to a size past which doubling would hold far more memory
// than a conversion still needs.
constexpr size_t REGION_FIRST_CHUNK = 64 * 1024 - 64;
constexpr size_t REGION_LARGEST_CHUNK = 16 * 1024 * 1024;

// The arena's newest chunk; null while the arena is empty.
arena_chunk *A = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// Chunks and blocks
// ---------------------------------------------------------------------------

// A zero-filled chunk with room for capacity bytes of blocks, or null when
// the platform allocator fails (each allocator ends the process its own
// way then).  A capacity the record cannot be added to is such a failure.
static arena_chunk *S_chunk_new(size_t capacity, arena_chunk *older) {
  if (capacity > SIZE_MAX - sizeof(arena_chunk))
    return nullptr;
  auto *c =
      static_cast<arena_chunk *>(calloc(1, sizeof(arena_chunk) + capacity));
  if (c) {
    c->older = older;
    c->capacity = capacity;
  }
  return c;
}

// Frees newest and every older chunk, up to (not including) stop.
static void S_free_chunks(arena_chunk *newest, arena_chunk *stop) {
  while (newest != stop) {
    arena_chunk *older = newest->older;
    free(newest);
    newest = older;
  }
}

static inline unsigned char *S_chunk_bytes(arena_chunk *c) {
  return reinterpret_cast<unsigned char *>(c + 1);
}

static inline size_t S_block_size(const void *block) {
  uint64_t size;
  memcpy(&size, static_cast<const unsigned char *>(block) - HEADER_SIZE,
         HEADER_SIZE);
  return static_cast<size_t>(size);
}

static inline void S_set_block_size(void *block, size_t size) {
  uint64_t stored = size;
  memcpy(static_cast<unsigned char *>(block) - HEADER_SIZE, &stored,
         HEADER_SIZE);
}

// The next block of usable bytes (a multiple of 8) in c, which has room for
// it and its header.
static void *S_carve(arena_chunk *c, size_t usable) {
  unsigned char *block = S_chunk_bytes(c) + c->used + HEADER_SIZE;
  c->used += usable + HEADER_SIZE;
  S_set_block_size(block, usable);
  return block;
}

static inline size_t S_round_up(size_t bytes) {
  return (bytes + 7) & ~static_cast<size_t>(7);
}

// ---------------------------------------------------------------------------
// The arena
// ---------------------------------------------------------------------------

// Chunks come from the platform allocator directly; without memory there
// is nothing sensible left to do, so the process ends at once.
static arena_chunk *S_arena_chunk(size_t capacity, arena_chunk *older) {
  arena_chunk *c = S_chunk_new(capacity, older);
  if (!c)
    abort();
  return c;
}

static void *S_arena_calloc(size_t count, size_t size) {
  if (!A)
    A = S_arena_chunk(ARENA_FIRST_CHUNK, nullptr);
  size_t bytes;
  // A size that cannot even be computed cannot be allocated either.
  if (__builtin_mul_overflow(count, size, &bytes) ||
      bytes > SIZE_MAX - 2 * HEADER_SIZE)
    abort();
  const size_t usable = S_round_up(bytes);
  const size_t need = usable + HEADER_SIZE;
  if (need > A->capacity) {
    // A block bigger than the whole current chunk gets a chunk of its own,
    // placed behind the current one so that its free room is not lost.
    arena_chunk *own = S_arena_chunk(need, A->older);
    A->older = own;
    return S_carve(own, usable);
  }
  if (need > A->capacity - A->used)
    A = S_arena_chunk(A->capacity + A->capacity / 2, A);
  return S_carve(A, usable);
}

static void *S_arena_realloc(void *block, size_t size) {
  void *fresh = S_arena_calloc(1, size);
  if (block) {
    // Blocks only move on reallocation; copying no more than the new block
    // holds keeps a shrinking call from writing past it.
    const size_t old_size = S_block_size(block);
    memcpy(fresh, block, old_size < size ? old_size : size);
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
  A->push_mark = true;
  A = S_arena_chunk(ARENA_PUSH_CHUNK, A);
}

int ledra_arena_pop(void) {
  if (!A)
    return 0;
  arena_chunk *marked = A;
  while (marked && !marked->push_mark)
    marked = marked->older;
  S_free_chunks(A, marked);
  A = marked;
  if (A)
    A->push_mark = false;
  return 1;
}

void ledra_arena_reset(void) {
  S_free_chunks(A, nullptr);
  A = nullptr;
}

// ---------------------------------------------------------------------------
// The conversion region
//
// The tree that ledra_markdown_to_html builds never leaves the call, so its
// nodes, texts and parser state need not be freed one by one: they are
// carved from large chunks and released together at the end.  That saves a
// malloc and a free per node, which is most of what a conversion spends
// besides parsing itself.  The newest block of a chunk can grow in place or
// be given back, and other freed small blocks wait in per-size lists for
// the next request of their size.  Memory above a chunk's high mark is
// always zero, so only reused blocks are cleared.
//
// An allocator record carries no context, so the region of the conversion
// running on this thread is a thread-local: conversions on different
// threads never share a chunk.
// ---------------------------------------------------------------------------

static thread_local ledra::region *S_region
    __attribute__((tls_model("initial-exec")));

// Whether block is the newest block of the current chunk.
static inline bool S_is_top(const void *block) {
  arena_chunk *c = S_region->newest;
  return c && static_cast<const unsigned char *>(block) + S_block_size(block) ==
                  S_chunk_bytes(c) + c->used;
}

static arena_chunk *S_region_grow(size_t need) {
  arena_chunk *newest = S_region->newest;
  size_t capacity = newest ? newest->capacity * 2 : REGION_FIRST_CHUNK;
  if (capacity > REGION_LARGEST_CHUNK)
    capacity = REGION_LARGEST_CHUNK;
  if (capacity < need)
    capacity = need;
  arena_chunk *c = S_chunk_new(capacity, newest);
  if (!c)
    ledra::out_of_memory("calloc");
  S_region->newest = c;
  return c;
}

static void *S_region_calloc(size_t count, size_t size) {
  if (size != 0 && count > (SIZE_MAX / 2) / size)
    ledra::out_of_memory("calloc"); // no such block can exist
  const size_t bytes = S_round_up(count * size);
  if (bytes <= ledra::REGION_REUSE_LIMIT && S_region->free_blocks[bytes / 8]) {
    void *block = S_region->free_blocks[bytes / 8];
    memcpy(&S_region->free_blocks[bytes / 8], block, sizeof(void *));
    memset(block, 0, bytes);
    return block;
  }
  arena_chunk *c = S_region->newest;
  if (!c || c->capacity - c->used < bytes + HEADER_SIZE)
    c = S_region_grow(bytes + HEADER_SIZE);
  return S_carve(c, bytes);
}

static void S_region_free(void *block) {
  if (!block)
    return;
  const size_t bytes = S_block_size(block);
  if (S_is_top(block)) {
    memset(static_cast<unsigned char *>(block) - HEADER_SIZE, 0,
           bytes + HEADER_SIZE);
    S_region->newest->used -= bytes + HEADER_SIZE;
  } else if (bytes >= sizeof(void *) && bytes <= ledra::REGION_REUSE_LIMIT) {
    memcpy(block, &S_region->free_blocks[bytes / 8], sizeof(void *));
    S_region->free_blocks[bytes / 8] = block;
  }
}

static void *S_region_realloc(void *block, size_t size) {
  if (!block)
    return S_region_calloc(1, size);
  const size_t old = S_block_size(block);
  if (size <= old)
    return block;
  const size_t bytes = S_round_up(size);
  arena_chunk *c = S_region->newest;
  if (S_is_top(block) && c->capacity - c->used >= bytes - old) {
    c->used += bytes - old;
    S_set_block_size(block, bytes);
    return block;
  }
  void *grown = S_region_calloc(1, size);
  memcpy(grown, block, old);
  S_region_free(block);
  return grown;
}

static ledra_mem S_REGION_MEM = {S_region_calloc, S_region_realloc,
                                 S_region_free};

ledra::region::region() : outer_(S_region) { S_region = this; }

ledra::region::~region() {
  S_free_chunks(newest, nullptr);
  S_region = outer_;
}

ledra_mem *ledra::region::mem() { return &S_REGION_MEM; }
