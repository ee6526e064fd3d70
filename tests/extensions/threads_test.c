/*
 * Parsing on many threads at once, each thread with its own parser and the
 * same extensions (from the registry) attached to each.  Built and run
 * under ThreadSanitizer by `make tsan`; every thread must also get the
 * output a single thread gets.  First, the blocks of one large document
 * are freed on many threads at once.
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

/* Every format's output of one parse, one after the other; the text
 * formats run the extensions' own render and escape hooks. */
static char *S_render_once(int options) {
  ledra_parser *parser = ledra_parser_new(options);
  ledra_node *doc;
  char *outputs[6];
  char *all;
  size_t i, length = 1;
  for (i = 0; i < NAME_COUNT; i++)
    ledra_parser_attach_syntax_extension(parser,
                                         ledra_find_syntax_extension(names[i]));
  ledra_parser_feed(parser, document, sizeof document - 1);
  doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  outputs[0] = ledra_render_html(doc, options, NULL);
  outputs[1] = ledra_render_xml(doc, options);
  outputs[2] = ledra_render_commonmark(doc, options, 20);
  outputs[3] = ledra_render_latex(doc, options, 0);
  outputs[4] = ledra_render_man(doc, options, 0);
  outputs[5] = ledra_render_plaintext(doc, options, 20);
  ledra_node_free(doc);
  for (i = 0; i < 6; i++)
    length += strlen(outputs[i]);
  all = malloc(length);
  if (!all)
    abort();
  all[0] = '\0';
  for (i = 0; i < 6; i++) {
    strcat(all, outputs[i]);
    free(outputs[i]);
  }
  return all;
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

/* The blocks of one large document (its nodes share large blocks of
 * memory), freed by several threads at once: block t, t + THREADS, ... on
 * thread t. */
enum { LARGE_PARAGRAPHS = 40000 };
static ledra_node **large_blocks;
static size_t large_count;

static void *S_free_blocks(void *arg) {
  size_t i;
  for (i = (size_t)arg; i < large_count; i += THREADS)
    ledra_node_free(large_blocks[i]);
  return NULL;
}

static int S_free_large_document_on_threads(void) {
  static const char paragraph[] = "a *b* `c` [d](/e)\n\n";
  const size_t n = sizeof paragraph - 1;
  char *md = malloc(n * LARGE_PARAGRAPHS);
  pthread_t threads[THREADS];
  ledra_node *doc, *block;
  size_t i;
  for (i = 0; i < LARGE_PARAGRAPHS; i++)
    memcpy(md + i * n, paragraph, n);
  doc = ledra_parse_document(md, n * LARGE_PARAGRAPHS, 0);
  free(md);
  large_blocks = malloc(LARGE_PARAGRAPHS * sizeof *large_blocks);
  large_count = 0;
  while ((block = ledra_node_first_child(doc)) != NULL) {
    ledra_node_unlink(block);
    large_blocks[large_count++] = block;
  }
  ledra_node_free(doc);
  for (i = 0; i < THREADS; i++)
    if (pthread_create(&threads[i], NULL, S_free_blocks, (void *)i) != 0) {
      printf("cannot start thread %d\n", (int)i);
      return 1;
    }
  for (i = 0; i < THREADS; i++)
    pthread_join(threads[i], NULL);
  free(large_blocks);
  if (large_count != LARGE_PARAGRAPHS) {
    printf("%d paragraphs parsed as %d blocks\n", LARGE_PARAGRAPHS,
           (int)large_count);
    return 1;
  }
  return 0;
}

int main(void) {
  pthread_t threads[THREADS];
  long failures = 0;
  int i;

  if (S_free_large_document_on_threads() != 0)
    return 1;

  ledra_register_plugin(test_extensions_register);
  expected = S_render_once(0);
  expected_smart = S_render_once(LEDRA_OPT_SMART);
  expected_plain = S_render_plain();
  if (!strstr(expected, "<mark>marked <em>text</em></mark>") ||
      !strstr(expected, "==marked *text*==") ||
      !strstr(expected, "\\underline{marked \\emph{text}}")) {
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
