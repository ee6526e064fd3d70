/*
 * Parsing on many threads at once, each thread with its own parser and the
 * same extensions (from the registry) attached to each.  Built and run
 * under ThreadSanitizer by `make tsan`; every thread must also get the
 * output a single thread gets.
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "test_extensions.h"

enum { THREADS = 8, ROUNDS = 200 };

static const char *const names[] = {"container", "mark", "shortcode",
                                    "heading-ids"};
#define NAME_COUNT (sizeof names / sizeof names[0])

static const char document[] =
    "# Threads :star:\n"
    "\n"
    "::: note\n"
    "Some ==marked *text*== and :heart: here, *a* _b_ **c**.\n"
    "\n"
    "- one\n"
    "- [two](u) ==x==\n"
    ":::\n"
    "\n"
    "Plain *emphasis* ~and~ \"quotes\" -- after.\n";

static char *S_render_once(int options) {
  ledra_parser *parser = ledra_parser_new(options);
  ledra_node *doc;
  char *html;
  size_t i;
  for (i = 0; i < NAME_COUNT; i++)
    ledra_parser_attach_syntax_extension(parser,
                                         ledra_find_syntax_extension(names[i]));
  ledra_parser_feed(parser, document, sizeof document - 1);
  doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  html = ledra_render_html(doc, options, NULL);
  ledra_node_free(doc);
  return html;
}

/* A parser without extensions, so that it reads the built-in tables while
 * the others mark their characters. */
static char *S_render_plain(void) {
  return ledra_markdown_to_html(document, sizeof document - 1, 0);
}

static char *expected;
static char *expected_smart;
static char *expected_plain;

static void *S_worker(void *arg) {
  long failures = 0;
  int round;
  (void)arg;
  for (round = 0; round < ROUNDS; round++) {
    char *html = S_render_once(0);
    char *smart = S_render_once(LEDRA_OPT_SMART);
    char *plain = S_render_plain();
    failures += strcmp(html, expected) != 0;
    failures += strcmp(smart, expected_smart) != 0;
    failures += strcmp(plain, expected_plain) != 0;
    free(html);
    free(smart);
    free(plain);
  }
  return (void *)failures;
}

int main(void) {
  pthread_t threads[THREADS];
  long failures = 0;
  int i;

  ledra_register_plugin(test_extensions_register);
  expected = S_render_once(0);
  expected_smart = S_render_once(LEDRA_OPT_SMART);
  expected_plain = S_render_plain();
  if (!strstr(expected, "<mark>marked <em>text</em></mark>")) {
    printf("unexpected output:\n%s", expected);
    return 1;
  }

  for (i = 0; i < THREADS; i++)
    if (pthread_create(&threads[i], NULL, S_worker, NULL) != 0) {
      printf("cannot start thread %d\n", i);
      return 1;
    }
  for (i = 0; i < THREADS; i++) {
    void *result;
    pthread_join(threads[i], &result);
    failures += (long)result;
  }

  free(expected);
  free(expected_smart);
  free(expected_plain);
  ledra_release_plugins();
  printf("%d threads x %d rounds: %ld outputs differ\n", THREADS, ROUNDS,
         failures);
  return failures == 0 ? 0 : 1;
}
