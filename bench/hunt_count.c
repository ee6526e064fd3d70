/* The step counter and the memory accounting of the hunting tool
 * (bench/hunt.cc).  The library and the pack of its build are compiled
 * with -fsanitize-coverage=trace-pc, which calls __sanitizer_cov_trace_pc
 * at the start of every basic block: one step each.  What the C library
 * does for them is counted at the calls the linker wraps (-Wl,--wrap=):
 * a step per 16 bytes that the string and memory functions pass over, and
 * eight per allocation call; the allocation calls also keep the live bytes
 * (malloc_usable_size) and their high-water mark.  This unit itself is
 * compiled without the coverage flag. */
#include <malloc.h>
#include <stdint.h>
#include <string.h>

uint64_t hunt_steps = 0;
size_t hunt_live = 0, hunt_peak = 0;

void __sanitizer_cov_trace_pc(void) { ++hunt_steps; }

static void S_bytes(size_t n) { hunt_steps += 1 + n / 16; }

static void S_account(size_t add, size_t remove) {
  hunt_live = hunt_live + add - remove;
  if (hunt_live > hunt_peak)
    hunt_peak = hunt_live;
}

void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);
void *__real_memcpy(void *dest, const void *src, size_t n);
void *__real_memmove(void *dest, const void *src, size_t n);
void *__real_memset(void *dest, int c, size_t n);
void *__real_memchr(const void *s, int c, size_t n);
int __real_memcmp(const void *a, const void *b, size_t n);
size_t __real_strlen(const char *s);
size_t __real_strnlen(const char *s, size_t max);
char *__real_strchr(const char *s, int c);
int __real_strcmp(const char *a, const char *b);
int __real_strncmp(const char *a, const char *b, size_t n);

void *__wrap_malloc(size_t size) {
  void *p = __real_malloc(size);
  hunt_steps += 8;
  if (p)
    S_account(malloc_usable_size(p), 0);
  return p;
}

void *__wrap_calloc(size_t count, size_t size) {
  void *p = __real_calloc(count, size);
  hunt_steps += 8;
  if (p) {
    /* calloc clears what it gives, except fresh pages of the system. */
    S_bytes(count * size);
    S_account(malloc_usable_size(p), 0);
  }
  return p;
}

void *__wrap_realloc(void *block, size_t size) {
  size_t old = block ? malloc_usable_size(block) : 0;
  void *p = __real_realloc(block, size);
  hunt_steps += 8;
  if (p) {
    /* A move copies the old block. */
    if (p != block)
      S_bytes(old);
    S_account(malloc_usable_size(p), old);
  } else if (size == 0) {
    S_account(0, old);
  }
  return p;
}

void __wrap_free(void *block) {
  if (block)
    S_account(0, malloc_usable_size(block));
  hunt_steps += 8;
  __real_free(block);
}

void *__wrap_memcpy(void *dest, const void *src, size_t n) {
  S_bytes(n);
  return __real_memcpy(dest, src, n);
}

void *__wrap_memmove(void *dest, const void *src, size_t n) {
  S_bytes(n);
  return __real_memmove(dest, src, n);
}

void *__wrap_memset(void *dest, int c, size_t n) {
  S_bytes(n);
  return __real_memset(dest, c, n);
}

void *__wrap_memchr(const void *s, int c, size_t n) {
  void *found = __real_memchr(s, c, n);
  S_bytes(found ? (size_t)((const char *)found - (const char *)s) : n);
  return found;
}

int __wrap_memcmp(const void *a, const void *b, size_t n) {
  S_bytes(n);
  return __real_memcmp(a, b, n);
}

size_t __wrap_strlen(const char *s) {
  size_t n = __real_strlen(s);
  S_bytes(n);
  return n;
}

size_t __wrap_strnlen(const char *s, size_t max) {
  size_t n = __real_strnlen(s, max);
  S_bytes(n);
  return n;
}

char *__wrap_strchr(const char *s, int c) {
  char *found = __real_strchr(s, c);
  S_bytes(found ? (size_t)(found - s) : __real_strlen(s));
  return found;
}

int __wrap_strcmp(const char *a, const char *b) {
  S_bytes(__real_strlen(a));
  return __real_strcmp(a, b);
}

int __wrap_strncmp(const char *a, const char *b, size_t n) {
  S_bytes(__real_strnlen(a, n));
  return __real_strncmp(a, b, n);
}
