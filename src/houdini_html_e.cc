// HTML escaping of element content and attribute values.  A 256-entry
// table maps each byte to an index into a short list of replacements;
// runs of bytes that need no change are appended in one piece.
#include <stdint.h>

#include "buffer.h"
#include "ledra.h"
#include "ledra_ctype.h"

namespace {

// Index 0 means "write the byte unchanged".
constexpr const char *HTML_ESCAPES[] = {"",      "&quot;", "&amp;", "&#39;",
                                        "&#47;", "&lt;",   "&gt;"};
constexpr int32_t HTML_ESCAPE_LENGTHS[] = {0, 6, 5, 5, 5, 4, 4};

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

} // namespace

int houdini_escape_html0(ledra_strbuf *ob, const uint8_t *src, int32_t size,
                         int secure) {
  // Apostrophe and slash are harmless in element content and in
  // double-quoted attributes; only the secure mode rewrites them, so
  // otherwise they stay inside the runs that are copied unchanged.
  const escape_table &table = secure ? HTML_ESCAPE_TABLE : CONTENT_ESCAPE_TABLE;
  int32_t i = 0;
  while (i < size) {
    int32_t org = i;
    // Four bytes per step through text that needs no escaping.
    while (i + 4 <= size && (table[src[i]] | table[src[i + 1]] |
                             table[src[i + 2]] | table[src[i + 3]]) == 0)
      i += 4;
    while (i < size && table[src[i]] == 0)
      ++i;
    if (i > org)
      ledra_strbuf_append(ob, src + org, i - org);
    if (i >= size)
      break;
    const uint8_t esc = table[src[i]];
    ledra_strbuf_append(
        ob, reinterpret_cast<const unsigned char *>(HTML_ESCAPES[esc]),
        HTML_ESCAPE_LENGTHS[esc]);
    ++i;
  }
  return 1;
}

int houdini_escape_html(ledra_strbuf *ob, const uint8_t *src, int32_t size) {
  return houdini_escape_html0(ob, src, size, 1);
}
