// Locale-independent ASCII character classes as inline table tests, for
// the library's own hot loops; ledra_ctype.cc exports the same tests.
#ifndef LEDRA_CTYPE_H
#define LEDRA_CTYPE_H

#include <stdint.h>

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

namespace ledra {

// A compile-time table of one T per byte value, built by a constexpr
// function and read by byte (an unsigned char cannot index past it).
template <typename T> struct byte_table {
  T at[256];
  constexpr T operator[](unsigned char c) const { return at[c]; }
  // How many bytes the table maps to value.
  constexpr int count(T value) const {
    int n = 0;
    for (T v : at)
      n += v == value ? 1 : 0;
    return n;
  }
};

// The table that maps each byte of chars to value, and other bytes to
// T's zero.
template <typename T = bool>
constexpr byte_table<T> byte_table_of(const char *chars, T value = T(1)) {
  byte_table<T> table{};
  for (const char *p = chars; *p; ++p)
    table.at[static_cast<unsigned char>(*p)] = value;
  return table;
}

enum : unsigned char {
  CLASS_NONE = 0,
  CLASS_SPACE = 1,
  CLASS_PUNCT = 2,
  CLASS_DIGIT = 3,
  CLASS_ALPHA = 4,
};

constexpr byte_table<unsigned char> S_make_class_table() {
  byte_table<unsigned char> t{};
  for (int c = 0; c < 256; ++c) {
    unsigned char k = CLASS_NONE;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
      k = CLASS_SPACE;
    else if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
             (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E))
      k = CLASS_PUNCT;
    else if (c >= '0' && c <= '9')
      k = CLASS_DIGIT;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      k = CLASS_ALPHA;
    t.at[c] = k;
  }
  return t;
}

// Class code of each byte: space (tab, LF, CR, space only), the 32 ASCII
// punctuation characters, digits, letters; bytes from 0x80 up are none.
inline constexpr byte_table<unsigned char> ctype_class = S_make_class_table();

static_assert(ctype_class[0x0B] == CLASS_NONE);
static_assert(ctype_class[0x0C] == CLASS_NONE);
static_assert(ctype_class[0x0D] == CLASS_SPACE);
static_assert(ctype_class[0x7E] == CLASS_PUNCT);
static_assert(ctype_class[0x60] == CLASS_PUNCT);
static_assert(ctype_class[0x37] == CLASS_DIGIT);
static_assert(ctype_class[0x7A] == CLASS_ALPHA);
static_assert(ctype_class[0x7F] == CLASS_NONE);
static_assert(ctype_class[0xC3] == CLASS_NONE);

static_assert(ctype_class.count(CLASS_SPACE) == 4);
static_assert(ctype_class.count(CLASS_PUNCT) == 32);
static_assert(ctype_class.count(CLASS_ALPHA) == 52);

// Only the low eight bits of c are looked at.
inline unsigned char class_of(int c) {
  return ctype_class[static_cast<unsigned char>(c)];
}
inline bool is_space(int c) { return class_of(c) == CLASS_SPACE; }
inline bool is_punct(int c) { return class_of(c) == CLASS_PUNCT; }
inline bool is_digit(int c) { return class_of(c) == CLASS_DIGIT; }
inline bool is_alpha(int c) { return class_of(c) == CLASS_ALPHA; }
inline bool is_alnum(int c) {
  unsigned char k = class_of(c);
  return k == CLASS_DIGIT || k == CLASS_ALPHA;
}

// The first position from i on (i <= size, size >= 16) whose byte is one
// that lanes, a test of the sixteen bytes at a pointer giving a mask of the
// lanes that hold such bytes, marks; size when there is none.  A partial
// last block is read as the sixteen bytes that end at size, with the lanes
// already passed masked off, so nothing outside the text is read; texts
// are short, and that last block matters as much as the long runs.
template <typename Lanes>
inline int32_t find_marked(const unsigned char *src, int32_t i, int32_t size,
                           Lanes lanes) {
  while (size - i >= 16) {
    if (unsigned mask = lanes(src + i))
      return i + __builtin_ctz(mask);
    i += 16;
  }
  if (i >= size)
    return size;
  const int32_t base = size - 16;
  const unsigned mask = lanes(src + base) & (0xFFFFu << (i - base));
  return mask ? base + __builtin_ctz(mask) : size;
}

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
// The lanes of v holding a byte from first to last: shifted so that first
// is the smallest signed byte, one signed comparison tests the range.
inline __m128i bytes_in_range(__m128i v, unsigned char first,
                              unsigned char last) {
  const __m128i shifted =
      _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - first)));
  return _mm_cmplt_epi8(
      shifted, _mm_set1_epi8(static_cast<char>(0x80 - first + last + 1)));
}
#endif

} // namespace ledra

#endif
