// Seeded random inputs: raw bytes, and mixes of Markdown syntax fragments
// chosen to collide (brackets, delimiter runs, fences, line ends, zero
// bytes, broken UTF-8).  Every input must parse into a sound tree that
// renders as XML and HTML, under several option sets, without leaking.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::counting;

// Grouped by construct; the empty entry stands for a zero byte.
// clang-format off
const char *const kFragments[] = {
    "[", "]", "(", ")", "![", "](", "[^", "]:", "[^1]", "[^1]: note\n",
    "[foo]: /url \"title\"\n", "[foo]", "[foo][]", "[x][foo]",
    "<", ">", "<http://a.b/c>", "<a@b.c>", "<a href=\"x\">", "</a>",
    "<div>\n", "</div>", "<!--", "-->", "<?", "?>", "<![CDATA[", "]]>",
    "<pre>", "<script>", "</script>",
    "*", "**", "***", "_", "__", "`", "``", "```", "~~~", "```lang\n",
    "&", "&amp;", "&#", "&#x", "&#123;", "&#xFFFE;", ";",
    "- ", "* ", "+ ", "1. ", "2) ", "123456789. ", "> ", ">", "#", "## ",
    "###### ", "---\n", "=\n", "===", "    ", "\t",
    "\n", "\n\n", "\r", "\r\n", "", "  \n", "\\\n",
    "\\", "\"", "'", "--", "...", "a", "foo", " ", "http://x.y",
    "javascript:",
    "\xff", "\xc3", "\xe2\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80",
    "\xc3\xa9", "\xe2\x80\x9c",
};
// clang-format on

// A zero byte cannot sit in a C string, hence the empty entry.
std::string fragment_text(size_t index) {
  const char *f = kFragments[index];
  return f[0] == '\0' ? std::string(1, '\0') : std::string(f);
}

std::string random_bytes(std::mt19937 &rng, size_t length) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out(length, '\0');
  for (char &c : out)
    c = char(byte(rng));
  return out;
}

std::string random_fragments(std::mt19937 &rng, size_t length) {
  const size_t count = sizeof kFragments / sizeof kFragments[0];
  std::uniform_int_distribution<size_t> pick(0, count - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> repeat(2, 60);
  std::string out;
  while (out.size() < length) {
    std::string f = fragment_text(pick(rng));
    // Now and then a long run of one fragment: deep nesting and long
    // delimiter runs.
    int times = percent(rng) < 8 ? repeat(rng) : 1;
    for (int i = 0; i < times; ++i)
      out += f;
  }
  out.resize(length);
  return out;
}

const int kOptionSets[] = {
    LEDRA_OPT_DEFAULT,
    LEDRA_OPT_FOOTNOTES,
    LEDRA_OPT_SMART,
    LEDRA_OPT_SOURCEPOS,
    LEDRA_OPT_VALIDATE_UTF8,
    LEDRA_OPT_LIBERAL_HTML_TAG,
    LEDRA_OPT_SAFE | LEDRA_OPT_HARDBREAKS | LEDRA_OPT_PRE_LANG,
    LEDRA_OPT_FOOTNOTES | LEDRA_OPT_SMART | LEDRA_OPT_SOURCEPOS |
        LEDRA_OPT_NOBREAKS,
    LEDRA_OPT_FOOTNOTES | LEDRA_OPT_SMART | LEDRA_OPT_SOURCEPOS |
        LEDRA_OPT_VALIDATE_UTF8 | LEDRA_OPT_LIBERAL_HTML_TAG | LEDRA_OPT_SAFE,
};

std::string shown(const std::string &s) {
  std::string out;
  for (unsigned char c : s.substr(0, 400)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += char(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return s.size() > 400 ? out + "..." : out;
}

// Parses text (in random pieces when rng says so), checks the tree and
// renders it both ways, all through the counting allocator.  Returns an empty
// string or a description of what went wrong.
std::string exercise(const std::string &text, int options, std::mt19937 &rng) {
  const long live_before = counting::live;
  const long bad_before = counting::bad_frees;
  ledra_parser *parser = ledra_parser_new_with_mem(options, counting::mem());
  std::uniform_int_distribution<size_t> piece(1, 700);
  if (rng() % 2 == 0) {
    ledra_parser_feed(parser, text.data(), text.size());
  } else {
    for (size_t from = 0; from < text.size();) {
      size_t n = std::min(piece(rng), text.size() - from);
      ledra_parser_feed(parser, text.data() + from, n);
      from += n;
    }
  }
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  if (!doc)
    return "no document";
  std::string problem;
  if (ledra_node_get_type(doc) != LEDRA_NODE_DOCUMENT)
    problem = "root is not a document";
  int repairs = ledra_node_check(doc, nullptr);
  if (repairs != 0)
    problem = "ledra_node_check repaired " + std::to_string(repairs);

  char *xml = ledra_render_xml(doc, options);
  if (!xml || strncmp(xml, "<?xml", 5) != 0)
    problem = "XML rendering is missing its declaration";
  counting::mem()->free(xml);
  char *html = ledra_render_html(doc, options, nullptr);
  if (!html)
    problem = "no HTML rendering";
  counting::mem()->free(html);
  ledra_node_free(doc);
  if (counting::live != live_before)
    problem = std::to_string(counting::live - live_before) + " blocks leaked";
  if (counting::bad_frees != bad_before)
    problem = "a block was freed that the allocator did not hand out";
  return problem;
}

struct Mode {
  const char *name;
  std::string (*make)(std::mt19937 &, size_t);
  int cases;
};

void PrintTo(const Mode &mode, std::ostream *os) { *os << mode.name; }

class RandomInput : public testing::TestWithParam<Mode> {};

TEST_P(RandomInput, ParsesChecksAndRenders) {
  const Mode &mode = GetParam();
  const size_t option_sets = sizeof kOptionSets / sizeof kOptionSets[0];
  std::uniform_int_distribution<size_t> small(0, 64);
  std::uniform_int_distribution<size_t> large(65, 4096);
  int failures = 0;
  for (int i = 0; i < mode.cases && failures < 5; ++i) {
    uint32_t seed = 1000u + uint32_t(i);
    std::mt19937 rng(seed);
    size_t length = rng() % 3 == 0 ? large(rng) : small(rng);
    std::string text = mode.make(rng, length);
    int options = kOptionSets[size_t(i) % option_sets];
    std::string problem = exercise(text, options, rng);
    if (!problem.empty()) {
      ++failures;
      ADD_FAILURE() << mode.name << " seed " << seed << " options " << options
                    << ": " << problem << "\ninput: " << shown(text);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RandomInput,
                         testing::Values(Mode{"Bytes", random_bytes, 4000},
                                         Mode{"Fragments", random_fragments,
                                              16000}),
                         [](const testing::TestParamInfo<Mode> &param_info) {
                           return std::string(param_info.param.name);
                         });

} // namespace
