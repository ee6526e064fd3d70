// URL escaping for href and src attribute values.  Bytes outside a fixed
// safe set are percent-encoded one by one; "&" and "'" become character
// references.  "%" is safe, so existing escapes are never encoded twice.
#include <stdint.h>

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

} // namespace

int houdini_escape_href(ledra_strbuf *ob, const uint8_t *src, int32_t size) {
  int32_t i = 0;
  while (i < size) {
    int32_t org = i;
    while (i < size && HREF_SAFE[src[i]])
      ++i;
    if (i > org)
      ledra_strbuf_append(ob, src + org, i - org);
    if (i >= size)
      break;
    switch (src[i]) {
    case '&':
      ledra_strbuf_puts(ob, "&amp;");
      break;
    case '\'':
      ledra_strbuf_puts(ob, "&#x27;");
      break;
    default: {
      const unsigned char hex[3] = {
          '%', static_cast<unsigned char>(HEX_CHARS[(src[i] >> 4) & 0xF]),
          static_cast<unsigned char>(HEX_CHARS[src[i] & 0xF])};
      ledra_strbuf_append(ob, hex, 3);
      break;
    }
    }
    ++i;
  }
  return 1;
}
