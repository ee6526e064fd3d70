// UTF-8 segmentation shared by the validating line reader and the text
// renderers, so that both replace exactly the same byte runs.
#ifndef LEDRA_UTF8_H
#define LEDRA_UTF8_H

#include <stdint.h>

namespace ledra {

// Classifies the bytes at str (remaining > 0 of them): a positive result is
// the length of a valid sequence, a negative one minus the number of bytes
// that one U+FFFD stands for.  A zero byte counts as invalid.
int32_t utf8_sequence(const unsigned char *str, int32_t remaining);

} // namespace ledra

#endif
