// ASCII classes and the UTF-8 toolkit: validation with replacement,
// decoding, encoding, full case folding (checked against the whole
// compiled table) and the Unicode space and punctuation tests.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "ledra.h"
#include "test_support.h"

namespace tables {
#include "case_fold.inc"
} // namespace tables

namespace {

using test_support::counting;

class Utf8 : public test_support::BufferOutput {
protected:
  std::string check(const std::string &in) {
    ledra_utf8proc_check(&buf, u(in), static_cast<int32_t>(in.size()));
    return take();
  }
  std::string fold(const std::string &in) {
    ledra_utf8proc_case_fold(&buf, u(in), static_cast<int32_t>(in.size()));
    return take();
  }
  std::string encode(int32_t uc) {
    ledra_utf8proc_encode_char(uc, &buf);
    return take();
  }
};

const std::string FFFD = "\xEF\xBF\xBD";

TEST(Ctype, EveryByte) {
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    bool space = b == 0x09 || b == 0x0A || b == 0x0D || b == 0x20;
    bool digit = b >= '0' && b <= '9';
    bool alpha = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    bool punct = (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) ||
                 (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7E);
    EXPECT_EQ(ledra_isspace(c), space) << b;
    EXPECT_EQ(ledra_isdigit(c), digit) << b;
    EXPECT_EQ(ledra_isalpha(c), alpha) << b;
    EXPECT_EQ(ledra_isalnum(c), digit || alpha) << b;
    EXPECT_EQ(ledra_ispunct(c), punct) << b;
  }
}

TEST_F(Utf8, CheckReplacesInvalidSequences) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), "a" + FFFD + "b"},
      {"\xE2\x82\x41", FFFD + "A"},
      {"\xE0\x80\x41", FFFD + "A"},
      {"\xC0\x80", FFFD},
      {"\xC1\xBF", FFFD},
      {"\xC3\x41", FFFD + "A"},
      {"\xE0\x9F\xBF", FFFD},
      {"\xED\xA0\x80", FFFD},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"\xF0\x8F\xBF\xBF", FFFD},
      {"\xF4\x90\x80\x80", FFFD},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"\xF5\x80\x80\x80", FFFD},
      {"\xF0\x9F\x41\x80", FFFD + "A" + FFFD},
      {"\xF8", FFFD},
      {"\xFF\xFE", FFFD + FFFD},
      {"\x80\xBF", FFFD + FFFD},
      {"ab\xE2\x82", "ab" + FFFD},
      {"\x78\xE2\x79", "x" + FFFD},
      {"\xF0\x9F\x98", FFFD},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(check(c.in), c.want) << testing::PrintToString(c.in);
}

TEST_F(Utf8, CheckOfNothingAppendsNothing) {
  ledra_strbuf_puts(&buf, "kept");
  ledra_utf8proc_check(&buf, u("abc"), 0);
  ledra_utf8proc_check(&buf, u("abc"), -4);
  EXPECT_EQ(take(), "kept");
}

TEST(Utf8Iterate, Decoding) {
  const struct {
    std::string in;
    int32_t len;
    int want_len;
    int32_t want_cp;
  } cases[] = {
      {"", 0, -1, -1},
      {"A", 1, 1, 0x41},
      {std::string("\0", 1), 1, 1, 0},
      {"\xC3\xA9", 2, 2, 0xE9},
      {"\xDF\xBF", 2, 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 3, 0x800},
      {"\xEF\xBF\xBF", 3, 3, 0xFFFF},
      {"\xEF\xBF\xBE", 3, 3, 0xFFFE},
      {"\xF0\x90\x80\x80", 4, 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF},
      {"\xE2\x82\xAC", -1, 3, 0x20AC},
      {"\xE2\x82\xAC", 2, -1, -1},
      {"\xC0\x80", 2, -1, -1},
      {"\xE0\x9F\xBF", 3, -1, -1},
      {"\xED\xA0\x80", 3, -1, -1},
      {"\xF0\x8F\xBF\xBF", 4, -1, -1},
      {"\xF4\x90\x80\x80", 4, -1, -1},
      {"\xC3\x41", 2, -1, -1},
      {"\x80", 1, -1, -1},
      {"\xF8\x80\x80\x80", 4, -1, -1},
  };
  for (const auto &c : cases) {
    int32_t cp = 12345;
    int n = ledra_utf8proc_iterate(
        reinterpret_cast<const unsigned char *>(c.in.data()), c.len, &cp);
    EXPECT_EQ(n, c.want_len) << testing::PrintToString(c.in);
    EXPECT_EQ(cp, c.want_cp) << testing::PrintToString(c.in);
  }
}

TEST_F(Utf8, EncodeChar) {
  const struct {
    int32_t uc;
    std::string want;
  } cases[] = {
      {0x41, "A"},
      {0, std::string("\0", 1)},
      {-1, FFFD},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFD, FFFD},
      {0xFFFE, "\xEF\xBF\xBE"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, FFFD},
      {INT32_MAX, FFFD},
  };
  for (const auto &c : cases)
    EXPECT_EQ(encode(c.uc), c.want) << std::hex << c.uc;
}

TEST_F(Utf8, EncodeThenDecodeEveryScalarValue) {
  for (int32_t uc = 0; uc <= 0x10FFFF; ++uc) {
    if ((uc >= 0xD800 && uc <= 0xDFFF) || uc == 0xFFFE || uc == 0xFFFF)
      continue;
    ledra_utf8proc_encode_char(uc, &buf);
    int32_t back = -2;
    int n = ledra_utf8proc_iterate(buf.bytes, buf.length, &back);
    ASSERT_EQ(n, buf.length) << std::hex << uc;
    ASSERT_EQ(back, uc);
    ledra_strbuf_clear(&buf);
  }
}

std::string utf8_of(std::initializer_list<int32_t> cps) {
  ledra_strbuf b = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
  for (int32_t cp : cps)
    ledra_utf8proc_encode_char(cp, &b);
  std::string s(reinterpret_cast<const char *>(b.bytes),
                static_cast<size_t>(b.length));
  ledra_strbuf_free(&b);
  return s;
}

TEST_F(Utf8, CaseFoldExamples) {
  const struct {
    std::string in, want;
  } cases[] = {
      {utf8_of({0x53, 0x74, 0x72, 0x61, 0xDF, 0x65}), "strasse"},
      {utf8_of({0x1E9E}), "ss"},
      {utf8_of({0x0130}), utf8_of({0x69, 0x307})},
      {utf8_of({0x0149}), utf8_of({0x2BC, 0x6E})},
      {utf8_of({0x1F80}), utf8_of({0x1F00, 0x3B9})},
      {utf8_of({0x03C2}), utf8_of({0x3C3})},
      {utf8_of({0x212A}), "k"},
      {utf8_of({0xAB70}), utf8_of({0x13A0})},   // Cherokee small letter
      {utf8_of({0x104B0}), utf8_of({0x104D8})}, // Osage
      {utf8_of({0x1E900}), utf8_of({0x1E922})}, // Adlam
      {utf8_of({0x1C90}), utf8_of({0x1C90})},   // Mtavruli: not in 9.0
      {utf8_of({0x0049}), "i"},                 // no Turkic mapping
      {"\xFF", FFFD},
      {"A\xFF"
       "B",
       "a" + FFFD + "b"},
      {"\xE2\x82", FFFD + FFFD},
      {std::string("\0", 1), std::string("\0", 1)},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(fold(c.in), c.want) << testing::PrintToString(c.in);
}

TEST_F(Utf8, CaseFoldFollowsTheWholeTable) {
  ASSERT_EQ(tables::LEDRA_CASE_FOLD_COUNT, 1401);
  for (const auto &e : tables::ledra_case_fold_table) {
    std::string want;
    for (int32_t t : e.folded)
      if (t)
        want += utf8_of({t});
    EXPECT_EQ(fold(utf8_of({e.code_point})), want) << std::hex << e.code_point;
  }
  // Everything outside the table folds to itself.
  int changed = 0;
  for (int32_t uc = 0; uc <= 0x10FFFF; ++uc) {
    if ((uc >= 0xD800 && uc <= 0xDFFF) || uc == 0xFFFE || uc == 0xFFFF)
      continue;
    std::string one = utf8_of({uc});
    changed += fold(one) != one;
  }
  EXPECT_EQ(changed, 1401);
}

TEST(Utf8Space, Members) {
  const int32_t spaces[] = {0x09,   0x0A,   0x0C,   0x0D,   0x20,
                            0xA0,   0x1680, 0x2000, 0x2005, 0x200A,
                            0x202F, 0x205F, 0x3000};
  int count = 0;
  for (int32_t uc = -1; uc <= 0x10FFFF; ++uc)
    count += ledra_utf8proc_is_space(uc);
  EXPECT_EQ(count, 21);
  for (int32_t uc : spaces)
    EXPECT_TRUE(ledra_utf8proc_is_space(uc)) << std::hex << uc;
  for (int32_t uc : {0x0B, 0x85, 0x200B, 0x180E, 0xFEFF})
    EXPECT_FALSE(ledra_utf8proc_is_space(uc)) << std::hex << uc;
}

TEST(Utf8Punctuation, Figures) {
  int points = 0, ranges = 0, highest = 0;
  bool in_range = false;
  for (int32_t uc = 0x80; uc <= 0x10FFFF; ++uc) {
    bool p = ledra_utf8proc_is_punctuation(uc);
    points += p;
    ranges += p && !in_range;
    if (p)
      highest = uc;
    in_range = p;
  }
  EXPECT_EQ(points, 665);
  EXPECT_EQ(ranges, 146);
  EXPECT_EQ(highest, 0x1BC9F);

  int latin1 = 0;
  for (int32_t uc = 0x80; uc <= 0xFF; ++uc)
    latin1 += ledra_utf8proc_is_punctuation(uc);
  EXPECT_EQ(latin1, 7);

  const struct {
    int32_t uc;
    int want;
  } cases[] = {{'$', 1},     {'~', 1},    {'a', 0},    {' ', 0},
               {0xA1, 1},    {0xA7, 1},   {0xBF, 1},   {0xAC, 0},
               {0xB0, 0},    {0x2010, 1}, {0x166D, 1}, {0x2E43, 0},
               {0x1E95E, 0}, {0x20AC, 0}, {0x3001, 1}, {-1, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(ledra_utf8proc_is_punctuation(c.uc), c.want) << std::hex << c.uc;
}

} // namespace
