/* What the library calls and wasi-libc lacks: single-threaded stand-ins
 * for the calls declared in include/pthread.h, and madvise, which has
 * nothing to advise in linear memory. */
#include <errno.h>
#include <pthread.h>
#include <stddef.h>

int madvise(void *address, size_t length, int advice) {
  (void)address;
  (void)length;
  (void)advice;
  return 0;
}

#define KEYS 8

static const void *S_values[KEYS];
static unsigned char S_used[KEYS];

int pthread_key_create(pthread_key_t *key, void (*destructor)(void *)) {
  (void)destructor; /* no thread ever exits */
  for (unsigned i = 0; i < KEYS; i++)
    if (!S_used[i]) {
      S_used[i] = 1;
      S_values[i] = 0;
      *key = i;
      return 0;
    }
  return EAGAIN;
}

int pthread_key_delete(pthread_key_t key) {
  if (key >= KEYS || !S_used[key])
    return EINVAL;
  S_used[key] = 0;
  return 0;
}

int pthread_setspecific(pthread_key_t key, const void *value) {
  if (key >= KEYS || !S_used[key])
    return EINVAL;
  S_values[key] = value;
  return 0;
}

void *pthread_getspecific(pthread_key_t key) {
  return key < KEYS && S_used[key] ? (void *)S_values[key] : 0;
}

int pthread_once(pthread_once_t *once, void (*init)(void)) {
  if (!*once) {
    *once = 1;
    init();
  }
  return 0;
}
