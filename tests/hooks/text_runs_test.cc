// The text engine writes runs of plain bytes in one step, from each
// format's table of the bytes its outc leaves as they are.  A table that
// drifts from its outc (an escape added to one and not the other) changes
// the output silently; here every text format renders the CommonMark
// examples and documents of the pack's syntax both ways, runs and a
// character at a time (the test hook), and the two must agree.
#include <gtest/gtest.h>

#include <string>

#include "example_corpus.h"
#include "ledra.h"
#include "ledra_extensions.h"
#include "render.h"
#include "test_support.h"

namespace {

using test_support::text_renderer;

struct format {
  const char *name;
  text_renderer render;
};

const format FORMATS[] = {
    {"commonmark", ledra_render_commonmark},
    {"latex", ledra_render_latex},
    {"man", ledra_render_man},
    {"plaintext", ledra_render_plaintext},
};

ledra_node *S_parse(const std::string &md, int options, bool pack) {
  ledra_parser *parser = ledra_parser_new(options);
  if (pack)
    ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, md.data(), md.size());
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  return doc;
}

std::string S_render(const format &f, ledra_node *doc, int options, int width,
                     bool runs) {
  ledra::render_runs = runs;
  std::string out = test_support::take_string(f.render(doc, options, width));
  ledra::render_runs = true;
  return out;
}

void S_expect_same(const std::string &md, bool pack) {
  for (int options : {0, LEDRA_OPT_SMART, LEDRA_OPT_NOBREAKS}) {
    ledra_node *doc = S_parse(md, options, pack);
    for (const format &f : FORMATS)
      for (int width : {0, 20, 80})
        EXPECT_EQ(S_render(f, doc, options, width, true),
                  S_render(f, doc, options, width, false))
            << f.name << " width " << width << " options " << options
            << (pack ? " with the pack" : "") << " of: " << md;
    ledra_node_free(doc);
  }
}

TEST(TextRuns, AgreeWithOutcOnTheExamples) {
  for (const auto &example : example_corpus::all())
    S_expect_same(example.markdown, false);
}

TEST(TextRuns, AgreeWithOutcWithThePack) {
  const char *cases[] = {
      "| a | b~c |\n|---|:-:|\n| x\\|y | ~~s~~ a~b |\n| `c|d` | w |\n",
      "- [ ] task one with words\n- [x] done ~~struck~~ and www.example.com\n",
      "see https://example.com/a_b?c=d&e and a@b.co, ~one~ and ~~two~~\n",
      "<title>x</title> <b>kept</b> and plain text that wraps at a width\n",
  };
  for (const char *md : cases)
    S_expect_same(md, true);
  for (const auto &example : example_corpus::all())
    S_expect_same(example.markdown, true);
}

} // namespace
