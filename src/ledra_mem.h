// The library's default allocator record, for code that wants the record
// itself rather than going through ledra_get_default_mem_allocator(), and
// the one funnel through which the library takes memory from any ledra_mem.
#ifndef LEDRA_MEM_H
#define LEDRA_MEM_H

#include <stddef.h>

#include "ledra.h"

extern ledra_mem LEDRA_DEFAULT_MEM_ALLOCATOR;

namespace ledra {

// mem's calloc and realloc, checked.  A caller's allocator may return null
// when its memory runs out; the library has no way to refuse at that
// point, and writing through null (plus an offset) could corrupt a mapped
// page silently.  So a null block ends the process with the default
// allocator's message.  The library never asks for zero bytes.
[[nodiscard]] void *mem_calloc(ledra_mem *mem, size_t count, size_t size);
[[nodiscard]] void *mem_realloc(ledra_mem *mem, void *block, size_t size);

// Writes the default allocator's message for operation ("calloc",
// "realloc") and ends the process.
[[noreturn]] void out_of_memory(const char *operation);

// A conversion of a large document touches tens of megabytes of fresh
// memory once each, and faulting it in page by page took a fifth to a
// third of such a conversion.  So the whole 2 MB pages inside a large block
// are offered to the kernel as huge-page candidates; where the kernel has
// no transparent huge pages this changes nothing, and the advice has no
// effect on what the memory holds.
void advise_huge_pages(void *block, size_t bytes);

struct arena_chunk;

// Freed region blocks of up to this many bytes are kept for reuse, one list
// per size: nodes, delimiter records and short strings come and go all the
// time (text runs merged into one node, for instance).  Larger ones are
// rare enough to leave where they are until the region goes.
constexpr size_t REGION_REUSE_LIMIT = 256;

// A private region for the duration of one conversion: while the object
// lives, mem() hands out blocks carved from chunks that are all released
// together when it goes (arena.cc).  Regions nest; each belongs to the
// thread that made it.
class region {
public:
  // Where a region stood: rewinding to it gives back everything carved
  // since, for the region to carve again.
  struct mark {
    arena_chunk *newest;
    size_t used;
  };

  region();
  ~region();
  region(const region &) = delete;
  region &operator=(const region &) = delete;
  ledra_mem *mem();

  // No block from before the mark may be used after the rewind if it was
  // grown or freed in between, and no block carved after the mark may be
  // used at all: the rewind keeps no record of either.
  void set_mark(mark *m);
  void rewind(const mark &m);
  // Bytes carved since the mark, or SIZE_MAX once a newer chunk was begun.
  size_t carved_since(const mark &m) const;

  arena_chunk *newest = nullptr; // the region's newest chunk
  arena_chunk *spare = nullptr;  // chunks given back by a rewind
  void *free_blocks[REGION_REUSE_LIMIT / 8 + 1] = {};

private:
  region *outer_;
};

} // namespace ledra

#endif
