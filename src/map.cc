// Label maps shared by link reference definitions and footnotes.  Entries
// are kept in a list, newest first, while the document is read; the first
// lookup sorts them once into an index without duplicate labels, and every
// lookup is then a binary search on the normalized label.
#include <stdlib.h>
#include <string.h>

#include "buffer.h"
#include "chunk.h"
#include "ledra.h"
#include "ledra_mem.h"
#include "map.h"

unsigned char *ledra_normalize_map_label(ledra_mem *mem, ledra_chunk *label) {
  if (label == nullptr || label->length <= 0)
    return nullptr;
  ledra::scoped_buffer normalized(mem);
  ledra_utf8proc_case_fold(normalized.get(), label->bytes, label->length);
  ledra_strbuf_trim(normalized.get());
  ledra_strbuf_normalize_whitespace(normalized.get());
  if (normalized->length == 0)
    return nullptr;
  return ledra_strbuf_detach(normalized.get());
}

void ledra_map_add(ledra_map *map, ledra_map_entry *entry) {
  // An entry added after the first lookup would be missing from the sorted
  // index (whose length is then the map's size): drop the index so the
  // next lookup rebuilds it over every entry.
  if (map->sorted != nullptr) {
    map->allocator->free(map->sorted);
    map->sorted = nullptr;
    uint32_t n = 0;
    for (ledra_map_entry *e = map->entries; e; e = e->next)
      ++n;
    map->size = n;
  }
  entry->insertion_number = map->size;
  entry->next = map->entries;
  map->entries = entry;
  map->size++;
}

ledra_map *ledra_map_new(ledra_mem *mem, ledra_map_free_f free_entry) {
  auto *map =
      static_cast<ledra_map *>(ledra::mem_calloc(mem, 1, sizeof(ledra_map)));
  map->allocator = mem;
  map->free_entry = free_entry;
  return map;
}

void ledra_map_free(ledra_map *map) {
  if (map == nullptr)
    return;
  ledra_map_entry *entry = map->entries;
  while (entry) {
    ledra_map_entry *next = entry->next;
    map->free_entry(map, entry);
    entry = next;
  }
  map->allocator->free(map->sorted);
  map->allocator->free(map);
}

static int S_label_cmp(const unsigned char *a, const unsigned char *b) {
  return strcmp(reinterpret_cast<const char *>(a),
                reinterpret_cast<const char *>(b));
}

// Sort order of the index: by label, and among equal labels the earliest
// added first, so that deduplication keeps the first definition.
static int S_entry_cmp(const void *p1, const void *p2) {
  const ledra_map_entry *a = *static_cast<ledra_map_entry *const *>(p1);
  const ledra_map_entry *b = *static_cast<ledra_map_entry *const *>(p2);
  int res = S_label_cmp(a->label, b->label);
  if (res != 0)
    return res;
  if (a->insertion_number < b->insertion_number)
    return -1;
  return a->insertion_number > b->insertion_number ? 1 : 0;
}

static int S_entry_search(const void *key, const void *element) {
  const ledra_map_entry *entry =
      *static_cast<ledra_map_entry *const *>(element);
  return S_label_cmp(static_cast<const unsigned char *>(key), entry->label);
}

static void S_build_index(ledra_map *map) {
  auto **sorted = static_cast<ledra_map_entry **>(
      ledra::mem_calloc(map->allocator, map->size, sizeof(ledra_map_entry *)));
  uint32_t n = 0;
  for (ledra_map_entry *e = map->entries; e && n < map->size; e = e->next)
    sorted[n++] = e;
  qsort(sorted, n, sizeof(ledra_map_entry *), S_entry_cmp);

  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (kept > 0 && S_label_cmp(sorted[kept - 1]->label, sorted[i]->label) == 0)
      continue;
    sorted[kept++] = sorted[i];
  }
  map->sorted = sorted;
  map->size = kept;
}

void ledra_map_prepare(ledra_map *map) {
  if (map && map->size > 0 && map->sorted == nullptr)
    S_build_index(map);
}

ledra_map_entry *ledra_map_lookup(ledra_map *map, ledra_chunk *label) {
  if (label == nullptr || label->length <= 0 ||
      label->length > LEDRA_MAX_LINK_LABEL_LENGTH || map == nullptr ||
      map->size == 0)
    return nullptr;
  unsigned char *norm = ledra_normalize_map_label(map->allocator, label);
  if (norm == nullptr)
    return nullptr;
  if (map->sorted == nullptr)
    S_build_index(map);
  void *found = bsearch(norm, map->sorted, map->size, sizeof(ledra_map_entry *),
                        S_entry_search);
  map->allocator->free(norm);
  return found ? *static_cast<ledra_map_entry **>(found) : nullptr;
}
