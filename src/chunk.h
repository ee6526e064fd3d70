// Byte slices that own their bytes or borrow them from a longer-lived
// buffer.  Node texts are chunks; these helpers create, copy, trim and
// release them through the owning node's allocator.
#ifndef LEDRA_CHUNK_H
#define LEDRA_CHUNK_H

#include <string.h>

#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_mem.h"

inline bool ledra_chunk_isspace(unsigned char c) {
  return ledra::is_space(static_cast<char>(c)) != 0;
}

inline void ledra_chunk_release(ledra_mem *mem, ledra_chunk *c) {
  if (c->owned)
    mem->free(c->bytes);
  c->bytes = nullptr;
  c->length = 0;
  c->owned = 0;
}

inline void ledra_chunk_trim_left(ledra_chunk *c) {
  while (c->length > 0 && ledra_chunk_isspace(c->bytes[0])) {
    c->bytes++;
    c->length--;
  }
}

inline void ledra_chunk_trim_right(ledra_chunk *c) {
  while (c->length > 0 && ledra_chunk_isspace(c->bytes[c->length - 1]))
    c->length--;
}

inline void ledra_chunk_trim(ledra_chunk *c) {
  ledra_chunk_trim_left(c);
  ledra_chunk_trim_right(c);
}

// Makes a borrowed chunk owned (NUL-terminated) and returns its bytes.
inline const char *ledra_chunk_cstr(ledra_mem *mem, ledra_chunk *c) {
  if (c->owned)
    return reinterpret_cast<const char *>(c->bytes);
  auto *str = static_cast<unsigned char *>(
      ledra::mem_calloc(mem, static_cast<size_t>(c->length) + 1, 1));
  if (c->length > 0)
    memcpy(str, c->bytes, static_cast<size_t>(c->length));
  str[c->length] = 0;
  c->bytes = str;
  c->owned = 1;
  return reinterpret_cast<const char *>(str);
}

// Replaces the chunk by an owned copy of str (NULL: empty).  The old bytes
// are freed last, so str may point into them.
inline void ledra_chunk_assign_cstr(ledra_mem *mem, ledra_chunk *c,
                                    const char *str) {
  unsigned char *old = c->owned ? c->bytes : nullptr;
  if (str) {
    c->length = static_cast<int32_t>(strlen(str));
    c->bytes = static_cast<unsigned char *>(
        ledra::mem_calloc(mem, static_cast<size_t>(c->length) + 1, 1));
    c->owned = 1;
    memcpy(c->bytes, str, static_cast<size_t>(c->length) + 1);
  } else {
    c->length = 0;
    c->bytes = nullptr;
    c->owned = 0;
  }
  if (old)
    mem->free(old);
}

inline ledra_chunk ledra_chunk_from_literal(const char *data) {
  ledra_chunk c = {reinterpret_cast<unsigned char *>(const_cast<char *>(data)),
                   data ? static_cast<int32_t>(strlen(data)) : 0, 0};
  return c;
}

inline ledra_chunk ledra_chunk_slice(const ledra_chunk *ch, int32_t pos,
                                     int32_t len) {
  ledra_chunk c = {ch->bytes + pos, len, 0};
  return c;
}

inline ledra_chunk ledra_chunk_take_buffer(ledra_strbuf *buf) {
  ledra_chunk c;
  c.length = buf->length;
  c.bytes = ledra_strbuf_detach(buf);
  c.owned = 1;
  return c;
}

// An owned, NUL-terminated copy of the chunk's bytes.
inline ledra_chunk ledra_chunk_clone(ledra_mem *mem, const ledra_chunk *src) {
  ledra_chunk c;
  c.length = src->length;
  c.bytes = static_cast<unsigned char *>(
      ledra::mem_calloc(mem, static_cast<size_t>(c.length) + 1, 1));
  c.owned = 1;
  if (c.length > 0)
    memcpy(c.bytes, src->bytes, static_cast<size_t>(c.length));
  c.bytes[c.length] = 0;
  return c;
}

#endif
