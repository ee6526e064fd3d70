/* Peer benchmark: md4c converting a Markdown file to HTML (CommonMark dialect,
 * or with --gfm its tables, strikethrough, task lists and permissive
 * autolinks), timed with a monotonic clock.  Same command line and output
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
static double S_convert(const char *text, size_t len, unsigned flags,
                        size_t *html_len) {
  out_buf out = {NULL, 0, 0};
  double t0 = S_now();
  if (md_html(text, (MD_SIZE)len, S_append, &out, flags, 0) != 0) {
    fprintf(stderr, "md4c_bench: md_html failed\n");
    exit(1);
  }
  free(out.data);
  double t = S_now() - t0;
  *html_len = out.len;
  return t;
}

static void S_usage(void) {
  fprintf(stderr, "usage: md4c_bench [-n runs] [-w warmups] [--raw] "
                  "[--total-only] [--gfm] FILE\n");
  exit(2);
}

int main(int argc, char **argv) {
  int runs = 11, warmups = 1, raw = 0;
  unsigned flags = 0;
  const char *path = NULL;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-n") && i + 1 < argc)
      runs = atoi(argv[++i]);
    else if (!strcmp(argv[i], "-w") && i + 1 < argc)
      warmups = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--raw"))
      raw = 1;
    else if (!strcmp(argv[i], "--gfm"))
      flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS |
              MD_FLAG_PERMISSIVEAUTOLINKS;
    else if (!strcmp(argv[i], "--total-only"))
      ; /* md4c has only the one-call measure */
    else if (argv[i][0] == '-' || path)
      S_usage();
    else
      path = argv[i];
  }
  if (!path || runs < 1 || warmups < 0)
    S_usage();

  size_t len;
  char *text = S_read_file(path, &len);
  if (!text) {
    fprintf(stderr, "md4c_bench: cannot read %s\n", path);
    return 1;
  }

  size_t html_len = 0;
  for (int i = 0; i < warmups; i++)
    S_convert(text, len, flags, &html_len);
  double *t = (double *)calloc((size_t)runs, sizeof *t);
  for (int i = 0; i < runs; i++) {
    t[i] = S_convert(text, len, flags, &html_len);
    if (raw)
      printf("total %.9f\n", t[i]);
  }
  if (!raw) {
    double mb = (double)len / 1e6;
    printf("md4c  %s  %zu bytes  html %zu bytes  total %.1f MB/s\n", path, len,
           html_len, mb / S_median(t, runs));
  }
  free(t);
  free(text);
  return 0;
}
