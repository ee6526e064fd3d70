// Link reference definitions as label-map entries: the normalized label
// with the destination and title already cleaned into owned strings, so a
// reference link only has to copy them.
#include "chunk.h"
#include "inlines.h"
#include "ledra.h"
#include "ledra_mem.h"
#include "map.h"

static void S_reference_free(ledra_map *map, ledra_map_entry *entry) {
  ledra_mem *mem = map->allocator;
  auto *ref = reinterpret_cast<ledra_reference *>(entry);
  mem->free(ref->entry.label);
  ledra_chunk_release(mem, &ref->url);
  ledra_chunk_release(mem, &ref->title);
  mem->free(ref);
}

void ledra_reference_create(ledra_map *map, ledra_chunk *label,
                            ledra_chunk *url, ledra_chunk *title) {
  unsigned char *norm = ledra_normalize_map_label(map->allocator, label);
  if (norm == nullptr)
    return;
  auto *ref = static_cast<ledra_reference *>(
      ledra::mem_calloc(map->allocator, 1, sizeof(ledra_reference)));
  ref->entry.label = norm;
  ref->url = ledra_clean_url(map->allocator, url);
  ref->title = ledra_clean_title(map->allocator, title);
  ledra_map_add(map, &ref->entry);
}

ledra_map *ledra_reference_map_new(ledra_mem *mem) {
  return ledra_map_new(mem, S_reference_free);
}
