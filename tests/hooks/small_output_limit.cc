// Linked into a program over the test-hooks build of the library: lowers
// the output limit to 4 KB for the whole run, so that the program's
// handling of a rendering that fails can be tested on a small input.
#include "buffer.h"

namespace {

struct small_limit {
  small_limit() { ledra::test_output_limit = 4096; }
} S_small_limit;

} // namespace
