/* Helpers shared by the two benchmark programs (C and C++): a monotonic
 * clock, the median of samples, and reading a whole file. */
#ifndef LEDRA_BENCH_COMMON_H
#define LEDRA_BENCH_COMMON_H

#include <stdio.h>
#include <stdlib.h>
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

#endif
