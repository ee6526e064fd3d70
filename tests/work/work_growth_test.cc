// Work grows linearly with hostile input: each case is parsed and rendered
// at two sizes ten times apart with the library's step counter compiled in
// (bytes read by the scanners and the line splitter, blanks walked, blocks
// and delimiters visited), and the count may grow at most 12 times.  The
// count does not depend on the machine's speed, so the check is exact.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "ledra.h"
#include "ledra_extensions.h"
#include "work_count.h"

namespace {

struct growth_case {
  const char *name;
  int options;
  std::string (*make)(size_t n); // about n bytes
};

std::string S_repeat(const std::string &unit, size_t n) {
  std::string s;
  while (s.size() < n)
    s += unit;
  return s;
}

const growth_case CASES[] = {
    {"nested_bullets", 0, [](size_t n) { return S_repeat("- ", n) + "a"; }},
    {"nested_ordered", 0, [](size_t n) { return S_repeat("1. ", n) + "a"; }},
    {"nested_list_blank_lines", 0,
     [](size_t n) {
       return S_repeat("- ", n / 2) + "a\n" + S_repeat("\n", n / 2);
     }},
    {"nested_list_blank_lines_with_spaces", 0,
     [](size_t n) {
       return S_repeat("- ", n / 2) + "a\n" + S_repeat(" \n\n", n / 2);
     }},
    {"nested_footnote_blank_lines", LEDRA_OPT_FOOTNOTES,
     [](size_t n) {
       return S_repeat("[^a]: ", n / 2) + "b\n" + S_repeat("\n", n / 2);
     }},
    {"nested_list_indented_lines", 0,
     [](size_t n) {
       size_t depth = n / 40;
       return S_repeat("- ", 2 * depth) + "a\n" +
              S_repeat(std::string(2 * depth, ' ') + "b\n", n / 2);
     }},
    {"raw_html_processing", 0,
     [](size_t n) { return "a " + S_repeat("<?", n); }},
    {"raw_html_processing_invalid_end", 0,
     [](size_t n) { return "a " + S_repeat("<?", n) + "\xff?>"; }},
    {"raw_html_declaration", 0,
     [](size_t n) { return "a " + S_repeat("<!A ", n); }},
    {"raw_html_cdata", 0,
     [](size_t n) { return "a " + S_repeat("<![CDATA[", n); }},
    {"raw_html_liberal", LEDRA_OPT_LIBERAL_HTML_TAG,
     [](size_t n) { return "a " + S_repeat("<", n); }},
    {"link_title_parens", 0, [](size_t n) { return S_repeat("[a](b (", n); }},
    {"cr_lines", 0, [](size_t n) { return S_repeat("a\r", n); }},
    {"nul_bytes", 0,
     [](size_t n) { return S_repeat(std::string(1, '\0'), n); }},
    {"text_nul", 0,
     [](size_t n) { return S_repeat(std::string("a\0", 2), n); }},
};

uint64_t S_work(const growth_case &c, size_t n) {
  std::string text = c.make(n);
  ledra::work_count = 0;
  char *html = ledra_markdown_to_html(text.data(), text.size(), c.options);
  uint64_t work = ledra::work_count;
  free(html);
  return work;
}

// With the extension pack attached: its hooks run on every line, and what
// they read counts too.
const growth_case PACK_CASES[] = {
    {"long_paragraph", 0, [](size_t n) { return S_repeat("a\n", n); }},
    {"hard_breaks", 0, [](size_t n) { return S_repeat("a  \n", n); }},
    {"backslash_breaks", 0, [](size_t n) { return S_repeat("a\\\n", n); }},
    {"cr_paragraph", 0, [](size_t n) { return S_repeat("a\r", n); }},
    {"crlf_paragraph", 0, [](size_t n) { return S_repeat("a\r\n", n); }},
    {"delimiter_rows_unmatched", 0,
     [](size_t n) { return S_repeat("a|b\n-|\n", n); }},
    {"long_header_then_delimiters", 0,
     [](size_t n) {
       return S_repeat("a|", n / 2) + "\n" + S_repeat("-|\n", n / 6);
     }},
};

uint64_t S_pack_work(const growth_case &c, size_t n) {
  std::string text = c.make(n);
  ledra::work_count = 0;
  ledra_parser *parser = ledra_parser_new(c.options);
  ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, text.data(), text.size());
  ledra_node *doc = ledra_parser_finish(parser);
  char *html = ledra_render_html(doc, c.options,
                                 ledra_parser_get_syntax_extensions(parser));
  uint64_t work = ledra::work_count;
  free(html);
  ledra_node_free(doc);
  ledra_parser_free(parser);
  return work;
}

// The work of a case at two sizes ten times apart, counted by work().
void S_expect_linear(const growth_case &c,
                     uint64_t (*work)(const growth_case &, size_t)) {
  uint64_t small = work(c, 4000);
  uint64_t large = work(c, 40000);
  ASSERT_GT(small, 4000u) << "the counter counts nothing";
  EXPECT_LE(static_cast<double>(large) / static_cast<double>(small), 12.0)
      << c.name << ": " << small << " steps at 4000 bytes, " << large
      << " at 40000";
}

class WorkGrowth : public testing::TestWithParam<growth_case> {};

TEST_P(WorkGrowth, AtMostTwelveTimesPerTenTimesTheInput) {
  S_expect_linear(GetParam(), S_work);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, WorkGrowth, testing::ValuesIn(CASES),
    [](const testing::TestParamInfo<growth_case> &param_info) {
      return std::string(param_info.param.name);
    });

} // namespace

namespace {

class PackWorkGrowth : public testing::TestWithParam<growth_case> {};

TEST_P(PackWorkGrowth, AtMostTwelveTimesPerTenTimesTheInput) {
  S_expect_linear(GetParam(), S_pack_work);
}

INSTANTIATE_TEST_SUITE_P(
    Pack, PackWorkGrowth, testing::ValuesIn(PACK_CASES),
    [](const testing::TestParamInfo<growth_case> &param_info) {
      return std::string(param_info.param.name);
    });

} // namespace
