// Footnote definitions as label-map entries.  The map owns each definition
// node handed to it until the footnote pass takes the node back into the
// document; whatever is still held when the map is freed goes with it.
#include "ledra.h"
#include "ledra_mem.h"
#include "map.h"
#include "node.h"

static void S_footnote_free(ledra_map *map, ledra_map_entry *entry) {
  auto *footnote = reinterpret_cast<ledra_footnote *>(entry);
  map->allocator->free(footnote->entry.label);
  if (footnote->node)
    ledra_node_free(footnote->node);
  map->allocator->free(footnote);
}

void ledra_footnote_create(ledra_map *map, ledra_node *node) {
  unsigned char *norm =
      ledra_normalize_map_label(map->allocator, &node->variant.literal);
  if (norm == nullptr) {
    // The caller has handed the definition over; one that no reference
    // can ever name is simply discarded.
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
