// Tests of the scanner harness and of every block and inline scanner.  Each
// case runs through _scan_at on a heap copy sized to end right after the
// chunk's terminator, with a foreign byte just past the chunk, so that
// reads beyond the chunk show up under the sanitizers and a byte the
// harness fails to restore shows up in the test.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "scanners.h"

namespace {

using namespace ledra;

// Keeps embedded zero bytes of a literal.
template <size_t N> std::string B(const char (&s)[N]) {
  // N counts the literal's terminator, so N - 1 drops it. The explicit length matters:
  // B("**\0*\n") has five bytes, where a string built from the pointer alone would end after two.
  return std::string(s, N - 1);
}

// Runs fn over the whole of in, with `past` as the byte just past the chunk.
int32_t scan(scanner_fn fn, const std::string &in, unsigned char past = '>') {
  // The block holds the input and exactly one byte more, so a read beyond that byte leaves the
  // allocation. An empty input still gets one byte.
  auto *buf = static_cast<unsigned char *>(malloc(in.size() + 1));
  memcpy(buf, in.data(), in.size());
  buf[in.size()] = past;
  // The length leaves out the extra byte: the chunk ends just before it.
  ledra_chunk c = {buf, static_cast<int32_t>(in.size()), 0};
  int32_t res = _scan_at(fn, &c, 0);
  // Has to run before the free, while the byte can still be read. It applies to matches and
  // failures alike, as _scan_at must put the byte back whatever the scanner returned.
  EXPECT_EQ(past, buf[in.size()]) << "byte past the chunk not restored";
  free(buf);
  return res;
}

// One input with the result it should give. Zero means no match; what another number means depends
// on the scanner. Many return the length matched, while the setext and HTML block start scanners
// return a kind: "===\n" gives 1 and "---  \n" gives 2, however long the line is.
struct Case {
  // Used only in failure messages, since a function pointer prints as a bare address.
  const char *scanner;
  scanner_fn fn;
  std::string in;
  int32_t want;
};

// Expands to the first two fields of a Case, the name as text and the function, so that the two
// cannot drift apart in the tables. It is undefined again after them.
#define S(name) #name, name

// Lengths are counted in bytes. A thematic break includes one line end character, so "***\r\n"
// gives 4, not 5. A code fence gives only its run of marks, yet the rest of the line must fit too:
// "``` abc\n" is 3 but "``` a`b\n" is 0. The HTML block end scanners give the end of the last
// closer they can reach: in "a --> b -->\n" that is 11, but in "a --> \xFF -->" the bad byte stops
// them and the result is 5.
const Case kBlockCases[] = {
    {S(_scan_spacechars), B("\x0B\x0C a"), 3},
    {S(_scan_spacechars), B("\t\n\r x"), 4},
    {S(_scan_spacechars), B("\xC2\xA0"), 0},
    {S(_scan_spacechars), B("x "), 0},

    {S(_scan_thematic_break), B("* * *\n"), 6},
    {S(_scan_thematic_break), B("- - - -\n"), 8},
    {S(_scan_thematic_break), B("___\t\t\r"), 6},
    {S(_scan_thematic_break), B("***\r\n"), 4},
    {S(_scan_thematic_break), B("*-*\n"), 0},
    {S(_scan_thematic_break), B("**\n"), 0},
    {S(_scan_thematic_break), B("*** x\n"), 0},
    {S(_scan_thematic_break), B("***"), 0},
    {S(_scan_thematic_break), B("**\0*\n"), 0},

    {S(_scan_atx_heading_start), B("######\n"), 7},
    {S(_scan_atx_heading_start), B("#\r"), 2},
    {S(_scan_atx_heading_start), B("## \t a"), 5},
    {S(_scan_atx_heading_start), B("### \t\n"), 5},
    {S(_scan_atx_heading_start), B("####### "), 0},
    {S(_scan_atx_heading_start), B("#x"), 0},
    {S(_scan_atx_heading_start), B("#"), 0},

    {S(_scan_setext_heading_line), B("===\n"), 1},
    {S(_scan_setext_heading_line), B("=\r"), 1},
    {S(_scan_setext_heading_line), B("---  \n"), 2},
    {S(_scan_setext_heading_line), B("= =\n"), 0},
    {S(_scan_setext_heading_line), B("=-\n"), 0},
    {S(_scan_setext_heading_line), B("--- x\n"), 0},
    {S(_scan_setext_heading_line), B("==="), 0},

    {S(_scan_open_code_fence), B("````` \t\n"), 5},
    {S(_scan_open_code_fence), B("``` abc\n"), 3},
    {S(_scan_open_code_fence), B("``` a`b\n"), 0},
    {S(_scan_open_code_fence), B("~~~~ a`\n"), 4},
    {S(_scan_open_code_fence), B("~~~~ a~\n"), 4},
    {S(_scan_open_code_fence), B("~~~\r"), 3},
    {S(_scan_open_code_fence), B("```\xC3\xA9\n"), 3},
    {S(_scan_open_code_fence), B("```\xC3\n"), 0},
    {S(_scan_open_code_fence), B("```\xED\xA0\x80\n"), 0},
    {S(_scan_open_code_fence), B("```a\0\n"), 0},
    {S(_scan_open_code_fence), B("``\n"), 0},
    {S(_scan_open_code_fence), B("```"), 0},

    {S(_scan_close_code_fence), B("~~~~~  \r"), 5},
    {S(_scan_close_code_fence), B("````\n"), 4},
    {S(_scan_close_code_fence), B("```a\n"), 0},
    {S(_scan_close_code_fence), B("~~~ ~\n"), 0},
    {S(_scan_close_code_fence), B("```"), 0},

    {S(_scan_html_block_start), B("<DiV>"), 6},
    {S(_scan_html_block_start), B("</div>"), 6},
    {S(_scan_html_block_start), B("<div/>"), 6},
    {S(_scan_html_block_start), B("</div/>"), 6},
    {S(_scan_html_block_start), B("<h1\r"), 6},
    {S(_scan_html_block_start), B("<div/ >"), 0},
    {S(_scan_html_block_start), B("<div"), 0},
    {S(_scan_html_block_start), B("<h7>"), 0},
    {S(_scan_html_block_start), B("<p\xC2\xA0"), 0},
    {S(_scan_html_block_start), B("<divx>"), 0},
    {S(_scan_html_block_start), B("<SCRIPT>"), 1},
    {S(_scan_html_block_start), B("<pre\x0B"), 1},
    {S(_scan_html_block_start), B("<style\t"), 1},
    {S(_scan_html_block_start), B("</pre>"), 0},
    {S(_scan_html_block_start), B("<script/>"), 0},
    {S(_scan_html_block_start), B("<scripts>"), 0},
    {S(_scan_html_block_start), B("<!--"), 2},
    {S(_scan_html_block_start), B("<!-->"), 2},
    {S(_scan_html_block_start), B("<!--\0"), 2},
    {S(_scan_html_block_start), B("<?"), 3},
    {S(_scan_html_block_start), B("<!DOCTYPE html>"), 4},
    {S(_scan_html_block_start), B("<!doctype html>"), 0},
    {S(_scan_html_block_start), B("<![cdata["), 5},
    {S(_scan_html_block_start), B("<![CDATA"), 0},
    {S(_scan_html_block_start), B("<!"), 0},

    {S(_scan_html_block_start_7), B("<a-1 b:c.d_e-f=1>\n"), 7},
    {S(_scan_html_block_start_7), B("<a b= >\n"), 7},
    {S(_scan_html_block_start_7), B("<a b=x !>\n"), 7},
    {S(_scan_html_block_start_7), B("</a >\n"), 7},
    {S(_scan_html_block_start_7), B("<a/>\n"), 7},
    {S(_scan_html_block_start_7), B("<a\n b='x\ny'>\n"), 7},
    {S(_scan_html_block_start_7), B("<a> \t\x0C\n"), 7},
    {S(_scan_html_block_start_7), B("<a>\nx"), 7},
    {S(_scan_html_block_start_7), B("<a>\r"), 7},
    {S(_scan_html_block_start_7), B("<a b=>\n"), 0},
    {S(_scan_html_block_start_7), B("</a b>\n"), 0},
    {S(_scan_html_block_start_7), B("<A_B>\n"), 0},
    {S(_scan_html_block_start_7), B("<a> x\n"), 0},
    {S(_scan_html_block_start_7), B("<a>\x0B\n"), 0},
    {S(_scan_html_block_start_7), B("<a>"), 0},

    {S(_scan_html_block_end_1), B("x</SCRIPT> y </pre>\n"), 19},
    {S(_scan_html_block_end_1), B("</StYlE>"), 8},
    {S(_scan_html_block_end_1), B("</style >"), 0},
    {S(_scan_html_block_end_2), B("a --> b -->\n"), 11},
    {S(_scan_html_block_end_2), B("a \xFF-->\n"), 0},
    {S(_scan_html_block_end_2), B("a --> \xFF -->"), 5},
    {S(_scan_html_block_end_2), B("a\0-->"), 0},
    {S(_scan_html_block_end_3), B("a\r?>"), 4},
    {S(_scan_html_block_end_3), B("a?\n?>"), 0},
    {S(_scan_html_block_end_4), B("a>b>\nc>"), 4},
    {S(_scan_html_block_end_4), B("\n>"), 0},
    {S(_scan_html_block_end_5), B("x]]>"), 4},
    {S(_scan_html_block_end_5), B("x]]"), 0},

    {S(_scan_footnote_definition), B("[^a]:"), 5},
    {S(_scan_footnote_definition), B("[^a]: \t x"), 8},
    {S(_scan_footnote_definition), B("[^note-1]:\n"), 10},
    {S(_scan_footnote_definition), B("[^[]:"), 5},
    {S(_scan_footnote_definition), B("[^a\x0B\x0C]:"), 7},
    {S(_scan_footnote_definition), B("[^\xC3\xA9]:"), 6},
    {S(_scan_footnote_definition), B("[^]:"), 0},
    {S(_scan_footnote_definition), B("[^a b]:"), 0},
    {S(_scan_footnote_definition), B("[^a\tb]:"), 0},
    {S(_scan_footnote_definition), B("[^a]]:"), 0},
    {S(_scan_footnote_definition), B("[^a]"), 0},
    {S(_scan_footnote_definition), B("[a]:"), 0},
};

// The tag scanners start after the "<", so their inputs lack it. Limits are tested on both sides:
// a scheme may have 32 characters, giving 33 with its colon, and one more gives 0. A link title
// takes an escaped quote as content if a later quote closes it, so "a\"b" in quotes gives 6;
// without the later quote the match falls back to the escaped one and gives 4. For dangerous URLs
// the length of the scheme is returned, and 0 for the image types let through.
const Case kInlineCases[] = {
    {S(_scan_scheme), "a" + std::string(31, 'b') + ":", 33},
    {S(_scan_scheme), "a" + std::string(32, 'b') + ":", 0},
    {S(_scan_scheme), B("ab:"), 3},
    {S(_scan_scheme), B("a+.-9:x"), 6},
    {S(_scan_scheme), B("a:"), 0},
    {S(_scan_scheme), B("1ab:"), 0},
    {S(_scan_scheme), B("ab"), 0},

    {S(_scan_autolink_uri), B("ab:>"), 4},
    {S(_scan_autolink_uri), B("AB+.-1:/path?q=1#f>"), 19},
    {S(_scan_autolink_uri), B("ab:\x7F>"), 5},
    {S(_scan_autolink_uri), B("ab:\xC3\xA9>"), 6},
    {S(_scan_autolink_uri), B("ab:x>y>"), 5},
    {S(_scan_autolink_uri), B("ab:x y>"), 0},
    {S(_scan_autolink_uri), B("ab:x\ty>"), 0},
    {S(_scan_autolink_uri), B("ab:x<y>"), 0},
    {S(_scan_autolink_uri), B("ab:\xC3>"), 0},
    {S(_scan_autolink_uri), B("a:x>"), 0},
    {S(_scan_autolink_uri), B("ab:x"), 0},

    {S(_scan_autolink_email), B("a.b@c>"), 6},
    {S(_scan_autolink_email), B("a@B-9.x-y.Z>"), 12},
    {S(_scan_autolink_email), B(".!#$%&'*+/=?^_`{|}~-@x>"), 23},
    {S(_scan_autolink_email), "a@" + std::string(63, 'x') + ">", 66},
    {S(_scan_autolink_email), "a@" + std::string(64, 'x') + ">", 0},
    {S(_scan_autolink_email), "a@y." + std::string(63, 'x') + ".z>", 70},
    {S(_scan_autolink_email), B("a@x>tail"), 4},
    {S(_scan_autolink_email), B("@x>"), 0},
    {S(_scan_autolink_email), B("a@-x>"), 0},
    {S(_scan_autolink_email), B("a@x->"), 0},
    {S(_scan_autolink_email), B("a@x..y>"), 0},
    {S(_scan_autolink_email), B("a@x.>"), 0},
    {S(_scan_autolink_email), B("a@x_y>"), 0},
    {S(_scan_autolink_email), B("a@x"), 0},

    {S(_scan_html_tag), B("a-b-c>"), 6},
    {S(_scan_html_tag), B("a b_:-.9>"), 9},
    {S(_scan_html_tag), B("a/>"), 3},
    {S(_scan_html_tag), B("a />"), 4},
    {S(_scan_html_tag), B("/a>"), 3},
    {S(_scan_html_tag), B("/a \n>"), 5},
    {S(_scan_html_tag), B("a b=\"x\ny\">"), 10},
    {S(_scan_html_tag), B("a b='>'>"), 8},
    {S(_scan_html_tag), B("a b=\xC3\xA9>"), 7},
    {S(_scan_html_tag), B("a b c=d e>"), 10},
    {S(_scan_html_tag), B("a .b>"), 0},
    {S(_scan_html_tag), B("1a>"), 0},
    {S(_scan_html_tag), B("a:b>"), 0},
    {S(_scan_html_tag), B("a/ >"), 0},
    {S(_scan_html_tag), B("/a />"), 0},
    {S(_scan_html_tag), B("/a/>"), 0},
    {S(_scan_html_tag), B("a b=`x`>"), 0},
    {S(_scan_html_tag), B("a b=x<y>"), 0},
    {S(_scan_html_tag), B("a b='x\xC3'>"), 0},
    {S(_scan_html_tag), B("a b='x'c>"), 0},
    {S(_scan_html_tag), B("a\xC3\xA9>"), 0},
    {S(_scan_html_tag), B("!-- a --> b -->"), 9},
    {S(_scan_html_tag), B("!---->"), 6},
    {S(_scan_html_tag), B("!-- a - b -->"), 13},
    {S(_scan_html_tag), B("!--a\n\xC3\xA9-->"), 10},
    {S(_scan_html_tag), B("!-->"), 0},
    {S(_scan_html_tag), B("!--->"), 0},
    {S(_scan_html_tag), B("!-- a -- b -->"), 0},
    {S(_scan_html_tag), B("!-- a --->"), 0},
    {S(_scan_html_tag),
     B("?"
       "?>"),
     3},
    {S(_scan_html_tag), B("?a?b?>"), 6},
    {S(_scan_html_tag),
     B("??"
       "?"
       "?>"),
     5},
    {S(_scan_html_tag), B("?x?>y?>"), 4},
    {S(_scan_html_tag),
     B("?"
       "?"
       "?>"),
     0},
    {S(_scan_html_tag), B("?>"), 0},
    {S(_scan_html_tag), B("!A >"), 4},
    {S(_scan_html_tag), B("!DOCTYPE html>"), 14},
    {S(_scan_html_tag), B("!A>"), 0},
    {S(_scan_html_tag), B("!a x>"), 0},
    {S(_scan_html_tag), B("![cdata[x]]>"), 12},
    {S(_scan_html_tag), B("![CDATA[a]b]]>"), 14},
    {S(_scan_html_tag), B("![CDATA[]]>"), 11},
    {S(_scan_html_tag), B("![CDATA[x]]>]]>"), 12},
    {S(_scan_html_tag), B("![CDATA[]]]>"), 0},

    {S(_scan_liberal_html_tag), B("a> b>"), 5},
    {S(_scan_liberal_html_tag), B("a> b>\nc>"), 5},
    {S(_scan_liberal_html_tag), B(">>"), 2},
    {S(_scan_liberal_html_tag), B("a>\xFF>"), 2},
    {S(_scan_liberal_html_tag), B(">"), 0},
    {S(_scan_liberal_html_tag), B("a\n>"), 0},
    {S(_scan_liberal_html_tag), B("a\xFF>"), 0},

    {S(_scan_link_title), B("\"abc\""), 5},
    {S(_scan_link_title), B("\"a\\\"b\""), 6},
    {S(_scan_link_title), B("\"a\\\""), 4},
    {S(_scan_link_title), B("\"a\\\"b"), 4},
    {S(_scan_link_title), B("\"a\\\\\"b\""), 7},
    {S(_scan_link_title), B("\"a\"b\""), 3},
    {S(_scan_link_title), B("\"\""), 2},
    {S(_scan_link_title), B("'a\\'b'"), 6},
    {S(_scan_link_title), B("'a\"b'"), 5},
    {S(_scan_link_title), B("\"a\nb\""), 5},
    {S(_scan_link_title), B("(a(b)"), 5},
    {S(_scan_link_title), B("(a)b)"), 3},
    {S(_scan_link_title), B("(a\\)b)"), 6},
    {S(_scan_link_title), B("\"a\" \xC3\""), 3},
    {S(_scan_link_title), B("\""), 0},
    {S(_scan_link_title), B("("), 0},
    {S(_scan_link_title), B("\"a\xC3\""), 0},
    {S(_scan_link_title), B("\"a\0\""), 0},
    {S(_scan_link_title), B("x\"\""), 0},

    {S(_scan_dangerous_url), B("JaVaScRiPt:"), 11},
    {S(_scan_dangerous_url), B("vbscript:"), 9},
    {S(_scan_dangerous_url), B("file:"), 5},
    {S(_scan_dangerous_url), B("data:text/html"), 5},
    {S(_scan_dangerous_url), B("data:image/svg"), 5},
    {S(_scan_dangerous_url), B("data:image/jpe"), 5},
    {S(_scan_dangerous_url), B("DATA:IMAGE/JPEG"), 0},
    {S(_scan_dangerous_url), B("data:image/gif;base64"), 0},
    {S(_scan_dangerous_url), B("data:image/PNG"), 0},
    {S(_scan_dangerous_url), B("data:image/webp"), 0},
    {S(_scan_dangerous_url), B(" javascript:"), 0},
    {S(_scan_dangerous_url), B("javascript"), 0},
    {S(_scan_dangerous_url), B("http://x"), 0},
};

#undef S

// Turns an input into plain ASCII for a failure message, so that zero bytes and broken UTF-8 can
// be read there. The backslash is written in hex too, which keeps a literal one apart from the
// start of an escape.
std::string printable(const std::string &s) {
  std::string out;
  // Going through unsigned char keeps bytes from 0x80 up positive. With a signed char, 0xC3 would
  // be widened to a negative int and print as FFFFFFC3.
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // An escape takes four characters and a terminator, so eight bytes are enough for any byte
      // value.
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Runs each case twice, with a different byte behind the chunk each time. Both are bytes that
// could complete a pattern: "<div" would become a tag with ">" after it, and "***" a thematic
// break with a line feed. The expectations are not fatal, so one failing case does not hide the
// others.
void check_cases(const Case *cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const Case &c = cases[i];
    // The byte past the chunk must not matter: the scan ends at the chunk.
    for (unsigned char past : {'>', '\n'})
      EXPECT_EQ(c.want, scan(c.fn, c.in, past))
          << c.scanner << " on \"" << printable(c.in) << "\"";
  }
}

TEST(Scanners, BlockPatterns) {
  // The count is taken here, where the array's type is still known; inside check_cases there is
  // only a pointer.
  check_cases(kBlockCases, sizeof kBlockCases / sizeof kBlockCases[0]);
}

TEST(Scanners, InlinePatterns) {
  check_cases(kInlineCases, sizeof kInlineCases / sizeof kInlineCases[0]);
}

// Well-formedness is decided per byte sequence, the same way wherever a
// pattern admits characters: here in a fence's info string and in a line
// of an HTML block.
TEST(Scanners, WellFormedUtf8) {
  // The sequences sit in pairs around the limits of UTF-8. ED 9F BF is U+D7FF, the last code point
  // before the surrogates, and ED A0 80 would be the first surrogate. F4 8F BF BF is U+10FFFF, the
  // highest code point, and F4 90 80 80 lies just above it. C1 BF, E0 9F BF and F0 8F BF BF are
  // overlong forms.
  struct {
    std::string seq;
    bool ok;
  } const seqs[] = {
      {B("\x7F"), true},
      {B("\xC2\x80"), true},
      {B("\xDF\xBF"), true},
      {B("\xE0\xA0\x80"), true},
      {B("\xED\x9F\xBF"), true},
      {B("\xEE\x80\x80"), true},
      {B("\xF0\x90\x80\x80"), true},
      {B("\xF3\xBF\xBF\xBF"), true},
      {B("\xF4\x8F\xBF\xBF"), true},
      {B("\x80"), false},
      {B("\xC1\xBF"), false},
      {B("\xC2\x7F"), false},
      {B("\xE0\x9F\xBF"), false},
      {B("\xED\xA0\x80"), false},
      {B("\xE1\x80"), false},
      {B("\xF0\x8F\xBF\xBF"), false},
      {B("\xF4\x90\x80\x80"), false},
      {B("\xF5\x80\x80\x80"), false},
      {B("\xFF"), false},
  };
  for (const auto &s : seqs) {
    // The result is the length of the fence, so it stays 3 whatever the sequence's length; a bad
    // sequence in the info string makes the whole line fail.
    EXPECT_EQ(s.ok ? 3 : 0, scan(_scan_open_code_fence, "```" + s.seq + "\n"))
        << printable(s.seq);
    // Here the result is the offset after the ">", so the sequence's own length counts: two bytes
    // such as C2 80 plus "->" give 4. The "-" also follows the cut sequence E1 80 directly, where
    // it cannot serve as the missing continuation byte.
    EXPECT_EQ(s.ok ? static_cast<int32_t>(s.seq.size()) + 2 : 0,
              scan(_scan_html_block_end_4, s.seq + "->"))
        << printable(s.seq);
  }
}

// Checks each name with the endings that may and may not follow it. The tables above try only a
// few names, so a name lost from the scanner would show up here.
TEST(Scanners, EveryBlockTagName) {
  const char *names[] = {
      "address",  "article",    "aside",    "base",   "basefont", "blockquote",
      "body",     "caption",    "center",   "col",    "colgroup", "dd",
      "details",  "dialog",     "dir",      "div",    "dl",       "dt",
      "fieldset", "figcaption", "figure",   "footer", "form",     "frame",
      "frameset", "h1",         "h2",       "h3",     "h4",       "h5",
      "h6",       "head",       "header",   "hr",     "html",     "iframe",
      "legend",   "li",         "link",     "main",   "menu",     "menuitem",
      "meta",     "nav",        "noframes", "ol",     "optgroup", "option",
      "p",        "param",      "section",  "source", "summary",  "table",
      "tbody",    "td",         "tfoot",    "th",     "thead",    "title",
      "tr",       "track",      "ul"};
  // Catches a name dropped or added by accident when the list is edited; a deliberate change has
  // to update the number as well.
  static_assert(sizeof names / sizeof names[0] == 63);
  for (const char *name : names) {
    std::string upper(name);
    // The cast to unsigned char keeps the argument in the range toupper is defined for.
    for (char &ch : upper)
      ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    // The result is the block kind 6, not a length, so it is the same for "<p>" and
    // "<blockquote>".
    EXPECT_EQ(6, scan(_scan_html_block_start, std::string("<") + name + ">"))
        << name;
    // The closing form, the capitals and a line end in place of ">" are all tried in this one
    // scan.
    EXPECT_EQ(6, scan(_scan_html_block_start, "</" + upper + "\n")) << name;
    EXPECT_EQ(6, scan(_scan_html_block_start, std::string("<") + name + "/>"))
        << name;
    // A letter after the name must spoil the match, so a scanner that accepted a mere prefix would
    // fail here.
    EXPECT_EQ(0, scan(_scan_html_block_start, std::string("<") + name + "x>"))
        << name;
    // A slash counts as an ending only together with the ">" after it.
    EXPECT_EQ(0, scan(_scan_html_block_start, std::string("<") + name + "/"))
        << name;
  }
}

// The scanners for the test of empty input, kept by hand: a new scanner is covered by that test
// only once it is added here.
const scanner_fn kAll[] = {_scan_spacechars,
                           _scan_thematic_break,
                           _scan_atx_heading_start,
                           _scan_setext_heading_line,
                           _scan_open_code_fence,
                           _scan_close_code_fence,
                           _scan_html_block_start,
                           _scan_html_block_start_7,
                           _scan_html_block_end_1,
                           _scan_html_block_end_2,
                           _scan_html_block_end_3,
                           _scan_html_block_end_4,
                           _scan_html_block_end_5,
                           _scan_footnote_definition,
                           _scan_scheme,
                           _scan_autolink_uri,
                           _scan_autolink_email,
                           _scan_html_tag,
                           _scan_liberal_html_tag,
                           _scan_link_title,
                           _scan_dangerous_url};

// What spy records. It lives outside the tests because a scanner is a plain function pointer with
// no room for state, so a test that counts calls must reset it first.
int calls = 0;
// Starts with a value other than zero, so that a spy that was not called cannot look as if it had
// seen the terminator.
unsigned char seen_end = 0xAA;
// Stands in for a scanner and notes the byte at the position it is given. It returns 42 for any
// input, so a 0 from _scan_at can only mean that the call was refused.
int32_t spy(const unsigned char *p) {
  calls++;
  seen_end = p[0];
  return 42;
}

TEST(ScanAt, OffsetAtEndSeesEmptyInputForEveryScanner) {
  // At the chunk's end every scanner sees only the zero written there, not
  // the line feed that the buffer holds.
  unsigned char buf[] = "***\n";
  // The chunk stops before the line feed in buf[3]. If that byte were left in place during the
  // scan, _scan_spacechars would match it and return 1.
  ledra_chunk c = {buf, 3, 0};
  for (scanner_fn fn : kAll) {
    EXPECT_EQ(0, _scan_at(fn, &c, 3));
    EXPECT_EQ('\n', buf[3]);
  }
  // With an empty chunk the end is also the start, so the terminator falls on the first "*" and
  // the scanners must see no text at all.
  c.length = 0;
  for (scanner_fn fn : kAll)
    EXPECT_EQ(0, _scan_at(fn, &c, 0));
  // One check after the loop is enough: a "*" that any of the scans failed to restore would still
  // be missing.
  EXPECT_EQ('*', buf[0]);
}

// An offset outside the chunk, or a chunk without data, gives 0 just as a failed match does; the
// call count shows that no scan took place.
TEST(ScanAt, RefusesWithoutCallingTheScanner) {
  unsigned char buf[] = "abc";
  ledra_chunk c = {buf, 2, 0};
  calls = 0;
  // Offset 3 is past the chunk's end at 2, although the buffer itself still has a byte there. The
  // limit is the chunk's length, not the buffer's.
  EXPECT_EQ(0, _scan_at(spy, &c, 3));
  EXPECT_EQ(0, _scan_at(spy, &c, -1));
  ledra_chunk none = {nullptr, 0, 0};
  EXPECT_EQ(0, _scan_at(spy, &none, 0));
  // The count covers all three refused calls together.
  EXPECT_EQ(0, calls);
  EXPECT_EQ('c', buf[2]);
}

// The counterpart of the refusals above: an offset equal to the length is still valid and reaches
// the scanner, with nothing left to read but the terminator.
TEST(ScanAt, ScannerSeesZeroPastTheChunkAndResultIsPassedOn) {
  unsigned char buf[] = "abc";
  ledra_chunk c = {buf, 2, 0};
  calls = 0;
  EXPECT_EQ(42, _scan_at(spy, &c, 2));
  EXPECT_EQ(1, calls);
  // The buffer holds "c" at this position, so the zero can only come from _scan_at; the next check
  // shows that the "c" is back afterwards.
  EXPECT_EQ(0, seen_end);
  EXPECT_EQ('c', buf[2]);
  // An offset inside the chunk points the scanner at the chunk's own byte there, and the
  // terminator stays out of its first position.
  EXPECT_EQ(42, _scan_at(spy, &c, 1));
  EXPECT_EQ('b', seen_end);
}

TEST(ScanAt, ChunkOverPartOfALine) {
  unsigned char buf[] = "***\n";
  ledra_chunk part = {buf, 3, 0};
  // A thematic break needs its line end, which this chunk leaves out, so there is no match even
  // though the line feed follows in memory. The longer chunk below takes it in and gives 4.
  EXPECT_EQ(0, _scan_at(_scan_thematic_break, &part, 0));
  EXPECT_EQ('\n', buf[3]);
  ledra_chunk whole = {buf, 4, 0};
  EXPECT_EQ(4, _scan_at(_scan_thematic_break, &whole, 0));

  unsigned char line[] = "x <div>\n";
  ledra_chunk l = {line, 8, 0};
  // Offset 2 is the "<", so the scanner sees the tag as the start of its input; the 6 is the block
  // kind.
  EXPECT_EQ(6, _scan_at(_scan_html_block_start, &l, 2));
  // The length counts from the offset, not from the chunk's start: the single space at offset 1
  // gives 1.
  EXPECT_EQ(1, _scan_at(_scan_spacechars, &l, 1));
}

} // namespace
