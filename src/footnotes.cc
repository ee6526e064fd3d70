// Footnote definitions as label-map entries.  The map owns each definition
// node handed to it until the footnote pass takes the node back into the
// document; whatever is still held when the map is freed goes with it.
#include "ledra.h"
#include "map.h"
#include "node.h"

static void S_footnote_free(ledra_map *map, ledra_map_entry *entry) {
  auto *footnote = reinterpret_cast<ledra_footnote *>(entry);
  map->allocator->free(footnote->entry.label);
  if (footnote->node)
    ledra_node_free(footnote->node);
  map->allocator->free(footnote);
}

// An entry added after the first lookup would be missing from the sorted
// index (whose length is then the map's size): drop the index so the next
// lookup rebuilds it over every entry.
static void S_drop_index(ledra_map *map) {
  if (map->sorted == nullptr)
    return;
  map->allocator->free(map->sorted);
  map->sorted = nullptr;
  uint32_t n = 0;
  for (ledra_map_entry *e = map->entries; e; e = e->next)
    ++n;
  map->size = n;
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
      map->allocator->calloc(1, sizeof(ledra_footnote)));
  footnote->entry.label = norm;
  footnote->node = node;
  footnote->reference_number = 0;
  S_drop_index(map);
  footnote->entry.insertion_number = map->size;
  footnote->entry.next = map->entries;
  map->entries = &footnote->entry;
  map->size++;
}

ledra_map *ledra_footnote_map_new(ledra_mem *mem) {
  return ledra_map_new(mem, S_footnote_free);
}
