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

} // namespace ledra

#endif
