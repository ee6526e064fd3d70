/* Unloading the library while a thread that converted text is still alive:
 * the thread's later exit must not call into the unloaded library (the
 * one-call conversion keeps memory per thread and releases it when the
 * thread ends). */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef char *(*convert_fn)(const char *, size_t, int);

static convert_fn S_convert;
static pthread_mutex_t S_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t S_cond = PTHREAD_COND_INITIALIZER;
static int S_stage;

static void S_wait_for(int stage) {
  pthread_mutex_lock(&S_lock);
  while (S_stage < stage)
    pthread_cond_wait(&S_cond, &S_lock);
  pthread_mutex_unlock(&S_lock);
}

static void S_advance(int stage) {
  pthread_mutex_lock(&S_lock);
  S_stage = stage;
  pthread_cond_broadcast(&S_cond);
  pthread_mutex_unlock(&S_lock);
}

static void *S_worker(void *arg) {
  const char *text = "# Title\n\nSome *text* and a [link](/u).\n";
  char *html = S_convert(text, strlen(text), 0);
  int ok = html && strstr(html, "<h1>Title</h1>") != NULL;
  free(html);
  (void)arg;
  S_advance(ok ? 1 : -1);
  S_wait_for(2); /* the library is unloaded now */
  return NULL;
}

int main(int argc, char **argv) {
  void *lib;
  pthread_t thread;
  if (argc != 2) {
    fprintf(stderr, "usage: dlclose_test LIBRARY\n");
    return 2;
  }
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  *(void **)&S_convert = dlsym(lib, "ledra_markdown_to_html");
  if (!S_convert || pthread_create(&thread, NULL, S_worker, NULL) != 0)
    return 1;
  S_wait_for(1);
  if (S_stage < 0) {
    fprintf(stderr, "conversion failed\n");
    return 1;
  }
  if (dlclose(lib) != 0)
    return 1;
  S_advance(2);
  pthread_join(thread, NULL);
  printf("thread ended after the library was unloaded\n");
  return 0;
}
