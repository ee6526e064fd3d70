// Label maps: link reference definitions and footnote definitions stored
// under their normalized label (case-folded, white space collapsed) and
// looked up in a hash table of the labels.
#ifndef LEDRA_MAP_H
#define LEDRA_MAP_H

#include <stdint.h>

#include "ledra.h"

// Every entry starts with this header.
struct ledra_map_entry {
  ledra_map_entry *next; // next older entry
  unsigned char *label;  // normalized, owned, never empty
  int32_t label_length;  // set by ledra_map_add
  uint32_t hash;         // of the label, set by ledra_map_add
};

struct ledra_map;
typedef void (*ledra_map_free_f)(ledra_map *map, ledra_map_entry *entry);

struct ledra_map {
  ledra_mem *allocator;
  // Newest first.  While the map is hashed it holds one entry per label;
  // once it is not, every entry added since, duplicates included.
  ledra_map_entry *entries;
  ledra_map_entry **slots;  // hash table of `capacity` slots, while hashed
  ledra_map_entry **sorted; // index of the unhashed map, built on lookup
  uint32_t size;            // entries in the list (then: in the index)
  uint32_t capacity;        // a power of two, or 0 before the first entry
  uint32_t longest_probe;   // farthest any entry sits from its home slot
  bool unhashed; // labels crowded the table: sorted index from then on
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
// Hands a filled-in entry (its label set) to the map.  The map owns it from
// then on: an entry whose label is already there can never be found (the
// first definition wins), and may be freed at once.
void ledra_map_add(ledra_map *map, ledra_map_entry *entry);
void ledra_map_free(ledra_map *map);
// Builds what lookups need now, so that from here on a lookup allocates
// nothing that outlives it.
void ledra_map_prepare(ledra_map *map);
[[nodiscard]] ledra_map_entry *ledra_map_lookup(ledra_map *map,
                                                ledra_chunk *label);
// The owned normalized form of a label (case-folded, white space trimmed
// and collapsed) for a new entry of map; null when it normalizes to
// nothing, or when the map holds the label already: the first definition
// wins, so a later one could never be found and need not be built.
[[nodiscard]] unsigned char *ledra_map_new_label(ledra_map *map,
                                                 ledra_chunk *label);

// The hash of a normalized label (exposed for the tests that crowd the
// table).
uint32_t ledra_map_label_hash(const unsigned char *label, int32_t length);

ledra_map *ledra_reference_map_new(ledra_mem *mem);
void ledra_reference_create(ledra_map *map, ledra_chunk *label,
                            ledra_chunk *url, ledra_chunk *title);

ledra_map *ledra_footnote_map_new(ledra_mem *mem);
void ledra_footnote_create(ledra_map *map, ledra_node *node);

#endif
