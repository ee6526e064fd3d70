// Tests of the plain-text writer (what is kept and what is dropped) and of
// the line engine under it: wrapping, prefixes and pending line breaks.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

std::string S_plain(const std::string &md, int options = 0, int width = 0) {
  return test_support::text_of(ledra_render_plaintext, md, options, width);
}

TEST(PlaintextWriter, KeepsTextCodeAndMarkersDropsMarkup) {
  struct Case {
    const char *md;
    int options;
    int width;
    const char *expected;
  };
  const Case cases[] = {
      {"", 0, 0, "\n"},
      {"*Hello* [world](/u)", 0, 0, "Hello world\n"},
      {"# Title\n\n`code` and <b>html</b>", 0, 0, "Title\n\ncode and html\n"},
      {"> a\n>\n> b", 0, 0, "a\n\nb\n"},
      {"- one\n- two", 0, 0, "  - one\n  - two\n"},
      {"- one\n\n- two", 0, 0, "  - one\n\n  - two\n"},
      {"9. a\n10. b\n   more", 0, 0, "9.  a\n10. b\n    more\n"},
      {"![desc *x*](/i.png)", 0, 0, "desc x\n"},
      {"a\n\n***\n\nb", 0, 0, "a\n\nb\n"},
      {"```\n*not* markup\n```", 0, 0, "*not* markup\n"},
      {"a\nb", 0, 0, "a\nb\n"},
      {"a\nb", 0, 20, "a b\n"},
      {"a\nb", LEDRA_OPT_NOBREAKS, 0, "a b\n"},
      {"a\nb", LEDRA_OPT_HARDBREAKS, 20, "a\nb\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_plain(c.md, c.options, c.width), c.expected) << c.md;
}

// A visible mark at each reference; the notes after the text under their
// marks, their lines indented by the mark's width.
TEST(PlaintextWriter, Footnotes) {
  const struct {
    const char *md;
    const char *expected;
  } cases[] = {
      {"Text[^1] more.\n\n[^1]: Note.\n", "Text[1] more.\n\n[1] Note.\n"},
      {"a[^x] b[^y] c[^x]\n\n[^x]: N[^y]\n\n    two\n\n[^y]: M\n",
       "a[1] b[2] c[1]\n\n[1] N[2]\n    \n    two\n\n[2] M\n"},
      {"- a[^x]\n\n[^x]: - in\n    - note\n",
       "  - a[1]\n\n[1]   - in\n      - note\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_plain(c.md, LEDRA_OPT_FOOTNOTES), c.expected) << c.md;
  // Marks of two digits indent by one more column.
  std::string md, notes;
  for (int i = 1; i <= 10; ++i) {
    md += "x[^" + std::to_string(i) + "]";
    notes += "[^" + std::to_string(i) + "]: n\n    more\n\n";
  }
  const std::string out = S_plain(md + "\n\n" + notes, LEDRA_OPT_FOOTNOTES);
  EXPECT_NE(out.find("\n[9] n\n    more\n\n[10] n\n     more\n"),
            std::string::npos)
      << out;
}

// The engine's wrapping: late and greedy at single spaces, a long word
// left whole, no break before a digit, continuation lines under the
// item's indentation.
TEST(TextEngine, Wrapping) {
  struct Case {
    const char *md;
    int width;
    const char *expected;
  };
  const Case cases[] = {
      {"aaa bbb ccc", 10, "aaa bbb\nccc\n"},
      {"aaaaaaaa bb", 5, "aaaaaaaa\nbb\n"},
      {"aaaa bbbb 1234", 10, "aaaa\nbbbb 1234\n"},
      {"bbbb 1234", 6, "bbbb 1234\n"},
      {"aaa  bbb  ccc", 6, "aaa  bbb  ccc\n"},
      {"- aaa bbb ccc", 10, "  - aaa\n    bbb\n    ccc\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_plain(c.md, 0, c.width), c.expected) << c.md;
}

// Deeply nested list items indent to a bounded depth only.
TEST(PlaintextWriter, IndentationIsBounded) {
  std::string md;
  for (int i = 0; i < 100; ++i)
    md += std::string(static_cast<size_t>(2 * i), ' ') + "- x\n";
  const std::string out = S_plain(md);
  size_t longest = 0, pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    longest = std::max(longest, end - pos);
    pos = end + 1;
  }
  EXPECT_LE(longest, 64u + 4u + 1u);
}

} // namespace
