// Character reference decoding: numeric references and their limits, named
// references checked against every entry of the compiled table, and the
// whole-string unescapers.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "ledra.h"
#include "test_support.h"

namespace tables {
#include "entities.inc"
} // namespace tables

namespace {

using test_support::counting;

// The loops below compare take() with the output of one case alone, so it must leave the buffer
// empty for the next.
class Unescape : public test_support::BufferOutput {
protected:
};

// U+FFFD in UTF-8, the result for zero, surrogates and numbers above 0x10FFFF.
const std::string FFFD = "\xEF\xBF\xBD";

TEST_F(Unescape, OneReference) {
  // The input is what follows the ampersand.
  const struct {
    // The number in each row is the count of bytes consumed, semicolon included, or 0 when there
    // is no valid reference and nothing is written. Up to eight digits are read, leading zeros
    // included: "#00000035;" gives "#", while a ninth digit makes the reference fail. Names are
    // case-sensitive, so "amp" and "AMP" exist but "Amp" does not. Rows with embedded NULs pass
    // their length, since the literal alone would end at the first NUL.
    std::string in;
    int32_t used;
    std::string out;
  } cases[] = {
      {"#35;", 4, "#"},
      {"#35;rest", 4, "#"},
      {"#X41;", 5, "A"},
      {"#x20ac;", 7, "\xE2\x82\xAC"},
      {"#0;", 3, FFFD},
      {"#x110000;", 9, FFFD},
      {"#xD800;", 7, FFFD},
      {"#xDFFF;", 7, FFFD},
      {"#1114111;", 9, "\xF4\x8F\xBF\xBF"},
      {"#99999999;", 10, FFFD},
      {"#xFFFFFFFF;", 11, FFFD},
      {"#xFFFF;", 7, "\xEF\xBF\xBF"},
      {"#65534;", 7, "\xEF\xBF\xBE"},
      {"#00000035;", 10, "#"},
      {"#000000035;", 0, ""},
      {"#x000000041;", 0, ""},
      {"#;a", 0, ""},
      {"#x;", 0, ""},
      {"#x41", 0, ""},
      {"#35", 0, ""},
      {"#a;", 0, ""},
      {"#xg;", 0, ""},
      {"#;", 0, ""},
      {"amp;", 4, "&"},
      {"AMP;", 4, "&"},
      {"Amp;", 0, ""},
      {"amp", 0, ""},
      {"lt;", 3, "<"},
      {"GT;", 3, ">"},
      {"lt", 0, ""},
      {"nbsp;x", 5, "\xC2\xA0"},
      {"ngE;", 4, "\xE2\x89\xA7\xCC\xB8"},
      {"CounterClockwiseContourIntegral;", 32, "\xE2\x88\xB3"},
      {"CounterClockwiseContourIntegralX;", 0, ""},
      {"CounterClockwiseContourIntegra;", 0, ""},
      {"a b;", 0, ""},
      {"lt ;", 0, ""},
      {"notinva;", 8, "\xE2\x88\x89"},
      {"notin;", 6, "\xE2\x88\x89"},
      {"noti;", 0, ""},
      {"zwnj;", 5, "\xE2\x80\x8C"},
      {"zzzz;", 0, ""},
      {"AAAA;", 0, ""},
      {std::string("lt\0\0;", 5), 0, ""},
      {std::string("a\0;", 3), 0, ""},
  };
  for (const auto &c : cases) {
    int32_t used =
        houdini_unescape_ent(&buf, u(c.in), static_cast<int32_t>(c.in.size()));
    EXPECT_EQ(used, c.used) << testing::PrintToString(c.in);
    EXPECT_EQ(take(), c.out) << testing::PrintToString(c.in);
  }
}

TEST_F(Unescape, SizeLimitsTheScan) {
  // The reference is only complete when its semicolon lies within size.
  EXPECT_EQ(houdini_unescape_ent(&buf, u("amp;"), 3), 0);
  // The text has four bytes, so a size of 3 leaves just the semicolon outside.
  EXPECT_EQ(houdini_unescape_ent(&buf, u("#35;"), 3), 0);
  EXPECT_EQ(houdini_unescape_ent(&buf, u("lt;"), 2), 0);
  EXPECT_EQ(take(), "");
}

TEST_F(Unescape, EveryNamedEntity) {
  // Fatal on failure, because the index 2124 used below must be the last entry.
  ASSERT_EQ(tables::LEDRA_ENTITY_COUNT, 2125);
  EXPECT_STREQ(tables::ledra_entities[0].name, "AElig");
  EXPECT_STREQ(tables::ledra_entities[2124].name, "zwnj");
  size_t shortest = 99, longest = 0;
  const char *longest_name = nullptr;
  for (int i = 0; i < tables::LEDRA_ENTITY_COUNT; ++i) {
    const auto &e = tables::ledra_entities[i];
    if (i > 0) {
      // Strictly ascending in strcmp order, which also rules out duplicate names. Capitals sort
      // before small letters, hence "AElig" first and "zwnj" last.
      EXPECT_LT(strcmp(tables::ledra_entities[i - 1].name, e.name), 0) << i;
    }
    size_t len = strlen(e.name);
    shortest = len < shortest ? len : shortest;
    if (len > longest) {
      longest = len;
      longest_name = e.name;
    }
    // The table holds names without the semicolon, while the decoder needs it and counts it as
    // consumed.
    std::string ref = std::string(e.name) + ";";
    int32_t used =
        houdini_unescape_ent(&buf, u(ref), static_cast<int32_t>(ref.size()));
    EXPECT_EQ(used, static_cast<int32_t>(ref.size())) << e.name;
    std::string value = reinterpret_cast<const char *>(e.value);
    EXPECT_GE(value.size(), 1u);
    // A value can hold more than one code point: the one for "ngE" takes five bytes.
    EXPECT_LE(value.size(), 6u);
    EXPECT_EQ(take(), value) << e.name;
  }
  EXPECT_EQ(shortest, 2u);
  // With its semicolon this name makes the 32 bytes consumed in OneReference.
  EXPECT_EQ(longest, 31u);
  EXPECT_STREQ(longest_name, "CounterClockwiseContourIntegral");
}

TEST_F(Unescape, WholeString) {
  // A return of 0 means that the source has no ampersand and nothing was appended. Empty input
  // returns 1, and so does text whose ampersands start no valid reference; those are copied as
  // they stand.
  const struct {
    std::string in;
    int ret;
    std::string out;
  } cases[] = {
      {"a&b", 1, "a&b"},
      {"abc", 0, ""},
      {"", 1, ""},
      {"&amp;&lt;x&gt;", 1, "&<x>"},
      {"x&", 1, "x&"},
      {"&", 1, "&"},
      {"&&amp;", 1, "&&"},
      {"&#35;&#;&Amp;", 1, "#&#;&Amp;"},
      {"caf&eacute; &#x2014; end", 1, "caf\xC3\xA9 \xE2\x80\x94 end"},
      {"&copy", 1, "&copy"},
  };
  for (const auto &c : cases) {
    // The text already in the buffer shows that both functions append and do not overwrite.
    ledra_strbuf_puts(&buf, ">");
    int ret =
        houdini_unescape_html(&buf, u(c.in), static_cast<int32_t>(c.in.size()));
    EXPECT_EQ(ret, c.ret) << testing::PrintToString(c.in);
    EXPECT_EQ(take(), ">" + c.out) << testing::PrintToString(c.in);

    ledra_strbuf_puts(&buf, ">");
    houdini_unescape_html_f(&buf, u(c.in), static_cast<int32_t>(c.in.size()));
    // The second function copies the source itself where the first returns 0, so "abc" gives
    // ">abc" here and only ">" above.
    EXPECT_EQ(take(), ">" + (c.ret ? c.out : c.in))
        << testing::PrintToString(c.in);
  }
  // A negative size behaves like empty input: it returns 1 and appends nothing.
  EXPECT_EQ(houdini_unescape_html(&buf, u("&amp;"), -1), 1);
  EXPECT_EQ(take(), "");
}

TEST_F(Unescape, SourceWithoutAmpersandAllocatesNothing) {
  long before = counting::live;
  // 13 is the full length of the text. Both the count of live allocations and the capacity must
  // stay put, so the scan for an ampersand has to come before any growth of the buffer.
  EXPECT_EQ(houdini_unescape_html(&buf, u("no references"), 13), 0);
  EXPECT_EQ(counting::live, before);
  EXPECT_EQ(buf.capacity, 0);
}

} // namespace
