/* The counting C-library allocator of compare_bench_counted: what a program
 * linked with alloc_count.c can ask about its heap. */
#ifndef LEDRA_BENCH_ALLOC_COUNT_H
#define LEDRA_BENCH_ALLOC_COUNT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct bench_alloc_stats {
  size_t live; /* usable bytes of the blocks allocated and not yet freed */
  size_t peak; /* highest value of live since the last reset */
  size_t malloc_calls, calloc_calls, realloc_calls, free_calls;
} bench_alloc_stats;

/* Copies the counters. */
void bench_alloc_snapshot(bench_alloc_stats *stats);
/* Sets the high-water mark to the bytes live now. */
void bench_alloc_reset_peak(void);

#ifdef __cplusplus
}
#endif

#endif
