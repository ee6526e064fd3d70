// The document tree's nodes: creation, release, type names, containment,
// accessors and link editing.  Subtrees are freed and checked by walking
// the links iteratively, so arbitrarily deep trees need no stack.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "checks.h"
#include "chunk.h"
#include "ledra_mem.h"
#include "node.h"
#include "syntax_extension.h"

ledra_node_type LEDRA_NODE_LAST_BLOCK = LEDRA_NODE_FOOTNOTE_DEFINITION;
ledra_node_type LEDRA_NODE_LAST_INLINE = LEDRA_NODE_FOOTNOTE_REFERENCE;

// Names of the built-in types, indexed by the low bits of the code.
static constexpr const char *S_block_names[] = {
    nullptr,     "document",   "block_quote",    "list",
    "item",      "code_block", "html_block",     "custom_block",
    "paragraph", "heading",    "thematic_break", "footnote_definition"};
static constexpr const char *S_inline_names[] = {
    nullptr,  "text",        "softbreak",     "linebreak",
    "code",   "html_inline", "custom_inline", "emph",
    "strong", "link",        "image",         "footnote_reference"};

static_assert(sizeof(S_block_names) / sizeof(S_block_names[0]) ==
              (LEDRA_NODE_FOOTNOTE_DEFINITION & LEDRA_NODE_VALUE_MASK) + 1);
static_assert(sizeof(S_inline_names) / sizeof(S_inline_names[0]) ==
              (LEDRA_NODE_FOOTNOTE_REFERENCE & LEDRA_NODE_VALUE_MASK) + 1);
static_assert(S_block_names[LEDRA_NODE_PARAGRAPH & LEDRA_NODE_VALUE_MASK][0] ==
              'p');
static_assert(S_inline_names[LEDRA_NODE_EMPH & LEDRA_NODE_VALUE_MASK][0] ==
              'e');

// Releases the payload strings of the node's current type.
static void S_free_node_as(ledra_node *node) {
  ledra_chunk *strings[2];
  int n = ledra_node_payload_strings(node, strings);
  for (int i = 0; i < n; ++i)
    ledra_chunk_release(LEDRA_NODE_MEM(node), strings[i]);
}

// Hands the node's extension payload, if any, to its extension's release
// hook.
static void S_free_extension_data(ledra_node *node) {
  if (!ledra::node_type_is_extension(node->type) ||
      !node->variant.extension_data)
    return;
  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->opaque_free_func)
    ext->opaque_free_func(ext, LEDRA_NODE_MEM(node), node);
}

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

static thread_local ledra::node_pool *S_pool
    __attribute__((tls_model("initial-exec")));

ledra::node_pool_scope::node_pool_scope(node_pool *pool) : outer_(S_pool) {
  S_pool = pool;
}

ledra::node_pool_scope::~node_pool_scope() { S_pool = outer_; }

static inline ledra_node *S_slab_node(node_slab *slab, unsigned index) {
  return reinterpret_cast<ledra_node *>(slab->nodes) + index;
}

// A large document's nodes take tens of megabytes, and faulting them in
// page by page was a third of the time of parsing, writing and freeing
// such a tree.  So once a pool has made many slabs with the library's own
// allocator, further full-size slabs are carved from large blocks whose
// whole 2 MB pages are offered to the kernel as huge pages.  A block goes
// back with the last of its slabs, so the memory a surviving node keeps
// stays proportional to the document.  A caller's allocator is left to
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

static void S_superslab_drop(node_superslab *super) {
  const uint32_t before = __atomic_fetch_sub(&super->live, 1, __ATOMIC_ACQ_REL);
  LEDRA_CHECK(before >= 1, "superslab live counts never go below zero");
  if (before == 1) {
    LEDRA_UNPOISON(super->slabs, super->capacity);
    super->mem->free(super);
  }
}

static size_t S_slab_size(uint16_t capacity) {
  return offsetof(node_slab, nodes) + capacity * sizeof(ledra_node);
}

// Lowers the slab's count by n and frees it when nothing is left in it.
static void S_slab_drop(node_slab *slab, uint32_t n) {
  const uint32_t before = __atomic_fetch_sub(&slab->live, n, __ATOMIC_ACQ_REL);
  LEDRA_CHECK(before >= n, "slab live counts never go below zero");
  if (before == n) {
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
    super = static_cast<node_superslab *>(
        ledra::mem_realloc(pool->mem, nullptr, S_SUPERSLAB_BYTES));
    super->mem = pool->mem;
    super->live = 1;
    super->used = (64 - reinterpret_cast<uintptr_t>(super->slabs) % 64) % 64;
    super->capacity = S_SUPERSLAB_BYTES - offsetof(node_superslab, slabs);
    LEDRA_POISON(super->slabs, super->capacity);
    ledra::advise_huge_pages(super, S_SUPERSLAB_BYTES);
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

ledra_node *ledra::node_alloc(ledra_mem *mem) {
  node_pool *pool = S_pool;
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
  node_slab *slab = pool->slab;
  ledra_node *node;
  uint8_t slot;
  if (slab && slab->free_nodes) {
    node = slab->free_nodes;
    LEDRA_UNPOISON(node, sizeof(*node));
    slab->free_nodes = node->next;
    slot = node->slab_slot;
  } else {
    if (!slab || slab->used == slab->capacity)
      slab = S_slab_new(pool);
    node = S_slab_node(slab, slab->used++);
    LEDRA_UNPOISON(node, sizeof(*node));
    slot = static_cast<uint8_t>(slab->used);
  }
  static const ledra_node S_zero = {};
  memcpy(static_cast<void *>(node), &S_zero, sizeof(*node));
  node->slab_slot = slot;
  ++slab->live;
  return node;
}

// Frees the memory of nodes one by one, the slabs' counts lowered once per
// run of nodes from the same slab: a subtree's nodes mostly lie together.
namespace {

class node_releaser {
public:
  node_releaser() = default;
  node_releaser(const node_releaser &) = delete;
  node_releaser &operator=(const node_releaser &) = delete;
  ~node_releaser() { flush(); }

  void release(ledra_node *node) {
    node_slab *slab = ledra::slab_of(node);
    if (slab->held) {
      // The pool's own slab: the slot is carved again.
      LEDRA_CHECK(slab->live > 1, "slab live counts never go below zero");
      node->next = slab->free_nodes;
      slab->free_nodes = node;
      LEDRA_POISON(node, sizeof(*node));
      --slab->live;
      return;
    }
    // Single-node slabs go back to their allocator as they are.
    if (slab->capacity > 1)
      LEDRA_POISON(node, sizeof(*node));
    if (slab != slab_) {
      flush();
      slab_ = slab;
    }
    ++count_;
  }

private:
  void flush() {
    if (slab_)
      S_slab_drop(slab_, count_);
    slab_ = nullptr;
    count_ = 0;
  }

  node_slab *slab_ = nullptr;
  uint32_t count_ = 0;
};

} // namespace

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

// Hands the caller's data to the caller's release hook.
static void S_free_user_data(ledra_node_extra *extra, ledra_mem *mem) {
  if (extra && extra->user_data && extra->user_data_free_func)
    extra->user_data_free_func(mem, extra->user_data);
}

// Frees the node's side record (its user data is already released).
static void S_free_extra(ledra_node *node, ledra_node_extra *extra,
                         ledra_mem *mem) {
  if (!extra)
    return;
  if (extra->content.capacity > 0)
    mem->free(extra->content.bytes);
  mem->free(extra);
  ledra::slab_of(node)->extra[node->slab_slot - 1] = nullptr;
  node->flags &= static_cast<uint8_t>(~LEDRA_NODE_FLAG_EXTRA);
}

static inline void S_init_lines(ledra_node *node, ledra_mem *mem) {
  ledra::node_lines(node) = ledra_strbuf{mem, ledra_strbuf__initbuf, 0, 0};
}

// Takes the node's text out of wherever its type keeps it, leaving it
// empty there.
static ledra_strbuf S_take_text(ledra_node *node) {
  ledra_strbuf text = {LEDRA_NODE_MEM(node), ledra_strbuf__initbuf, 0, 0};
  if (ledra::node_holds_lines(node)) {
    ledra_strbuf &lines = ledra::node_lines(node);
    text = lines;
    lines.bytes = ledra_strbuf__initbuf;
    lines.capacity = 0;
    lines.length = 0;
  } else if (ledra::node_type_is_extension(node->type)) {
    ledra_extension_node &ext = node->variant.ext;
    if (ext.text_capacity > 0) {
      text.bytes = ext.text;
      text.capacity = ext.text_capacity;
      text.length = ext.text_length;
    }
    ext.text = nullptr;
    ext.text_capacity = ext.text_length = 0;
  } else if (ledra_node_extra *extra = ledra::node_extra(node)) {
    text = extra->content;
    extra->content.bytes = ledra_strbuf__initbuf;
    extra->content.capacity = extra->content.length = 0;
  }
  return text;
}

// Gives the node the text (taken from it or made with its allocator),
// where its type keeps it.  An empty text needs no side record.
static void S_put_text(ledra_node *node, const ledra_strbuf &text) {
  if (ledra::node_holds_lines(node)) {
    ledra::node_lines(node) = text;
  } else if (ledra::node_type_is_extension(node->type)) {
    ledra_extension_node &ext = node->variant.ext;
    ext.text = text.capacity > 0 ? text.bytes : nullptr;
    ext.text_capacity = text.capacity;
    ext.text_length = text.length;
  } else if (text.capacity > 0) {
    ledra::node_extra_make(node)->content = text;
  }
}

// The extension that marked the node, taken from it.
static ledra_syntax_extension *S_take_extension(ledra_node *node) {
  ledra_syntax_extension *extension = ledra::node_extension(node);
  if (ledra::node_type_is_extension(node->type))
    node->variant.ext.extension = nullptr;
  else if (ledra_node_extra *extra = ledra::node_extra(node))
    extra->extension = nullptr;
  return extension;
}

static void S_put_extension(ledra_node *node, ledra_syntax_extension *ext) {
  if (ledra::node_type_is_extension(node->type))
    node->variant.ext.extension = ext;
  else if (ext || ledra::node_extra(node))
    ledra::node_extra_make(node)->extension = ext;
  if (ext)
    node->flags |= LEDRA_NODE_FLAG_EXTENSION;
  else
    node->flags &= static_cast<uint8_t>(~LEDRA_NODE_FLAG_EXTENSION);
}

ledra_node *ledra_node_new_with_mem(ledra_node_type type, ledra_mem *mem) {
  ledra_node *node = ledra::node_alloc(mem);
  node->type = static_cast<uint16_t>(ledra_enum_argument(type));
  // The node is zero-filled but for the empty buffer of its lines.
  if (ledra::node_holds_lines(node))
    S_init_lines(node, mem);
  switch (node->type) {
  case LEDRA_NODE_HEADING:
    node->variant.heading.level = 1;
    break;
  case LEDRA_NODE_LIST:
    node->variant.list.list_type = LEDRA_BULLET_LIST;
    node->variant.list.start = 0;
    node->variant.list.tight = false;
    break;
  default:
    break;
  }
  return node;
}

ledra_node *ledra_node_new(ledra_node_type type) {
  // The code is masked to 16 bits, so what is passed on is a valid value.
  return ledra_node_new_with_mem(
      static_cast<ledra_node_type>(
          static_cast<uint16_t>(ledra_enum_argument(type))),
      &LEDRA_DEFAULT_MEM_ALLOCATOR);
}

void ledra_node_free(ledra_node *node) {
  if (!node)
    return;
  ledra::unlink_node(node);

  // Children are spliced in front of the nodes still to visit, so the
  // walk needs no stack whatever the depth.
  node_releaser memory;
  ledra_node *cur = node;
  while (cur) {
    ledra_mem *mem = LEDRA_NODE_MEM(cur);
    // Only nodes that something was attached to have hooks to call.  The
    // caller's data goes before the extension's payload.
    if (cur->flags & (LEDRA_NODE_FLAG_EXTRA | LEDRA_NODE_FLAG_EXTENSION)) {
      ledra_node_extra *extra = ledra::node_extra(cur);
      S_free_user_data(extra, mem);
      S_free_extension_data(cur);
      S_free_extra(cur, extra, mem);
    }
    // The node goes, so its text is only released, not reset.  Types that
    // hold lines have no payload strings.
    if (ledra::node_holds_lines(cur)) {
      const ledra_strbuf &lines = ledra::node_lines(cur);
      if (lines.capacity > 0)
        mem->free(lines.bytes);
    } else {
      if (ledra::node_type_is_extension(cur->type) &&
          cur->variant.ext.text_capacity > 0)
        mem->free(cur->variant.ext.text);
      S_free_node_as(cur);
    }
    ledra_node *next;
    if (cur->last_child) {
      cur->last_child->next = cur->next;
      next = cur->first_child;
    } else {
      next = cur->next;
    }
    memory.release(cur);
    cur = next;
  }
}

ledra_node_type ledra_node_get_type(ledra_node *node) {
  return node ? static_cast<ledra_node_type>(node->type) : LEDRA_NODE_NONE;
}

const char *ledra_node_get_type_string(ledra_node *node) {
  if (!node)
    return "NONE";
  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->get_type_string_func)
    return ext->get_type_string_func(ext, node);
  if (node->type == LEDRA_NODE_NONE)
    return "none";
  unsigned index = node->type & LEDRA_NODE_VALUE_MASK;
  const char *name = nullptr;
  if (ledra_node_type_is_block(node->type)) {
    if (index < sizeof(S_block_names) / sizeof(S_block_names[0]))
      name = S_block_names[index];
  } else if (ledra_node_type_is_inline(node->type)) {
    if (index < sizeof(S_inline_names) / sizeof(S_inline_names[0]))
      name = S_inline_names[index];
  }
  return name ? name : "<unknown>";
}

ledra_node *ledra_node_next(ledra_node *node) {
  return node ? node->next : nullptr;
}

ledra_node *ledra_node_previous(ledra_node *node) {
  return node ? node->previous : nullptr;
}

ledra_node *ledra_node_parent(ledra_node *node) {
  return node ? node->parent : nullptr;
}

ledra_node *ledra_node_first_child(ledra_node *node) {
  return node ? node->first_child : nullptr;
}

ledra_node *ledra_node_last_child(ledra_node *node) {
  return node ? node->last_child : nullptr;
}

int ledra_node_can_contain_type(ledra_node *node, ledra_node_type child_type) {
  if (!ledra_is_node_type_code(ledra_enum_argument(child_type)))
    return 0;
  if (child_type == LEDRA_NODE_DOCUMENT || !node)
    return 0;
  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->can_contain_func)
    return ext->can_contain_func(ext, node, child_type) != 0;
  return ledra::builtin_can_contain(node->type,
                                    static_cast<uint16_t>(child_type));
}

// Whether child may be placed under node: same allocator, no cycle, and
// the containment rules allow its type.
static bool S_can_contain(ledra_node *node, ledra_node *child) {
  if (!node || !child || node == child)
    return false;
  if (LEDRA_NODE_MEM(node) != LEDRA_NODE_MEM(child))
    return false;
  for (ledra_node *p = node->parent; p; p = p->parent)
    if (p == child)
      return false;
  return ledra_node_can_contain_type(
             node, static_cast<ledra_node_type>(child->type)) != 0;
}

// Types whose shape is not an inline offset.
static bool S_uses_shape(uint16_t type) {
  return type == LEDRA_NODE_CODE_BLOCK || type == LEDRA_NODE_HTML_BLOCK;
}

int ledra_node_set_type(ledra_node *node, ledra_node_type type) {
  if (!node || !ledra_is_node_type_code(ledra_enum_argument(type)))
    return 0;
  uint16_t new_type = static_cast<uint16_t>(type);
  if (new_type == node->type)
    return 1;
  uint16_t old_type = node->type;
  node->type = new_type;
  bool ok = S_can_contain(node->parent, node);
  node->type = old_type;
  if (!ok)
    return 0;
  // A built-in type has no room for an extension's payload: it is
  // released.  Between extension types it stays.
  if (ledra::node_type_is_extension(old_type) &&
      !ledra::node_type_is_extension(new_type)) {
    S_free_extension_data(node);
    node->variant.extension_data = nullptr;
  }
  // The text and the extension move with the node, between the payload
  // and the side record as the types keep them.
  ledra_strbuf text = S_take_text(node);
  ledra_syntax_extension *extension = S_take_extension(node);
  S_free_node_as(node);
  // A payload left by a type without strings (list numbers, a heading
  // level, extension data) must not be read as chunk pointers, nor the
  // fields of a built-in type as an extension's payload; lines are not
  // chunks either.
  ledra_chunk *strings[2];
  if ((ledra_node_payload_strings_as(node, new_type, strings) > 0 &&
       ledra_node_payload_strings_as(node, old_type, strings) == 0) ||
      ledra::node_type_is_extension(new_type) !=
          ledra::node_type_is_extension(old_type) ||
      ledra::node_holds_lines(node))
    memset(&node->variant, 0, sizeof(node->variant));
  // The fence and an HTML block's kind mean nothing to another type.
  if (S_uses_shape(old_type) || S_uses_shape(new_type))
    memset(&node->shape, 0, sizeof(node->shape));
  node->type = new_type;
  S_put_text(node, text);
  S_put_extension(node, extension);
  return 1;
}

void *ledra_node_get_user_data(ledra_node *node) {
  ledra_node_extra *extra = node ? ledra::node_extra(node) : nullptr;
  return extra ? extra->user_data : nullptr;
}

// Setting nothing on a node without a side record makes none.
int ledra_node_set_user_data(ledra_node *node, void *user_data) {
  if (!node)
    return 0;
  if (user_data || ledra::node_extra(node))
    ledra::node_extra_make(node)->user_data = user_data;
  return 1;
}

int ledra_node_set_user_data_free_func(ledra_node *node,
                                       ledra_free_func free_func) {
  if (!node)
    return 0;
  if (free_func || ledra::node_extra(node))
    ledra::node_extra_make(node)->user_data_free_func = free_func;
  return 1;
}

// The chunk that get/set_literal serve for this node, or null.  An open
// code or HTML block has none yet: its payload holds its lines.
static ledra_chunk *S_literal_chunk(ledra_node *node) {
  if (!node || ledra::node_holds_lines(node))
    return nullptr;
  switch (node->type) {
  case LEDRA_NODE_CODE_BLOCK:
    return &node->variant.code.literal;
  case LEDRA_NODE_HTML_BLOCK:
  case LEDRA_NODE_TEXT:
  case LEDRA_NODE_CODE:
  case LEDRA_NODE_HTML_INLINE:
  case LEDRA_NODE_FOOTNOTE_REFERENCE:
    return &node->variant.literal;
  default:
    return nullptr;
  }
}

static ledra_chunk *S_link_chunk(ledra_node *node, bool title) {
  if (!node ||
      (node->type != LEDRA_NODE_LINK && node->type != LEDRA_NODE_IMAGE))
    return nullptr;
  return title ? &node->variant.link.title : &node->variant.link.url;
}

static ledra_chunk *S_custom_chunk(ledra_node *node, bool on_exit) {
  if (!node || (node->type != LEDRA_NODE_CUSTOM_BLOCK &&
                node->type != LEDRA_NODE_CUSTOM_INLINE))
    return nullptr;
  return on_exit ? &node->variant.custom.on_exit
                 : &node->variant.custom.on_enter;
}

static ledra_chunk *S_fence_info_chunk(ledra_node *node) {
  if (!node || node->type != LEDRA_NODE_CODE_BLOCK ||
      ledra::node_holds_lines(node))
    return nullptr;
  return &node->variant.code.fence_info;
}

static const char *S_get_chunk(ledra_node *node, ledra_chunk *chunk) {
  return chunk ? ledra_chunk_cstr(LEDRA_NODE_MEM(node), chunk) : nullptr;
}

static int S_set_chunk(ledra_node *node, ledra_chunk *chunk, const char *s) {
  if (!chunk)
    return 0;
  ledra_chunk_assign_cstr(LEDRA_NODE_MEM(node), chunk, s);
  return 1;
}

const char *ledra_node_get_literal(ledra_node *node) {
  return S_get_chunk(node, S_literal_chunk(node));
}

int ledra_node_set_literal(ledra_node *node, const char *content) {
  return S_set_chunk(node, S_literal_chunk(node), content);
}

const char *ledra_node_get_string_content(ledra_node *node) {
  if (!node)
    return nullptr;
  return reinterpret_cast<const char *>(ledra::node_text(node).bytes);
}

int ledra_node_get_string_content_length(ledra_node *node) {
  return node ? ledra::node_text(node).length : 0;
}

int ledra_node_set_string_content(ledra_node *node, const char *content) {
  if (!node)
    return 0;
  ledra_strbuf text = S_take_text(node);
  ledra_strbuf_sets(&text, content);
  S_put_text(node, text);
  return 1;
}

int ledra_node_get_heading_level(ledra_node *node) {
  if (!node || node->type != LEDRA_NODE_HEADING)
    return 0;
  return node->variant.heading.level;
}

int ledra_node_set_heading_level(ledra_node *node, int level) {
  if (!node || node->type != LEDRA_NODE_HEADING || level < 1 || level > 6)
    return 0;
  node->variant.heading.level = level;
  return 1;
}

static bool S_is_list(const ledra_node *node) {
  return node && node->type == LEDRA_NODE_LIST;
}

ledra_list_type ledra_node_get_list_type(ledra_node *node) {
  if (!S_is_list(node))
    return LEDRA_NO_LIST;
  return static_cast<ledra_list_type>(node->variant.list.list_type);
}

int ledra_node_set_list_type(ledra_node *node, ledra_list_type type) {
  const int32_t raw = ledra_enum_argument(type);
  if (!S_is_list(node) ||
      (raw != LEDRA_BULLET_LIST && raw != LEDRA_ORDERED_LIST))
    return 0;
  node->variant.list.list_type = raw;
  return 1;
}

ledra_delim_type ledra_node_get_list_delim(ledra_node *node) {
  if (!S_is_list(node))
    return LEDRA_NO_DELIM;
  return static_cast<ledra_delim_type>(node->variant.list.delim);
}

int ledra_node_set_list_delim(ledra_node *node, ledra_delim_type delim) {
  const int32_t raw = ledra_enum_argument(delim);
  if (!S_is_list(node) ||
      (raw != LEDRA_PERIOD_DELIM && raw != LEDRA_PAREN_DELIM))
    return 0;
  node->variant.list.delim = raw;
  return 1;
}

int ledra_node_get_list_start(ledra_node *node) {
  return S_is_list(node) ? node->variant.list.start : 0;
}

int ledra_node_set_list_start(ledra_node *node, int start) {
  if (!S_is_list(node) || start < 0)
    return 0;
  node->variant.list.start = start;
  return 1;
}

int ledra_node_get_list_tight(ledra_node *node) {
  return S_is_list(node) ? node->variant.list.tight : 0;
}

int ledra_node_set_list_tight(ledra_node *node, int tight) {
  if (!S_is_list(node))
    return 0;
  node->variant.list.tight = tight == 1;
  return 1;
}

const char *ledra_node_get_fence_info(ledra_node *node) {
  return S_get_chunk(node, S_fence_info_chunk(node));
}

int ledra_node_set_fence_info(ledra_node *node, const char *info) {
  return S_set_chunk(node, S_fence_info_chunk(node), info);
}

int ledra_node_get_fenced(ledra_node *node, int *length, int *offset,
                          char *character) {
  if (!node || node->type != LEDRA_NODE_CODE_BLOCK)
    return 0;
  const ledra_fence &code = node->shape.code;
  if (length)
    *length = code.fence_length;
  if (offset)
    *offset = code.fence_indent;
  if (character)
    *character = static_cast<char>(code.fence_byte);
  return code.fenced;
}

int ledra_node_set_fenced(ledra_node *node, int fenced, int length, int offset,
                          char character) {
  if (!node || node->type != LEDRA_NODE_CODE_BLOCK)
    return 0;
  ledra_fence &code = node->shape.code;
  code.fenced = static_cast<int8_t>(fenced);
  code.fence_length = static_cast<uint8_t>(length);
  code.fence_indent = static_cast<uint8_t>(offset);
  code.fence_byte = static_cast<unsigned char>(character);
  return 1;
}

const char *ledra_node_get_url(ledra_node *node) {
  return S_get_chunk(node, S_link_chunk(node, false));
}

int ledra_node_set_url(ledra_node *node, const char *url) {
  return S_set_chunk(node, S_link_chunk(node, false), url);
}

const char *ledra_node_get_title(ledra_node *node) {
  return S_get_chunk(node, S_link_chunk(node, true));
}

int ledra_node_set_title(ledra_node *node, const char *title) {
  return S_set_chunk(node, S_link_chunk(node, true), title);
}

const char *ledra_node_get_on_enter(ledra_node *node) {
  return S_get_chunk(node, S_custom_chunk(node, false));
}

int ledra_node_set_on_enter(ledra_node *node, const char *on_enter) {
  return S_set_chunk(node, S_custom_chunk(node, false), on_enter);
}

const char *ledra_node_get_on_exit(ledra_node *node) {
  return S_get_chunk(node, S_custom_chunk(node, true));
}

int ledra_node_set_on_exit(ledra_node *node, const char *on_exit) {
  return S_set_chunk(node, S_custom_chunk(node, true), on_exit);
}

ledra_syntax_extension *ledra_node_get_syntax_extension(ledra_node *node) {
  return node ? ledra::node_extension(node) : nullptr;
}

int ledra_node_set_syntax_extension(ledra_node *node,
                                    ledra_syntax_extension *extension) {
  if (!node)
    return 0;
  S_put_extension(node, extension);
  return 1;
}

int ledra_node_get_start_line(ledra_node *node) {
  return node ? node->start_line : 0;
}

int ledra_node_get_start_column(ledra_node *node) {
  return node ? node->start_column : 0;
}

int ledra_node_get_end_line(ledra_node *node) {
  return node ? node->end_line : 0;
}

int ledra_node_get_end_column(ledra_node *node) {
  return node ? node->end_column : 0;
}

ledra_mem *ledra_node_get_mem(ledra_node *node) {
  return node ? LEDRA_NODE_MEM(node) : nullptr;
}

void *ledra_node_get_opaque(ledra_node *node) {
  return node && ledra::node_type_is_extension(node->type)
             ? node->variant.extension_data
             : nullptr;
}

int ledra_node_set_opaque(ledra_node *node, void *data) {
  if (!node || !ledra::node_type_is_extension(node->type))
    return 0;
  node->variant.extension_data = data;
  return 1;
}

void ledra_node_unlink(ledra_node *node) {
  if (!node)
    return;
  ledra::unlink_node(node);
  // Parsed inline texts point into the text of the paragraph or heading
  // they came from, which stays behind: the caller who now owns the node
  // may free that block first.
  if (ledra_node_type_is_inline(node->type))
    ledra_node_own(node);
}

// Parsed inline texts point into the text of the block they were parsed
// from (its lines, or an extension node's text).  A node that a placement
// moves out from under that block takes copies, so that it stays valid
// once the block goes; a move within the block (strikethrough's, say)
// copies nothing.

// The nearest of node and its ancestors that is not an inline node: the
// block whose text the inline nodes below it may borrow.  Null outside a
// block (in a fragment of inline nodes only), where nothing is borrowed:
// a node that leaves its block is made to own its texts, and an unlinked
// one does so itself.
static ledra_node *S_text_lender(ledra_node *node) {
  while (node && ledra_node_type_is_inline(node->type))
    node = node->parent;
  return node;
}

// The block child borrows from if it is to leave it for a place under
// new_parent, else null: it is no inline node, it is in no block, or it
// stays under the same parent.
static ledra_node *S_lender_left(ledra_node *child, ledra_node *new_parent) {
  if (!ledra_node_type_is_inline(child->type) || !child->parent ||
      child->parent == new_parent)
    return nullptr;
  return S_text_lender(child->parent);
}

// After the move: the moved subtree owns its texts if it left its block.
static void S_own_if_left(ledra_node *child, ledra_node *lender) {
  if (lender && S_text_lender(child->parent) != lender)
    ledra_node_own(child);
}

// Placing a node next to itself is refused: there is no such position, and
// relinking it would tie the node to itself.
static bool S_can_place_beside(ledra_node *node, ledra_node *sibling) {
  return node && sibling && node != sibling && node->parent &&
         S_can_contain(node->parent, sibling);
}

int ledra_node_insert_before(ledra_node *node, ledra_node *sibling) {
  if (!S_can_place_beside(node, sibling))
    return 0;
  ledra_node *lender = S_lender_left(sibling, node->parent);
  // Unlinked first: sibling may have been node's previous sibling.
  ledra::unlink_node(sibling);
  ledra::link_before(node, sibling);
  S_own_if_left(sibling, lender);
  return 1;
}

int ledra_node_insert_after(ledra_node *node, ledra_node *sibling) {
  if (!S_can_place_beside(node, sibling))
    return 0;
  ledra_node *lender = S_lender_left(sibling, node->parent);
  ledra::unlink_node(sibling);
  ledra::link_after(node, sibling);
  S_own_if_left(sibling, lender);
  return 1;
}

int ledra_node_replace(ledra_node *oldnode, ledra_node *newnode) {
  if (!ledra_node_insert_before(oldnode, newnode))
    return 0;
  ledra_node_unlink(oldnode);
  return 1;
}

int ledra_node_prepend_child(ledra_node *node, ledra_node *child) {
  if (!S_can_contain(node, child))
    return 0;
  ledra_node *lender = S_lender_left(child, node);
  ledra::unlink_node(child);
  ledra::link_first_child(node, child);
  S_own_if_left(child, lender);
  return 1;
}

int ledra_node_append_child(ledra_node *node, ledra_node *child) {
  if (!S_can_contain(node, child))
    return 0;
  ledra_node *lender = S_lender_left(child, node);
  ledra::unlink_node(child);
  ledra::link_last_child(node, child);
  S_own_if_left(child, lender);
  return 1;
}

static void S_report(FILE *out, const char *link, ledra_node *node) {
  if (!out)
    return;
  fprintf(out, "Invalid '%s' in node type %s at %d:%d\n", link,
          ledra_node_get_type_string(node), node->start_line,
          node->start_column);
}

int ledra_node_check(ledra_node *node, FILE *out) {
  if (!node)
    return 0;
  int errors = 0;
  ledra_node *cur = node;
  for (;;) {
    // Down the first children, trusting first_child and mending the back
    // links of each child reached.
    while (cur->first_child) {
      ledra_node *child = cur->first_child;
      if (child->previous) {
        S_report(out, "prev", child);
        ++errors;
        child->previous = nullptr;
      }
      if (child->parent != cur) {
        S_report(out, "parent", child);
        ++errors;
        child->parent = cur;
      }
      cur = child;
    }
    // Then across to the next sibling, or up while there is none.
    for (;;) {
      if (cur == node)
        return errors;
      ledra_node *sibling = cur->next;
      if (sibling) {
        if (sibling->previous != cur) {
          S_report(out, "prev", sibling);
          ++errors;
          sibling->previous = cur;
        }
        if (sibling->parent != cur->parent) {
          S_report(out, "parent", sibling);
          ++errors;
          sibling->parent = cur->parent;
        }
        cur = sibling;
        break;
      }
      ledra_node *parent = cur->parent;
      if (parent->last_child != cur) {
        S_report(out, "last_child", parent);
        ++errors;
        parent->last_child = cur;
      }
      cur = parent;
    }
  }
}
