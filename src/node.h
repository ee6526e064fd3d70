// The node record behind the opaque ledra_node of the public interface,
// with its per-type payload, and the helpers the parser and renderers share.
#ifndef LEDRA_NODE_H
#define LEDRA_NODE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "checks.h"
#include "ledra.h"
#include "ledra_extension.h"

inline bool ledra_node_type_is_block(uint16_t type) {
  return (type & LEDRA_NODE_TYPE_MASK) == LEDRA_NODE_TYPE_BLOCK;
}

inline bool ledra_node_type_is_inline(uint16_t type) {
  return (type & LEDRA_NODE_TYPE_MASK) == LEDRA_NODE_TYPE_INLINE;
}

namespace ledra {

// The built-in containment rules: whether a node of type parent, when no
// extension answers for it, may hold a child of type child.
inline bool builtin_can_contain(uint16_t parent, uint16_t child) {
  switch (parent) {
  case LEDRA_NODE_DOCUMENT:
  case LEDRA_NODE_BLOCK_QUOTE:
  case LEDRA_NODE_ITEM:
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
    return ledra_node_type_is_block(child) && child != LEDRA_NODE_ITEM &&
           child != LEDRA_NODE_DOCUMENT;
  case LEDRA_NODE_LIST:
    return child == LEDRA_NODE_ITEM;
  case LEDRA_NODE_CUSTOM_BLOCK:
    return child != LEDRA_NODE_DOCUMENT;
  case LEDRA_NODE_PARAGRAPH:
  case LEDRA_NODE_HEADING:
  case LEDRA_NODE_EMPH:
  case LEDRA_NODE_STRONG:
  case LEDRA_NODE_LINK:
  case LEDRA_NODE_IMAGE:
  case LEDRA_NODE_CUSTOM_INLINE:
    return ledra_node_type_is_inline(child);
  default:
    return false;
  }
}

} // namespace ledra

struct ledra_list {
  int32_t list_type; // ledra_list_type
  int32_t marker_indent;
  int32_t content_indent;
  int32_t start;
  int32_t delim; // ledra_delim_type
  unsigned char bullet_byte;
  bool tight;
};

// A code block's fence, kept beside the payload: it is needed both while
// the block is open (when the payload holds its lines) and after.
struct ledra_fence {
  uint8_t fence_length;
  uint8_t fence_indent;
  unsigned char fence_byte;
  int8_t fenced;
};

// A closed code block's strings.
struct ledra_code {
  ledra_chunk fence_info;
  ledra_chunk literal;
};

// Fits the eight bytes in front of the lines' buffer (ledra_lines).
struct ledra_heading {
  int32_t level;
  bool setext;
};

// The payload of the blocks that collect lines (paragraphs and headings
// always, code and HTML blocks while open): the text after the first eight
// bytes, which stay with the type's own fields (a heading's level).  The
// buffer's allocator is the node's own.
struct ledra_lines {
  unsigned char type_fields[8];
  ledra_strbuf content;
};

struct ledra_link {
  ledra_chunk url;
  ledra_chunk title;
};

struct ledra_custom {
  ledra_chunk on_enter;
  ledra_chunk on_exit;
};

enum ledra_node_flags : uint8_t {
  LEDRA_NODE_FLAG_OPEN = 1 << 0,
  LEDRA_NODE_FLAG_LAST_LINE_BLANK = 1 << 1,
  // List tightness when link reference definitions leave no node: an item
  // whose last block held only definitions (since removed) and was
  // followed by a blank line; and an item in which a block came after that
  // blank line, so two of its blocks had a blank line between them.
  LEDRA_NODE_FLAG_BLANK_AFTER_DEFINITIONS = 1 << 2,
  LEDRA_NODE_FLAG_BLANK_BETWEEN_BLOCKS = 1 << 3,
  // The node has a side record (ledra_node_extra).
  LEDRA_NODE_FLAG_EXTRA = 1 << 4,
  // A syntax extension marked the node: renderers and the block parser ask
  // every node, and most have none.
  LEDRA_NODE_FLAG_EXTENSION = 1 << 5,
};

// An extension type's payload: the extension's own pointer, the extension
// that made the node, and the node's text (table cells keep theirs here),
// owned, or null while empty.
struct ledra_extension_node {
  void *data;
  ledra_syntax_extension *extension;
  unsigned char *text;
  int32_t text_capacity;
  int32_t text_length;
};

// What few nodes carry, kept out of the node so that the many do not pay
// for it: a caller's data, and for built-in types the syntax extension
// that marked the node and a text the type keeps none of in its payload
// (a task item's mark).  Made on first use.
struct ledra_node_extra {
  void *user_data;
  ledra_free_func user_data_free_func;
  ledra_syntax_extension *extension;
  ledra_strbuf content;
};

// The node is 96 bytes: its links, its positions, a few bytes of type
// state, and a 32-byte payload whose layout depends on the type.  Its
// allocator is its slab's (node_slab below); rare fields are in a side
// record the slab finds by slot.
struct ledra_node {
  ledra_node *next;
  ledra_node *previous;
  ledra_node *parent;
  ledra_node *first_child;
  ledra_node *last_child;

  int32_t start_line;
  int32_t start_column;
  int32_t end_line;
  int32_t end_column;
  uint16_t type;
  uint8_t flags;
  // The node's slot plus one in the node slab it was carved from (node.cc);
  // never 0.
  uint8_t slab_slot;

  // State of the type that outlives the block's open phase, beside the
  // payload because while a block is open its payload holds its lines.
  union {
    // Headings and footnote definitions: bytes of the line before the
    // text, which shift the inline positions.
    int32_t internal_offset;
    ledra_fence code;
    // Kind (1 to 7) of an HTML block while it is open.
    int32_t html_block_kind;
  } shape;

  // extension_data comes first so that "the first word of the payload"
  // is the extension's pointer whatever the type.
  union {
    void *extension_data;
    ledra_chunk literal;
    ledra_list list;
    ledra_code code;
    ledra_heading heading;
    ledra_link link;
    ledra_custom custom;
    ledra_lines lines;
    ledra_extension_node ext;
  } variant;
};

static_assert(sizeof(void *) != 8 || sizeof(ledra_node) == 96,
              "nodes are kept small on purpose");
static_assert(offsetof(ledra_extension_node, data) == 0,
              "an extension's pointer is the first word of the payload");
static_assert(sizeof(ledra_heading) <= sizeof(ledra_lines::type_fields),
              "a heading's fields sit in front of its lines");

namespace ledra {

// A block of nodes carved from one allocation of the document's allocator;
// a node made on its own is a slab of one.  The slab gives its nodes their
// allocator and their side records.
struct node_superslab;

struct node_slab {
  ledra_mem *mem;
  node_superslab *super;    // the block the slab was carved from, or null
  ledra_node *free_nodes;   // freed slots to carve again, linked through next
  ledra_node_extra **extra; // per slot; null until a node needs one
  uint32_t live;            // nodes carved and not freed, plus one while held
  uint16_t used;            // slots carved so far
  uint16_t capacity;        // slots in nodes[]
  bool held;                // the pool still carves from this slab
#ifdef LEDRA_DEBUG_CHECKS
  uint32_t tag; // NODE_SLAB_TAG: what slab_of finds is a slab
#endif
  alignas(ledra_node) unsigned char nodes[1];
};

#ifdef LEDRA_DEBUG_CHECKS
constexpr uint32_t NODE_SLAB_TAG = 0x51AB51ABu;
#endif

inline node_slab *slab_of(const ledra_node *node) {
  const unsigned char *first =
      reinterpret_cast<const unsigned char *>(node - (node->slab_slot - 1));
  auto *slab = reinterpret_cast<node_slab *>(
      const_cast<unsigned char *>(first - offsetof(node_slab, nodes)));
#ifdef LEDRA_DEBUG_CHECKS
  LEDRA_CHECK(node->slab_slot >= 1 && slab->tag == NODE_SLAB_TAG &&
                  node->slab_slot <= slab->capacity,
              "a node's slab found from its slot is the slab that holds it");
#endif
  return slab;
}

inline ledra_mem *node_mem(const ledra_node *node) {
  return slab_of(node)->mem;
}

// The node's side record, or null.  The slab's table is read with acquire:
// another thread may have made it for a different slot.
inline ledra_node_extra *node_extra(const ledra_node *node) {
  if (!(node->flags & LEDRA_NODE_FLAG_EXTRA))
    return nullptr;
  ledra_node_extra **table =
      __atomic_load_n(&slab_of(node)->extra, __ATOMIC_ACQUIRE);
  return table[node->slab_slot - 1];
}

// The node's side record, made if it has none.
[[nodiscard]] ledra_node_extra *node_extra_make(ledra_node *node);

// Frees the node's side record extra, made with mem (its user data is
// already released); nothing for null.
void node_extra_free(ledra_node *node, ledra_node_extra *extra, ledra_mem *mem);

// Types that extensions hand out (above the built-in ones).  Only these
// keep an extension's payload: in built-in types the same storage holds
// the type's own fields (list numbers, strings).
inline bool node_type_is_extension(uint16_t type) {
  if (ledra_node_type_is_block(type))
    return type > LEDRA_NODE_FOOTNOTE_DEFINITION;
  return ledra_node_type_is_inline(type) &&
         type > LEDRA_NODE_FOOTNOTE_REFERENCE;
}

inline ledra_syntax_extension *node_extension(const ledra_node *node) {
  if (!(node->flags & LEDRA_NODE_FLAG_EXTENSION))
    return nullptr;
  if (node_type_is_extension(node->type))
    return node->variant.ext.extension;
  ledra_node_extra *extra = node_extra(node);
  return extra ? extra->extension : nullptr;
}

// Whether the node's text lives in its payload (ledra_lines).
inline bool node_holds_lines(const ledra_node *node) {
  switch (node->type) {
  case LEDRA_NODE_PARAGRAPH:
  case LEDRA_NODE_HEADING:
    return true;
  case LEDRA_NODE_CODE_BLOCK:
  case LEDRA_NODE_HTML_BLOCK:
    return (node->flags & LEDRA_NODE_FLAG_OPEN) != 0;
  default:
    return false;
  }
}

// The payload member that the node's state says is live.  A code or HTML
// block's payload holds its lines while the block is open and its strings
// once it is closed; the debug checks assert that the member read is the
// live one.
inline ledra_strbuf &node_lines(ledra_node *node) {
  LEDRA_CHECK(node_holds_lines(node), "the payload member read matches the "
                                      "node's state: the lines of a block "
                                      "that holds none");
  return node->variant.lines.content;
}

// The lines of a code or HTML block that finalization is turning into its
// strings: the block is closed, and its payload is still its lines.
inline ledra_strbuf &node_lines_at_close(ledra_node *node) {
  LEDRA_CHECK((node->type == LEDRA_NODE_CODE_BLOCK ||
               node->type == LEDRA_NODE_HTML_BLOCK) &&
                  !(node->flags & LEDRA_NODE_FLAG_OPEN),
              "the payload member read matches the node's state: the lines "
              "of a block that is not being closed");
  return node->variant.lines.content;
}

// The node's text, wherever its type keeps it (ledra_node_get_string_content
// and ledra_node_set_string_content), as a borrowed chunk; never null.
inline ledra_chunk node_text(const ledra_node *node) {
  const unsigned char *bytes = nullptr;
  int32_t length = 0;
  if (node_holds_lines(node)) {
    bytes = node->variant.lines.content.bytes;
    length = node->variant.lines.content.length;
  } else if (node_type_is_extension(node->type)) {
    bytes = node->variant.ext.text;
    length = node->variant.ext.text_length;
  } else if (ledra_node_extra *extra = node_extra(node)) {
    bytes = extra->content.bytes;
    length = extra->content.length;
  }
  ledra_chunk text = {
      const_cast<unsigned char *>(bytes ? bytes : ledra_strbuf__initbuf),
      length, 0};
  return text;
}

} // namespace ledra

#define LEDRA_NODE_MEM(node) (ledra::node_mem(node))

namespace ledra {

// Where a parser carves the nodes of the document it builds: slabs of many
// nodes taken from the document's allocator, so that building and freeing
// a tree costs a few allocations instead of one per node.  Each node can
// still be freed on its own; its slab goes back to the allocator with its
// last node.  The pool holds its current slab until released.
struct node_pool {
  ledra_mem *mem;
  node_slab *slab;       // the slab being carved; null before the first node
  node_superslab *super; // where full-size slabs are carved, once many are
  uint32_t slabs;        // slabs made so far
};

// Lets the pool's current slab go (it is freed once its nodes all are),
// and the block it carves slabs from.
void node_pool_release(node_pool *pool);

// While such a scope is open on a thread, the nodes made on that thread with
// the pool's allocator come from the pool.  Scopes nest.
class node_pool_scope {
public:
  explicit node_pool_scope(node_pool *pool);
  ~node_pool_scope();
  node_pool_scope(const node_pool_scope &) = delete;
  node_pool_scope &operator=(const node_pool_scope &) = delete;

private:
  node_pool *outer_;
};

// The pool of the innermost scope open on this thread, or null.
extern thread_local node_pool *open_node_pool
    __attribute__((tls_model("initial-exec")));

[[nodiscard]] ledra_node *node_alloc_slow(ledra_mem *mem);

// Zero-filled memory for one node made with mem, from the open pool when it
// serves mem.  The node is freed by ledra_node_free.  Inlined: every node
// comes here, and nearly all from the free list or the room of the pool's
// slab.
[[nodiscard]] inline ledra_node *node_alloc(ledra_mem *mem) {
  node_pool *pool = open_node_pool;
  node_slab *slab = pool && pool->mem == mem ? pool->slab : nullptr;
  ledra_node *node;
  uint8_t slot;
  if (slab && slab->free_nodes) {
    node = slab->free_nodes;
    LEDRA_UNPOISON(node, sizeof(*node));
    slab->free_nodes = node->next;
    slot = node->slab_slot;
  } else if (slab && slab->used < slab->capacity) {
    node = reinterpret_cast<ledra_node *>(slab->nodes) + slab->used++;
    LEDRA_UNPOISON(node, sizeof(*node));
    slot = static_cast<uint8_t>(slab->used);
  } else {
    return node_alloc_slow(mem);
  }
  static constexpr ledra_node zero = {};
  memcpy(static_cast<void *>(node), &zero, sizeof(*node));
  node->slab_slot = slot;
  ++slab->live;
  return node;
}

// Lowers the slab's count by n; true when that left nothing in it, and
// the slab is then to be freed (slab_free).
inline bool slab_lower(node_slab *slab, uint32_t n) {
  const uint32_t before = __atomic_fetch_sub(&slab->live, n, __ATOMIC_ACQ_REL);
  LEDRA_CHECK(before >= n, "slab live counts never go below zero");
  return before == n;
}
void slab_free(node_slab *slab);

// Gives the memory of nodes back to their slabs one by one, each slab's
// count lowered once per run of nodes from it: a subtree's nodes mostly lie
// together.  A slot of the pool's own slab is carved again; any other goes
// with its slab.  Freed slots are poisoned for AddressSanitizer.
class node_releaser {
public:
  node_releaser() = default;
  node_releaser(const node_releaser &) = delete;
  node_releaser &operator=(const node_releaser &) = delete;
  ~node_releaser() { flush(); }

  void release(ledra_node *node) {
    node_slab *slab = slab_of(node);
    if (slab->held) {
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
    if (slab_ && slab_lower(slab_, count_))
      slab_free(slab_);
    slab_ = nullptr;
    count_ = 0;
  }

  node_slab *slab_ = nullptr;
  uint32_t count_ = 0;
};

// The node's text taken out of wherever its type keeps it (its lines, an
// extension type's text, the side record), leaving it empty there; and
// given back where the node's type, perhaps a new one, keeps it.
ledra_strbuf node_take_text(ledra_node *node);
void node_put_text(ledra_node *node, const ledra_strbuf &text);
// The same for the syntax extension that marked the node.
ledra_syntax_extension *node_take_extension(ledra_node *node);
void node_put_extension(ledra_node *node, ledra_syntax_extension *ext);

} // namespace ledra

// Highest node type codes handed out so far in each class (extensions add
// types above the built-in ones).  Process-wide, not thread-safe.
extern ledra_node_type LEDRA_NODE_LAST_BLOCK;
extern ledra_node_type LEDRA_NODE_LAST_INLINE;

// Leaves produce a single enter event and no exit event.
inline bool ledra_node_is_leaf(const ledra_node *node) {
  switch (node->type) {
  case LEDRA_NODE_HTML_BLOCK:
  case LEDRA_NODE_THEMATIC_BREAK:
  case LEDRA_NODE_CODE_BLOCK:
  case LEDRA_NODE_TEXT:
  case LEDRA_NODE_SOFTBREAK:
  case LEDRA_NODE_LINEBREAK:
  case LEDRA_NODE_CODE:
  case LEDRA_NODE_HTML_INLINE:
    return true;
  default:
    return false;
  }
}

// Type codes are 16 bits wide; other integers name no type at all.
inline bool ledra_is_node_type_code(int32_t raw) {
  return raw >= 0 && raw <= UINT16_MAX;
}

// Line numbers stop at INT32_MAX: past 2^31 - 1 lines every position
// names that last line instead of overflowing.  count is not negative.
inline int32_t ledra_lines_after(int32_t line, int32_t count) {
  return line > INT32_MAX - count ? INT32_MAX : line + count;
}

// The integer a caller passed where the interface names an enum.  C lets
// any int stand there, but in C++ reading a value outside the enum's range
// as the enum is undefined, so its bits are read as the int they are and
// checked as one.
template <typename E> inline int32_t ledra_enum_argument(const E &value) {
  static_assert(sizeof(E) == sizeof(int32_t), "enums are passed as int");
  int32_t raw;
  memcpy(&raw, &value, sizeof(raw));
  return raw;
}

// The payload strings a node holds as the given type: fills strings with
// at most two of them and returns how many.  Freeing a node releases
// them and ledra_node_own makes them owned.
inline int ledra_node_payload_strings_as(ledra_node *node, uint16_t type,
                                         ledra_chunk *strings[2]) {
  switch (type) {
  case LEDRA_NODE_CODE_BLOCK:
    // An open block's payload holds its lines instead.
    if (node->flags & LEDRA_NODE_FLAG_OPEN)
      return 0;
    strings[0] = &node->variant.code.fence_info;
    strings[1] = &node->variant.code.literal;
    return 2;
  case LEDRA_NODE_HTML_BLOCK:
    if (node->flags & LEDRA_NODE_FLAG_OPEN)
      return 0;
    strings[0] = &node->variant.literal;
    return 1;
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
  case LEDRA_NODE_TEXT:
  case LEDRA_NODE_CODE:
  case LEDRA_NODE_HTML_INLINE:
  case LEDRA_NODE_FOOTNOTE_REFERENCE:
    strings[0] = &node->variant.literal;
    return 1;
  case LEDRA_NODE_CUSTOM_BLOCK:
  case LEDRA_NODE_CUSTOM_INLINE:
    strings[0] = &node->variant.custom.on_enter;
    strings[1] = &node->variant.custom.on_exit;
    return 2;
  case LEDRA_NODE_LINK:
  case LEDRA_NODE_IMAGE:
    strings[0] = &node->variant.link.url;
    strings[1] = &node->variant.link.title;
    return 2;
  default:
    return 0;
  }
}

inline int ledra_node_payload_strings(ledra_node *node,
                                      ledra_chunk *strings[2]) {
  return ledra_node_payload_strings_as(node, node->type, strings);
}

// ---------------------------------------------------------------------------
// Tree links
//
// The pointer surgery of linking and unlinking, without the containment
// checks of the public editing functions: those check and then call these,
// and the parsers, which only link nodes they have just made into places
// that can hold them, call these directly.
// ---------------------------------------------------------------------------

namespace ledra {

// Takes node out of its parent's and siblings' links and clears its own.
inline void unlink_node(ledra_node *node) {
  if (node->previous)
    node->previous->next = node->next;
  if (node->next)
    node->next->previous = node->previous;
  if (ledra_node *parent = node->parent) {
    if (parent->first_child == node)
      parent->first_child = node->next;
    if (parent->last_child == node)
      parent->last_child = node->previous;
  }
  node->next = node->previous = node->parent = nullptr;
}

// The link functions below take a child or sibling that is linked nowhere.
inline void link_last_child(ledra_node *parent, ledra_node *child) {
  child->parent = parent;
  child->next = nullptr;
  child->previous = parent->last_child;
  if (parent->last_child)
    parent->last_child->next = child;
  else
    parent->first_child = child;
  parent->last_child = child;
}

inline void link_before(ledra_node *node, ledra_node *sibling) {
  sibling->parent = node->parent;
  sibling->next = node;
  sibling->previous = node->previous;
  if (node->previous)
    node->previous->next = sibling;
  else if (node->parent)
    node->parent->first_child = sibling;
  node->previous = sibling;
}

// node must have a parent.
inline void link_after(ledra_node *node, ledra_node *sibling) {
  if (node->next)
    link_before(node->next, sibling);
  else
    link_last_child(node->parent, sibling);
}

inline void link_first_child(ledra_node *parent, ledra_node *child) {
  if (parent->first_child)
    link_before(parent->first_child, child);
  else
    link_last_child(parent, child);
}

} // namespace ledra

#endif
