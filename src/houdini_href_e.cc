// URL escaping for href and src attribute values.  Bytes outside a fixed
// safe set are percent-encoded one by one; "&" and "'" become character
// references.  "%" is safe, so existing escapes are never encoded twice.
// Runs of safe bytes are found sixteen at a time where the target has SSE2
// (unless LEDRA_PORTABLE_SCAN is defined, which tests the portable path)
// and appended in one piece.
#include <stdint.h>
#include <string.h>

#include "buffer.h"
#include "ledra.h"
#include "ledra_ctype.h"

namespace {

constexpr ledra::byte_table<uint8_t> S_make_href_safe() {
  ledra::byte_table<uint8_t> t{};
  for (int c = 'a'; c <= 'z'; ++c)
    t.at[c] = 1;
  for (int c = 'A'; c <= 'Z'; ++c)
    t.at[c] = 1;
  for (int c = '0'; c <= '9'; ++c)
    t.at[c] = 1;
  const char punct[] = "!#$%()*+,-./:;=?@_";
  for (int i = 0; punct[i]; ++i)
    t.at[static_cast<unsigned char>(punct[i])] = 1;
  return t;
}

constexpr ledra::byte_table<uint8_t> HREF_SAFE = S_make_href_safe();

static_assert(HREF_SAFE.count(1) == 80, "80 bytes stand in URLs unchanged");
constexpr bool S_is_safe(unsigned char c) { return HREF_SAFE[c] != 0; }

static_assert(S_is_safe('%'), "existing escapes pass through");
static_assert(S_is_safe('_') && S_is_safe('z') && S_is_safe('0'),
              "href table spot checks");
static_assert(!S_is_safe('&') && !S_is_safe('~') && !S_is_safe(' ') &&
                  !S_is_safe(0x7F) && !S_is_safe(0xC3),
              "href table spot checks");

constexpr char HEX_CHARS[] = "0123456789ABCDEF";

// The safe bytes as the vector scan tests them: the range "!" to "z" but
// for ten bytes in it, four of which ("[" to "^") form a range of their own.
constexpr unsigned char SAFE_FIRST = '!';
constexpr unsigned char SAFE_LAST = 'z';
constexpr unsigned char UNSAFE_RUN_FIRST = '[';
constexpr unsigned char UNSAFE_RUN_LAST = '^';
constexpr unsigned char UNSAFE_INSIDE[] = {'"', '&', '\'', '<', '>', '`'};

constexpr bool S_vector_rule_matches() {
  for (int c = 0; c < 256; ++c) {
    bool safe = c >= SAFE_FIRST && c <= SAFE_LAST &&
                !(c >= UNSAFE_RUN_FIRST && c <= UNSAFE_RUN_LAST);
    for (unsigned char u : UNSAFE_INSIDE)
      safe = safe && c != u;
    if (safe != S_is_safe(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}
static_assert(S_vector_rule_matches(),
              "the vector scan tests exactly the table's safe bytes");

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
// Sixteen bytes at a time: a mask of the lanes that hold an unsafe byte.
inline unsigned S_unsafe_lanes(const uint8_t *p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i unsafe =
      _mm_or_si128(ledra::bytes_in_range(v, UNSAFE_RUN_FIRST, UNSAFE_RUN_LAST),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8('`')));
  unsafe =
      _mm_or_si128(unsafe, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
  unsafe =
      _mm_or_si128(unsafe, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
  unsafe = _mm_or_si128(unsafe, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
  const __m128i safe =
      _mm_andnot_si128(unsafe, ledra::bytes_in_range(v, SAFE_FIRST, SAFE_LAST));
  return static_cast<unsigned>(_mm_movemask_epi8(safe)) ^ 0xFFFFu;
}
#endif

// The first position at or after i whose byte is unsafe, or size.
inline int32_t S_skip_safe(const uint8_t *src, int32_t i, int32_t size) {
#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
  if (size >= 16)
    return ledra::find_marked(src, i, size, S_unsafe_lanes);
#endif
  while (i + 4 <= size && (HREF_SAFE[src[i]] & HREF_SAFE[src[i + 1]] &
                           HREF_SAFE[src[i + 2]] & HREF_SAFE[src[i + 3]]))
    i += 4;
  while (i < size && HREF_SAFE[src[i]])
    ++i;
  return i;
}

// A replacement of up to eight bytes, stored in one move when the output
// has room for all eight.
inline void S_put_short(ledra_strbuf *ob, const unsigned char (&text)[8],
                        int32_t length) {
  if (ob->capacity - ob->length > 8) {
    memcpy(ob->bytes + ob->length, text, 8);
    ob->length += length;
    ob->bytes[ob->length] = 0;
  } else {
    ledra_strbuf_put(ob, text, length);
  }
}

constexpr unsigned char AMPERSAND_REF[8] = "&amp;";
constexpr unsigned char APOSTROPHE_REF[8] = "&#x27;";

} // namespace

int houdini_escape_href(ledra_strbuf *ob, const uint8_t *src, int32_t size) {
  int32_t i = 0;
  while (i < size) {
    int32_t org = i;
    i = S_skip_safe(src, i, size);
    if (i > org)
      ledra_strbuf_append(ob, src + org, i - org);
    if (i >= size)
      break;
    switch (src[i]) {
    case '&':
      S_put_short(ob, AMPERSAND_REF, 5);
      break;
    case '\'':
      S_put_short(ob, APOSTROPHE_REF, 6);
      break;
    default: {
      const unsigned char hex[8] = {
          '%', static_cast<unsigned char>(HEX_CHARS[(src[i] >> 4) & 0xF]),
          static_cast<unsigned char>(HEX_CHARS[src[i] & 0xF])};
      S_put_short(ob, hex, 3);
      break;
    }
    }
    ++i;
  }
  return 1;
}
