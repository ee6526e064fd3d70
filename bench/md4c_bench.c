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
