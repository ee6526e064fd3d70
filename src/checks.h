// What the sanitizers and the debug-checks build see of the library's own
// memory layers.  Region chunks, node slabs and record pools hand out memory
// that the C library regards as one live block, so without help
// AddressSanitizer cannot tell a block given back to one of them from one
// in use.  LEDRA_POISON marks memory those layers hold back (a rewound
// region, a free list, a free node slot, a returned record) and
// LEDRA_UNPOISON makes it usable again when it is handed out; both are
// empty outside AddressSanitizer builds.  LEDRA_CHECK asserts an invariant
// that the layers otherwise keep by convention; it is compiled in only
// with LEDRA_DEBUG_CHECKS (on in `make sanitize` and `make ubsan`) and
// names the invariant in words when it fails.
#ifndef LEDRA_CHECKS_H
#define LEDRA_CHECKS_H

#include <stdio.h>
#include <stdlib.h>

#if defined(__SANITIZE_ADDRESS__)
#define LEDRA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEDRA_ASAN 1
#endif
#endif

#ifdef LEDRA_ASAN
#include <sanitizer/asan_interface.h>
#define LEDRA_POISON(block, bytes) __asan_poison_memory_region((block), (bytes))
#define LEDRA_UNPOISON(block, bytes)                                           \
  __asan_unpoison_memory_region((block), (bytes))
#else
#define LEDRA_POISON(block, bytes) ((void)sizeof(block), (void)sizeof(bytes))
#define LEDRA_UNPOISON(block, bytes) ((void)sizeof(block), (void)sizeof(bytes))
#endif

namespace ledra {

// Reports which invariant broke, and where, then ends the process.
[[noreturn]] inline void invariant_broken(const char *invariant,
                                          const char *file, int line) {
  fprintf(stderr, "[ledra] invariant broken: %s (%s:%d)\n", invariant, file,
          line);
  abort();
}

} // namespace ledra

#ifdef LEDRA_DEBUG_CHECKS
#define LEDRA_CHECK(condition, invariant)                                      \
  ((condition) ? (void)0                                                       \
               : ledra::invariant_broken((invariant), __FILE__, __LINE__))
#else
#define LEDRA_CHECK(condition, invariant) ((void)sizeof(condition))
#endif

#endif
