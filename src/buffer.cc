// Growable, always NUL-terminated byte buffers.  Empty buffers point at one
// shared zero byte and own no memory; growth is geometric (half again plus
// room for the terminator, in multiples of 8) through the buffer's
// allocator, and a request past the size limit ends the process.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_mem.h"

unsigned char ledra_strbuf__initbuf[1];

[[noreturn]] static void S_size_overflow() {
  fprintf(stderr,
          "[ledra] ledra_strbuf_grow requests buffer with size > %d, "
          "aborting\n",
          LEDRA_STRBUF_MAX_SIZE);
  abort();
}

// Appends compute their target as length + n; doing that in 64 bits keeps
// a sum past the limit from wrapping into a small (or negative) target.
static void S_grow_to(ledra_strbuf *buf, int64_t target) {
  if (target > LEDRA_STRBUF_MAX_SIZE)
    S_size_overflow();
  ledra_strbuf_grow(buf, static_cast<int32_t>(target));
}

void ledra_strbuf_init(ledra_mem *mem, ledra_strbuf *buf,
                       int32_t initial_size) {
  buf->allocator = mem;
  buf->bytes = ledra_strbuf__initbuf;
  buf->capacity = 0;
  buf->length = 0;
  if (initial_size > 0)
    ledra_strbuf_grow(buf, initial_size);
}

void ledra_strbuf_grow(ledra_strbuf *buf, int32_t target_size) {
  if (buf->capacity > target_size)
    return;
  if (target_size > LEDRA_STRBUF_MAX_SIZE)
    S_size_overflow();
  int64_t target = target_size;
  auto capacity = static_cast<int32_t>((target + target / 2 + 8) & ~7LL);
  bool fresh = buf->capacity == 0;
  buf->bytes = static_cast<unsigned char *>(
      ledra::mem_realloc(buf->allocator, fresh ? nullptr : buf->bytes,
                         static_cast<size_t>(capacity)));
  buf->capacity = capacity;
  // A block that replaces the shared byte has undefined contents; the
  // buffer is empty then, so its terminator goes at index 0.
  if (fresh)
    buf->bytes[0] = 0;
}

void ledra_strbuf_free(ledra_strbuf *buf) {
  if (!buf)
    return;
  if (buf->capacity > 0)
    buf->allocator->free(buf->bytes);
  ledra_strbuf_init(buf->allocator, buf, 0);
}

int32_t ledra_strbuf_len(const ledra_strbuf *buf) { return buf->length; }

void ledra_strbuf_clear(ledra_strbuf *buf) {
  buf->length = 0;
  if (buf->capacity > 0)
    buf->bytes[0] = 0;
}

void ledra_strbuf_set(ledra_strbuf *buf, const unsigned char *data,
                      int32_t len) {
  if (len <= 0 || !data) {
    ledra_strbuf_clear(buf);
    return;
  }
  if (data == buf->bytes) {
    // The buffer's own bytes can supply no more than it holds; capping
    // keeps a stray length from exposing (or, on the shared byte, writing)
    // memory past the contents.
    if (len < buf->length)
      ledra_strbuf_truncate(buf, len);
    return;
  }
  if (len >= buf->capacity)
    ledra_strbuf_grow(buf, len);
  memmove(buf->bytes, data, static_cast<size_t>(len));
  buf->length = len;
  buf->bytes[len] = 0;
}

void ledra_strbuf_sets(ledra_strbuf *buf, const char *string) {
  int32_t len = 0;
  if (string) {
    size_t n = strlen(string);
    if (n > LEDRA_STRBUF_MAX_SIZE)
      S_size_overflow();
    len = static_cast<int32_t>(n);
  }
  ledra_strbuf_set(buf, reinterpret_cast<const unsigned char *>(string), len);
}

void ledra_strbuf_put(ledra_strbuf *buf, const unsigned char *data,
                      int32_t len) {
  if (len <= 0)
    return;
  S_grow_to(buf, static_cast<int64_t>(buf->length) + len);
  // The source never overlaps the free space behind the contents.
  memcpy(buf->bytes + buf->length, data, static_cast<size_t>(len));
  buf->length += len;
  buf->bytes[buf->length] = 0;
}

void ledra_strbuf_putc(ledra_strbuf *buf, int c) {
  S_grow_to(buf, static_cast<int64_t>(buf->length) + 1);
  buf->bytes[buf->length++] = static_cast<unsigned char>(c);
  buf->bytes[buf->length] = 0;
}

void ledra_strbuf_puts(ledra_strbuf *buf, const char *string) {
  size_t n = strlen(string);
  if (n > LEDRA_STRBUF_MAX_SIZE)
    S_size_overflow();
  ledra_strbuf_put(buf, reinterpret_cast<const unsigned char *>(string),
                   static_cast<int32_t>(n));
}

void ledra_strbuf_copy_cstr(char *dest, int32_t dest_size,
                            const ledra_strbuf *buf) {
  if (!dest || dest_size <= 0)
    return;
  dest[0] = 0;
  if (buf->length <= 0 || buf->capacity <= 0)
    return;
  int32_t n = buf->length < dest_size ? buf->length : dest_size - 1;
  memcpy(dest, buf->bytes, static_cast<size_t>(n));
  dest[n] = 0;
}

void ledra_strbuf_swap(ledra_strbuf *buf_a, ledra_strbuf *buf_b) {
  ledra_strbuf t = *buf_a;
  *buf_a = *buf_b;
  *buf_b = t;
}

unsigned char *ledra_strbuf_detach(ledra_strbuf *buf) {
  if (buf->capacity == 0)
    return static_cast<unsigned char *>(
        ledra::mem_calloc(buf->allocator, 1, 1));
  unsigned char *data = buf->bytes;
  ledra_strbuf_init(buf->allocator, buf, 0);
  return data;
}

int ledra_strbuf_cmp(const ledra_strbuf *a, const ledra_strbuf *b) {
  int32_t n = a->length < b->length ? a->length : b->length;
  int r = memcmp(a->bytes, b->bytes, static_cast<size_t>(n));
  if (r != 0)
    return r;
  if (a->length < b->length)
    return -1;
  return a->length > b->length ? 1 : 0;
}

int32_t ledra_strbuf_strchr(const ledra_strbuf *buf, int c, int32_t pos) {
  if (pos < 0)
    pos = 0;
  if (pos >= buf->length)
    return -1;
  const void *p = memchr(buf->bytes + pos, static_cast<unsigned char>(c),
                         static_cast<size_t>(buf->length - pos));
  if (!p)
    return -1;
  return static_cast<int32_t>(static_cast<const unsigned char *>(p) -
                              buf->bytes);
}

int32_t ledra_strbuf_strrchr(const ledra_strbuf *buf, int c, int32_t pos) {
  if (pos < 0 || buf->length == 0)
    return -1;
  if (pos >= buf->length)
    pos = buf->length - 1;
  auto want = static_cast<unsigned char>(c);
  for (int32_t i = pos; i >= 0; --i)
    if (buf->bytes[i] == want)
      return i;
  return -1;
}

void ledra_strbuf_truncate(ledra_strbuf *buf, int32_t len) {
  if (len < 0)
    len = 0;
  if (len < buf->length) {
    buf->length = len;
    buf->bytes[len] = 0;
  }
}

void ledra_strbuf_drop(ledra_strbuf *buf, int32_t n) {
  if (n <= 0 || buf->length == 0)
    return;
  if (n > buf->length)
    n = buf->length;
  buf->length -= n;
  if (buf->length > 0)
    memmove(buf->bytes, buf->bytes + n, static_cast<size_t>(buf->length));
  buf->bytes[buf->length] = 0;
}

void ledra_strbuf_rtrim(ledra_strbuf *buf) {
  if (buf->length == 0)
    return;
  while (buf->length > 0 &&
         ledra::is_space(static_cast<char>(buf->bytes[buf->length - 1])))
    buf->length--;
  buf->bytes[buf->length] = 0;
}

void ledra_strbuf_trim(ledra_strbuf *buf) {
  int32_t lead = 0;
  while (lead < buf->length &&
         ledra::is_space(static_cast<char>(buf->bytes[lead])))
    lead++;
  ledra_strbuf_drop(buf, lead);
  ledra_strbuf_rtrim(buf);
}

void ledra_strbuf_normalize_whitespace(ledra_strbuf *buf) {
  bool last_was_space = false;
  int32_t w = 0;
  for (int32_t r = 0; r < buf->length; ++r) {
    unsigned char c = buf->bytes[r];
    if (ledra::is_space(static_cast<char>(c))) {
      if (!last_was_space)
        buf->bytes[w++] = ' ';
      last_was_space = true;
    } else {
      buf->bytes[w++] = c;
      last_was_space = false;
    }
  }
  ledra_strbuf_truncate(buf, w);
}

void ledra_strbuf_unescape(ledra_strbuf *buf) {
  int32_t w = 0;
  for (int32_t r = 0; r < buf->length; ++r) {
    // bytes[length] is the terminator, so looking one byte ahead is safe.
    if (buf->bytes[r] == '\\' &&
        ledra::is_punct(static_cast<char>(buf->bytes[r + 1])))
      r++;
    buf->bytes[w++] = buf->bytes[r];
  }
  ledra_strbuf_truncate(buf, w);
}
