// The one funnel through which the library takes memory from any ledra_mem
// (ledra_mem.cc), and the library's default allocator record, for code
// that wants the record itself rather than going through
// ledra_get_default_mem_allocator().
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

} // namespace ledra

#endif
