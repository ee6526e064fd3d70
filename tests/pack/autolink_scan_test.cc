// The extended autolink scanner: each kind of link, the left boundary, the
// domain rules, trailing punctuation, parenthesis balancing and entity-like
// tails, and linear cost on floods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax_rules.h"

namespace {

using namespace ledra::extensions;

// Every link found in text, as "kind:text" strings.
std::vector<std::string> S_links(const std::string &text,
                                 bool boundary_at_start = true) {
  std::vector<std::string> out;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  int32_t n = static_cast<int32_t>(text.size());
  int32_t from = 0;
  for (;;) {
    autolink_match m = find_autolink(p, n, from, boundary_at_start);
    if (m.kind == autolink_kind::none)
      break;
    EXPECT_GE(m.start, from);
    EXPECT_GT(m.end, m.start);
    const char *kind = m.kind == autolink_kind::www   ? "www"
                       : m.kind == autolink_kind::url ? "url"
                                                      : "email";
    out.push_back(std::string(kind) + ":" +
                  text.substr(static_cast<size_t>(m.start),
                              static_cast<size_t>(m.end - m.start)));
    from = m.end;
  }
  return out;
}

using L = std::vector<std::string>;

TEST(AutolinkScan, FindsEachKind) {
  struct {
    std::string text;
    L links;
  } cases[] = {
      {"www.commonmark.org", {"www:www.commonmark.org"}},
      {"Visit www.commonmark.org/help for more information.",
       {"www:www.commonmark.org/help"}},
      {"Visit www.commonmark.org.", {"www:www.commonmark.org"}},
      {"Visit www.commonmark.org/a.b.", {"www:www.commonmark.org/a.b"}},
      {"www.commonmark", {"www:www.commonmark"}},
      {"see http://commonmark.org now", {"url:http://commonmark.org"}},
      {"https://encrypted.google.com/search?q=Markup+(business)",
       {"url:https://encrypted.google.com/search?q=Markup+(business)"}},
      {"ftp://files.example.com/x.tgz", {"url:ftp://files.example.com/x.tgz"}},
      {"http://localhost:8080/x", {"url:http://localhost:8080/x"}},
      {"foo@bar.baz", {"email:foo@bar.baz"}},
      {"hello@mail+xyz.example isn't", {}},
      {"hello+xyz@mail.example is", {"email:hello+xyz@mail.example"}},
      {"a.b-c_d@a.b", {"email:a.b-c_d@a.b"}},
      {"a.b-c_d@a.b.", {"email:a.b-c_d@a.b"}},
      {"a.b-c_d@a.b-", {}},
      {"a.b-c_d@a.b_", {}},
      {"@a.b", {}},
      {"a@b", {}},
      {"two www.a.com and www.b.org", {"www:www.a.com", "www:www.b.org"}},
      {"www.a.com<b>", {"www:www.a.com"}},
      {"www.", {}},
      {"www..com", {}},
      {"http://", {}},
      {"http:// x", {}},
      {"mailto:x", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_links(c.text), c.links) << c.text;
}

TEST(AutolinkScan, NeedsABoundaryBeforeWebLinks) {
  struct {
    std::string text;
    bool boundary_at_start;
    L links;
  } cases[] = {
      {"xwww.a.com", true, {}},
      {"xhttp://a.com", true, {}},
      {"(www.a.com)", true, {"www:www.a.com"}},
      {"*www.a.com*", true, {"www:www.a.com"}},
      {"_www.a.com_", true, {"www:www.a.com"}},
      {"~www.a.com~", true, {"www:www.a.com"}},
      {"line\nwww.a.com", true, {"www:www.a.com"}},
      {"www.a.com", false, {}},
      {"http://a.com", false, {}},
      // Addresses need no boundary.
      {"x:foo@bar.baz", false, {"email:foo@bar.baz"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_links(c.text, c.boundary_at_start), c.links) << c.text;
}

TEST(AutolinkScan, ChecksUnderscoresInTheLastTwoSegments) {
  struct {
    std::string text;
    L links;
  } cases[] = {
      {"www.xxx.yyy._zzz", {}},
      {"www.xxx._yyy.zzz", {}},
      {"www._xxx.yyy.zzz", {"www:www._xxx.yyy.zzz"}},
      {"http://a_b.c", {}},
      {"http://x.a_b.c.d", {"url:http://x.a_b.c.d"}},
      {"http://a_b", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_links(c.text), c.links) << c.text;
}

TEST(AutolinkScan, TrimsTrailingPunctuationParenthesesAndEntities) {
  struct {
    std::string text;
    L links;
  } cases[] = {
      {"www.google.com/search?q=Markup+(business)",
       {"www:www.google.com/search?q=Markup+(business)"}},
      {"www.google.com/search?q=Markup+(business)))",
       {"www:www.google.com/search?q=Markup+(business)"}},
      {"(www.google.com/search?q=Markup+(business))",
       {"www:www.google.com/search?q=Markup+(business)"}},
      {"(www.google.com/search?q=Markup+(business)",
       {"www:www.google.com/search?q=Markup+(business)"}},
      {"www.google.com/search?q=(business))+ok",
       {"www:www.google.com/search?q=(business))+ok"}},
      {"(((www.a.com)))", {"www:www.a.com"}},
      {"www.a.com/x).", {"www:www.a.com/x"}},
      {"www.a.com?!.,:*_~", {"www:www.a.com"}},
      {"www.google.com/search?q=commonmark&hl=en",
       {"www:www.google.com/search?q=commonmark&hl=en"}},
      {"www.google.com/search?q=commonmark&hl;",
       {"www:www.google.com/search?q=commonmark"}},
      {"www.a.com/&x;&y;", {"www:www.a.com/"}},
      {"www.a.com/x;", {"www:www.a.com/x;"}},
      {"www.a.com/&;", {"www:www.a.com/&;"}},
      {"http://a.com/(x)&amp;)", {"url:http://a.com/(x)"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_links(c.text), c.links) << c.text;
}

TEST(AutolinkScan, BoundsDomainLength) {
  std::string label(kMaxDomainLength - 8, 'a');
  EXPECT_EQ(S_links("www." + label + ".com"), L{"www:www." + label + ".com"});
  std::string longer(kMaxDomainLength, 'a');
  EXPECT_EQ(S_links("www." + longer + ".com"), L{});
  EXPECT_EQ(S_links("x@" + longer + ".com"), L{});
}

// Floods whose candidates all fail: the scan must stay linear, which a
// quadratic scanner would not manage on inputs this size in test time.
TEST(AutolinkScan, FailingFloodsStayLinear) {
  std::string underscores, ats, opens;
  for (int i = 0; i < 200000; i++) {
    underscores += "www.a_";
    ats += "a@";
    opens += "(www.";
  }
  // Only the last candidate, whose trailing underscore is trimmed, is left
  // with a valid domain.
  EXPECT_EQ(S_links(underscores), L{"www:www.a"});
  EXPECT_EQ(S_links(ats), L{});
  EXPECT_EQ(S_links(opens), L{});
  std::string parens = "www.a.com/" + std::string(400000, ')');
  EXPECT_EQ(S_links(parens), L{"www:www.a.com/"});
}

} // namespace
