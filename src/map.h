// Label maps: link reference definitions and footnote definitions stored
// under their normalized label (case-folded, white space collapsed) and
// looked up by binary search in an index built on the first lookup.
#ifndef LEDRA_MAP_H
#define LEDRA_MAP_H

#include <stdint.h>

#include "ledra.h"

// Every entry starts with this header.
struct ledra_map_entry {
  ledra_map_entry *next;     // next older entry
  unsigned char *label;      // normalized, owned, never empty
  uint32_t insertion_number; // order of addition: 0, 1, 2, ...
};

struct ledra_map;
typedef void (*ledra_map_free_f)(ledra_map *map, ledra_map_entry *entry);

struct ledra_map {
  ledra_mem *allocator;
  ledra_map_entry *entries; // newest first
  ledra_map_entry **sorted; // lookup index, built on the first lookup
  uint32_t size;
  ledra_map_free_f free_entry;
};

struct ledra_reference {
  ledra_map_entry entry;
  ledra_chunk url;
  ledra_chunk title;
};

struct ledra_footnote {
  ledra_map_entry entry;
  ledra_node *node;          // the definition; owned by the map while set
  uint32_t reference_number; // 0 until first referenced
};

// Labels whose raw length exceeds this are never looked up: it bounds the
// work an over-long bracketed text can cause.
constexpr int32_t LEDRA_MAX_LINK_LABEL_LENGTH = 1000;

ledra_map *ledra_map_new(ledra_mem *mem, ledra_map_free_f free_entry);
// Links a filled-in entry (its label set) in as the newest one.
void ledra_map_add(ledra_map *map, ledra_map_entry *entry);
void ledra_map_free(ledra_map *map);
// Builds what lookups need now, so that from here on a lookup allocates
// nothing that outlives it.
void ledra_map_prepare(ledra_map *map);
[[nodiscard]] ledra_map_entry *ledra_map_lookup(ledra_map *map,
                                                ledra_chunk *label);
// The owned normalized form of a label, or null when it normalizes to
// nothing.
[[nodiscard]] unsigned char *ledra_normalize_map_label(ledra_mem *mem,
                                                       ledra_chunk *label);

ledra_map *ledra_reference_map_new(ledra_mem *mem);
void ledra_reference_create(ledra_map *map, ledra_chunk *label,
                            ledra_chunk *url, ledra_chunk *title);

ledra_map *ledra_footnote_map_new(ledra_mem *mem);
void ledra_footnote_create(ledra_map *map, ledra_node *node);

#endif
