// The one-call conversion builds its tree in a private region rather than
// with the default allocator, and writes each top-level block as soon as
// its inline content is parsed: it must give exactly what parsing and
// rendering separately give, on any input and on several threads at once.
#include <gtest/gtest.h>

#include <stdlib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crowded_labels.h"
#include "example_corpus.h"
#include "ledra.h"

namespace {

std::string convert(const std::string &md, int options) {
  char *html = ledra_markdown_to_html(md.data(), md.size(), options);
  std::string out(html);
  ledra_get_default_mem_allocator()->free(html);
  return out;
}

std::string parse_then_render(const std::string &md, int options) {
  ledra_node *doc = ledra_parse_document(md.data(), md.size(), options);
  char *html = ledra_render_html(doc, options, nullptr);
  std::string out(html);
  ledra_get_default_mem_allocator()->free(html);
  ledra_node_free(doc);
  return out;
}

// Footnotes take the whole-document road, the others the block-by-block
// one.
const int kOptionSets[] = {
    LEDRA_OPT_DEFAULT,
    LEDRA_OPT_SOURCEPOS | LEDRA_OPT_SMART,
    LEDRA_OPT_SOURCEPOS | LEDRA_OPT_SMART | LEDRA_OPT_FOOTNOTES,
    LEDRA_OPT_SAFE | LEDRA_OPT_HARDBREAKS | LEDRA_OPT_VALIDATE_UTF8 |
        LEDRA_OPT_LIBERAL_HTML_TAG,
};

// Inputs that stress the region: the whole corpus as one text (large
// paragraphs and code blocks grow their buffers many times), long runs of
// brackets and delimiters (many short-lived records), and, since the
// conversion reuses each block's inline memory for the next block, the
// corpus many times over (many chunks, freed blocks reused across blocks)
// around one paragraph far larger than a chunk, and inside one quote.
std::vector<std::string> stress_inputs() {
  std::string whole;
  for (const auto &ex : example_corpus::all())
    whole += ex.markdown + "\n";
  std::string para;
  for (int i = 0; i < 5000; ++i)
    para += "word *em* [x] `c` &amp; ";
  std::string many;
  for (int i = 0; i < 12; ++i)
    many += whole;
  std::string huge;
  for (int i = 0; i < 40; ++i)
    huge += para;
  // The same inside one block quote: a single top-level block.
  std::string quoted = "> ";
  for (char c : many) {
    quoted += c;
    if (c == '\n')
      quoted += "> ";
  }
  return {whole,
          para + "\n",
          std::string(20000, '['),
          std::string(20000, '*') + "a" + std::string(20000, '_'),
          std::string(3000, '>') + " deep\n",
          many,
          whole + huge + "\n\n" + many,
          quoted};
}

} // namespace

TEST(MarkdownToHtml, MatchesParseThenRenderOnTheCorpus) {
  for (int options : kOptionSets)
    for (const auto &ex : example_corpus::all())
      ASSERT_EQ(parse_then_render(ex.markdown, options),
                convert(ex.markdown, options))
          << "example " << ex.number << ", options " << options;
}

TEST(MarkdownToHtml, MatchesParseThenRenderOnLargeAndHostileInputs) {
  for (const std::string &md : stress_inputs())
    for (int options : kOptionSets)
      ASSERT_EQ(parse_then_render(md, options), convert(md, options))
          << md.substr(0, 40);
}

#if defined(__GLIBC__)
// The result starts with room for more than the input's length; what a
// short result leaves unused must not stay with the caller.
TEST(MarkdownToHtml, ShortResultOfLongInputHoldsLittleMemory) {
  const std::string blank(4 << 20, '\n');
  char *html = ledra_markdown_to_html(blank.data(), blank.size(), 0);
  EXPECT_STREQ("", html);
  EXPECT_LT(malloc_usable_size(html), size_t{64 * 1024});
  ledra_get_default_mem_allocator()->free(html);
}
#endif

// Labels that crowd the reference table switch it to a sorted index, built
// on the first lookup unless the conversion builds it up front: inline
// memory is given back block by block, and the index must not be in it.
TEST(MarkdownToHtml, CrowdedReferenceLabelsResolveOnEveryBlock) {
  const std::vector<std::string> labels = test_support::crowded_labels(40);
  std::string md;
  for (int i = 0; i < 4000; ++i)
    md += "see [" + labels[size_t(i) % labels.size()] + "] and *more*\n\n";
  for (const std::string &label : labels)
    md += "[" + label + "]: /" + label + "\n";
  EXPECT_EQ(parse_then_render(md, 0), convert(md, 0));
}

TEST(MarkdownToHtml, EmptyInputGivesAnEmptyString) {
  EXPECT_EQ("", convert("", 0));
}

TEST(MarkdownToHtml, ThreadsConvertIndependently) {
  const auto &examples = example_corpus::all();
  std::vector<std::string> expected;
  for (const auto &ex : examples)
    expected.push_back(parse_then_render(ex.markdown, 0));

  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < examples.size(); ++i) {
          size_t k = (i + rng()) % examples.size();
          if (convert(examples[k].markdown, 0) != expected[k])
            ++mismatches[t];
        }
    });
  for (auto &thread : threads)
    thread.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(0, mismatches[t]) << "thread " << t;
}

namespace {

// An allocator that gives out a fixed number of blocks and then returns
// null, as a caller's allocator may when its pool runs dry.
struct failing {
  static inline int calls_left = 0;
  static void *calloc_(size_t n, size_t size) {
    return calls_left-- > 0 ? calloc(n, size) : nullptr;
  }
  static void *realloc_(void *p, size_t size) {
    return calls_left-- > 0 ? realloc(p, size) : nullptr;
  }
  static void *refuse_realloc(void *, size_t) { return nullptr; }
  static void free_(void *p) { free(p); }
};

void parse_and_render(ledra_mem *mem, int allowed) {
  failing::calls_left = allowed;
  const std::string md =
      "# head\n\n- item *em* [l](/u)\n\n" + std::string(5000, 'x') + "\n";
  ledra_parser *parser = ledra_parser_new_with_mem(0, mem);
  ledra_parser_feed(parser, md.data(), md.size());
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  char *html = ledra_render_html_with_mem(doc, 0, nullptr, mem);
  mem->free(html);
  ledra_node_free(doc);
}

} // namespace

// A null block from the caller's allocator ends the process with the
// default allocator's message, whichever allocation it was: the library
// never writes through it.
TEST(AllocatorFailureDeathTest, NullEndsTheProcessCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static ledra_mem counted = {failing::calloc_, failing::realloc_,
                              failing::free_};
  static ledra_mem no_growth = {calloc, failing::refuse_realloc,
                                failing::free_};
  // How many blocks the whole run takes, so that the last one refused is
  // really the last one asked for, however the library's allocations
  // change.
  parse_and_render(&counted, 1 << 30);
  const int needed = (1 << 30) - failing::calls_left;
  ASSERT_GT(needed, 10);
  for (int allowed : {0, 1, 3, 10, needed / 2, needed - 1})
    EXPECT_DEATH(parse_and_render(&counted, allowed),
                 "^\\[ledra\\] (calloc|realloc) returned null pointer, "
                 "aborting\n$")
        << allowed << " blocks allowed";
  EXPECT_DEATH(parse_and_render(&no_growth, 0),
               "^\\[ledra\\] realloc returned null pointer, aborting\n$");
}
