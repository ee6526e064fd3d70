// Tests of the HTML and URL escapers: each is checked on a table of inputs
// and, over all 256 byte values, for which bytes it rewrites.
#include <gtest/gtest.h>

#include <string>

#include "ledra.h"

namespace {

using escaper = std::string (*)(const std::string &);

// Runs one escaper on a new buffer and returns what it wrote. The length is passed apart from the
// string so that a test can give zero or a negative one.
std::string run(int (*fn)(ledra_strbuf *, const uint8_t *, int32_t),
                const std::string &in, int32_t len) {
  ledra_strbuf buf = {ledra_get_default_mem_allocator(), ledra_strbuf__initbuf,
                      0, 0};
  EXPECT_EQ(1, fn(&buf, reinterpret_cast<const uint8_t *>(in.data()), len));
  // Built from the stored length, not up to a NUL: byte 0 goes through the HTML escapers unchanged
  // and must come back as a one-byte string. The copy is taken before the buffer is freed.
  std::string out(reinterpret_cast<char *>(buf.bytes),
                  static_cast<size_t>(buf.length));
  ledra_strbuf_free(&buf);
  return out;
}

// Drops the fourth argument so that the function fits the signature run() takes. With 0 there,
// single quotes and slashes stay as they are.
int html_insecure(ledra_strbuf *b, const uint8_t *s, int32_t n) {
  return houdini_escape_html0(b, s, n, 0);
}

std::string html0(const std::string &s) {
  return run(html_insecure, s, static_cast<int32_t>(s.size()));
}
std::string html(const std::string &s) {
  return run(houdini_escape_html, s, static_cast<int32_t>(s.size()));
}
std::string href(const std::string &s) {
  return run(houdini_escape_href, s, static_cast<int32_t>(s.size()));
}

struct Case {
  escaper fn;
  const char *name;
  std::string in;
  std::string out;
};

TEST(HoudiniEscape, Table) {
  // A percent sign passes through the URL escaper, so "%41 %" gives "%41%20%": an existing escape
  // is not encoded twice. The ampersand and single quote become character references there, not
  // percent codes. The input starting with a NUL needs its explicit length of 3, or it would be
  // empty.
  const Case cases[] = {
      {html0, "html0", "a < b & \"c\"", "a &lt; b &amp; &quot;c&quot;"},
      {html0, "html0", "it's a/b >", "it's a/b &gt;"},
      {html0, "html0", "caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},
      {html0, "html0", "&&", "&amp;&amp;"},
      {html, "html", "it's a/b", "it&#39;s a&#47;b"},
      {html, "html", "<'/>", "&lt;&#39;&#47;&gt;"},
      {href, "href", "a b", "a%20b"},
      {href, "href", "\xC3\xA9", "%C3%A9"},
      {href, "href", "[x]", "%5Bx%5D"},
      {href, "href", "a'b&c", "a&#x27;b&amp;c"},
      {href, "href", "/a/b?q=1#f", "/a/b?q=1#f"},
      {href, "href", "%41 %", "%41%20%"},
      {href, "href", "\"<>\\^`{|}~", "%22%3C%3E%5C%5E%60%7B%7C%7D%7E"},
      {href, "href", std::string("\x00\x1F\x7F", 3), "%00%1F%7F"},
      {href, "href", "javascript:alert(1)", "javascript:alert(1)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.out, c.fn(c.in)) << c.name << " on \"" << c.in << "\"";
}

TEST(HoudiniEscape, EmptyOrNegativeLengthAppendsNothing) {
  // All three bytes of the input would be rewritten if read, so an escaper that ignored the length
  // would show up.
  for (int32_t len : {0, -1, -100}) {
    EXPECT_EQ("", run(houdini_escape_href, "<&>", len));
    EXPECT_EQ("", run(houdini_escape_html, "<&>", len));
    EXPECT_EQ("", run(html_insecure, "<&>", len));
  }
}

TEST(HoudiniEscape, AppendsToExistingContents) {
  ledra_strbuf buf = {ledra_get_default_mem_allocator(), ledra_strbuf__initbuf,
                      0, 0};
  ledra_strbuf_puts(&buf, "x=");
  houdini_escape_href(&buf, reinterpret_cast<const uint8_t *>("a b"), 3);
  houdini_escape_html0(&buf, reinterpret_cast<const uint8_t *>("<"), 1, 0);
  EXPECT_STREQ("x=a%20b&lt;", reinterpret_cast<char *>(buf.bytes));
  ledra_strbuf_free(&buf);
}

// Every byte value: exactly the documented set is rewritten, and the
// URL escaper's output never holds a byte that could end the attribute.
TEST(HoudiniEscape, ByteClasses) {
  // These 18 marks and the 62 ASCII letters and digits make up the 80 bytes counted at the end.
  const std::string safe_punct = "!#$%()*+,-./:;=?@_";
  int href_unchanged = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    const bool html_special = b == '"' || b == '&' || b == '<' || b == '>';
    // Comparing two booleans checks both directions: a special byte must change and any other byte
    // must not.
    EXPECT_EQ(!html_special, html0(in) == in) << b;
    EXPECT_EQ(!html_special && b != '\'' && b != '/', html(in) == in) << b;

    const std::string out = href(in);
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
                       (b >= 'A' && b <= 'Z');
    const bool safe =
        alnum || safe_punct.find(static_cast<char>(b)) != std::string::npos;
    EXPECT_EQ(safe, out == in) << b;
    href_unchanged += out == in;
    if (!safe && b != '&' && b != '\'') {
      // Room for the percent sign, two digits and the NUL; byte 32 gives "%20".
      char hex[4];
      snprintf(hex, sizeof(hex), "%%%02X", b);
      EXPECT_EQ(hex, out) << b;
    }
    EXPECT_EQ(std::string::npos, out.find_first_of("\"<> ")) << b;
  }
  EXPECT_EQ(80, href_unchanged);
}

// The escapers skip plain text many bytes at a time and then byte by byte
// near the end: every byte value at every position of texts that cross
// those steps must come out as escaping byte by byte gives.
TEST(HoudiniEscape, EveryByteAtEveryPositionOfLongerText) {
  // Works as the expected value because no byte's escape depends on its neighbours.
  auto one_by_one = [](const std::string &in, escaper fn) {
    std::string out;
    for (char ch : in)
      out += fn(std::string(1, ch));
    return out;
  };
  for (size_t len : {3u, 4u, 5u, 7u, 8u, 15u, 16u, 17u, 33u, 40u}) {
    for (int b = 0; b < 256; ++b) {
      for (size_t pos = 0; pos < len; ++pos) {
        std::string in(len, 'a');
        in[pos] = static_cast<char>(b);
        // Puts the byte at the mirrored position too: with length 5 and pos 1 it stands at 1 and
        // 3, with pos 2 only in the middle.
        in[len - 1 - pos] = static_cast<char>(b);
        ASSERT_EQ(one_by_one(in, html0), html0(in)) << b << " at " << pos;
        ASSERT_EQ(one_by_one(in, html), html(in)) << b << " at " << pos;
        ASSERT_EQ(one_by_one(in, href), href(in)) << b << " at " << pos;
      }
    }
  }
}

} // namespace
