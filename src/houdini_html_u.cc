// Decoding of HTML character references: one reference (decimal,
// hexadecimal or named) behind an ampersand, and whole strings built on it.
// Named references are found by bisection in the generated table of the
// HTML5 names that end in a semicolon.
#include <stdint.h>
#include <string.h>

#include "ledra.h"

namespace {
#include "entities.inc"

static_assert(LEDRA_ENTITY_COUNT == 2125);
// The semicolon of a named reference must come within this many bytes (the
// longest entity name is 31 bytes), so a stray "&" in a long word costs a
// short scan, not one to the end of the text.
constexpr int32_t NAME_SCAN_LIMIT = 32;
// A numeric reference's value stops growing here, one past the last code
// point, so a long run of digits cannot overflow it (a reference of more
// than 8 digits is refused anyway, and one above U+10FFFF becomes U+FFFD).
constexpr int32_t CODE_POINT_CAP = 0x110000;
// Digits a numeric reference may have: a run of digits after "&#" is read
// once and then refused as a whole.
constexpr int32_t MAX_REFERENCE_DIGITS = 8;

} // namespace

static inline bool S_is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

static inline int32_t S_hex_value(uint8_t c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Orders the len bytes of name against a table name as strcmp would order
// the two strings.  Unlike strncmp it never stops at a zero byte inside
// the input, so no table name is read past its terminator.
static int S_compare_name(const uint8_t *name, int32_t len, const char *entry) {
  for (int32_t k = 0; k < len; ++k) {
    auto e = static_cast<uint8_t>(entry[k]);
    if (e == 0)
      return 1;
    if (name[k] != e)
      return name[k] < e ? -1 : 1;
  }
  // An entry that merely begins with the name is longer and sorts after.
  return entry[len] == 0 ? 0 : -1;
}

static const ledra_entity *S_find_entity(const uint8_t *name, int32_t len) {
  int32_t lo = 0;
  int32_t hi = LEDRA_ENTITY_COUNT;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int cmp = S_compare_name(name, len, ledra_entities[mid].name);
    if (cmp == 0)
      return &ledra_entities[mid];
    if (cmp < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

static int32_t S_unescape_numeric(ledra_strbuf *dest, const uint8_t *src,
                                  int32_t size) {
  int32_t codepoint = 0;
  int32_t start;
  int32_t i;
  if (S_is_digit(src[1])) {
    start = i = 1;
    for (; i < size && S_is_digit(src[i]); ++i) {
      codepoint = codepoint * 10 + (src[i] - '0');
      if (codepoint > CODE_POINT_CAP)
        codepoint = CODE_POINT_CAP;
    }
  } else if (src[1] == 'x' || src[1] == 'X') {
    start = i = 2;
    for (; i < size && S_hex_value(src[i]) >= 0; ++i) {
      codepoint = codepoint * 16 + S_hex_value(src[i]);
      if (codepoint > CODE_POINT_CAP)
        codepoint = CODE_POINT_CAP;
    }
  } else {
    return 0;
  }
  int32_t digits = i - start;
  if (digits < 1 || digits > MAX_REFERENCE_DIGITS || i >= size || src[i] != ';')
    return 0;
  if (codepoint == 0 || codepoint > 0x10FFFF ||
      (codepoint >= 0xD800 && codepoint <= 0xDFFF))
    codepoint = 0xFFFD;
  ledra_utf8proc_encode_char(codepoint, dest);
  return i + 1;
}

int32_t houdini_unescape_ent(ledra_strbuf *dest, const uint8_t *src,
                             int32_t size) {
  if (size < 3)
    return 0;
  if (src[0] == '#')
    return S_unescape_numeric(dest, src, size);
  // The first two bytes always belong to the name; the semicolon must come
  // within the first 32 bytes, so a stray ampersand costs a short scan.
  for (int32_t i = 2; i < NAME_SCAN_LIMIT && i < size; ++i) {
    if (src[i] == ' ')
      return 0;
    if (src[i] == ';') {
      const ledra_entity *entity = S_find_entity(src, i);
      if (!entity)
        return 0;
      ledra_strbuf_puts(dest, reinterpret_cast<const char *>(entity->value));
      return i + 1;
    }
  }
  return 0;
}

int houdini_unescape_html(ledra_strbuf *dest, const uint8_t *src,
                          int32_t size) {
  if (size <= 0)
    return 1;
  const void *amp = memchr(src, '&', static_cast<size_t>(size));
  if (!amp)
    return 0;
  // Reserve for the common case that most of the source is copied; an
  // oversized sum is left to the appends, which end the process on it.
  int64_t want = static_cast<int64_t>(dest->length) + size;
  if (want <= LEDRA_STRBUF_MAX_SIZE)
    ledra_strbuf_grow(dest, static_cast<int32_t>(want));
  int32_t i = 0;
  while (i < size) {
    int32_t org = i;
    const void *next = memchr(src + i, '&', static_cast<size_t>(size - i));
    i = next ? static_cast<int32_t>(static_cast<const uint8_t *>(next) - src)
             : size;
    ledra_strbuf_put(dest, src + org, i - org);
    if (i >= size)
      return 1;
    i++;
    int32_t used = houdini_unescape_ent(dest, src + i, size - i);
    if (used == 0)
      ledra_strbuf_putc(dest, '&');
    else
      i += used;
  }
  return 1;
}

void houdini_unescape_html_f(ledra_strbuf *dest, const uint8_t *src,
                             int32_t size) {
  if (!houdini_unescape_html(dest, src, size))
    ledra_strbuf_put(dest, src, size);
}
