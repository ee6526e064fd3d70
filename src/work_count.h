// A count of the parser's elementary steps (bytes read by the scanners and
// the line splitter, blanks walked, blocks and delimiters visited), compiled
// in only for the test that checks that work grows linearly with the input.
// Ordinary builds compile every count away.
#ifndef LEDRA_WORK_COUNT_H
#define LEDRA_WORK_COUNT_H

#include <stdint.h>

namespace ledra {

#ifdef LEDRA_COUNT_WORK
inline uint64_t work_count = 0;
inline void count_work(uint64_t steps) { work_count += steps; }

// The scanners' byte: every byte an automaton reads is assigned to it.
struct scan_char {
  unsigned char c;
  scan_char &operator=(unsigned char byte) {
    ++work_count;
    c = byte;
    return *this;
  }
  operator unsigned char() const { return c; }
};
#else
inline void count_work(uint64_t) {}
using scan_char = unsigned char;
#endif

} // namespace ledra

#endif
