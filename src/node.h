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
  // The node's end was set through ledra_node_set_end_position: closing the
  // block keeps it (an extension may know the end before the parser does).
  LEDRA_NODE_FLAG_END_SET = 1 << 6,
};

// An extension type's payload: the extension's own pointer, the extension
// that made the node, and the node's text (table cells keep theirs here):
// owned (text_capacity > 0), borrowed from the node's parent (text set,
// text_capacity 0; ledra_node_borrow_string_content), or null while empty.
struct ledra_extension_node {
  void *data;
  ledra_syntax_extension *extension;
  unsigned char *text;
  int32_t text_capacity;
  int32_t text_length;
};

// What few nodes carry, kept out of the node so that the many do not pay
// for it: a caller's data, and for built-in types the syntax extension
// that marked the node, that extension's payload (a heading's id) and a
// text the type keeps none of in its payload (a task item's mark).  Made
// on first use.
struct ledra_node_extra {
  void *user_data;
  ledra_free_func user_data_free_func;
  ledra_syntax_extension *extension;
  void *extension_data;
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

// ---------------------------------------------------------------------------
// The built-in node types
//
// What each built-in type is, one row per type in the order of the type
// codes: its name, whether it is a leaf (one enter event, no exit), what
// it may contain, whether its payload holds its lines (always, or while it
// is open), whether the inline pass parses its text, and the chunks of its
// payload: the one the literal getters serve and those the node owns or
// borrows (released with the node, made its own by ledra_node_own).  The
// rows are checked against the node's layout below; the questions about a
// type are answered from them, not from switches of their own.
// ---------------------------------------------------------------------------

namespace ledra {

// What a type may contain, when no extension answers for its node.
enum class node_children : uint8_t {
  none,    // nothing: leaves, and a footnote reference
  blocks,  // any block but an item or a document
  items,   // items only
  any,     // anything but a document
  inlines, // inline nodes
};

// Where a type's text is while it is parsed.
enum class node_lines : uint8_t {
  never,      // the payload holds the type's own fields
  always,     // its lines, which the inline pass reads
  while_open, // its lines, which finalization turns into its strings; its
              // shape holds the state kept across (fence, HTML kind)
};

// A chunk of the payload, by its offset in the node; 0 for none.
using node_slot = uint8_t;

struct node_type_info {
  uint16_t type;
  const char *name;       // ledra_node_get_type_string's answer
  bool leaf;              // one enter event, no exit event
  node_children children; // what it may contain
  node_lines lines;       // when its payload holds its lines
  bool inline_content;    // the inline pass parses its lines
  node_slot literal;      // the chunk ledra_node_get_literal serves
  node_slot strings[2];   // the chunks it holds once closed
};

#define LEDRA_SLOT(member)                                                     \
  static_cast<ledra::node_slot>(offsetof(ledra_node, variant.member))

// clang-format off
inline constexpr node_type_info BUILTIN_TYPES[] = {
  // type, name, leaf, children, lines, inline content, literal, strings
  {LEDRA_NODE_DOCUMENT, "document", false,
   node_children::blocks, node_lines::never, false, 0, {0, 0}},
  {LEDRA_NODE_BLOCK_QUOTE, "block_quote", false,
   node_children::blocks, node_lines::never, false, 0, {0, 0}},
  {LEDRA_NODE_LIST, "list", false,
   node_children::items, node_lines::never, false, 0, {0, 0}},
  {LEDRA_NODE_ITEM, "item", false,
   node_children::blocks, node_lines::never, false, 0, {0, 0}},
  {LEDRA_NODE_CODE_BLOCK, "code_block", true,
   node_children::none, node_lines::while_open, false,
   LEDRA_SLOT(code.literal),
   {LEDRA_SLOT(code.fence_info), LEDRA_SLOT(code.literal)}},
  {LEDRA_NODE_HTML_BLOCK, "html_block", true,
   node_children::none, node_lines::while_open, false,
   LEDRA_SLOT(literal), {LEDRA_SLOT(literal), 0}},
  {LEDRA_NODE_CUSTOM_BLOCK, "custom_block", false,
   node_children::any, node_lines::never, false,
   0, {LEDRA_SLOT(custom.on_enter), LEDRA_SLOT(custom.on_exit)}},
  {LEDRA_NODE_PARAGRAPH, "paragraph", false,
   node_children::inlines, node_lines::always, true, 0, {0, 0}},
  {LEDRA_NODE_HEADING, "heading", false,
   node_children::inlines, node_lines::always, true, 0, {0, 0}},
  {LEDRA_NODE_THEMATIC_BREAK, "thematic_break", true,
   node_children::none, node_lines::never, false, 0, {0, 0}},
  // Its label, which the literal getters do not serve.
  {LEDRA_NODE_FOOTNOTE_DEFINITION, "footnote_definition", false,
   node_children::blocks, node_lines::never, false,
   0, {LEDRA_SLOT(literal), 0}},

  {LEDRA_NODE_TEXT, "text", true,
   node_children::none, node_lines::never, false,
   LEDRA_SLOT(literal), {LEDRA_SLOT(literal), 0}},
  {LEDRA_NODE_SOFTBREAK, "softbreak", true,
   node_children::none, node_lines::never, false, 0, {0, 0}},
  {LEDRA_NODE_LINEBREAK, "linebreak", true,
   node_children::none, node_lines::never, false, 0, {0, 0}},
  {LEDRA_NODE_CODE, "code", true,
   node_children::none, node_lines::never, false,
   LEDRA_SLOT(literal), {LEDRA_SLOT(literal), 0}},
  {LEDRA_NODE_HTML_INLINE, "html_inline", true,
   node_children::none, node_lines::never, false,
   LEDRA_SLOT(literal), {LEDRA_SLOT(literal), 0}},
  {LEDRA_NODE_CUSTOM_INLINE, "custom_inline", false,
   node_children::inlines, node_lines::never, false,
   0, {LEDRA_SLOT(custom.on_enter), LEDRA_SLOT(custom.on_exit)}},
  {LEDRA_NODE_EMPH, "emph", false,
   node_children::inlines, node_lines::never, false, 0, {0, 0}},
  {LEDRA_NODE_STRONG, "strong", false,
   node_children::inlines, node_lines::never, false, 0, {0, 0}},
  {LEDRA_NODE_LINK, "link", false,
   node_children::inlines, node_lines::never, false,
   0, {LEDRA_SLOT(link.url), LEDRA_SLOT(link.title)}},
  {LEDRA_NODE_IMAGE, "image", false,
   node_children::inlines, node_lines::never, false,
   0, {LEDRA_SLOT(link.url), LEDRA_SLOT(link.title)}},
  // Its label, which the literal getters serve.
  {LEDRA_NODE_FOOTNOTE_REFERENCE, "footnote_reference", false,
   node_children::none, node_lines::never, false,
   LEDRA_SLOT(literal), {LEDRA_SLOT(literal), 0}},
};
// clang-format on

#undef LEDRA_SLOT

inline constexpr size_t BUILTIN_TYPE_COUNT =
    sizeof(BUILTIN_TYPES) / sizeof(BUILTIN_TYPES[0]);

// The questions are asked of every node, so they are answered from values
// computed from the rows: a type's index (blocks 0 to 15 by number,
// inline types 16 to 31) picks one bit of a mask or one entry of a table.
// Other codes (extension types numbered past 15, codes of no class) have
// no index and answer no.
constexpr unsigned NO_INDEX = 32;
constexpr unsigned builtin_index(uint16_t type) {
  const unsigned block = type - unsigned{LEDRA_NODE_TYPE_BLOCK};
  if (block < 16)
    return block;
  const unsigned inline_number = type - unsigned{LEDRA_NODE_TYPE_INLINE};
  return inline_number < 16 ? 16 + inline_number : NO_INDEX;
}

// Row number plus one of each index (0: not a built-in type).
inline constexpr auto BUILTIN_ROWS = [] {
  struct rows {
    uint8_t at[NO_INDEX + 1];
  } r{};
  for (size_t i = 0; i < BUILTIN_TYPE_COUNT; ++i)
    r.at[builtin_index(BUILTIN_TYPES[i].type)] = static_cast<uint8_t>(i + 1);
  return r;
}();

// The built-in row of type, or null for any other code.
constexpr const node_type_info *builtin_type(uint16_t type) {
  const uint8_t row = BUILTIN_ROWS.at[builtin_index(type)];
  return row ? &BUILTIN_TYPES[row - 1] : nullptr;
}

// One bit per index for the rows that answer yes.
template <typename Question>
constexpr uint32_t builtin_mask(Question question) {
  uint32_t mask = 0;
  for (const node_type_info &row : BUILTIN_TYPES)
    if (question(row))
      mask |= uint32_t{1} << builtin_index(row.type);
  return mask;
}

// Whether the type numbered number in its class has its bit in Bits (the
// class's sixteen bits of a mask).  Bits that form one run are a single
// compare, as a switch over those types compiles to; others a range check
// and a bit test.
template <uint32_t Bits> constexpr bool class_bit(unsigned number) {
  if constexpr (Bits == 0) {
    return false;
  } else {
    constexpr unsigned low = static_cast<unsigned>(__builtin_ctz(Bits));
    constexpr unsigned high = 31 - static_cast<unsigned>(__builtin_clz(Bits));
    if constexpr (((Bits >> low) & ((Bits >> low) + 1)) == 0)
      return number - low <= high - low;
    else
      return number < 16 && ((Bits >> number) & 1);
  }
}

// Whether type has its bit in Mask.
template <uint32_t Mask> constexpr bool builtin_has(uint16_t type) {
  return class_bit<(Mask & 0xFFFFu)>(type - unsigned{LEDRA_NODE_TYPE_BLOCK}) ||
         class_bit<(Mask >> 16)>(type - unsigned{LEDRA_NODE_TYPE_INLINE});
}

inline constexpr uint32_t LEAF_TYPES =
    builtin_mask([](const node_type_info &t) { return t.leaf; });
inline constexpr uint32_t LINES_ALWAYS = builtin_mask(
    [](const node_type_info &t) { return t.lines == node_lines::always; });
inline constexpr uint32_t LINES_WHILE_OPEN = builtin_mask(
    [](const node_type_info &t) { return t.lines == node_lines::while_open; });
inline constexpr uint32_t INLINE_CONTENT =
    builtin_mask([](const node_type_info &t) { return t.inline_content; });

// The last built-in code of each class: extensions number theirs above.
constexpr uint16_t last_builtin(unsigned type_class) {
  uint16_t last = 0;
  for (const node_type_info &t : BUILTIN_TYPES)
    if ((t.type & LEDRA_NODE_TYPE_MASK) == type_class)
      last = t.type;
  return last;
}
inline constexpr uint16_t LAST_BUILTIN_BLOCK =
    last_builtin(LEDRA_NODE_TYPE_BLOCK);
inline constexpr uint16_t LAST_BUILTIN_INLINE =
    last_builtin(LEDRA_NODE_TYPE_INLINE);

// What freeing and owning a node need of its type, from one entry per
// index: its two string slots (the first in the low byte), and whether its
// payload holds its lines always or while it is open.
constexpr uint32_t FACT_LINES_ALWAYS = 1u << 16;
constexpr uint32_t FACT_LINES_WHILE_OPEN = 1u << 17;
inline constexpr auto BUILTIN_FACTS = [] {
  struct facts {
    uint32_t at[NO_INDEX + 1];
  } r{};
  for (const node_type_info &row : BUILTIN_TYPES)
    r.at[builtin_index(row.type)] =
        static_cast<uint32_t>(row.strings[0] | row.strings[1] << 8) |
        (row.lines == node_lines::always ? FACT_LINES_ALWAYS : 0) |
        (row.lines == node_lines::while_open ? FACT_LINES_WHILE_OPEN : 0);
  return r;
}();

// Whether a node of the type whose facts these are holds its lines, given
// its flags.
constexpr bool facts_hold_lines(uint32_t facts, uint8_t flags) {
  return (facts & FACT_LINES_ALWAYS) ||
         ((facts & FACT_LINES_WHILE_OPEN) && (flags & LEDRA_NODE_FLAG_OPEN));
}

// The rows against the node and against each other.
constexpr bool slot_fits(node_slot slot) {
  return slot == 0 ||
         (slot >= offsetof(ledra_node, variant) &&
          slot + sizeof(ledra_chunk) <=
              offsetof(ledra_node, variant) + sizeof(ledra_node::variant) &&
          slot % alignof(ledra_chunk) == 0);
}

constexpr bool builtin_rows_hold() {
  uint16_t last_block = 0, last_inline = 0;
  for (size_t i = 0; i < BUILTIN_TYPE_COUNT; ++i) {
    const node_type_info &t = BUILTIN_TYPES[i];
    const bool is_inline =
        (t.type & LEDRA_NODE_TYPE_MASK) == LEDRA_NODE_TYPE_INLINE;
    // In code order, with no gap: the row of a code is found by its number.
    uint16_t &last = is_inline ? last_inline : last_block;
    if ((t.type & LEDRA_NODE_VALUE_MASK) != (last & LEDRA_NODE_VALUE_MASK) + 1)
      return false;
    last = t.type;
    if (!t.name || builtin_index(t.type) == NO_INDEX)
      return false;
    // A leaf contains nothing; only blocks hold lines, and only the types
    // whose lines the inline pass reads are parsed for inlines.
    if (t.leaf && t.children != node_children::none)
      return false;
    if (is_inline && t.lines != node_lines::never)
      return false;
    if (t.inline_content !=
        (t.lines == node_lines::always && t.children == node_children::inlines))
      return false;
    // The strings lie in the payload, apart from each other, and the
    // literal is one of them.
    for (node_slot slot : t.strings)
      if (!slot_fits(slot))
        return false;
    const size_t a = t.strings[0], b = t.strings[1];
    if (b && (!a || (a < b ? b - a : a - b) < sizeof(ledra_chunk)))
      return false;
    if (t.literal && t.literal != a && t.literal != b)
      return false;
    if (t.lines == node_lines::always && a)
      return false;
  }
  return last_block == LEDRA_NODE_FOOTNOTE_DEFINITION &&
         last_inline == LEDRA_NODE_FOOTNOTE_REFERENCE;
}
static_assert(builtin_rows_hold(),
              "the built-in type rows disagree with the node");
static_assert(builtin_type(LEDRA_NODE_IMAGE)->strings[1] ==
              offsetof(ledra_node, variant.link.title));
static_assert(!builtin_type(LEDRA_NODE_NONE) &&
              !builtin_type(LEDRA_NODE_FOOTNOTE_DEFINITION + 1) &&
              !builtin_type(LEDRA_NODE_FOOTNOTE_REFERENCE + 1));
static_assert(builtin_has<LEAF_TYPES>(LEDRA_NODE_TEXT) &&
              !builtin_has<LEAF_TYPES>(LEDRA_NODE_FOOTNOTE_REFERENCE) &&
              !builtin_has<LEAF_TYPES>(LEDRA_NODE_NONE));

// A chunk of the node's payload by its slot.
inline ledra_chunk *node_chunk(ledra_node *node, node_slot slot) {
  return reinterpret_cast<ledra_chunk *>(
      reinterpret_cast<unsigned char *>(node) + slot);
}

// The built-in containment rules: whether a node of type parent, when no
// extension answers for it, may hold a child of type child.
template <node_children Kind>
constexpr uint32_t CHILDREN = builtin_mask([](const node_type_info &t) {
  return t.children == Kind;
});

inline bool builtin_can_contain(uint16_t parent, uint16_t child) {
  if (builtin_has<CHILDREN<node_children::blocks>>(parent))
    return ledra_node_type_is_block(child) && child != LEDRA_NODE_ITEM &&
           child != LEDRA_NODE_DOCUMENT;
  if (builtin_has<CHILDREN<node_children::inlines>>(parent))
    return ledra_node_type_is_inline(child);
  if (builtin_has<CHILDREN<node_children::items>>(parent))
    return child == LEDRA_NODE_ITEM;
  if (builtin_has<CHILDREN<node_children::any>>(parent))
    return child != LEDRA_NODE_DOCUMENT;
  return false;
}

// Whether the type keeps state in the node's shape that outlives the
// block's open phase (a fence, an HTML block's kind), rather than an
// inline offset.
constexpr bool builtin_keeps_shape(uint16_t type) {
  return builtin_has<LINES_WHILE_OPEN>(type);
}

// Whether the inline pass parses the text of a node of type (when no
// extension answers for it).
constexpr bool builtin_has_inline_content(uint16_t type) {
  return builtin_has<INLINE_CONTENT>(type);
}

} // namespace ledra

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
    return type > LAST_BUILTIN_BLOCK;
  return ledra_node_type_is_inline(type) && type > LAST_BUILTIN_INLINE;
}

inline ledra_syntax_extension *node_extension(const ledra_node *node) {
  if (!(node->flags & LEDRA_NODE_FLAG_EXTENSION))
    return nullptr;
  if (node_type_is_extension(node->type))
    return node->variant.ext.extension;
  ledra_node_extra *extra = node_extra(node);
  return extra ? extra->extension : nullptr;
}

// Whether the node's text is bytes its parent keeps, which it must copy
// before it leaves that parent.
inline bool node_borrows_text(const ledra_node *node) {
  return node_type_is_extension(node->type) && node->variant.ext.text &&
         node->variant.ext.text_capacity == 0;
}

// Whether the node's text lives in its payload (ledra_lines).
inline bool node_holds_lines(const ledra_node *node) {
  return builtin_has<LINES_ALWAYS>(node->type) ||
         (builtin_has<LINES_WHILE_OPEN>(node->type) &&
          (node->flags & LEDRA_NODE_FLAG_OPEN));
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
  LEDRA_CHECK(builtin_has<LINES_WHILE_OPEN>(node->type) &&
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
extern constinit thread_local node_pool *open_node_pool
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
// count lowered once per run of nodes from it.  A subtree's nodes mostly
// lie together, but a block's inline nodes were made after all the
// blocks, in other slabs: the two slabs a walk alternates between are
// both kept.  A slot of the pool's own slab is carved again; any other
// goes with its slab.  Freed slots are poisoned for AddressSanitizer.
class node_releaser {
public:
  node_releaser() = default;
  node_releaser(const node_releaser &) = delete;
  node_releaser &operator=(const node_releaser &) = delete;
  ~node_releaser() {
    flush(recent_);
    flush(older_);
  }

  // node's memory, in slab (slab_of(node)).
  void release(ledra_node *node, node_slab *slab) {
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
    if (slab == recent_.slab) {
      ++recent_.count;
      return;
    }
    if (slab != older_.slab) {
      flush(older_);
      older_.slab = slab;
    }
    ++older_.count;
    const run swap = recent_;
    recent_ = older_;
    older_ = swap;
  }

private:
  struct run {
    node_slab *slab = nullptr;
    uint32_t count = 0;
  };
  static void flush(run &r) {
    if (r.slab && slab_lower(r.slab, r.count))
      slab_free(r.slab);
    r.slab = nullptr;
    r.count = 0;
  }

  run recent_, older_;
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
  return ledra::builtin_has<ledra::LEAF_TYPES>(node->type);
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
  const uint32_t facts = ledra::BUILTIN_FACTS.at[ledra::builtin_index(type)];
  const unsigned first = facts & 0xFF, second = (facts >> 8) & 0xFF;
  // An open block's payload holds its lines instead.
  if (!first || ledra::facts_hold_lines(facts, node->flags))
    return 0;
  strings[0] = ledra::node_chunk(node, static_cast<ledra::node_slot>(first));
  if (!second)
    return 1;
  strings[1] = ledra::node_chunk(node, static_cast<ledra::node_slot>(second));
  return 2;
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
