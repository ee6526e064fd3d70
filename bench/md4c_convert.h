/* md4c's conversion as both md4c benchmarks run it (C and C++): md_html
 * (CommonMark dialect, no extension) into a fresh growable buffer, which is
 * freed before returning, so that md4c pays for growing and releasing its
 * output as ledra does for its result string. */
#ifndef LEDRA_BENCH_MD4C_CONVERT_H
#define LEDRA_BENCH_MD4C_CONVERT_H

#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct md4c_out_buf {
  char *data;
  size_t len, cap;
} md4c_out_buf;

static inline void S_md4c_append(const MD_CHAR *text, MD_SIZE size,
                                 void *userdata) {
  md4c_out_buf *b = (md4c_out_buf *)userdata;
  if (b->len + size + 1 > b->cap) {
    size_t cap = b->cap ? b->cap : 4096;
    while (b->len + size + 1 > cap)
      cap *= 2;
    char *p = (char *)realloc(b->data, cap);
    if (!p) {
      fprintf(stderr, "md4c benchmark: out of memory\n");
      exit(1);
    }
    b->data = p;
    b->cap = cap;
  }
  memcpy(b->data + b->len, text, size);
  b->len += size;
  b->data[b->len] = '\0';
}

/* Converts text with the given parser flags and returns the size of the
 * HTML; ends the process if md4c fails. */
static inline size_t S_md4c_convert_with(const char *text, size_t len,
                                         unsigned flags) {
  md4c_out_buf out = {NULL, 0, 0};
  if (md_html(text, (MD_SIZE)len, S_md4c_append, &out, flags, 0) != 0) {
    fprintf(stderr, "md4c benchmark: md_html failed\n");
    exit(1);
  }
  free(out.data);
  return out.len;
}

/* The CommonMark dialect, no extension. */
static inline size_t S_md4c_convert(const char *text, size_t len) {
  return S_md4c_convert_with(text, len, 0);
}

#endif
