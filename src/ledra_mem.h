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

// Each thread keeps large blocks of the C library's that a conversion gave
// back (region chunks, node superslabs) for the next conversion, instead of
// handing them back and faulting the same pages in again.  The cache holds
// up to BLOCK_CACHE_LIMIT bytes; it goes when the thread ends (a process's
// main thread keeps its own until exit), and when the library is unloaded.
constexpr size_t BLOCK_CACHE_LIMIT = 32 * 1024 * 1024;

// Keeps block, bytes long and taken from the C library's malloc, for a
// later conversion, or frees it when the cache is full.
void cache_put(void *block, size_t bytes);
// The cache's largest block of at least bytes, its size in *size, or null.
[[nodiscard]] void *cache_take(size_t bytes, size_t *size);

} // namespace ledra

#endif
