// Link reference definitions as label-map entries: the normalized label
// with the destination and title already cleaned into owned strings, so a
// reference link only has to copy them.
#include "chunk.h"
#include "inlines.h"
#include "ledra.h"
#include "map.h"

static void S_reference_free(ledra_map *map, ledra_map_entry *entry) {
  ledra_mem *mem = map->allocator;
  auto *ref = reinterpret_cast<ledra_reference *>(entry);
  mem->free(ref->entry.label);
  ledra_chunk_release(mem, &ref->url);
  ledra_chunk_release(mem, &ref->title);
  mem->free(ref);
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

void ledra_reference_create(ledra_map *map, ledra_chunk *label,
                            ledra_chunk *url, ledra_chunk *title) {
  unsigned char *norm = ledra_normalize_map_label(map->allocator, label);
  if (norm == nullptr)
    return;
  auto *ref = static_cast<ledra_reference *>(
      map->allocator->calloc(1, sizeof(ledra_reference)));
  ref->entry.label = norm;
  ref->url = ledra_clean_url(map->allocator, url);
  ref->title = ledra_clean_title(map->allocator, title);
  S_drop_index(map);
  ref->entry.insertion_number = map->size;
  ref->entry.next = map->entries;
  map->entries = &ref->entry;
  map->size++;
}

ledra_map *ledra_reference_map_new(ledra_mem *mem) {
  return ledra_map_new(mem, S_reference_free);
}
