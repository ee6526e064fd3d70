// Inline fast paths of the byte buffer for the library's hot loops: an
// append that fits the allocation costs no call.
#ifndef LEDRA_BUFFER_H
#define LEDRA_BUFFER_H

#include <string.h>

#include "ledra.h"

// ledra_strbuf_put when no growth is needed, else the call itself.
inline void ledra_strbuf_append(ledra_strbuf *buf, const unsigned char *data,
                                int32_t len) {
  if (len > 0 && buf->capacity - buf->length > len) {
    memcpy(buf->bytes + buf->length, data, static_cast<size_t>(len));
    buf->length += len;
    buf->bytes[buf->length] = 0;
    return;
  }
  ledra_strbuf_put(buf, data, len);
}

namespace ledra {

// A byte buffer that lives for one scope and is freed at its end.  Paths
// that take its bytes (ledra_strbuf_detach, ledra_chunk_take_buffer) leave
// it empty, so only the others have anything to free, and none of them
// has to remember to.
class scoped_buffer {
public:
  explicit scoped_buffer(ledra_mem *mem)
      : buf_{mem, ledra_strbuf__initbuf, 0, 0} {}
  ~scoped_buffer() {
    if (buf_.capacity > 0)
      ledra_strbuf_free(&buf_);
  }
  scoped_buffer(const scoped_buffer &) = delete;
  scoped_buffer &operator=(const scoped_buffer &) = delete;

  ledra_strbuf *get() { return &buf_; }
  ledra_strbuf *operator->() { return &buf_; }

private:
  ledra_strbuf buf_;
};

// The output buffer of one rendering.  A buffer under a guard does not end
// the process when it would have to grow past the size limit: that write
// is dropped, and so is every later one that needs more room than is
// left, and the guard remembers the failure, so that the renderer returns
// null instead of a cut output.  Appends that fit the allocation still
// land, so every write stays inside the buffer; the contents are
// discarded anyway.  Guards nest (a render hook may render another tree on
// the same thread), each covering its own buffer only; a guard lives on
// the stack of the renderer that owns the buffer.
class output_guard {
public:
  explicit output_guard(ledra_strbuf *buf);
  ~output_guard();
  output_guard(const output_guard &) = delete;
  output_guard &operator=(const output_guard &) = delete;

  bool failed() const { return failed_; }
  // What the renderer returns: the buffer's contents, detached, or null
  // when a write was dropped, the buffer then freed.
  [[nodiscard]] char *take();

  // The guard of buf, or null; for the buffer's growth.
  static output_guard *of(const ledra_strbuf *buf);
  void fail() { failed_ = true; }

private:
  ledra_strbuf *buf_;
  output_guard *outer_;
  bool failed_ = false;
};

#ifdef LEDRA_TEST_HOOKS
// Test builds only: the size past which a guarded buffer fails, so that
// tests reach the failure without gigabytes of output.
inline int32_t test_output_limit = LEDRA_STRBUF_MAX_SIZE;
#endif

} // namespace ledra

// ledra_strbuf_putc when no growth is needed, else the call itself.
inline void ledra_strbuf_append_byte(ledra_strbuf *buf, unsigned char c) {
  if (buf->capacity - buf->length > 1) {
    buf->bytes[buf->length++] = c;
    buf->bytes[buf->length] = 0;
    return;
  }
  ledra_strbuf_putc(buf, c);
}

#endif
