// Growable, always NUL-terminated byte buffers.  Empty buffers point at one
// shared zero byte and own no memory; growth is geometric (half again plus
// room for the terminator, in multiples of 8) through the buffer's
// allocator.  A request past the size limit ends the process, unless the
// buffer is a rendering's output under a guard, which then fails.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "buffer.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_mem.h"

unsigned char ledra_strbuf__initbuf[1];

// The guards of the renderings running on this thread, innermost first
// (initial-exec: read from the thread pointer, with no TLS helper from the
// dynamic loader).  Only growth past the limit looks at them.
static thread_local ledra::output_guard *S_guards
    __attribute__((tls_model("initial-exec"))) = nullptr;

ledra::output_guard::output_guard(ledra_strbuf *buf)
    : buf_(buf), outer_(S_guards) {
  S_guards = this;
}

ledra::output_guard::~output_guard() { S_guards = outer_; }

ledra::output_guard *ledra::output_guard::of(const ledra_strbuf *buf) {
  for (output_guard *g = S_guards; g; g = g->outer_)
    if (g->buf_ == buf)
      return g;
  return nullptr;
}

char *ledra::output_guard::take() {
  if (failed_) {
    ledra_strbuf_free(buf_);
    return nullptr;
  }
  return reinterpret_cast<char *>(ledra_strbuf_detach(buf_));
}

[[noreturn]] static void S_size_overflow() {
  fprintf(stderr,
          "[ledra] ledra_strbuf_grow requests buffer with size > %d, "
          "aborting\n",
          LEDRA_STRBUF_MAX_SIZE);
  abort();
}

// Whether buf may grow to target bytes: past the limit, a rendering's
// output fails softly (its guard drops the write), any other buffer ends
// the process.
static bool S_within_limit(const ledra_strbuf *buf, int64_t target) {
#ifdef LEDRA_TEST_HOOKS
  if (target > ledra::test_output_limit)
    if (ledra::output_guard *guard = ledra::output_guard::of(buf)) {
      guard->fail();
      return false;
    }
#endif
  if (target <= LEDRA_STRBUF_MAX_SIZE)
    return true;
  if (ledra::output_guard *guard = ledra::output_guard::of(buf)) {
    guard->fail();
    return false;
  }
  S_size_overflow();
}

// Makes room for target bytes and the terminator; false when the write
// that needs it is to be dropped.  Appends compute their target as
// length + n; doing that in 64 bits keeps a sum past the limit from
// wrapping into a small (or negative) target.
[[nodiscard]] static bool S_grow_to(ledra_strbuf *buf, int64_t target) {
  if (buf->capacity > target)
    return true;
  if (!S_within_limit(buf, target))
    return false;
  auto capacity = static_cast<int32_t>((target + target / 2 + 8) & ~7LL);
#ifdef LEDRA_TEST_HOOKS
  // The test limit is exact: a guarded buffer never holds more.
  if (capacity > ledra::test_output_limit && ledra::output_guard::of(buf))
    capacity = ledra::test_output_limit + 1;
#endif
  bool fresh = buf->capacity == 0;
  buf->bytes = static_cast<unsigned char *>(
      ledra::mem_realloc(buf->allocator, fresh ? nullptr : buf->bytes,
                         static_cast<size_t>(capacity)));
  buf->capacity = capacity;
  // A block that replaces the shared byte has undefined contents; the
  // buffer is empty then, so its terminator goes at index 0.
  if (fresh)
    buf->bytes[0] = 0;
  return true;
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
  (void)S_grow_to(buf, target_size);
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
  if (!S_grow_to(buf, len))
    return;
  memmove(buf->bytes, data, static_cast<size_t>(len));
  buf->length = len;
  buf->bytes[len] = 0;
}

void ledra_strbuf_sets(ledra_strbuf *buf, const char *string) {
  int32_t len = 0;
  if (string) {
    size_t n = strlen(string);
    if (n > LEDRA_STRBUF_MAX_SIZE && !S_within_limit(buf, INT64_MAX))
      return;
    len = static_cast<int32_t>(n);
  }
  ledra_strbuf_set(buf, reinterpret_cast<const unsigned char *>(string), len);
}

void ledra_strbuf_put(ledra_strbuf *buf, const unsigned char *data,
                      int32_t len) {
  if (len <= 0 || !S_grow_to(buf, static_cast<int64_t>(buf->length) + len))
    return;
  // The source never overlaps the free space behind the contents.
  memcpy(buf->bytes + buf->length, data, static_cast<size_t>(len));
  buf->length += len;
  buf->bytes[buf->length] = 0;
}

void ledra_strbuf_putc(ledra_strbuf *buf, int c) {
  if (!S_grow_to(buf, static_cast<int64_t>(buf->length) + 1))
    return;
  buf->bytes[buf->length++] = static_cast<unsigned char>(c);
  buf->bytes[buf->length] = 0;
}

void ledra_strbuf_puts(ledra_strbuf *buf, const char *string) {
  size_t n = strlen(string);
  if (n > LEDRA_STRBUF_MAX_SIZE && !S_within_limit(buf, INT64_MAX))
    return;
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
