/* Peer benchmark: md4c converting a Markdown file to HTML (CommonMark dialect,
 * no extension), timed with a monotonic clock.  Same command line and output
 * as ledra_bench, so that bench/run.sh can alternate the two programs. */
#define _POSIX_C_SOURCE 200809L
#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "bench_common.h"

typedef struct {
  char *data;
  size_t len, cap;
} out_buf;

static void S_append(const MD_CHAR *text, MD_SIZE size, void *userdata) {
  out_buf *b = (out_buf *)userdata;
  if (b->len + size + 1 > b->cap) {
    size_t cap = b->cap ? b->cap : 4096;
    while (b->len + size + 1 > cap)
      cap *= 2;
    char *p = (char *)realloc(b->data, cap);
    if (!p) {
      fprintf(stderr, "md4c_bench: out of memory\n");
      exit(1);
    }
    b->data = p;
    b->cap = cap;
  }
  memcpy(b->data + b->len, text, size);
  b->len += size;
  b->data[b->len] = '\0';
}

/* One conversion into a fresh output buffer, freed inside the timing, so that
 * md4c pays for growing and releasing its output as ledra does for its result
 * string.  Returns the seconds taken and stores the HTML size. */
static double S_convert(const char *text, size_t len, size_t *html_len) {
  out_buf out = {NULL, 0, 0};
  double t0 = S_now();
  if (md_html(text, (MD_SIZE)len, S_append, &out, 0, 0) != 0) {
    fprintf(stderr, "md4c_bench: md_html failed\n");
    exit(1);
  }
  free(out.data);
  double t = S_now() - t0;
  *html_len = out.len;
  return t;
}

int main(int argc, char **argv) {
  /* --total-only is accepted and changes nothing: md4c has only the
   * one-call measure. */
  struct bench_args args;
  S_parse_bench_args("md4c_bench", argc, argv, &args);
  const int runs = args.runs;
  const char *path = args.path;
  char *text = args.text;
  size_t len = args.len;

  size_t html_len = 0;
  for (int i = 0; i < args.warmups; i++)
    S_convert(text, len, &html_len);
  double *t = (double *)calloc((size_t)runs, sizeof *t);
  for (int i = 0; i < runs; i++) {
    t[i] = S_convert(text, len, &html_len);
    if (args.raw)
      printf("total %.9f\n", t[i]);
  }
  if (!args.raw) {
    double mb = (double)len / 1e6;
    printf("md4c  %s  %zu bytes  html %zu bytes  total %.1f MB/s\n", path, len,
           html_len, mb / S_median(t, runs));
  }
  free(t);
  free(text);
  return 0;
}
