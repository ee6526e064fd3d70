// HTML escaping of element content and attribute values.  A 256-entry
// table maps each byte to an index into a short list of replacements;
// runs of bytes that need no change are found many bytes at a time (SSE2
// where the target has it, eight bytes in a word elsewhere or when
// LEDRA_PORTABLE_SCAN is defined, which tests the portable path) and
// appended in one piece.
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

#include "buffer.h"
#include "ledra.h"
#include "ledra_ctype.h"

namespace {

// Index 0 means "write the byte unchanged".
constexpr const char *HTML_ESCAPES[] = {"",      "&quot;", "&amp;", "&#39;",
                                        "&#47;", "&lt;",   "&gt;"};
constexpr int32_t HTML_ESCAPE_LENGTHS[] = {0, 6, 5, 5, 5, 4, 4};
// The same texts padded to eight bytes, so that a replacement is one
// fixed-size copy when the output has room for it.
constexpr unsigned char HTML_ESCAPES_PADDED[][8] = {
    "", "&quot;", "&amp;", "&#39;", "&#47;", "&lt;", "&gt;"};

using escape_table = ledra::byte_table<uint8_t>;

constexpr escape_table S_make_html_escape_table() {
  escape_table t{};
  t.at[static_cast<unsigned char>('"')] = 1;
  t.at[static_cast<unsigned char>('&')] = 2;
  t.at[static_cast<unsigned char>('\'')] = 3;
  t.at[static_cast<unsigned char>('/')] = 4;
  t.at[static_cast<unsigned char>('<')] = 5;
  t.at[static_cast<unsigned char>('>')] = 6;
  return t;
}

constexpr escape_table HTML_ESCAPE_TABLE = S_make_html_escape_table();

// HTML_ESCAPE_TABLE without the two bytes that only the secure mode
// escapes.
constexpr escape_table S_make_content_escape_table() {
  escape_table t = HTML_ESCAPE_TABLE;
  t.at[static_cast<unsigned char>('\'')] = 0;
  t.at[static_cast<unsigned char>('/')] = 0;
  return t;
}

constexpr escape_table CONTENT_ESCAPE_TABLE = S_make_content_escape_table();
static_assert(CONTENT_ESCAPE_TABLE[static_cast<unsigned char>('<')] == 5 &&
                  CONTENT_ESCAPE_TABLE[static_cast<unsigned char>('/')] == 0,
              "content table keeps < and drops /");

constexpr bool S_lengths_match() {
  for (int i = 0; i < 7; ++i) {
    int32_t n = 0;
    while (HTML_ESCAPES[i][n])
      ++n;
    if (n != HTML_ESCAPE_LENGTHS[i])
      return false;
  }
  return true;
}

static_assert(256 - HTML_ESCAPE_TABLE.count(0) == 6,
              "exactly six bytes are escaped");
constexpr uint8_t S_index_of(unsigned char c) { return HTML_ESCAPE_TABLE[c]; }

static_assert(S_index_of('<') == 5 && S_index_of('"') == 1 &&
                  S_index_of('a') == 0 && S_index_of(0xC3) == 0,
              "escape table spot checks");
static_assert(S_lengths_match(), "replacement lengths agree with the texts");

// The bytes each mode rewrites.  The word and vector scans below test for
// exactly these, so they must agree with the tables.
constexpr unsigned char CONTENT_SPECIALS[] = {'"', '&', '<', '>'};
constexpr unsigned char SECURE_SPECIALS[] = {'"', '&', '<', '>', '\'', '/'};

constexpr bool S_specials_match(const escape_table &table,
                                const unsigned char *specials, int n) {
  int hits = 0;
  for (int i = 0; i < n; ++i)
    hits += table[specials[i]] != 0 ? 1 : 0;
  return hits == n && 256 - table.count(0) == n;
}
static_assert(S_specials_match(CONTENT_ESCAPE_TABLE, CONTENT_SPECIALS, 4),
              "the content scan tests the content table's bytes");
static_assert(S_specials_match(HTML_ESCAPE_TABLE, SECURE_SPECIALS, 6),
              "the secure scan tests the secure table's bytes");

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
// Sixteen bytes at a time: a mask of the lanes that hold a special byte.
template <bool secure> inline unsigned S_special_lanes(const uint8_t *p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
  if (secure)
    hit =
        _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// A word with the high bit set in exactly the bytes of x that equal c
// (no carries between bytes, so no false hits and the lowest set bit
// marks the first match).
constexpr uint64_t LOWS7 = 0x7F7F7F7F7F7F7F7FULL;
inline uint64_t S_bytes_equal(uint64_t x, unsigned char c) {
  const uint64_t y = x ^ (0x0101010101010101ULL * c);
  return ~(((y & LOWS7) + LOWS7) | y | LOWS7);
}

// The bytes of the eight at p that need a replacement, as high bits of a
// little-endian word.
template <bool secure> inline uint64_t S_special_bytes(const uint8_t *p) {
  uint64_t x;
  memcpy(&x, p, sizeof(x));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  x = __builtin_bswap64(x);
#endif
  uint64_t hit = S_bytes_equal(x, '"') | S_bytes_equal(x, '&') |
                 S_bytes_equal(x, '<') | S_bytes_equal(x, '>');
  if (secure)
    hit |= S_bytes_equal(x, '\'') | S_bytes_equal(x, '/');
  return hit;
}

// The first position at or after i whose byte needs a replacement, or
// size.  Text nodes are short (tens of bytes), so the last partial block
// matters as much as the long runs: when the text is at least one block
// long, its last block is read as the block ending at size, overlapping
// bytes already passed, whose lanes are masked off.
template <bool secure>
inline int32_t S_skip_plain(const escape_table &table, const uint8_t *src,
                            int32_t i, int32_t size) {
#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
  if (size >= 16)
    return ledra::find_marked(src, i, size, S_special_lanes<secure>);
#endif
  if (size >= 8) {
    while (size - i >= 8) {
      if (uint64_t hit = S_special_bytes<secure>(src + i))
        return i + __builtin_ctzll(hit) / 8;
      i += 8;
    }
    if (i >= size)
      return size;
    const int32_t base = size - 8;
    const uint64_t hit =
        S_special_bytes<secure>(src + base) & (~0ULL << (8 * (i - base)));
    return hit ? base + __builtin_ctzll(hit) / 8 : size;
  }
  while (i < size && table[src[i]] == 0)
    ++i;
  return i;
}

template <bool secure>
void S_escape(ledra_strbuf *ob, const uint8_t *src, int32_t size) {
  const escape_table &table = secure ? HTML_ESCAPE_TABLE : CONTENT_ESCAPE_TABLE;
  int32_t i = 0;
  while (i < size) {
    const int32_t org = i;
    i = S_skip_plain<secure>(table, src, i, size);
    if (i > org)
      ledra_strbuf_append(ob, src + org, i - org);
    if (i >= size)
      break;
    const uint8_t esc = table[src[i]];
    if (ob->capacity - ob->length > 8) {
      memcpy(ob->bytes + ob->length, HTML_ESCAPES_PADDED[esc], 8);
      ob->length += HTML_ESCAPE_LENGTHS[esc];
      ob->bytes[ob->length] = 0;
    } else {
      ledra_strbuf_put(ob, HTML_ESCAPES_PADDED[esc], HTML_ESCAPE_LENGTHS[esc]);
    }
    ++i;
  }
}

} // namespace

int houdini_escape_html0(ledra_strbuf *ob, const uint8_t *src, int32_t size,
                         int secure) {
  // Apostrophe and slash are harmless in element content and in
  // double-quoted attributes; only the secure mode rewrites them, so
  // otherwise they stay inside the runs that are copied unchanged.
  if (secure)
    S_escape<true>(ob, src, size);
  else
    S_escape<false>(ob, src, size);
  return 1;
}

int houdini_escape_html(ledra_strbuf *ob, const uint8_t *src, int32_t size) {
  return houdini_escape_html0(ob, src, size, 1);
}
