// Footnotes: definitions as label-map entries, and the pass that numbers
// the referenced definitions in order of first reference and moves them to
// the end of the document.  The map owns each definition node handed to it
// until the pass takes the node back into the document; whatever is still
// held when the map is freed goes with it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "buffer.h"
#include "chunk.h"
#include "iterator.h"
#include "ledra.h"
#include "ledra_mem.h"
#include "map.h"
#include "node.h"
#include "parser.h"

static void S_footnote_free(ledra_map *map, ledra_map_entry *entry) {
  auto *footnote = reinterpret_cast<ledra_footnote *>(entry);
  map->allocator->free(footnote->entry.label);
  if (footnote->node)
    ledra_node_free(footnote->node);
  map->allocator->free(footnote);
}

void ledra_footnote_create(ledra_map *map, ledra_node *node) {
  unsigned char *norm = ledra_map_new_label(map, &node->variant.literal);
  if (norm == nullptr) {
    // The caller has handed the definition over; one that no reference
    // can ever name (its label empty, or defined before) is discarded.
    ledra_node_free(node);
    return;
  }
  auto *footnote = static_cast<ledra_footnote *>(
      ledra::mem_calloc(map->allocator, 1, sizeof(ledra_footnote)));
  footnote->entry.label = norm;
  footnote->node = node;
  footnote->reference_number = 0;
  ledra_map_add(map, &footnote->entry);
}

ledra_map *ledra_footnote_map_new(ledra_mem *mem) {
  return ledra_map_new(mem, S_footnote_free);
}

// ---------------------------------------------------------------------------
// The footnote pass
// ---------------------------------------------------------------------------

namespace {

// The referenced definitions, by number: the n-th referenced is at
// index n - 1.
struct footnote_order {
  ledra_mem *mem;
  ledra_footnote **at;
  uint32_t count, capacity;
};

void S_number(footnote_order *order, ledra_footnote *footnote) {
  if (order->count == order->capacity) {
    order->capacity = order->capacity ? 2 * order->capacity : 8;
    order->at = static_cast<ledra_footnote **>(ledra::mem_realloc(
        order->mem, order->at, order->capacity * sizeof(ledra_footnote *)));
  }
  order->at[order->count++] = footnote;
  footnote->reference_number = order->count;
}

void S_resolve_footnote_reference(ledra_mem *mem, ledra_map *map,
                                  ledra_node *ref, footnote_order *order) {
  auto *footnote = reinterpret_cast<ledra_footnote *>(
      ledra_map_lookup(map, &ref->variant.literal));
  if (footnote) {
    if (footnote->reference_number == 0)
      S_number(order, footnote);
    char number[32];
    snprintf(number, sizeof(number), "%d",
             static_cast<int>(footnote->reference_number));
    ledra_chunk_assign_cstr(LEDRA_NODE_MEM(ref), &ref->variant.literal, number);
    return;
  }
  ledra_node *text = ledra_node_new_with_mem(LEDRA_NODE_TEXT, mem);
  ledra_strbuf buf = {mem, ledra_strbuf__initbuf, 0, 0};
  ledra_strbuf_puts(&buf, "[^");
  ledra_strbuf_append(&buf, ref->variant.literal.bytes,
                      ref->variant.literal.length);
  ledra_strbuf_append_byte(&buf, ']');
  text->variant.literal = ledra_chunk_take_buffer(&buf);
  ledra_node_insert_after(ref, text);
  ledra_node_free(ref);
}

void S_resolve_references_below(ledra_mem *mem, ledra_map *map,
                                ledra_node *root, footnote_order *order) {
  ledra_iter *iter = ledra_iter_new(root);
  ledra_event_type ev;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *node = ledra_iter_get_node(iter);
    if (ev == LEDRA_EVENT_EXIT && node->type == LEDRA_NODE_FOOTNOTE_REFERENCE)
      S_resolve_footnote_reference(mem, map, node, order);
  }
  ledra_iter_free(iter);
}

} // namespace

// Numbers the referenced footnote definitions in order of first reference
// and moves them, in that order, to the end of the document.  References
// in the text come first; then those in the notes, note by note in number
// order, so that a note first named in another note is numbered after the
// notes of the text, and its own references get resolved in turn.
void ledra::footnote_pass(ledra_node *root, ledra_mem *mem) {
  ledra_map *map = ledra_footnote_map_new(mem);

  ledra_iter *iter = ledra_iter_new(root);
  ledra_event_type ev;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *node = ledra_iter_get_node(iter);
    if (ev == LEDRA_EVENT_EXIT &&
        node->type == LEDRA_NODE_FOOTNOTE_DEFINITION) {
      ledra_node_unlink(node);
      ledra_footnote_create(map, node);
    }
  }
  ledra_iter_free(iter);

  footnote_order order = {mem, nullptr, 0, 0};
  S_resolve_references_below(mem, map, root, &order);
  // Each note is walked once, when its turn comes: the walk may number
  // more notes, which join the end of the order.
  for (uint32_t i = 0; i < order.count; ++i)
    if (order.at[i]->node)
      S_resolve_references_below(mem, map, order.at[i]->node, &order);
  for (uint32_t i = 0; i < order.count; ++i) {
    if (order.at[i]->node == nullptr)
      continue;
    ledra_node_append_child(root, order.at[i]->node);
    order.at[i]->node = nullptr;
  }
  if (order.at)
    mem->free(order.at);
  ledra_map_free(map);
}
