// Renders every CommonMark 0.28 example with default options and compares
// the HTML byte for byte.  Each example is its own test case, named by its
// number and section so that a failure says where to look.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "example_corpus.h"
#include "test_support.h"

namespace example_corpus {
// Names the example in test listings instead of dumping its bytes.
void PrintTo(const Example &ex, std::ostream *os) {
  *os << "example " << ex.number;
}
} // namespace example_corpus

namespace {

using example_corpus::Example;

TEST(ExampleCorpus, LoadsAllExamplesInOrder) {
  const auto &examples = example_corpus::all();
  ASSERT_EQ(examples.size(), 624u);
  for (size_t i = 0; i < examples.size(); ++i)
    ASSERT_EQ(examples[i].number, int(i + 1));
  EXPECT_EQ(examples[0].section, "Tabs");
  EXPECT_EQ(examples[0].markdown, "\tfoo\tbaz\t\tbim\n");
  EXPECT_EQ(examples[623].html, "<p>Multiple     spaces</p>\n");
}

TEST(ExampleCorpus, DecodesJsonStrings) {
  struct Case {
    const char *json;
    std::string decoded;
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00!")", "\xF0\x9F\x98\x80!"},
      {R"("\u0000x")", std::string("\0x", 2)},
  };
  for (const auto &c : cases) {
    size_t pos = 0;
    std::string out;
    ASSERT_TRUE(example_corpus::decode_string(c.json, pos, out)) << c.json;
    EXPECT_EQ(out, c.decoded) << c.json;
    EXPECT_EQ(pos, strlen(c.json)) << c.json;
  }

  const char *malformed[] = {
      R"("unterminated)", R"("\q")",      R"("\u12")",
      R"("\ud83d")",      R"("\ud83dx")", R"("\ude00")",
  };
  for (const char *json : malformed) {
    size_t pos = 0;
    std::string out;
    EXPECT_FALSE(example_corpus::decode_string(json, pos, out)) << json;
  }
}

class CommonMark : public testing::TestWithParam<Example> {};

TEST_P(CommonMark, Renders) {
  const Example &ex = GetParam();
  EXPECT_EQ(test_support::html_of(ex.markdown), ex.html)
      << "example " << ex.number << " (" << ex.section << ")\nmarkdown:\n"
      << ex.markdown;
}

std::string case_name(const testing::TestParamInfo<Example> &info) {
  char number[16];
  snprintf(number, sizeof number, "%03d_", info.param.number);
  std::string name = number;
  for (char c : info.param.section) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Example, CommonMark,
                         testing::ValuesIn(example_corpus::all()), case_name);

} // namespace
