// The pack's loops count the bytes they read into the library's step
// counter when the work-growth test builds them (LEDRA_COUNT_WORK, with
// the library's private headers on the include path); every other build
// compiles the counts away.
#ifndef LEDRA_EXTENSIONS_WORK_COUNT_H
#define LEDRA_EXTENSIONS_WORK_COUNT_H

#include <stdint.h>

#ifdef LEDRA_COUNT_WORK
#include "../src/work_count.h"
#endif

namespace ledra::extensions {

#ifdef LEDRA_COUNT_WORK
inline void count_work(int64_t steps) {
  ledra::count_work(static_cast<uint64_t>(steps));
}
#else
inline void count_work(int64_t) {}
#endif

} // namespace ledra::extensions

#endif
