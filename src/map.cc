// Label maps shared by link reference definitions and footnotes.  Entries
// go into an open-addressing hash table as they are added, one per label
// (a later definition of a label is dropped at once), so a lookup folds
// the label and probes a few slots.  A table that labels crowd falls back
// to the sorted index: the list is sorted once on the first lookup and
// every lookup is a binary search.
#include <stdlib.h>
#include <string.h>

#include "buffer.h"
#include "chunk.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_mem.h"
#include "map.h"

namespace {

// An entry sits at most this many slots past its home slot; an insertion
// that would go farther gives the table up for the sorted index.  Labels
// made to share hash bits could otherwise make every addition and lookup
// walk all the entries before them.  It also bounds the slots a lookup
// looks at.
constexpr uint32_t S_PROBE_LIMIT = 32;
constexpr uint32_t S_FIRST_CAPACITY = 16;

// Label hashing mixes eight bytes at a time; the final mix spreads every
// byte into the low bits that pick the slot.
constexpr uint64_t S_HASH_MULTIPLIER = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t S_MIX_MULTIPLIER = 0xFF51AFD7ED558CCDULL;

// How the ASCII fold treats each byte: its folded form (A-Z lowered), or
// S_FOLD_SPECIAL for white space and for bytes from 0x80 up.
constexpr unsigned char S_FOLD_SPECIAL = 0xFF;

constexpr ledra::byte_table<unsigned char> S_make_fold_table() {
  ledra::byte_table<unsigned char> t{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80 ||
        ledra::ctype_class[static_cast<unsigned char>(c)] == ledra::CLASS_SPACE)
      t.at[c] = S_FOLD_SPECIAL;
    else
      t.at[c] = static_cast<unsigned char>(
          c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return t;
}

constexpr ledra::byte_table<unsigned char> S_FOLD = S_make_fold_table();
static_assert(S_FOLD['Q'] == 'q' && S_FOLD['q'] == 'q' && S_FOLD['['] == '[' &&
              S_FOLD[' '] == S_FOLD_SPECIAL && S_FOLD['\n'] == S_FOLD_SPECIAL &&
              S_FOLD['\v'] == '\v' && S_FOLD[0xC3] == S_FOLD_SPECIAL);

// A label folded for lookup: in `stack` for the usual ASCII label, else the
// general fold's owned string.
struct label_key {
  const unsigned char *bytes = nullptr;
  int32_t length = 0;
  uint32_t hash = 0;
  unsigned char *owned = nullptr;
  unsigned char stack[LEDRA_MAX_LINK_LABEL_LENGTH + 1];
};

} // namespace

uint32_t ledra_map_label_hash(const unsigned char *label, int32_t length) {
  const unsigned char *start = label;
  uint64_t h = static_cast<uint64_t>(length) * S_HASH_MULTIPLIER;
  while (length >= 8) {
    uint64_t word;
    memcpy(&word, label, 8);
    h = (h ^ word) * S_HASH_MULTIPLIER;
    h ^= h >> 32;
    label += 8;
    length -= 8;
  }
  // The last bytes: a label of eight bytes or more reads the eight that end
  // it (some again), a shorter one is gathered byte by byte.
  if (length > 0) {
    uint64_t word = 0;
    if (label != start) {
      memcpy(&word, label + length - 8, 8);
    } else {
      for (int32_t k = 0; k < length; ++k)
        word |= static_cast<uint64_t>(label[k]) << (8 * k);
    }
    h = (h ^ word) * S_HASH_MULTIPLIER;
  }
  h ^= h >> 33;
  h *= S_MIX_MULTIPLIER;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

// The normalization of S_normalize_general for a label of ASCII bytes only,
// written to out (room for len bytes): A-Z lowered, runs of white space one
// space, none at the ends.  -1 when a byte from 0x80 up needs the Unicode
// fold.
static int32_t S_fold_ascii(const unsigned char *s, int32_t len,
                            unsigned char *out) {
  int32_t w = 0;
  int32_t i = 0;
  while (i < len) {
    const unsigned char folded = S_FOLD[s[i]];
    if (folded != S_FOLD_SPECIAL) {
      out[w++] = folded;
      ++i;
      continue;
    }
    if (s[i] >= 0x80)
      return -1;
    // A run of white space: one space between words, none at the ends.
    do
      ++i;
    while (i < len && ledra::is_space(s[i]));
    if (w > 0 && i < len)
      out[w++] = ' ';
  }
  return w;
}

static unsigned char *S_normalize_general(ledra_mem *mem, ledra_chunk *label,
                                          int32_t *length) {
  ledra::scoped_buffer normalized(mem);
  ledra_utf8proc_case_fold(normalized.get(), label->bytes, label->length);
  ledra_strbuf_trim(normalized.get());
  ledra_strbuf_normalize_whitespace(normalized.get());
  *length = normalized->length;
  if (normalized->length == 0)
    return nullptr;
  return ledra_strbuf_detach(normalized.get());
}

// Folds label into key; false when it folds to nothing.
static inline bool S_make_key(ledra_mem *mem, ledra_chunk *label,
                              label_key *key) {
  if (label->length <= LEDRA_MAX_LINK_LABEL_LENGTH) {
    const int32_t n = S_fold_ascii(label->bytes, label->length, key->stack);
    if (n >= 0) {
      key->stack[n] = 0;
      key->bytes = key->stack;
      key->length = n;
      key->hash = ledra_map_label_hash(key->stack, n);
      return n > 0;
    }
  }
  key->owned = S_normalize_general(mem, label, &key->length);
  if (key->owned == nullptr)
    return false;
  key->bytes = key->owned;
  key->hash = ledra_map_label_hash(key->owned, key->length);
  return true;
}

// The hashed map's entry for a folded label, or null.  No entry sits more
// than longest_probe slots past its home, so the walk stops there.
static ledra_map_entry *S_find_hashed(const ledra_map *map,
                                      const unsigned char *bytes,
                                      int32_t length, uint32_t hash) {
  if (map->capacity == 0)
    return nullptr;
  const uint32_t mask = map->capacity - 1;
  uint32_t i = hash & mask;
  for (uint32_t d = 0; d <= map->longest_probe; ++d, i = (i + 1) & mask) {
    ledra_map_entry *e = map->slots[i];
    if (e == nullptr)
      return nullptr;
    if (e->hash == hash && e->label_length == length &&
        memcmp(e->label, bytes, static_cast<size_t>(length)) == 0)
      return e;
  }
  return nullptr;
}

// Puts entry in the first free slot from its home; false when that is
// beyond the probe limit.
static bool S_place(ledra_map *map, ledra_map_entry *entry) {
  const uint32_t mask = map->capacity - 1;
  uint32_t i = entry->hash & mask;
  for (uint32_t d = 0; d <= S_PROBE_LIMIT; ++d, i = (i + 1) & mask) {
    if (map->slots[i] == nullptr) {
      map->slots[i] = entry;
      if (d > map->longest_probe)
        map->longest_probe = d;
      return true;
    }
  }
  return false;
}

// Doubles the table (kept at most half full) and puts every entry back;
// false when one of them no longer fits within the probe limit.
static bool S_grow(ledra_map *map) {
  uint32_t capacity = map->capacity == 0 ? S_FIRST_CAPACITY : map->capacity * 2;
  map->allocator->free(map->slots);
  map->slots = static_cast<ledra_map_entry **>(
      ledra::mem_calloc(map->allocator, capacity, sizeof(ledra_map_entry *)));
  map->capacity = capacity;
  map->longest_probe = 0;
  for (ledra_map_entry *e = map->entries; e; e = e->next)
    if (!S_place(map, e))
      return false;
  return true;
}

static void S_unhash(ledra_map *map) {
  map->allocator->free(map->slots);
  map->slots = nullptr;
  map->capacity = 0;
  map->longest_probe = 0;
  map->unhashed = true;
}

static void S_link(ledra_map *map, ledra_map_entry *entry) {
  entry->next = map->entries;
  map->entries = entry;
  map->size++;
}

unsigned char *ledra_map_new_label(ledra_map *map, ledra_chunk *label) {
  if (label == nullptr || label->length <= 0)
    return nullptr;
  label_key key;
  if (!S_make_key(map->allocator, label, &key))
    return nullptr;
  if (!map->unhashed &&
      S_find_hashed(map, key.bytes, key.length, key.hash) != nullptr) {
    map->allocator->free(key.owned);
    return nullptr;
  }
  if (key.owned)
    return key.owned;
  auto *copy = static_cast<unsigned char *>(ledra::mem_realloc(
      map->allocator, nullptr, static_cast<size_t>(key.length) + 1));
  memcpy(copy, key.bytes, static_cast<size_t>(key.length) + 1);
  return copy;
}

void ledra_map_add(ledra_map *map, ledra_map_entry *entry) {
  entry->label_length =
      static_cast<int32_t>(strlen(reinterpret_cast<char *>(entry->label)));
  entry->hash = ledra_map_label_hash(entry->label, entry->label_length);
  if (!map->unhashed) {
    if (S_find_hashed(map, entry->label, entry->label_length, entry->hash)) {
      map->free_entry(map, entry);
      return;
    }
    if ((map->size + 1) * 2 <= map->capacity || S_grow(map)) {
      if (S_place(map, entry)) {
        S_link(map, entry);
        return;
      }
    }
    S_unhash(map);
  }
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
  S_link(map, entry);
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
  map->allocator->free(map->slots);
  map->allocator->free(map->sorted);
  map->allocator->free(map);
}

static int S_label_cmp(const unsigned char *a, const unsigned char *b) {
  return strcmp(reinterpret_cast<const char *>(a),
                reinterpret_cast<const char *>(b));
}

// An entry of the unhashed map with its order of addition (0 the oldest),
// for the one sort that builds the index.
struct ordered_entry {
  ledra_map_entry *entry;
  uint32_t order;
};

// Sort order of the index: by label, and among equal labels the earliest
// added first, so that deduplication keeps the first definition.
static int S_entry_cmp(const void *p1, const void *p2) {
  const auto *a = static_cast<const ordered_entry *>(p1);
  const auto *b = static_cast<const ordered_entry *>(p2);
  int res = S_label_cmp(a->entry->label, b->entry->label);
  if (res != 0)
    return res;
  if (a->order < b->order)
    return -1;
  return a->order > b->order ? 1 : 0;
}

static int S_entry_search(const void *key, const void *element) {
  const ledra_map_entry *entry =
      *static_cast<ledra_map_entry *const *>(element);
  return S_label_cmp(static_cast<const unsigned char *>(key), entry->label);
}

static void S_build_index(ledra_map *map) {
  const uint32_t n = map->size;
  auto *ordered = static_cast<ordered_entry *>(
      ledra::mem_calloc(map->allocator, n, sizeof(ordered_entry)));
  // The list runs newest first.
  uint32_t k = 0;
  for (ledra_map_entry *e = map->entries; e && k < n; e = e->next, ++k)
    ordered[k] = ordered_entry{e, n - 1 - k};
  qsort(ordered, k, sizeof(ordered_entry), S_entry_cmp);

  auto **sorted = static_cast<ledra_map_entry **>(
      ledra::mem_calloc(map->allocator, n, sizeof(ledra_map_entry *)));
  uint32_t kept = 0;
  for (uint32_t i = 0; i < k; ++i) {
    if (kept > 0 &&
        S_label_cmp(sorted[kept - 1]->label, ordered[i].entry->label) == 0)
      continue;
    sorted[kept++] = ordered[i].entry;
  }
  map->allocator->free(ordered);
  map->sorted = sorted;
  map->size = kept;
}

void ledra_map_prepare(ledra_map *map) {
  // The hash table is complete as entries are added; only the sorted index
  // waits for a lookup.
  if (map && map->unhashed && map->size > 0 && map->sorted == nullptr)
    S_build_index(map);
}

ledra_map_entry *ledra_map_lookup(ledra_map *map, ledra_chunk *label) {
  if (label == nullptr || label->length <= 0 ||
      label->length > LEDRA_MAX_LINK_LABEL_LENGTH || map == nullptr ||
      map->size == 0)
    return nullptr;
  label_key key;
  if (!S_make_key(map->allocator, label, &key))
    return nullptr;
  ledra_map_entry *found = nullptr;
  if (!map->unhashed) {
    found = S_find_hashed(map, key.bytes, key.length, key.hash);
  } else {
    if (map->sorted == nullptr)
      S_build_index(map);
    void *slot = bsearch(key.bytes, map->sorted, map->size,
                         sizeof(ledra_map_entry *), S_entry_search);
    if (slot)
      found = *static_cast<ledra_map_entry **>(slot);
  }
  if (key.owned)
    map->allocator->free(key.owned);
  return found;
}
