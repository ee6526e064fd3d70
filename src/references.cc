// Link components and link reference definitions: labels, destinations
// and titles as both inline links and definitions read them, the decoding
// of their escapes and references, and the definitions themselves as
// label-map entries (normalized label, cleaned destination and title), so
// that a reference link only has to copy them.
#include <stdint.h>
#include <string.h>

#include "buffer.h"
#include "chunk.h"
#include "inlines.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_mem.h"
#include "map.h"
#include "scanners.h"
#include "work_count.h"

using ledra::_scan_at;
using ledra::is_eof;
using ledra::peek_char;
using ledra::skip_line_end;
using ledra::skip_spaces;

// Parentheses may nest this deep in a bare link destination.  Without a
// bound, every "](" of a text like "[a]([a]([a](..." would scan on to the
// end of the text.
constexpr int32_t MAX_LINK_DESTINATION_PARENS = 32;

// ---------------------------------------------------------------------------
// Link components
// ---------------------------------------------------------------------------

// Skips spaces and tabs around at most one line end.
static void S_spnl(ledra_inline_parser *subj) {
  skip_spaces(subj);
  skip_line_end(subj);
  skip_spaces(subj);
}

// Reads a bracketed link label at pos into label (trimmed, escapes kept).
// Labels of more than LEDRA_MAX_LINK_LABEL_LENGTH counted bytes are
// refused, so an unclosed "[" costs a bounded scan.
bool ledra::link_label(ledra_inline_parser *subj, ledra_chunk *label) {
  const unsigned char *b = subj->input.bytes;
  const int32_t len = subj->input.length;
  const int32_t start = subj->pos;
  if (start < 0 || start >= len || b[start] != '[')
    return false;
  // The label may hold no bracket (but an escaped one) and, as every read
  // of the subject, ends at a zero byte.
  const int32_t limit = start + 1 + LEDRA_MAX_LINK_LABEL_LENGTH;
  int32_t i = start + 1;
  for (;;) {
    if (i >= len)
      return false;
    const unsigned char c = b[i];
    if (c == ']')
      break;
    if (c == '[' || c == 0)
      return false;
    ++i;
    if (c == '\\' && i < len && ledra::is_punct(b[i]))
      ++i;
    if (i > limit)
      return false;
  }
  *label = ledra_chunk_slice(&subj->input, start + 1, i - (start + 1));
  ledra_chunk_trim(label);
  subj->pos = i + 1;
  return true;
}

// The bytes a bare destination looks at: the rest are taken as they come.
constexpr ledra::byte_table<bool> S_BARE_DESTINATION_STOPS =
    ledra::byte_table_of("\\() \t\n\r");
static_assert(S_BARE_DESTINATION_STOPS.count(true) == 7);

// The bare destination form: up to white space or an unbalanced ")".
static int32_t S_scan_bare_destination(const ledra_chunk *input, int32_t offset,
                                       ledra_chunk *output) {
  const unsigned char *b = input->bytes;
  const int32_t len = input->length;
  int32_t i = offset;
  int32_t depth = 0;
  while (i < len) {
    ledra::count_work(1);
    if (!S_BARE_DESTINATION_STOPS[b[i]]) {
      ++i;
    } else if (b[i] == '\\') {
      i += i + 1 < len && ledra::is_punct(b[i + 1]) ? 2 : 1;
    } else if (b[i] == '(') {
      ++depth;
      ++i;
      if (depth > MAX_LINK_DESTINATION_PARENS)
        return -1;
    } else if (b[i] == ')') {
      if (depth == 0)
        break;
      --depth;
      ++i;
    } else {
      break; // white space
    }
  }
  if (i >= len)
    return -1;
  *output = ledra_chunk_slice(input, offset, i - offset);
  return i - offset;
}

// A link destination at offset: the bytes it occupies in the input, or -1.
int32_t ledra::scan_link_destination(const ledra_chunk *input, int32_t offset,
                                     ledra_chunk *output) {
  const unsigned char *b = input->bytes;
  const int32_t len = input->length;
  if (offset >= len || b[offset] != '<')
    return S_scan_bare_destination(input, offset, output);
  int32_t i = offset + 1;
  while (i < len) {
    if (b[i] == '>') {
      ++i;
      break;
    }
    if (b[i] == '\\') {
      i += 2;
    } else if (ledra::is_space(static_cast<char>(b[i])) || b[i] == '<') {
      return S_scan_bare_destination(input, offset, output);
    } else {
      ++i;
    }
  }
  if (i >= len)
    return -1;
  *output = ledra_chunk_slice(input, offset + 1, i - 2 - offset);
  return i - offset;
}

// One pass for both, so that an escaped "&" is a literal character and
// never starts a reference, and a backslash that a reference produced
// escapes nothing.
void ledra::decode_escapes_and_references(ledra_strbuf *dest,
                                          const unsigned char *src,
                                          int32_t size) {
  int32_t i = 0;
  while (i < size) {
    const int32_t run = i;
    while (i < size && src[i] != '\\' && src[i] != '&')
      ++i;
    ledra_strbuf_append(dest, src + run, i - run);
    if (i >= size)
      break;
    if (src[i] == '\\') {
      const bool escape = i + 1 < size && ledra::is_punct(src[i + 1]);
      ledra_strbuf_append_byte(dest, src[escape ? i + 1 : i]);
      i += escape ? 2 : 1;
    } else {
      ++i;
      const int32_t used = houdini_unescape_ent(dest, src + i, size - i);
      if (used == 0)
        ledra_strbuf_append_byte(dest, '&');
      i += used;
    }
  }
}

// Most destinations and titles hold neither a backslash nor an "&": they
// are copied into a block of their exact length.  The others are decoded
// into a growing buffer (a reference may decode to more bytes than it has).
static ledra_chunk S_unescape_owned(ledra_mem *mem, const unsigned char *bytes,
                                    int32_t length) {
  int32_t i = 0;
  while (i < length && bytes[i] != '\\' && bytes[i] != '&')
    ++i;
  if (i == length) {
    auto *copy = static_cast<unsigned char *>(
        ledra::mem_realloc(mem, nullptr, static_cast<size_t>(length) + 1));
    memcpy(copy, bytes, static_cast<size_t>(length));
    copy[length] = 0;
    return ledra_chunk{copy, length, 1};
  }
  ledra_strbuf buf = {mem, ledra_strbuf__initbuf, 0, 0};
  ledra::decode_escapes_and_references(&buf, bytes, length);
  return ledra_chunk_take_buffer(&buf);
}

ledra_chunk ledra_clean_url(ledra_mem *mem, ledra_chunk *url) {
  ledra_chunk_trim(url);
  if (url->length == 0) {
    ledra_chunk empty = {nullptr, 0, 0};
    return empty;
  }
  return S_unescape_owned(mem, url->bytes, url->length);
}

ledra_chunk ledra_clean_title(ledra_mem *mem, ledra_chunk *title) {
  if (title->length == 0) {
    ledra_chunk empty = {nullptr, 0, 0};
    return empty;
  }
  const unsigned char first = title->bytes[0];
  const unsigned char last = title->bytes[title->length - 1];
  // A single byte is never both delimiters.
  if (title->length >= 2 &&
      ((first == '\'' && last == '\'') || (first == '(' && last == ')') ||
       (first == '"' && last == '"')))
    return S_unescape_owned(mem, title->bytes + 1, title->length - 2);
  return S_unescape_owned(mem, title->bytes, title->length);
}

// ---------------------------------------------------------------------------
// Reference definitions
// ---------------------------------------------------------------------------

int32_t ledra_parse_reference_inline(ledra_mem *mem, ledra_chunk *input,
                                     ledra_map *refmap) {
  ledra_inline_parser subj;
  ledra::init_subject(&subj, mem, nullptr, *input, 0, 0, refmap);

  ledra_chunk label = {nullptr, 0, 0};
  if (!ledra::link_label(&subj, &label) || label.length == 0)
    return 0;
  if (peek_char(&subj) != ':')
    return 0;
  subj.pos++;

  S_spnl(&subj);
  ledra_chunk url = {nullptr, 0, 0};
  const int32_t url_length =
      ledra::scan_link_destination(&subj.input, subj.pos, &url);
  if (url_length < 0 || url.length == 0)
    return 0;
  subj.pos += url_length;

  const int32_t before_title = subj.pos;
  S_spnl(&subj);
  const int32_t title_length =
      _scan_at(ledra::_scan_link_title, &subj.input, subj.pos);
  ledra_chunk title = {nullptr, 0, 0};
  if (title_length > 0) {
    title = ledra_chunk_slice(&subj.input, subj.pos, title_length);
    subj.pos += title_length;
  } else {
    subj.pos = before_title;
  }

  // Nothing but spaces may follow on the line.  A title followed by other
  // text is not part of the definition: the definition then ends with the
  // destination's line.
  skip_spaces(&subj);
  if (!skip_line_end(&subj) && !is_eof(&subj)) {
    if (title_length == 0)
      return 0;
    subj.pos = before_title;
    title = ledra_chunk{nullptr, 0, 0};
    skip_spaces(&subj);
    if (!skip_line_end(&subj) && !is_eof(&subj))
      return 0;
  }

  ledra_reference_create(refmap, &label, &url, &title);
  return subj.pos;
}

// ---------------------------------------------------------------------------
// Definitions as map entries
// ---------------------------------------------------------------------------

static void S_reference_free(ledra_map *map, ledra_map_entry *entry) {
  ledra_mem *mem = map->allocator;
  auto *ref = reinterpret_cast<ledra_reference *>(entry);
  mem->free(ref->entry.label);
  ledra_chunk_release(mem, &ref->url);
  ledra_chunk_release(mem, &ref->title);
  mem->free(ref);
}

void ledra_reference_create(ledra_map *map, ledra_chunk *label,
                            ledra_chunk *url, ledra_chunk *title) {
  unsigned char *norm = ledra_map_new_label(map, label);
  if (norm == nullptr)
    return;
  auto *ref = static_cast<ledra_reference *>(
      ledra::mem_calloc(map->allocator, 1, sizeof(ledra_reference)));
  ref->entry.label = norm;
  ref->url = ledra_clean_url(map->allocator, url);
  ref->title = ledra_clean_title(map->allocator, title);
  ledra_map_add(map, &ref->entry);
}

ledra_map *ledra_reference_map_new(ledra_mem *mem) {
  return ledra_map_new(mem, S_reference_free);
}
