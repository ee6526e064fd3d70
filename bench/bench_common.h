/* Helpers shared by the two benchmark programs (C and C++): a monotonic
 * clock, the median of samples, reading a whole file, and the command
 * line both accept. */
#ifndef LEDRA_BENCH_COMMON_H
#define LEDRA_BENCH_COMMON_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static inline double S_now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static inline int S_cmp_double(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static inline double S_median(double *v, int n) {
  qsort(v, (size_t)n, sizeof *v, S_cmp_double);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static inline char *S_read_file(const char *path, size_t *len) {
  FILE *f = fopen(path, "rb");
  if (!f)
    return NULL;
  size_t cap = 1 << 20, n = 0;
  char *buf = (char *)malloc(cap);
  size_t got;
  while (buf && (got = fread(buf + n, 1, cap - n, f)) > 0) {
    n += got;
    if (n == cap) {
      cap *= 2;
      char *p = (char *)realloc(buf, cap);
      if (!p) {
        free(buf);
        buf = NULL;
        break;
      }
      buf = p;
    }
  }
  fclose(f);
  *len = n;
  return buf;
}

/* The command line "[-n runs] [-w warmups] [--raw] [--total-only] FILE",
 * and the file it names, read whole. */
struct bench_args {
  int runs, warmups, raw, total_only, gfm;
  const char *path;
  char *text;
  size_t len;
};

/* Fills args from the command line of the program called name; a
 * malformed line ends the process with the usage, an unreadable file with
 * a message (status 1). */
static inline void S_parse_bench_args(const char *name, int argc, char **argv,
                                      struct bench_args *args) {
  int i;
  args->runs = 11;
  args->warmups = 1;
  args->raw = 0;
  args->total_only = 0;
  args->gfm = 0;
  args->path = NULL;
  for (i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-n") && i + 1 < argc)
      args->runs = atoi(argv[++i]);
    else if (!strcmp(argv[i], "-w") && i + 1 < argc)
      args->warmups = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--raw"))
      args->raw = 1;
    else if (!strcmp(argv[i], "--total-only"))
      args->total_only = 1;
    else if (!strcmp(argv[i], "--gfm"))
      args->gfm = 1;
    else if (argv[i][0] == '-' || args->path)
      args->runs = 0;
    else
      args->path = argv[i];
  }
  if (!args->path || args->runs < 1 || args->warmups < 0) {
    fprintf(stderr,
            "usage: %s [-n runs] [-w warmups] [--raw] [--total-only] [--gfm] "
            "FILE\n",
            name);
    exit(2);
  }
  args->text = S_read_file(args->path, &args->len);
  if (!args->text) {
    fprintf(stderr, "%s: cannot read %s\n", name, args->path);
    exit(1);
  }
}

#endif
