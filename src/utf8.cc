// UTF-8 toolkit: validation with U+FFFD replacement, decoding and encoding
// one code point, Unicode 9.0 full case folding, and the Unicode white
// space and punctuation tests of the emphasis rules.  The case-fold and
// punctuation data are generated constant tables searched by bisection.
#include <stdint.h>

#include "ledra.h"
#include "ledra_ctype.h"
#include "utf8.h"

namespace {
#include "case_fold.inc"
#include "punctuation.inc"

static_assert(ledra_case_fold_table[0].code_point == 0x41);
static_assert(ledra_punctuation_ranges[0].first == 0xA1);
static_assert(ledra_punctuation_ranges[LEDRA_PUNCTUATION_RANGE_COUNT - 1]
                  .last == 0x1BC9F);

constexpr unsigned char REPLACEMENT[3] = {0xEF, 0xBF, 0xBD};

// Length of the sequence a lead byte starts; 0 for bytes that cannot lead.
constexpr ledra::byte_table<unsigned char> S_make_length_table() {
  ledra::byte_table<unsigned char> t{};
  for (int c = 0; c < 256; ++c)
    t.at[c] = c < 0x80   ? 1
              : c < 0xC0 ? 0
              : c < 0xE0 ? 2
              : c < 0xF0 ? 3
              : c < 0xF8 ? 4
                         : 0;
  return t;
}

constexpr ledra::byte_table<unsigned char> utf8proc_utf8class =
    S_make_length_table();

static_assert(utf8proc_utf8class[0x00] == 1);
static_assert(utf8proc_utf8class[0xBF] == 0);
static_assert(utf8proc_utf8class[0xC0] == 2);
static_assert(utf8proc_utf8class[0xEF] == 3);
static_assert(utf8proc_utf8class[0xF7] == 4);
static_assert(utf8proc_utf8class[0xF8] == 0);

} // namespace

static inline bool S_is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

static inline void S_put_replacement(ledra_strbuf *buf) {
  ledra_strbuf_put(buf, REPLACEMENT, 3);
}

// Classifies the sequence at str (lead byte not in 0x01-0x7F): a positive
// result is the length of a valid sequence, a negative one minus the
// number of bytes that one replacement character stands for.
static int32_t S_sequence(const unsigned char *str, int32_t remaining) {
  unsigned char lead = str[0];
  int32_t len = utf8proc_utf8class[lead];
  if (lead == 0 || len == 0)
    return -1;
  if (remaining < len)
    return -remaining;
  for (int32_t k = 1; k < len; ++k)
    if (!S_is_continuation(str[k]))
      return -k;
  // The continuation tests above run first, so a broken sequence is cut
  // at its first bad byte before overlong or range checks apply.
  unsigned char second = str[1];
  switch (len) {
  case 2:
    if (lead < 0xC2)
      return -2;
    break;
  case 3:
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0))
      return -3;
    break;
  case 4:
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90) ||
        lead > 0xF4)
      return -4;
    break;
  default:
    break;
  }
  return len;
}

void ledra_utf8proc_check(ledra_strbuf *dest, const unsigned char *src,
                          int32_t size) {
  if (size <= 0)
    return;
  int32_t run = 0;
  int32_t i = 0;
  while (i < size) {
    unsigned char c = src[i];
    if (c >= 0x01 && c < 0x80) {
      i++;
      continue;
    }
    int32_t n = S_sequence(src + i, size - i);
    if (n > 0) {
      i += n;
      continue;
    }
    ledra_strbuf_put(dest, src + run, i - run);
    S_put_replacement(dest);
    i -= n;
    run = i;
  }
  ledra_strbuf_put(dest, src + run, i - run);
}

int32_t ledra::utf8_sequence(const unsigned char *str, int32_t remaining) {
  if (remaining <= 0)
    return -1;
  if (str[0] >= 0x01 && str[0] < 0x80)
    return 1;
  return S_sequence(str, remaining);
}

int ledra_utf8proc_iterate(const unsigned char *str, int32_t len,
                           int32_t *dst) {
  *dst = -1;
  if (len == 0)
    return -1;
  int32_t length = utf8proc_utf8class[str[0]];
  if (length == 0)
    return -1;
  if (len >= 0 && len < length)
    return -1;
  for (int32_t k = 1; k < length; ++k)
    if (!S_is_continuation(str[k]))
      return -1;
  int32_t uc;
  switch (length) {
  case 1:
    uc = str[0];
    break;
  case 2:
    uc = ((str[0] & 0x1F) << 6) | (str[1] & 0x3F);
    if (uc < 0x80)
      return -1;
    break;
  case 3:
    uc = ((str[0] & 0x0F) << 12) | ((str[1] & 0x3F) << 6) | (str[2] & 0x3F);
    if (uc < 0x800 || (uc >= 0xD800 && uc <= 0xDFFF))
      return -1;
    break;
  default:
    uc = ((str[0] & 0x07) << 18) | ((str[1] & 0x3F) << 12) |
         ((str[2] & 0x3F) << 6) | (str[3] & 0x3F);
    if (uc < 0x10000 || uc > 0x10FFFF)
      return -1;
    break;
  }
  *dst = uc;
  return length;
}

void ledra_utf8proc_encode_char(int32_t uc, ledra_strbuf *buf) {
  unsigned char dst[4];
  int32_t len;
  if (uc < 0) {
    S_put_replacement(buf);
    return;
  }
  if (uc < 0x80) {
    dst[0] = static_cast<unsigned char>(uc);
    len = 1;
  } else if (uc < 0x800) {
    dst[0] = static_cast<unsigned char>(0xC0 + (uc >> 6));
    dst[1] = static_cast<unsigned char>(0x80 + (uc & 0x3F));
    len = 2;
  } else if (uc < 0x10000) {
    dst[0] = static_cast<unsigned char>(0xE0 + (uc >> 12));
    dst[1] = static_cast<unsigned char>(0x80 + ((uc >> 6) & 0x3F));
    dst[2] = static_cast<unsigned char>(0x80 + (uc & 0x3F));
    len = 3;
  } else if (uc < 0x110000) {
    dst[0] = static_cast<unsigned char>(0xF0 + (uc >> 18));
    dst[1] = static_cast<unsigned char>(0x80 + ((uc >> 12) & 0x3F));
    dst[2] = static_cast<unsigned char>(0x80 + ((uc >> 6) & 0x3F));
    dst[3] = static_cast<unsigned char>(0x80 + (uc & 0x3F));
    len = 4;
  } else {
    S_put_replacement(buf);
    return;
  }
  ledra_strbuf_put(buf, dst, len);
}

static const ledra_case_fold_entry *S_find_fold(int32_t uc) {
  int32_t lo = 0;
  int32_t hi = LEDRA_CASE_FOLD_COUNT;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int32_t cp = ledra_case_fold_table[mid].code_point;
    if (cp == uc)
      return &ledra_case_fold_table[mid];
    if (cp < uc)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

void ledra_utf8proc_case_fold(ledra_strbuf *dest, const unsigned char *str,
                              int32_t len) {
  while (len > 0) {
    // Labels are mostly ASCII, where only A-Z fold: copy such runs in one
    // append and lower them in place instead of a table search per byte.
    if (*str < 0x80) {
      int32_t run = 1;
      while (run < len && str[run] < 0x80)
        ++run;
      int32_t start = dest->length;
      ledra_strbuf_put(dest, str, run);
      for (unsigned char *p = dest->bytes + start,
                         *end = dest->bytes + dest->length;
           p < end; ++p)
        if (*p >= 'A' && *p <= 'Z')
          *p = static_cast<unsigned char>(*p + ('a' - 'A'));
      str += run;
      len -= run;
      continue;
    }
    int32_t uc;
    int n = ledra_utf8proc_iterate(str, len, &uc);
    if (n < 0) {
      S_put_replacement(dest);
      str++;
      len--;
      continue;
    }
    const ledra_case_fold_entry *fold = S_find_fold(uc);
    if (!fold) {
      ledra_utf8proc_encode_char(uc, dest);
    } else {
      for (int32_t k = 0; k < 3 && fold->folded[k] != 0; ++k)
        ledra_utf8proc_encode_char(fold->folded[k], dest);
    }
    str += n;
    len -= n;
  }
}

int ledra_utf8proc_is_space(int32_t uc) {
  return uc == 9 || uc == 10 || uc == 12 || uc == 13 || uc == 32 ||
         uc == 0xA0 || uc == 0x1680 || (uc >= 0x2000 && uc <= 0x200A) ||
         uc == 0x202F || uc == 0x205F || uc == 0x3000;
}

int ledra_utf8proc_is_punctuation(int32_t uc) {
  if (uc < 0x80)
    return ledra::is_punct(static_cast<char>(uc));
  int32_t lo = 0;
  int32_t hi = LEDRA_PUNCTUATION_RANGE_COUNT;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const ledra_code_point_range &r = ledra_punctuation_ranges[mid];
    if (uc < r.first)
      hi = mid;
    else if (uc > r.last)
      lo = mid + 1;
    else
      return 1;
  }
  return 0;
}
