/* The few thread-specific data calls the library makes, for a WebAssembly
 * build without threads: wasi-libc has no pthread.h.  A single thread means
 * thread_local is a plain global and a key's destructor never runs (the
 * module's memory goes away as a whole). */
#ifndef LEDRA_WASM_PTHREAD_H
#define LEDRA_WASM_PTHREAD_H

typedef unsigned pthread_key_t;
typedef int pthread_once_t;
#define PTHREAD_ONCE_INIT 0

#ifdef __cplusplus
extern "C" {
#endif

int pthread_key_create(pthread_key_t *key, void (*destructor)(void *));
int pthread_key_delete(pthread_key_t key);
int pthread_setspecific(pthread_key_t key, const void *value);
void *pthread_getspecific(pthread_key_t key);
int pthread_once(pthread_once_t *once, void (*init)(void));

#ifdef __cplusplus
}
#endif

#endif
