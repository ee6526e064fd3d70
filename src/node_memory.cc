// Where nodes live: the slabs a parser carves the nodes of a document
// from (and, for large documents, the superslabs those slabs come from),
// the pool that holds a slab while the document is built, the release of
// freed nodes to their slabs, and the side records of the few nodes that
// need one.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "checks.h"
#include "ledra_mem.h"
#include "node.h"

// ---------------------------------------------------------------------------
// Node memory
//
// A parser's nodes are carved from slabs of its pool, each slab one block
// of the document's allocator; a node made on its own is a slab of one, so
// that every node finds its allocator and side record the same way.  A slab
// counts its live nodes; the last one freed frees the slab.  While the pool
// holds a slab (the document is being built and belongs to the parser's
// thread), freed nodes go to the slab's free list and are carved again, so text
// merged away during parsing does not leave holes; afterwards the count is only
// ever lowered, atomically, since the subtrees of a finished document may be
// freed on other threads.  Slots not carved yet and slots freed are poisoned
// for AddressSanitizer, and so are the slabs a superslab no longer holds;
// memory goes back to its allocator unpoisoned, since a caller's allocator
// may hand it out again.
// ---------------------------------------------------------------------------

using ledra::node_slab;

// Slabs grow from one that suits a short document to the most slots a
// node's one-byte slot number can name.
static constexpr uint16_t S_FIRST_SLAB_NODES = 16;
static constexpr uint16_t S_LARGEST_SLAB_NODES = 255;

constinit thread_local ledra::node_pool *ledra::open_node_pool
    __attribute__((tls_model("initial-exec")));

ledra::node_pool_scope::node_pool_scope(node_pool *pool)
    : outer_(open_node_pool) {
  open_node_pool = pool;
}

ledra::node_pool_scope::~node_pool_scope() { open_node_pool = outer_; }

static inline ledra_node *S_slab_node(node_slab *slab, unsigned index) {
  return reinterpret_cast<ledra_node *>(slab->nodes) + index;
}

// A large document's nodes take tens of megabytes, and faulting them in
// page by page was a third of the time of parsing, writing and freeing
// such a tree.  So once a pool has made many slabs with the library's own
// allocator, further full-size slabs are carved from large blocks whose
// whole 2 MB pages are offered to the kernel as huge pages.  A block goes
// with the last of its slabs, so the memory a surviving node keeps stays
// proportional to the document, to the thread's cache of large blocks
// (ledra_mem.cc): the next document on the thread then finds it mapped,
// where the C library would have unmapped it.  A caller's allocator is left to
// serve slab by slab: what its memory may be advised is not ours to know.
namespace ledra {

// The block comes from the allocator's realloc, which promises no more
// than the alignment of any scalar, so the record asks for no more; its
// slabs start on cache lines by the offsets they are carved at.
struct node_superslab {
  ledra_mem *mem;
  uint32_t live; // slabs carved and not freed, plus one while the pool holds
  size_t used;   // bytes of slabs[] carved or skipped
  size_t capacity;
  unsigned char slabs[1];
};

} // namespace ledra

using ledra::node_superslab;

static constexpr uint32_t S_SLABS_BEFORE_SUPERSLABS = 64;
static constexpr size_t S_SUPERSLAB_BYTES = 8 * 1024 * 1024;

// The last slab of a superslab gone, its block goes to the thread's cache
// for the next document (superslabs come from the C library's allocator
// alone).
static void S_superslab_drop(node_superslab *super) {
  const uint32_t before = __atomic_fetch_sub(&super->live, 1, __ATOMIC_ACQ_REL);
  LEDRA_CHECK(before >= 1, "superslab live counts never go below zero");
  if (before == 1)
    ledra::cache_put(super, offsetof(node_superslab, slabs) + super->capacity);
}

static size_t S_slab_size(uint16_t capacity) {
  return offsetof(node_slab, nodes) + capacity * sizeof(ledra_node);
}

void ledra::slab_free(node_slab *slab) {
  if (slab->extra)
    slab->mem->free(slab->extra);
  if (node_superslab *super = slab->super) {
    LEDRA_POISON(slab, S_slab_size(slab->capacity));
    S_superslab_drop(super);
  } else {
    LEDRA_UNPOISON(slab->nodes, slab->capacity * sizeof(ledra_node));
    slab->mem->free(slab);
  }
}

// Lowers the slab's count by n and frees it when nothing is left in it.
static void S_slab_drop(node_slab *slab, uint32_t n) {
  if (ledra::slab_lower(slab, n))
    ledra::slab_free(slab);
}

// Lets the pool's current slab go, but not its superslab.
static void S_release_slab(ledra::node_pool *pool) {
  node_slab *slab = pool->slab;
  if (!slab)
    return;
  pool->slab = nullptr;
  slab->held = false;
  slab->free_nodes = nullptr;
  S_slab_drop(slab, 1);
}

void ledra::node_pool_release(node_pool *pool) {
  S_release_slab(pool);
  if (pool->super) {
    S_superslab_drop(pool->super);
    pool->super = nullptr;
  }
}

// Memory for a slab of bytes: carved from the pool's superslab when the
// pool serves a large document with the library's allocator, else a block
// of its own.  Sets the slab's super.
static node_slab *S_slab_memory(ledra::node_pool *pool, size_t bytes) {
  if (pool->mem != &LEDRA_DEFAULT_MEM_ALLOCATOR ||
      pool->slabs < S_SLABS_BEFORE_SUPERSLABS) {
    auto *slab =
        static_cast<node_slab *>(ledra::mem_realloc(pool->mem, nullptr, bytes));
    slab->super = nullptr;
    return slab;
  }
  bytes = (bytes + 63) & ~static_cast<size_t>(63);
  node_superslab *super = pool->super;
  if (!super || super->capacity - super->used < bytes) {
    if (super)
      S_superslab_drop(super);
    size_t block_bytes;
    super = static_cast<node_superslab *>(
        ledra::cache_take(S_SUPERSLAB_BYTES, &block_bytes));
    if (!super) {
      block_bytes = S_SUPERSLAB_BYTES;
      super = static_cast<node_superslab *>(
          ledra::mem_realloc(pool->mem, nullptr, S_SUPERSLAB_BYTES));
      ledra::advise_huge_pages(super, S_SUPERSLAB_BYTES);
    }
    super->mem = pool->mem;
    super->live = 1;
    super->used = (64 - reinterpret_cast<uintptr_t>(super->slabs) % 64) % 64;
    super->capacity = block_bytes - offsetof(node_superslab, slabs);
    LEDRA_POISON(super->slabs, super->capacity);
    pool->super = super;
  }
  auto *slab = reinterpret_cast<node_slab *>(super->slabs + super->used);
  LEDRA_UNPOISON(slab, bytes);
  super->used += bytes;
  __atomic_add_fetch(&super->live, 1, __ATOMIC_ACQ_REL);
  slab->super = super;
  return slab;
}

static node_slab *S_slab_new(ledra::node_pool *pool) {
  node_slab *old = pool->slab;
  uint16_t capacity = S_FIRST_SLAB_NODES;
  if (old)
    capacity = old->capacity >= S_LARGEST_SLAB_NODES / 2
                   ? S_LARGEST_SLAB_NODES
                   : static_cast<uint16_t>(old->capacity * 2);
  // Slots are cleared as they are carved, so the slab is taken uncleared
  // (a realloc of nothing), not cleared as a whole up front.
  node_slab *slab = S_slab_memory(pool, S_slab_size(capacity));
  ++pool->slabs;
  slab->mem = pool->mem;
  slab->free_nodes = nullptr;
  slab->extra = nullptr;
  slab->live = 1;
  slab->used = 0;
  slab->capacity = capacity;
  slab->held = true;
#ifdef LEDRA_DEBUG_CHECKS
  slab->tag = ledra::NODE_SLAB_TAG;
#endif
  LEDRA_POISON(slab->nodes, capacity * sizeof(ledra_node));
  S_release_slab(pool);
  pool->slab = slab;
  return slab;
}

// A node alone when no open pool serves mem, else a node from a new slab of
// the pool: the cases node_alloc leaves out of line.
ledra_node *ledra::node_alloc_slow(ledra_mem *mem) {
  node_pool *pool = open_node_pool;
  if (!pool || pool->mem != mem) {
    auto *single = static_cast<node_slab *>(mem_calloc(mem, 1, S_slab_size(1)));
    single->mem = mem;
    single->live = 1;
    single->used = 1;
    single->capacity = 1;
#ifdef LEDRA_DEBUG_CHECKS
    single->tag = NODE_SLAB_TAG;
#endif
    ledra_node *node = S_slab_node(single, 0);
    node->slab_slot = 1;
    return node;
  }
  S_slab_new(pool);
  return node_alloc(mem);
}

// Side records are found through a table per slab, made when the first
// node of the slab needs one.  Nodes of a finished document may be edited
// on different threads, so the table is published with a compare and swap.
ledra_node_extra *ledra::node_extra_make(ledra_node *node) {
  if (ledra_node_extra *extra = node_extra(node))
    return extra;
  node_slab *slab = slab_of(node);
  ledra_mem *mem = slab->mem;
  ledra_node_extra **table = __atomic_load_n(&slab->extra, __ATOMIC_ACQUIRE);
  if (!table) {
    auto *fresh = static_cast<ledra_node_extra **>(
        mem_calloc(mem, slab->capacity, sizeof(ledra_node_extra *)));
    if (__atomic_compare_exchange_n(&slab->extra, &table, fresh, false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      table = fresh;
    } else {
      mem->free(fresh);
    }
  }
  auto *extra = static_cast<ledra_node_extra *>(
      mem_calloc(mem, 1, sizeof(ledra_node_extra)));
  extra->content = ledra_strbuf{mem, ledra_strbuf__initbuf, 0, 0};
  table[node->slab_slot - 1] = extra;
  node->flags |= LEDRA_NODE_FLAG_EXTRA;
  return extra;
}

void ledra::node_extra_free(ledra_node *node, ledra_node_extra *extra,
                            ledra_mem *mem) {
  if (!extra)
    return;
  if (extra->content.capacity > 0)
    mem->free(extra->content.bytes);
  mem->free(extra);
  ledra::slab_of(node)->extra[node->slab_slot - 1] = nullptr;
  node->flags &= static_cast<uint8_t>(~LEDRA_NODE_FLAG_EXTRA);
}
