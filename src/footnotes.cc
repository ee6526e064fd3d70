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

static void S_resolve_footnote_reference(ledra_mem *mem, ledra_map *map,
                                         ledra_node *ref, uint32_t *counter) {
  auto *footnote = reinterpret_cast<ledra_footnote *>(
      ledra_map_lookup(map, &ref->variant.literal));
  if (footnote) {
    if (footnote->reference_number == 0)
      footnote->reference_number = ++*counter;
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

// Numbers the referenced footnote definitions in order of first reference
// and moves them, in that order, to the end of the document.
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

  uint32_t counter = 0;
  iter = ledra_iter_new(root);
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *node = ledra_iter_get_node(iter);
    if (ev == LEDRA_EVENT_EXIT && node->type == LEDRA_NODE_FOOTNOTE_REFERENCE)
      S_resolve_footnote_reference(mem, map, node, &counter);
  }
  ledra_iter_free(iter);

  // Reference numbers run from 1 to counter, one per referenced
  // definition, so they place the definitions in order without a sort.
  if (counter > 0) {
    auto **order = static_cast<ledra_footnote **>(
        ledra::mem_calloc(mem, counter, sizeof(ledra_footnote *)));
    for (ledra_map_entry *e = map->entries; e; e = e->next) {
      auto *footnote = reinterpret_cast<ledra_footnote *>(e);
      if (footnote->reference_number != 0)
        order[footnote->reference_number - 1] = footnote;
    }
    for (uint32_t i = 0; i < counter; ++i) {
      if (order[i]->node == nullptr)
        continue;
      ledra_node_append_child(root, order[i]->node);
      order[i]->node = nullptr;
    }
    mem->free(order);
  }
  ledra_map_free(map);
}
