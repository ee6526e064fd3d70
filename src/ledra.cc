// The default allocator (the C library's, ending the process when memory
// runs out), the version queries, and the one-call Markdown-to-HTML entry,
// which parses into a private region and renders the result as HTML.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ledra.h"
#include "ledra_mem.h"
#include "parser.h"

[[noreturn]] static void S_out_of_memory(const char *operation) {
  fprintf(stderr, "[ledra] %s returned null pointer, aborting\n", operation);
  abort();
}

static void *S_xcalloc(size_t count, size_t size) {
  void *block = calloc(count, size);
  if (!block)
    S_out_of_memory("calloc");
  return block;
}

static void *S_xrealloc(void *block, size_t size) {
  void *grown = realloc(block, size);
  if (!grown)
    S_out_of_memory("realloc");
  return grown;
}

void *ledra::mem_calloc(ledra_mem *mem, size_t count, size_t size) {
  void *block = mem->calloc(count, size);
  if (!block)
    S_out_of_memory("calloc");
  return block;
}

void *ledra::mem_realloc(ledra_mem *mem, void *block, size_t size) {
  void *grown = mem->realloc(block, size);
  if (!grown)
    S_out_of_memory("realloc");
  return grown;
}

static void S_xfree(void *block) { free(block); }

ledra_mem LEDRA_DEFAULT_MEM_ALLOCATOR = {S_xcalloc, S_xrealloc, S_xfree};

ledra_mem *ledra_get_default_mem_allocator(void) {
  return &LEDRA_DEFAULT_MEM_ALLOCATOR;
}

int ledra_version(void) { return LEDRA_VERSION; }

const char *ledra_version_string(void) { return LEDRA_VERSION_STRING; }

// ---------------------------------------------------------------------------
// The conversion region
//
// The tree that ledra_markdown_to_html builds never leaves the call, so its
// nodes, texts and parser state need not be freed one by one: they are
// carved from large chunks taken from the default allocator and released
// together at the end.  That saves a malloc and a free per node, which is
// most of what a conversion spends besides parsing itself.  Each block
// carries its size in the 8 bytes in front of it, so realloc can copy; the
// newest block of a chunk can grow in place or be given back, and other
// freed small blocks wait in per-size lists for the next request of their
// size.  Memory above a chunk's high mark is always zero, so only reused
// blocks are cleared.
//
// An allocator record carries no context, so the chain of the conversion
// running on this thread is a thread-local: conversions on different
// threads never share a chunk.
// ---------------------------------------------------------------------------

namespace {

struct region_chunk {
  region_chunk *older;
  size_t used;     // bytes handed out, block headers included
  size_t capacity; // bytes of block space behind this record
};
static_assert(sizeof(region_chunk) % 8 == 0, "blocks stay 8-byte aligned");

constexpr size_t REGION_HEADER = 8;
constexpr size_t REGION_FIRST_CHUNK = 64 * 1024 - 64;
constexpr size_t REGION_LARGEST_CHUNK = 16 * 1024 * 1024;
// Freed blocks of up to this many bytes are kept for reuse, one list per
// size: nodes, delimiter records and short strings come and go all the
// time (text runs merged into one node, for instance).
constexpr size_t REGION_REUSE_LIMIT = 256;

struct region {
  region_chunk *chunk; // the newest chunk
  void *free_blocks[REGION_REUSE_LIMIT / 8 + 1];
};

} // namespace

static thread_local region *S_region __attribute__((tls_model("initial-exec")));

static inline unsigned char *S_chunk_bytes(region_chunk *chunk) {
  return reinterpret_cast<unsigned char *>(chunk + 1);
}

static inline size_t S_block_size(const void *block) {
  size_t size;
  memcpy(&size, static_cast<const unsigned char *>(block) - REGION_HEADER,
         sizeof size);
  return size;
}

static inline void S_set_block_size(void *block, size_t size) {
  memcpy(static_cast<unsigned char *>(block) - REGION_HEADER, &size,
         sizeof size);
}

// Whether block is the newest block of the current chunk.
static inline bool S_is_top(const void *block) {
  region_chunk *chunk = S_region->chunk;
  return chunk &&
         static_cast<const unsigned char *>(block) + S_block_size(block) ==
             S_chunk_bytes(chunk) + chunk->used;
}

static region_chunk *S_region_grow(size_t need) {
  region_chunk *newest = S_region->chunk;
  size_t capacity = newest ? newest->capacity * 2 : REGION_FIRST_CHUNK;
  if (capacity > REGION_LARGEST_CHUNK)
    capacity = REGION_LARGEST_CHUNK;
  if (capacity < need)
    capacity = need;
  auto *chunk = static_cast<region_chunk *>(
      S_xcalloc(1, sizeof(region_chunk) + capacity));
  chunk->older = newest;
  chunk->capacity = capacity;
  S_region->chunk = chunk;
  return chunk;
}

static void *S_region_calloc(size_t count, size_t size) {
  if (size != 0 && count > (SIZE_MAX / 2) / size)
    return S_xcalloc(count, size); // impossible: ends with the usual message
  size_t bytes = (count * size + 7) & ~static_cast<size_t>(7);
  if (bytes <= REGION_REUSE_LIMIT && S_region->free_blocks[bytes / 8]) {
    void *block = S_region->free_blocks[bytes / 8];
    memcpy(&S_region->free_blocks[bytes / 8], block, sizeof(void *));
    memset(block, 0, bytes);
    return block;
  }
  size_t need = bytes + REGION_HEADER;
  region_chunk *chunk = S_region->chunk;
  if (!chunk || chunk->capacity - chunk->used < need)
    chunk = S_region_grow(need);
  void *block = S_chunk_bytes(chunk) + chunk->used + REGION_HEADER;
  chunk->used += need;
  S_set_block_size(block, bytes);
  return block;
}

static void S_region_free(void *block) {
  if (!block)
    return;
  size_t bytes = S_block_size(block);
  if (S_is_top(block)) {
    memset(static_cast<unsigned char *>(block) - REGION_HEADER, 0,
           bytes + REGION_HEADER);
    S_region->chunk->used -= bytes + REGION_HEADER;
  } else if (bytes >= sizeof(void *) && bytes <= REGION_REUSE_LIMIT) {
    memcpy(block, &S_region->free_blocks[bytes / 8], sizeof(void *));
    S_region->free_blocks[bytes / 8] = block;
  }
}

static void *S_region_realloc(void *block, size_t size) {
  if (!block)
    return S_region_calloc(1, size);
  size_t old = S_block_size(block);
  if (size <= old)
    return block;
  size_t bytes = (size + 7) & ~static_cast<size_t>(7);
  region_chunk *chunk = S_region->chunk;
  if (S_is_top(block) && chunk->capacity - chunk->used >= bytes - old) {
    chunk->used += bytes - old;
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

static void S_region_release() {
  region_chunk *chunk = S_region->chunk;
  while (chunk) {
    region_chunk *older = chunk->older;
    S_xfree(chunk);
    chunk = older;
  }
}

char *ledra_markdown_to_html(const char *text, size_t len, int options) {
  region state = {};
  region *outer = S_region;
  S_region = &state;
  ledra_node *doc =
      ledra_parse_document_with_mem(text, len, options, &S_REGION_MEM);
  // The result belongs to the caller, who frees it with the default
  // allocator; the tree holds no user data and no extension payload, so
  // releasing the region releases all of it.
  char *html = ledra_render_html_with_mem(doc, options, nullptr,
                                          &LEDRA_DEFAULT_MEM_ALLOCATOR);
  S_region_release();
  S_region = outer;
  return html;
}
