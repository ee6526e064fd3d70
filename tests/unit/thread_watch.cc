// Keeps the rule by which `make tsan` finds the tests to run under
// ThreadSanitizer: every test that starts a thread has "Thread" or
// "thread" in its name.  Linked into the GoogleTest programs of builds
// without a sanitizer, this file stands in front of the C library's
// pthread_create (std::thread calls it too), counts the threads each test
// starts, and ends the program with a message when a test started one
// under another name.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include <gtest/gtest.h>

namespace {

std::atomic<long> threads_started{0};

bool named_for_threads(const char *name) {
  return strstr(name, "Thread") || strstr(name, "thread");
}

class thread_naming : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo &) override {
    before_ = threads_started.load();
  }
  void OnTestEnd(const testing::TestInfo &test) override {
    if (threads_started.load() == before_ ||
        named_for_threads(test.test_suite_name()) ||
        named_for_threads(test.name()))
      return;
    fprintf(stderr,
            "%s.%s starts threads, but its name has no \"Thread\": "
            "`make tsan` would not run it under ThreadSanitizer\n",
            test.test_suite_name(), test.name());
    _Exit(1);
  }
  long before_ = 0;
};

[[maybe_unused]] const bool watching = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new thread_naming);
  return true;
}();

} // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                              void *(*start)(void *), void *arg) noexcept {
  using create_fn =
      int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
  static const auto real =
      reinterpret_cast<create_fn>(dlsym(RTLD_NEXT, "pthread_create"));
  threads_started.fetch_add(1);
  return real(thread, attr, start, arg);
}
