// Bump allocators over large chunks, in two flavours that share the chunk
// record, the block layout and the carving:
//  - the process-wide arena of the public interface, over zero-filled
//    chunks: blocks are never freed one by one; chunks grow by half when one
//    fills; push marks the current chunk so that pop can free everything made
//    after it;
//  - the private region of one conversion (ledra_markdown_to_html), whose
//    freed blocks are reused and whose chunks go back to the per-thread
//    cache of large blocks when it ends, so the next conversion on the
//    thread starts on memory that is already mapped.
// Each block is preceded by its 8-byte usable size, so realloc can copy.
// Chunk space that no block holds (not yet carved, given back by a rewind,
// waiting on a free list or in the cache) is poisoned for AddressSanitizer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "arena.h"
#include "checks.h"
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
// than a conversion still needs (the newest chunk is on average half
// empty), and which the thread's chunk cache can still keep.
constexpr size_t REGION_FIRST_CHUNK = 64 * 1024 - 64;
constexpr size_t REGION_LARGEST_CHUNK = 8 * 1024 * 1024;

// The arena's newest chunk; null while the arena is empty.
arena_chunk *S_arena_newest = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// Chunks and blocks
// ---------------------------------------------------------------------------

// A chunk with room for capacity bytes of blocks, zero-filled when asked,
// or null when the platform allocator fails (each allocator ends the
// process its own way then).  A capacity the record cannot be added to is
// such a failure.
static arena_chunk *S_chunk_new(size_t capacity, arena_chunk *older,
                                bool zeroed) {
  if (capacity > SIZE_MAX - sizeof(arena_chunk))
    return nullptr;
  const size_t bytes = sizeof(arena_chunk) + capacity;
  auto *c =
      static_cast<arena_chunk *>(zeroed ? calloc(1, bytes) : malloc(bytes));
  if (c) {
    c->older = older;
    c->used = 0;
    c->capacity = capacity;
    c->push_mark = false;
    LEDRA_POISON(c + 1, capacity);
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
  LEDRA_UNPOISON(block - HEADER_SIZE, usable + HEADER_SIZE);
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
  arena_chunk *c = S_chunk_new(capacity, older, true);
  if (!c)
    abort();
  return c;
}

static void *S_arena_calloc(size_t count, size_t size) {
  if (!S_arena_newest)
    S_arena_newest = S_arena_chunk(ARENA_FIRST_CHUNK, nullptr);
  size_t bytes;
  // A size that cannot even be computed cannot be allocated either.
  if (__builtin_mul_overflow(count, size, &bytes) ||
      bytes > SIZE_MAX - 2 * HEADER_SIZE)
    abort();
  const size_t usable = S_round_up(bytes);
  const size_t need = usable + HEADER_SIZE;
  if (need > S_arena_newest->capacity) {
    // A block bigger than the whole current chunk gets a chunk of its own,
    // placed behind the current one so that its free room is not lost.
    arena_chunk *own = S_arena_chunk(need, S_arena_newest->older);
    S_arena_newest->older = own;
    return S_carve(own, usable);
  }
  if (need > S_arena_newest->capacity - S_arena_newest->used)
    S_arena_newest =
        S_arena_chunk(S_arena_newest->capacity + S_arena_newest->capacity / 2,
                      S_arena_newest);
  return S_carve(S_arena_newest, usable);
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
  if (!S_arena_newest)
    return;
  S_arena_newest->push_mark = true;
  S_arena_newest = S_arena_chunk(ARENA_PUSH_CHUNK, S_arena_newest);
}

int ledra_arena_pop(void) {
  if (!S_arena_newest)
    return 0;
  arena_chunk *marked = S_arena_newest;
  while (marked && !marked->push_mark)
    marked = marked->older;
  S_free_chunks(S_arena_newest, marked);
  S_arena_newest = marked;
  if (S_arena_newest)
    S_arena_newest->push_mark = false;
  return 1;
}

void ledra_arena_reset(void) {
  S_free_chunks(S_arena_newest, nullptr);
  S_arena_newest = nullptr;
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
// the next request of their size.  Chunk memory is not cleared in advance:
// only calloc's blocks are, since what realloc hands out is overwritten by
// its caller anyway.
//
// An allocator record carries no context, so the region of the conversion
// running on this thread is a thread-local: conversions on different
// threads never share a chunk.
// ---------------------------------------------------------------------------

static thread_local ledra::region *S_region
    __attribute__((tls_model("initial-exec")));

// Chunks a conversion no longer needs go to the thread's cache of large
// blocks (ledra_mem.cc), so that the next conversion on the thread starts
// on memory that is already mapped.

// Keeps chunk for a later conversion, or frees it when the cache is full.
static void S_cache_put(arena_chunk *chunk) {
  ledra::cache_put(chunk, sizeof(arena_chunk) + chunk->capacity);
}

// A chunk from the cache with room for need bytes, or null.
static arena_chunk *S_cache_take(size_t need) {
  size_t bytes;
  auto *c = static_cast<arena_chunk *>(
      ledra::cache_take(sizeof(arena_chunk) + need, &bytes));
  if (!c)
    return nullptr;
  c->used = 0;
  c->capacity = bytes - sizeof(arena_chunk);
  c->push_mark = false;
  LEDRA_POISON(S_chunk_bytes(c), c->capacity);
  return c;
}

// ---------------------------------------------------------------------------
// Region blocks
// ---------------------------------------------------------------------------

// What the debug checks see of the region's blocks.  Bytes a rewind gives
// back are filled with REWOUND_BYTE, so a block carved after the mark and
// freed or grown after the rewind shows by its header, and reads of it by
// their garbage; and a block is freed only into the region of the thread
// that carved it, which is the region whose chunks hold it.
#ifdef LEDRA_DEBUG_CHECKS
constexpr unsigned char REWOUND_BYTE = 0xDB;
constexpr uint64_t REWOUND_HEADER = 0xDBDBDBDBDBDBDBDBu;

static bool S_region_holds(const ledra::region *region, const void *block) {
  if (!region)
    return false;
  const auto *at = static_cast<const unsigned char *>(block);
  for (arena_chunk *c = region->newest; c; c = c->older)
    if (at > S_chunk_bytes(c) && at <= S_chunk_bytes(c) + c->used)
      return true;
  return false;
}
#endif

// The block's size, once the debug checks found it one of the region's.
static size_t S_region_block_size(const void *block) {
  const size_t bytes = S_block_size(block);
#ifdef LEDRA_DEBUG_CHECKS
  LEDRA_CHECK(bytes != REWOUND_HEADER,
              "nothing carved after a mark is used after the rewind");
  LEDRA_CHECK(S_region_holds(S_region, block),
              "region blocks are released on the thread that owns the region");
#endif
  return bytes;
}

// Whether block is the newest block of the current chunk.
static inline bool S_is_top(const void *block, size_t bytes) {
  arena_chunk *c = S_region->newest;
  return c && static_cast<const unsigned char *>(block) + bytes ==
                  S_chunk_bytes(c) + c->used;
}

static arena_chunk *S_region_grow(size_t need) {
  arena_chunk *newest = S_region->newest;
  arena_chunk **spare = &S_region->spare;
  while (*spare && (*spare)->capacity < need)
    spare = &(*spare)->older;
  arena_chunk *c = *spare;
  if (c) {
    *spare = c->older;
    c->used = 0;
    c->older = newest;
  } else if ((c = S_cache_take(need))) {
    c->older = newest;
  } else {
    size_t capacity = newest ? newest->capacity * 2 : REGION_FIRST_CHUNK;
    if (capacity > REGION_LARGEST_CHUNK)
      capacity = REGION_LARGEST_CHUNK;
    if (capacity < need)
      capacity = need;
    c = S_chunk_new(capacity, newest, false);
    if (!c)
      ledra::out_of_memory("calloc");
    ledra::advise_huge_pages(c, sizeof(arena_chunk) + capacity);
  }
  S_region->newest = c;
  return c;
}

// A new block of bytes (a multiple of 8) at the top of the region.
static void *S_region_carve(size_t bytes) {
  arena_chunk *c = S_region->newest;
  if (!c || c->capacity - c->used < bytes + HEADER_SIZE)
    c = S_region_grow(bytes + HEADER_SIZE);
  return S_carve(c, bytes);
}

// A block of bytes (a multiple of 8), its contents undefined.
static void *S_region_take(size_t bytes) {
  if (bytes <= ledra::REGION_REUSE_LIMIT && S_region->free_blocks[bytes / 8]) {
    void *block = S_region->free_blocks[bytes / 8];
    LEDRA_UNPOISON(static_cast<unsigned char *>(block) - HEADER_SIZE,
                   bytes + HEADER_SIZE);
    memcpy(&S_region->free_blocks[bytes / 8], block, sizeof(void *));
    return block;
  }
  return S_region_carve(bytes);
}

static void *S_region_calloc(size_t count, size_t size) {
  if (size != 0 && count > (SIZE_MAX / 2) / size)
    ledra::out_of_memory("calloc"); // no such block can exist
  const size_t bytes = S_round_up(count * size);
  void *block = S_region_take(bytes);
  memset(block, 0, bytes);
  return block;
}

static void S_region_free(void *block) {
  if (!block)
    return;
  const size_t bytes = S_region_block_size(block);
  if (S_is_top(block, bytes)) {
    S_region->newest->used -= bytes + HEADER_SIZE;
  } else if (bytes >= sizeof(void *) && bytes <= ledra::REGION_REUSE_LIMIT) {
    memcpy(block, &S_region->free_blocks[bytes / 8], sizeof(void *));
    S_region->free_blocks[bytes / 8] = block;
  }
  // Whether carved again, listed or left until the region goes, the block
  // is no one's now.
  LEDRA_POISON(static_cast<unsigned char *>(block) - HEADER_SIZE,
               bytes + HEADER_SIZE);
}

static void *S_region_realloc(void *block, size_t size) {
  if (size > SIZE_MAX / 2)
    ledra::out_of_memory("realloc"); // no such block can exist
  if (!block)
    return S_region_take(S_round_up(size));
  const size_t old = S_region_block_size(block);
  if (size <= old)
    return block;
  const size_t bytes = S_round_up(size);
  arena_chunk *c = S_region->newest;
  if (S_is_top(block, old) && c->capacity - c->used >= bytes - old) {
    LEDRA_UNPOISON(static_cast<unsigned char *>(block) + old, bytes - old);
    c->used += bytes - old;
    S_set_block_size(block, bytes);
    return block;
  }
  void *grown = S_region_take(bytes);
  memcpy(grown, block, old);
  S_region_free(block);
  return grown;
}

static ledra_mem S_REGION_MEM = {S_region_calloc, S_region_realloc,
                                 S_region_free};

ledra::region::region() : outer_(S_region) { S_region = this; }

// Hands newest and every older chunk to the thread's cache.
static void S_cache_put_chunks(arena_chunk *newest) {
  while (newest) {
    arena_chunk *older = newest->older;
    S_cache_put(newest);
    newest = older;
  }
}

ledra::region::~region() {
  LEDRA_CHECK(S_region == this, "a region is released on the thread that made "
                                "it, after the regions made after it");
  S_cache_put_chunks(spare);
  S_cache_put_chunks(newest);
  S_region = outer_;
}

void ledra::region::set_mark(mark *m) {
  // A block newer than every block from before the mark: what came before
  // can then never be the newest block, so it is never grown in place into
  // memory that the rewind hands out again.
  (void)S_region_carve(8);
  m->newest = newest;
  m->used = newest->used;
  // The freed blocks are linked through their own bytes, which whoever
  // takes one writes over: a list saved here could not be trusted after
  // the rewind.  So the lists start empty and are emptied by each rewind;
  // what they held before the mark stays unused.
  memset(free_blocks, 0, sizeof(free_blocks));
}

size_t ledra::region::carved_since(const mark &m) const {
  return newest == m.newest ? newest->used - m.used : SIZE_MAX;
}

// Marks bytes of a chunk that a rewind gives back: unusable until carved
// again.
static void S_give_back(unsigned char *bytes, size_t length) {
#ifdef LEDRA_DEBUG_CHECKS
  // Blocks freed in between are poisoned already.
  LEDRA_UNPOISON(bytes, length);
  memset(bytes, REWOUND_BYTE, length);
#endif
  LEDRA_POISON(bytes, length);
}

void ledra::region::rewind(const mark &m) {
  // Chunks begun after the mark wait, empty, for the next blocks, in the
  // order they were made, so that the smaller ones are taken first.
  while (newest != m.newest) {
    arena_chunk *older = newest->older;
    S_give_back(S_chunk_bytes(newest), newest->used);
    newest->older = spare;
    spare = newest;
    newest = older;
  }
  S_give_back(S_chunk_bytes(newest) + m.used, newest->used - m.used);
  newest->used = m.used;
  memset(free_blocks, 0, sizeof(free_blocks));
}

ledra_mem *ledra::region::mem() { return &S_REGION_MEM; }
