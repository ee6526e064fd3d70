/* Peer benchmark: md4c converting a Markdown file to HTML (CommonMark dialect,
 * or with --gfm its tables, strikethrough, task lists and permissive
 * autolinks), timed with a monotonic clock.  Same command line and output
 * as ledra_bench, so that bench/run.sh can alternate the two programs. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "bench_common.h"
#include "md4c_convert.h"

/* One conversion, timed; stores the HTML size. */
static double S_convert(const char *text, size_t len, unsigned flags,
                        size_t *html_len) {
  double t0 = S_now();
  *html_len = S_md4c_convert_with(text, len, flags);
  return S_now() - t0;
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
  const unsigned flags = args.gfm ? MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH |
                                        MD_FLAG_TASKLISTS |
                                        MD_FLAG_PERMISSIVEAUTOLINKS
                                  : 0;

  size_t html_len = 0;
  for (int i = 0; i < args.warmups; i++)
    S_convert(text, len, flags, &html_len);
  double *t = (double *)calloc((size_t)runs, sizeof *t);
  for (int i = 0; i < runs; i++) {
    t[i] = S_convert(text, len, flags, &html_len);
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
