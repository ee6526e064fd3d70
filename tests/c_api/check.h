/*
 * The checks of the C test programs: each failed check prints its line and
 * what it tested; main prints the summary and returns report().
 */
#ifndef LEDRA_TEST_CHECK_H
#define LEDRA_TEST_CHECK_H

#include <stdio.h>
#include <string.h>

static int passed = 0;
static int failed = 0;

static void check(int ok, const char *what, int line) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED line %d: %s\n", line, what);
  }
}

static void check_str(const char *got, const char *want, const char *what,
                      int line) {
  if (got != NULL && strcmp(got, want) == 0) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED line %d: %s\n  got:  \"%s\"\n  want: \"%s\"\n", line, what,
           got ? got : "(null)", want);
  }
}

/* Prints the summary; the exit status of the program. */
static int report(void) {
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

#define CHECK(cond) check((cond) != 0, #cond, __LINE__)
#define CHECK_STR(got, want) check_str((got), (want), #got, __LINE__)

#endif
