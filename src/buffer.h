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
