// Deep nesting never runs out of stack: parsing, rendering in every
// format, iterating, consolidating, owning and freeing documents nested a
// hundred thousand levels deep, on a thread whose stack is only 256 KB.
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ledra.h"

namespace {

constexpr size_t THREAD_STACK = 256 * 1024;
constexpr size_t DEPTH = 100000;

struct deep_case {
  const char *name;
  int options;
  std::string (*make)();
};

std::string S_times(const char *unit, size_t k) {
  std::string s;
  for (size_t i = 0; i < k; ++i)
    s += unit;
  return s;
}

const deep_case CASES[] = {
    {"block_quotes", 0, [] { return S_times(">", DEPTH) + " a"; }},
    {"bullet_lists", 0, [] { return S_times("- ", DEPTH) + "a"; }},
    {"ordered_lists", 0, [] { return S_times("1. ", DEPTH) + "a"; }},
    {"quotes_and_lists", 0, [] { return S_times("> - ", DEPTH / 2) + "a"; }},
    {"footnote_in_lists", LEDRA_OPT_FOOTNOTES,
     [] { return S_times("- ", DEPTH) + "[^a]\n\n[^a]: b"; }},
    {"emphasis", 0,
     [] { return S_times("*a ", DEPTH) + "b" + S_times(" c*", DEPTH); }},
    {"strong", 0,
     [] { return S_times("**a ", DEPTH) + "b" + S_times(" c**", DEPTH); }},
    {"emphasis_in_images", 0,
     [] {
       return S_times("*![", DEPTH / 2) + "a" + S_times("](b)*", DEPTH / 2);
     }},
    {"images", 0,
     [] { return S_times("![", DEPTH) + "a" + S_times("](b)", DEPTH); }},
};

using text_render_func = char *(*)(ledra_node *, int, int);
constexpr text_render_func TEXT_FORMATS[] = {
    ledra_render_commonmark, ledra_render_latex, ledra_render_man,
    ledra_render_plaintext};

// Everything that walks a tree, on the document of one case.  The text
// formats write each level's markers once, so their output stays within a
// constant factor of the input (LaTeX's "\begin{quote}" and
// "\end{quote}" for a one-byte ">" are the largest); a prefix repeated on
// every line of every level would not.
void *S_exercise(void *arg) {
  const deep_case &c = *static_cast<const deep_case *>(arg);
  std::string text = c.make();
  ledra_node *doc = ledra_parse_document(text.data(), text.size(), c.options);
  char *html = ledra_render_html(doc, c.options, nullptr);
  char *xml = ledra_render_xml(doc, c.options);
  free(html);
  free(xml);
  for (const text_render_func &render : TEXT_FORMATS) {
    for (int width : {0, 20}) {
      char *out = render(doc, c.options, width);
      EXPECT_LT(strlen(out), 32 * text.size())
          << c.name << ", format " << (&render - TEXT_FORMATS) << ", width "
          << width;
      free(out);
    }
  }
  ledra_iter *iter = ledra_iter_new(doc);
  size_t events = 0;
  while (ledra_iter_next(iter) != LEDRA_EVENT_DONE)
    ++events;
  ledra_iter_free(iter);
  ledra_consolidate_text_nodes(doc);
  ledra_node_own(doc);
  ledra_node_free(doc);
  return reinterpret_cast<void *>(events);
}

class StackDepth : public testing::TestWithParam<deep_case> {};

TEST_P(StackDepth, SmallThreadStack) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, THREAD_STACK), 0);
  pthread_t thread;
  deep_case c = GetParam();
  ASSERT_EQ(pthread_create(&thread, &attr, S_exercise, &c), 0);
  void *events = nullptr;
  ASSERT_EQ(pthread_join(thread, &events), 0);
  pthread_attr_destroy(&attr);
  EXPECT_GT(reinterpret_cast<size_t>(events), DEPTH);
}

TEST_P(StackDepth, ProcessStack) {
  deep_case c = GetParam();
  EXPECT_GT(reinterpret_cast<size_t>(S_exercise(&c)), DEPTH);
}

INSTANTIATE_TEST_SUITE_P(Nested, StackDepth, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<deep_case> &param) {
                           return std::string(param.param.name);
                         });

} // namespace
