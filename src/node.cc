// The document tree's nodes as the interface shows them: creation, release,
// type names, containment, type changes and link editing.  Subtrees are
// freed and checked by walking the links iteratively, so arbitrarily deep
// trees need no stack.  Where nodes live is node_memory.cc's; what they
// hold, node_accessors.cc's.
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

// Releases the payload strings of the node's current type.
static void S_free_node_as(ledra_node *node) {
  ledra_chunk *strings[2];
  int n = ledra_node_payload_strings(node, strings);
  for (int i = 0; i < n; ++i)
    ledra_chunk_release(LEDRA_NODE_MEM(node), strings[i]);
}

// Hands the node's extension payload, if any, to its extension's release
// hook, and forgets it.
static void S_free_extension_data(ledra_node *node) {
  if (!ledra_node_get_opaque(node))
    return;
  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->opaque_free_func)
    ext->opaque_free_func(ext, LEDRA_NODE_MEM(node), node);
  ledra_node_set_opaque(node, nullptr);
}

// Hands the caller's data to the caller's release hook.
static void S_free_user_data(ledra_node_extra *extra, ledra_mem *mem) {
  if (extra && extra->user_data && extra->user_data_free_func)
    extra->user_data_free_func(mem, extra->user_data);
}

static inline void S_init_lines(ledra_node *node, ledra_mem *mem) {
  ledra::node_lines(node) = ledra_strbuf{mem, ledra_strbuf__initbuf, 0, 0};
}

ledra_node *ledra_node_new_with_mem(ledra_node_type type, ledra_mem *mem) {
  ledra_node *node = ledra::node_alloc(mem);
  node->type = static_cast<uint16_t>(ledra_enum_argument(type));
  // The node is zero-filled but for the empty buffer of its lines.  It is
  // not open, so only the types that always hold lines have any.
  if (ledra::builtin_has<ledra::LINES_ALWAYS>(node->type)) {
    S_init_lines(node, mem);
    if (node->type == LEDRA_NODE_HEADING)
      node->variant.heading.level = 1;
  } else if (node->type == LEDRA_NODE_LIST) {
    node->variant.list.list_type = LEDRA_BULLET_LIST;
    node->variant.list.start = 0;
    node->variant.list.tight = false;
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
  ledra::node_releaser memory;
  ledra_node *cur = node;
  while (cur) {
    ledra::node_slab *slab = ledra::slab_of(cur);
    ledra_mem *mem = slab->mem;
    // Only nodes that something was attached to have hooks to call.  The
    // caller's data goes before the extension's payload.
    if (cur->flags & (LEDRA_NODE_FLAG_EXTRA | LEDRA_NODE_FLAG_EXTENSION)) {
      ledra_node_extra *extra = ledra::node_extra(cur);
      S_free_user_data(extra, mem);
      S_free_extension_data(cur);
      ledra::node_extra_free(cur, extra, mem);
    }
    // The node goes, so its text is only released, not reset.  Types that
    // hold lines have no payload strings; extension types none at all.
    const uint32_t facts =
        ledra::BUILTIN_FACTS.at[ledra::builtin_index(cur->type)];
    if (ledra::facts_hold_lines(facts, cur->flags)) {
      const ledra_strbuf &lines = ledra::node_lines(cur);
      if (lines.capacity > 0)
        mem->free(lines.bytes);
    } else if (const auto first = static_cast<ledra::node_slot>(facts)) {
      ledra_chunk_release(mem, ledra::node_chunk(cur, first));
      if (const auto second = static_cast<ledra::node_slot>(facts >> 8))
        ledra_chunk_release(mem, ledra::node_chunk(cur, second));
    } else if (ledra::node_type_is_extension(cur->type) &&
               cur->variant.ext.text_capacity > 0) {
      mem->free(cur->variant.ext.text);
    }
    ledra_node *next;
    if (cur->last_child) {
      cur->last_child->next = cur->next;
      next = cur->first_child;
    } else {
      next = cur->next;
    }
    memory.release(cur, slab);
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
  const ledra::node_type_info *row = ledra::builtin_type(node->type);
  const char *name = row ? row->name : nullptr;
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
  // A node without children is nobody's ancestor.
  if (child->first_child)
    for (ledra_node *p = node->parent; p; p = p->parent)
      if (p == child)
        return false;
  return ledra_node_can_contain_type(
             node, static_cast<ledra_node_type>(child->type)) != 0;
}

int ledra_node_set_type(ledra_node *node, ledra_node_type type) {
  if (!node || !ledra_is_node_type_code(ledra_enum_argument(type)))
    return 0;
  uint16_t new_type = static_cast<uint16_t>(type);
  if (new_type == node->type)
    return 1;
  uint16_t old_type = node->type;
  // The node is its parent's child already: only the new type's
  // containment is in question.
  if (!node->parent ||
      !ledra_node_can_contain_type(node->parent,
                                   static_cast<ledra_node_type>(new_type)))
    return 0;
  if (ledra::node_borrows_text(node))
    ledra_node_own(node);
  // An extension's payload stays between extension types and between
  // built-in ones; it is released when the node moves from one kind to the
  // other, which keep it in different places.  Children that borrow their
  // texts from an extension node take copies first.
  if (ledra::node_type_is_extension(old_type) &&
      !ledra::node_type_is_extension(new_type)) {
    for (ledra_node *child = node->first_child; child; child = child->next)
      if (ledra::node_borrows_text(child))
        ledra_node_own(child);
  }
  if (ledra::node_type_is_extension(old_type) !=
      ledra::node_type_is_extension(new_type))
    S_free_extension_data(node);
  // The text and the extension move with the node, between the payload
  // and the side record as the types keep them.
  ledra_strbuf text = ledra::node_take_text(node);
  ledra_syntax_extension *extension = ledra::node_take_extension(node);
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
  if (ledra::builtin_keeps_shape(old_type) ||
      ledra::builtin_keeps_shape(new_type))
    memset(&node->shape, 0, sizeof(node->shape));
  node->type = new_type;
  ledra::node_put_text(node, text);
  ledra::node_put_extension(node, extension);
  return 1;
}

void ledra_node_unlink(ledra_node *node) {
  if (!node)
    return;
  ledra::unlink_node(node);
  // Parsed inline texts point into the text of the paragraph or heading
  // they came from, and a borrowed text into its parent's bytes, which
  // stay behind: the caller who now owns the node may free them first.
  if (ledra_node_type_is_inline(node->type) || ledra::node_borrows_text(node))
    ledra_node_own(node);
}

// Parsed inline texts point into the text of the block they were parsed
// from (its lines, or an extension node's text), and a borrowed string
// content into its parent's bytes.  A node that a placement moves out from
// under the node it borrows from takes copies, so that it stays valid once
// that node goes; a move within it (strikethrough's, say) copies nothing.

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

// The node child borrows from if it is to leave it for a place under
// new_parent, else null: it borrows nothing, it is in no block, or it
// stays under the same parent.
static ledra_node *S_lender_left(ledra_node *child, ledra_node *new_parent) {
  if (!child->parent || child->parent == new_parent)
    return nullptr;
  if (ledra::node_borrows_text(child))
    return child->parent;
  if (!ledra_node_type_is_inline(child->type))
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
