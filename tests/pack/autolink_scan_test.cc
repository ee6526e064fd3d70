// The extended autolink scanner: each kind of link, the left boundary, the
// domain rules, trailing punctuation, parenthesis balancing and entity-like
// tails, and linear cost on floods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax_rules.h"

namespace {

using namespace ledra::extensions;

// Every link found in text, as "kind:text" strings, as the inline parser
// finds them: the scanner is asked at each trigger byte not inside an
// earlier link, and a link may not reach back into the one before it.
// Position 0 counts as the start of a block.
std::vector<std::string> S_links(const std::string &text,
                                 bool in_brackets = false) {
  std::vector<std::string> out;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  int32_t n = static_cast<int32_t>(text.size());
  int32_t from = 0;
  for (int32_t at = 0; at < n; at++) {
    if (!is_autolink_trigger(p[at]))
      continue;
    autolink_match m =
        clip_autolink(match_autolink(p, n, at, in_brackets), from);
    if (m.kind == autolink_kind::none)
      continue;
    EXPECT_GE(m.start, from);
    EXPECT_LE(m.start, at);
    EXPECT_GT(m.end, at);
    const char *kind = m.kind == autolink_kind::www     ? "www"
                       : m.kind == autolink_kind::url   ? "url"
                       : m.kind == autolink_kind::email ? "email"
                                                        : "address";
    out.push_back(std::string(kind) + ":" +
                  text.substr(static_cast<size_t>(m.start),
                              static_cast<size_t>(m.end - m.start)));
    from = m.end;
    at = m.end - 1;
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
      // A www link needs a period after its «www.».
      {"www.commonmark", {}},
      {"www.x", {}},
      {"www.x.", {}},
      // A domain needs a letter or digit.
      {"http://-", {}},
      {"http://-.-", {}},
      {"http://a", {"url:http://a"}},
      // Not a domain of a www link: an address.
      {"www.a@b-c.de", {"email:www.a@b-c.de"}},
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
      {"a@b.com@c.com", {"email:a@b.com"}},
      // Underscores on both sides of an address are emphasis around it.
      {"_x@y.com_", {"email:x@y.com"}},
      {"__x@y.c_d.com__", {"email:x@y.c_d.com"}},
      {"x@y.com_", {}},
      // The text as written: emphasis markers and entities are bytes of
      // the path, and a trailing entity is left out.
      {"http://a.com/x**y**", {"url:http://a.com/x**y"}},
      {"www.x.com&amp;", {"www:www.x.com"}},
      {"www.x.com/a&amp;b", {"www:www.x.com/a&amp;b"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_links(c.text), c.links) << c.text;
}

TEST(AutolinkScan, NeedsABoundaryBeforeWebLinks) {
  struct {
    std::string text;
    L links;
  } cases[] = {
      {"xwww.a.com", {}},
      {"xhttp://a.com", {}},
      {"1http://a.com", {}},
      {"&amp;www.a.com", {}},
      {"(www.a.com)", {"www:www.a.com"}},
      {"*www.a.com*", {"www:www.a.com"}},
      {"_www.a.com_", {"www:www.a.com"}},
      {"~www.a.com~", {"www:www.a.com"}},
      {"line\nwww.a.com", {"www:www.a.com"}},
      // Addresses need no boundary.
      {"x:foo@bar.baz", {"email:foo@bar.baz"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_links(c.text), c.links) << c.text;
}

// In text that may become a link's, a path ends at the "]" that may close
// it.
TEST(AutolinkScan, EndsPathsAtBracketsInsideBrackets) {
  EXPECT_EQ(S_links("www.a.com/x](u)", true), L{"www:www.a.com/x"});
  EXPECT_EQ(S_links("www.a.com/x](u)", false), L{"www:www.a.com/x](u)"});
  EXPECT_EQ(S_links("www.a.b_](u)", true), L{"www:www.a.b"});
  EXPECT_EQ(S_links("http://a.com]", true), L{"url:http://a.com"});
}

TEST(AutolinkScan, ReadsMailtoAndXmppAddresses) {
  struct {
    std::string text;
    L links;
  } cases[] = {
      {"mailto:foo@bar.baz", {"address:mailto:foo@bar.baz"}},
      {"xmpp:foo@bar.baz", {"address:xmpp:foo@bar.baz"}},
      {"mailto:a.b-c_d@a.b.", {"address:mailto:a.b-c_d@a.b"}},
      {"mailto:a.b-c_d@a.b/", {"address:mailto:a.b-c_d@a.b"}},
      {"mailto:a.b-c_d@a.b-", {}},
      {"mailto:a.b-c_d@a.b_", {}},
      {"(mailto:foo@bar.baz)", {"address:mailto:foo@bar.baz"}},
      {"xmpp:foo@bar.baz/txt", {"address:xmpp:foo@bar.baz/txt"}},
      {"xmpp:foo@bar.baz/txt@bin", {"address:xmpp:foo@bar.baz/txt@bin"}},
      {"xmpp:foo@bar.baz/txt@bin.com",
       {"address:xmpp:foo@bar.baz/txt@bin.com"}},
      {"xmpp:foo@bar.baz/txt/bin", {"address:xmpp:foo@bar.baz/txt"}},
      {"xmpp:foo@bar.baz/txt.", {"address:xmpp:foo@bar.baz/txt"}},
      {"xmpp:foo@bar.baz/", {"address:xmpp:foo@bar.baz"}},
      // A resource belongs to xmpp only; another scheme is no scheme, and
      // the address after it is linked alone.
      {"mailto:foo@bar.baz/txt", {"address:mailto:foo@bar.baz"}},
      {"xmailto:foo@bar.baz", {"email:foo@bar.baz"}},
      {"MAILTO:foo@bar.baz", {"email:foo@bar.baz"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_links(c.text), c.links) << c.text;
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
  // Even the last candidate, whose trailing underscore is trimmed, lacks a
  // period after its «www.».
  EXPECT_EQ(S_links(underscores), L{});
  EXPECT_EQ(S_links(ats), L{});
  EXPECT_EQ(S_links(opens), L{});
  // Candidates whose domain is valid only once a path that trims away is
  // gone must not each read the long path that follows.
  std::string trimmed, schemes;
  for (int i = 0; i < 200000; i++) {
    trimmed += "*www.x?";
    schemes += "mailto:a";
  }
  EXPECT_EQ(S_links(trimmed), L{});
  EXPECT_EQ(S_links(schemes), L{});
  std::string parens = "www.a.com/" + std::string(400000, ')');
  EXPECT_EQ(S_links(parens), L{"www:www.a.com/"});
}

} // namespace
