// The steps the library's own counting points cannot see, made visible to
// the step counter in the work-counting test only: the test is linked with
// --wrap for each function below, so every call to it from the library or
// the extension pack comes here first.  A byte handled by a C library
// string or memory function is a step, and so is each allocation and each
// call of the node interface or the iterator from another unit (the pack
// reaches the tree only through them).  An allocation counts one step
// whatever its size: the node pool asks for large blocks ahead of need, and
// memory is the pathological benchmark's to measure.
#include <string.h>

#include "ledra.h"
#include "ledra_extension.h"
#include "work_count.h"

extern "C" {

// ---------------------------------------------------------------------------
// The C library
// ---------------------------------------------------------------------------

void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);
size_t __real_strlen(const char *s);
void *__real_memchr(const void *s, int c, size_t n);
int __real_memcmp(const void *a, const void *b, size_t n);
void *__real_memcpy(void *to, const void *from, size_t n);
void *__real_memmove(void *to, const void *from, size_t n);
void *__real_memset(void *to, int c, size_t n);
char *__real_strchr(const char *s, int c);
int __real_strcmp(const char *a, const char *b);
int __real_strncmp(const char *a, const char *b, size_t n);

void *__wrap_malloc(size_t size) {
  ledra::count_work(1);
  return __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size) {
  ledra::count_work(1);
  return __real_calloc(count, size);
}

void *__wrap_realloc(void *block, size_t size) {
  ledra::count_work(1);
  return __real_realloc(block, size);
}

void __wrap_free(void *block) {
  ledra::count_work(1);
  __real_free(block);
}

size_t __wrap_strlen(const char *s) {
  size_t n = __real_strlen(s);
  ledra::count_work(n + 1);
  return n;
}

void *__wrap_memchr(const void *s, int c, size_t n) {
  void *found = __real_memchr(s, c, n);
  ledra::count_work(found
                        ? static_cast<size_t>(static_cast<const char *>(found) -
                                              static_cast<const char *>(s)) +
                              1
                        : n);
  return found;
}

// The comparisons count the bytes they asked for: an upper bound of what
// they read.
int __wrap_memcmp(const void *a, const void *b, size_t n) {
  ledra::count_work(n);
  return __real_memcmp(a, b, n);
}

int __wrap_strncmp(const char *a, const char *b, size_t n) {
  ledra::count_work(n);
  return __real_strncmp(a, b, n);
}

int __wrap_strcmp(const char *a, const char *b) {
  size_t i = 0;
  while (a[i] && a[i] == b[i])
    ++i;
  ledra::count_work(i + 1);
  return __real_strcmp(a, b);
}

void *__wrap_memcpy(void *to, const void *from, size_t n) {
  ledra::count_work(n);
  return __real_memcpy(to, from, n);
}

void *__wrap_memmove(void *to, const void *from, size_t n) {
  ledra::count_work(n);
  return __real_memmove(to, from, n);
}

void *__wrap_memset(void *to, int c, size_t n) {
  ledra::count_work(n);
  return __real_memset(to, c, n);
}

char *__wrap_strchr(const char *s, int c) {
  char *found = __real_strchr(s, c);
  ledra::count_work(
      (found ? static_cast<size_t>(found - s) : __real_strlen(s)) + 1);
  return found;
}

// ---------------------------------------------------------------------------
// The node interface and the iterator
// ---------------------------------------------------------------------------

#define LEDRA_COUNTED_CALL(result, name, params, args)                         \
  result __real_##name params;                                                 \
  result __wrap_##name params {                                                \
    ledra::count_work(1);                                                      \
    return __real_##name args;                                                 \
  }

LEDRA_COUNTED_CALL(ledra_node *, ledra_node_next, (ledra_node * node), (node))
LEDRA_COUNTED_CALL(ledra_node *, ledra_node_previous, (ledra_node * node),
                   (node))
LEDRA_COUNTED_CALL(ledra_node *, ledra_node_parent, (ledra_node * node), (node))
LEDRA_COUNTED_CALL(ledra_node *, ledra_node_first_child, (ledra_node * node),
                   (node))
LEDRA_COUNTED_CALL(ledra_node *, ledra_node_last_child, (ledra_node * node),
                   (node))
LEDRA_COUNTED_CALL(ledra_node_type, ledra_node_get_type, (ledra_node * node),
                   (node))
LEDRA_COUNTED_CALL(ledra_event_type, ledra_iter_next, (ledra_iter * iter),
                   (iter))

// Moving the block parser's position costs the columns moved.
void __real_ledra_parser_advance_offset(ledra_parser *parser, const char *input,
                                        int count, int columns);
void __wrap_ledra_parser_advance_offset(ledra_parser *parser, const char *input,
                                        int count, int columns) {
  ledra::count_work(count > 0 ? static_cast<uint64_t>(count) : 1);
  __real_ledra_parser_advance_offset(parser, input, count, columns);
}

} // extern "C"
