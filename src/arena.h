// The private region of one conversion (arena.cc): a bump allocator over
// chunks that go back to a per-thread cache together when it ends, with a
// mark to rewind to.  The process-wide arena of the public interface shares
// its chunks' layout; it has no interface beyond ledra.h's.
#ifndef LEDRA_ARENA_H
#define LEDRA_ARENA_H

#include <stddef.h>

#include "ledra.h"

namespace ledra {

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
