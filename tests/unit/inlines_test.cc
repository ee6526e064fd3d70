// Tests of the inline parser: the constructs through the whole pipeline
// (XML view), node boundaries through the inline parser alone (its text
// runs merged, borrowed or copied), source positions, the extension hooks, and
// hostile inputs that must simply finish.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "inlines.h"
#include "ledra.h"
#include "ledra_extension.h"
#include "map.h"
#include "node.h"
#include "parser.h"
#include "syntax_extension.h"
#include "test_support.h"

namespace {

using test_support::counting;

// The XML body: without the header lines and the document element, each
// element line's indentation reduced by the document's two spaces (the
// continuation lines of multi-line literals are kept as they are).
std::string body_xml_of(const std::string &md, int options = 0) {
  const std::string xml = test_support::xml_of(md, options);
  std::string out;
  size_t pos = 0;
  for (int line = 1; pos < xml.size(); ++line) {
    size_t end = xml.find('\n', pos);
    if (end == std::string::npos)
      end = xml.size();
    const std::string l = xml.substr(pos, end - pos);
    pos = end + 1;
    if (line <= 3 || l.rfind("</document>", 0) == 0)
      continue;
    const size_t first = l.find_first_not_of(' ');
    const bool element =
        first != std::string::npos && first >= 2 && l[first] == '<';
    out += element ? l.substr(2) : l;
    out += '\n';
  }
  return out;
}

struct Case {
  const char *markdown;
  const char *xml;
  int options = 0;
};

std::string para(const std::string &inner) {
  return "<paragraph>\n" + inner + "</paragraph>\n";
}

void run_cases(const std::vector<Case> &cases) {
  for (const Case &c : cases)
    EXPECT_EQ(c.xml, body_xml_of(c.markdown, c.options))
        << "markdown: " << c.markdown;
}

// A compact view of a node list: type, literal or destination, children.
void S_describe(ledra_node *node, std::string *out) {
  for (ledra_node *n = node; n; n = n->next) {
    if (n != node)
      *out += '|';
    *out += ledra_node_get_type_string(n);
    if (n->type == LEDRA_NODE_TEXT && n->variant.literal.owned)
      *out += '*';
    switch (n->type) {
    case LEDRA_NODE_TEXT:
    case LEDRA_NODE_CODE:
    case LEDRA_NODE_HTML_INLINE:
    case LEDRA_NODE_FOOTNOTE_REFERENCE:
      *out += ':';
      out->append(reinterpret_cast<const char *>(n->variant.literal.bytes),
                  n->variant.literal.length);
      break;
    case LEDRA_NODE_LINK:
    case LEDRA_NODE_IMAGE:
      *out += '(';
      out->append(reinterpret_cast<const char *>(n->variant.link.url.bytes),
                  n->variant.link.url.length);
      *out += ')';
      break;
    default:
      break;
    }
    if (n->first_child) {
      *out += '[';
      S_describe(n->first_child, out);
      *out += ']';
    }
  }
}

// The character tables nodes_of gives its parser: tests mark extension
// characters here.
ledra_inline_chars &test_chars() {
  static ledra_inline_chars chars = [] {
    ledra_inline_chars c;
    ledra_inline_chars_init(&c);
    return c;
  }();
  return chars;
}

// Runs the inline parser alone on text as the content of one paragraph,
// under the counting allocator, and describes the nodes it made.
std::string nodes_of(const std::string &text, int options = 0,
                     ledra_syntax_extension *ext = nullptr) {
  long before = counting::live;
  ledra_parser *parser = ledra_parser_new_with_mem(options, counting::mem());
  parser->inline_chars = test_chars();
  if (ext)
    ledra_parser_attach_syntax_extension(parser, ext);
  ledra_node *p =
      ledra_node_new_with_mem(LEDRA_NODE_PARAGRAPH, counting::mem());
  ledra_strbuf_put(&p->variant.lines.content,
                   reinterpret_cast<const unsigned char *>(text.data()),
                   static_cast<int32_t>(text.size()));
  p->start_line = 1;
  p->start_column = 1;
  ledra_parse_inlines(parser, p, parser->reference_map, options);
  std::string out;
  S_describe(p->first_child, &out);
  ledra_node_free(p);
  ledra_parser_free(parser);
  EXPECT_EQ(before, counting::live) << "leak parsing: " << text;
  EXPECT_EQ(0, counting::bad_frees);
  return out;
}

// ---------------------------------------------------------------------------

TEST(Inlines, BreaksEscapesAndEntities) {
  run_cases({
      {"a  \nb",
       para("  <text>a</text>\n  <linebreak />\n  <text>b</text>\n").c_str()},
      {"a \nb",
       para("  <text>a</text>\n  <softbreak />\n  <text>b</text>\n").c_str()},
      {"a\t\nb",
       para("  <text>a</text>\n  <softbreak />\n  <text>b</text>\n").c_str()},
      {"a\\\nb",
       para("  <text>a</text>\n  <linebreak />\n  <text>b</text>\n").c_str()},
      {"a  ", para("  <text>a</text>\n").c_str()},
      {"\\a\\*b\\", para("  <text>\\a*b\\</text>\n").c_str()},
      {"&amp; &copy; &#35; &x;",
       para("  <text>&amp; © # &amp;x;</text>\n").c_str()},
  });
}

TEST(Inlines, CodeSpans) {
  const std::string ticks80(80, '`'), ticks81(81, '`');
  run_cases({
      {"`` a  b\nc ``", para("  <code>a b c</code>\n").c_str()},
      {"`a``b`", para("  <code>a``b</code>\n").c_str()},
      {"``x `y` z", para("  <text>``x </text>\n  <code>y</code>\n  <text> "
                         "z</text>\n")
                        .c_str()},
      {"`a` ``b `c`", para("  <code>a</code>\n  <text> ``b </text>\n  "
                           "<code>c</code>\n")
                          .c_str()},
  });
  EXPECT_EQ(para("  <code>a</code>\n"), body_xml_of(ticks80 + "a" + ticks80));
  EXPECT_EQ(para("  <text>" + ticks81 + "a" + ticks81 + "</text>\n"),
            body_xml_of(ticks81 + "a" + ticks81));
}

TEST(Inlines, AutolinksAndRawHtml) {
  run_cases({
      {"<http://a.b/?x&amp;y>",
       para("  <link destination=\"http://a.b/?x&amp;y\" title=\"\">\n"
            "    <text>http://a.b/?x&amp;y</text>\n  </link>\n")
           .c_str()},
      {"<me@x.org>", para("  <link destination=\"mailto:me@x.org\" "
                          "title=\"\">\n    <text>me@x.org</text>\n  </link>\n")
                         .c_str()},
      {"a <b c=\"d\">e</b>",
       para("  <text>a </text>\n  <html_inline>&lt;b "
            "c=&quot;d&quot;&gt;</html_inline>\n  <text>e</text>\n  "
            "<html_inline>&lt;/b&gt;</html_inline>\n")
           .c_str()},
      {"<a !x> b", para("  <text>&lt;a !x&gt; b</text>\n").c_str()},
      {"<a !x> b",
       para("  <html_inline>&lt;a !x&gt;</html_inline>\n  <text> b</text>\n")
           .c_str(),
       LEDRA_OPT_LIBERAL_HTML_TAG},
      {"<>", para("  <text>&lt;&gt;</text>\n").c_str()},
  });
}

TEST(Inlines, SmartPunctuation) {
  const int smart = LEDRA_OPT_SMART;
  run_cases({
      {"a--b", para("  <text>a–b</text>\n").c_str(), smart},
      {"a---b", para("  <text>a—b</text>\n").c_str(), smart},
      {"a----b", para("  <text>a––b</text>\n").c_str(), smart},
      {"a-----b", para("  <text>a—–b</text>\n").c_str(), smart},
      {"a------b", para("  <text>a——b</text>\n").c_str(), smart},
      {"a-------b", para("  <text>a—––b</text>\n").c_str(), smart},
      {"a--b", para("  <text>a--b</text>\n").c_str()},
      {"a...b..c.", para("  <text>a…b..c.</text>\n").c_str(), smart},
      {"\"a\" it's", para("  <text>“a” it’s</text>\n").c_str(), smart},
      {"'y' [x]'y'", para("  <text>‘y’ [x]’y’</text>\n").c_str(), smart},
      {"'a' b' c'", para("  <text>‘a’ b’ c’</text>\n").c_str(), smart},
      // Emphasis takes the quotes inside it off the stack.
      {"*'a* b'",
       para("  <emph>\n    <text>’a</text>\n  </emph>\n  <text> "
            "b’</text>\n")
           .c_str(),
       smart},
      {"'a *'b* c'",
       para("  <text>‘a </text>\n  <emph>\n    <text>’b</text>\n"
            "  </emph>\n  <text> c’</text>\n")
           .c_str(),
       smart},
      {"\"a\" it's", para("  <text>&quot;a&quot; it's</text>\n").c_str()},
  });
}

TEST(Inlines, Emphasis) {
  run_cases({
      {"*foo**bar*",
       para("  <emph>\n    <text>foo**bar</text>\n  </emph>\n").c_str()},
      {"***a***", para("  <emph>\n    <strong>\n      <text>a</text>\n    "
                       "</strong>\n  </emph>\n")
                      .c_str()},
      {"**a*", para("  <text>*</text>\n  <emph>\n    <text>a</text>\n  "
                    "</emph>\n")
                   .c_str()},
      {"a*b*c", para("  <text>a</text>\n  <emph>\n    <text>b</text>\n  "
                     "</emph>\n  <text>c</text>\n")
                    .c_str()},
      {"a_b_c", para("  <text>a_b_c</text>\n").c_str()},
      {"*a _b* c_", para("  <emph>\n    <text>a _b</text>\n  </emph>\n  "
                         "<text> c_</text>\n")
                        .c_str()},
      // A closer that cannot open is not held back by the failed search of
      // one that can (the rule of three applies only to the latter).
      {"**foo*bar****",
       para("  <strong>\n    <text>foo</text>\n    <emph>\n      "
            "<text>bar</text>\n    </emph>\n  </strong>\n  <text>*</text>\n")
           .c_str()},
      {"**a*b* c*",
       para("  <text>*</text>\n  <emph>\n    <text>a</text>\n    <emph>\n"
            "      <text>b</text>\n    </emph>\n    <text> c</text>\n"
            "  </emph>\n")
           .c_str()},
      {"**a **b** c**",
       para("  <strong>\n    <text>a </text>\n    <strong>\n      "
            "<text>b</text>\n    </strong>\n    <text> c</text>\n  "
            "</strong>\n")
           .c_str()},
  });
}

TEST(Inlines, LinksAndImages) {
  const std::string def = "[a]: /u\n\n";
  run_cases({
      {"[a]()", para("  <link destination=\"\" title=\"\">\n    "
                     "<text>a</text>\n  </link>\n")
                    .c_str()},
      {"[a](<b> 't')", para("  <link destination=\"b\" title=\"t\">\n    "
                            "<text>a</text>\n  </link>\n")
                           .c_str()},
      {"[a](b\"t\")", para("  <link destination=\"b&quot;t&quot;\" "
                           "title=\"\">\n    <text>a</text>\n  </link>\n")
                          .c_str()},
      {"[a](<b/c>\"t\")",
       para("  <text>[a](&lt;b/c&gt;&quot;t&quot;)</text>\n").c_str()},
      {"[a](\\(x\\) (y))",
       para("  <link destination=\"(x)\" title=\"y\">\n    <text>a</text>\n  "
            "</link>\n")
           .c_str()},
      {"[a [b](c)](d)",
       para("  <text>[a </text>\n  <link destination=\"c\" title=\"\">\n    "
            "<text>b</text>\n  </link>\n  <text>](d)</text>\n")
           .c_str()},
      {"![a [b](c)](d)",
       para("  <image destination=\"d\" title=\"\">\n    <text>a </text>\n    "
            "<link destination=\"c\" title=\"\">\n      <text>b</text>\n    "
            "</link>\n  </image>\n")
           .c_str()},
      {"a] [b", para("  <text>a] [b</text>\n").c_str()},
      {"*[a*](b)", para("  <text>*</text>\n  <link destination=\"b\" "
                        "title=\"\">\n    <text>a*</text>\n  </link>\n")
                       .c_str()},
  });
  const std::string u =
      "  <link destination=\"/u\" title=\"\">\n    <text>a</text>\n  </link>\n";
  const std::string upper =
      "  <link destination=\"/u\" title=\"\">\n    <text>A</text>\n  </link>\n";
  EXPECT_EQ(para(u + "  <text> </text>\n" + u + "  <text> </text>\n" + upper +
                 "  <text> [a][b]</text>\n"),
            body_xml_of(def + "[a] [a][] [A][a] [a][b]"));
  // The angle destination directly followed by a title is no inline link;
  // the bracket text still matches as a shortcut reference.
  EXPECT_EQ(para(u + "  <text>(&lt;b/c&gt;&quot;t&quot;)</text>\n"),
            body_xml_of(def + "[a](<b/c>\"t\")"));
  // A bracket inside the text stops the shortcut form.
  EXPECT_EQ(para("  <text>[a [b]]</text>\n"), body_xml_of(def + "[a [b]]"));
}

// A backslash-escaped ampersand is a literal character: it never starts a
// character reference, wherever escapes and references are both decoded.
TEST(Inlines, EscapedAmpersandStartsNoReference) {
  struct {
    const char *markdown;
    const char *html;
  } cases[] = {
      {"[a](/u\\&amp;b \"t\\&copy;\")",
       "<p><a href=\"/u&amp;amp;b\" title=\"t&amp;copy;\">a</a></p>\n"},
      {"[a]\n\n[a]: /u\\&amp;b 't\\&copy;'",
       "<p><a href=\"/u&amp;amp;b\" title=\"t&amp;copy;\">a</a></p>\n"},
      {"[a](/u&amp;b \"t&copy;\\&\")",
       "<p><a href=\"/u&amp;b\" title=\"t\xC2\xA9&amp;\">a</a></p>\n"},
      {"[a](/\\\\&amp;)", "<p><a href=\"/%5C&amp;\">a</a></p>\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.html, test_support::html_of(c.markdown)) << c.markdown;
}

TEST(Inlines, LinkLimits) {
  auto link_md = [](int depth) {
    return "[a](" + std::string(depth, '(') + "x" + std::string(depth, ')') +
           ")";
  };
  std::string ok = body_xml_of(link_md(32));
  EXPECT_NE(std::string::npos,
            ok.find("<link destination=\"" + std::string(32, '(') + "x"));
  EXPECT_EQ(std::string::npos, body_xml_of(link_md(33)).find("<link"));

  for (int len : {1000, 1001}) {
    const std::string label(static_cast<size_t>(len), 'l');
    std::string xml = body_xml_of("[" + label + "]: /u\n\n[" + label + "]");
    EXPECT_EQ(len == 1000,
              xml.find("<link destination=\"/u\"") != std::string::npos)
        << len;
  }
}

TEST(Inlines, FootnoteReferences) {
  const int fn = LEDRA_OPT_FOOTNOTES;
  const std::string defn = "\n\n[^1]: n\n";
  const std::string def_xml = "<footnote_definition>\n  <paragraph>\n    "
                              "<text>n</text>\n  </paragraph>\n"
                              "</footnote_definition>\n";
  EXPECT_EQ(para("  <text>a</text>\n  <footnote_reference />\n") + def_xml,
            body_xml_of("a[^1]" + defn, fn));
  EXPECT_EQ(para("  <text>a</text>\n  <link destination=\"n\" title=\"\">\n  "
                 "  <text>^1</text>\n  </link>\n"),
            body_xml_of("a[^1]" + defn));
  EXPECT_EQ(para("  <text>!</text>\n  <footnote_reference />\n") + def_xml,
            body_xml_of("![^1]" + defn, fn));
  EXPECT_EQ(para("  <footnote_reference />\n  <text>[x]</text>\n") + def_xml,
            body_xml_of("[^1][x]" + defn, fn));
  // The bracket text is not a single text node, so no reference is made.
  EXPECT_EQ(para("  <text>[^</text>\n  <emph>\n    <text>a</text>\n  "
                 "</emph>\n  <text>]</text>\n"),
            body_xml_of("[^*a*]\n\n[^*a*]: n\n", fn));
}

// Node boundaries as the inline parser leaves them: every run of text is
// one node, whatever constructs it was read as.  "*" marks a text whose
// bytes were copied; the others borrow a slice of the block's content.
TEST(Inlines, NodeBoundaries) {
  struct NodeCase {
    const char *text;
    const char *nodes;
    int options;
  };
  const NodeCase cases[] = {
      {"-a *.b", "text:-a *.b", 0},
      {"a\\b\\", "text:a\\b\\", 0},
      {"a\\*", "text*:a*", 0},
      {"a\\*b\\_c", "text*:a*b_c", 0},
      {"a  \n  b", "text:a|linebreak|text:b", 0},
      {"a\r\nb", "text:a|softbreak|text:b", 0},
      {"``x `y`", "text:``x |code:y", 0},
      {"a *b", "text:a *b", 0},
      {"x&amp;&q", "text*:x&&q", 0},
      {"!x ![y", "text:!x ![y", 0},
      {"a'b\" *'c", "text:a'b\" *'c", 0},
      {"a'b", "text*:a’b", LEDRA_OPT_SMART},
      {"a-b", "text:a-b", LEDRA_OPT_SMART},
      {"a..b", "text:a..b", LEDRA_OPT_SMART},
      {"a [b", "text:a [b", 0},
      {"a]", "text:a]", 0},
      {"a <b &c", "text:a <b &c", 0},
      {"***", "text:***", 0},
      {"a**b", "text:a**b", 0},
      {"*foo**bar*", "emph[text:foo**bar]", 0},
      {"**a* b", "text:*|emph[text:a]|text: b", 0},
      {"[x](/u)", "link(/u)[text:x]", 0},
      {"a [x](/u) b", "text:a |link(/u)[text:x]|text: b", 0},
      {"<a\nb>", "html_inline:<a\nb>", 0},
  };
  for (const NodeCase &c : cases)
    EXPECT_EQ(c.nodes, nodes_of(c.text, c.options)) << "text: " << c.text;
}

TEST(Inlines, SourcePositions) {
  const int sp = LEDRA_OPT_SOURCEPOS;
  run_cases({
      {"a `b\nc` d",
       "<paragraph sourcepos=\"1:1-2:4\">\n"
       "  <text sourcepos=\"1:1-1:2\">a </text>\n"
       "  <code sourcepos=\"1:4-2:1\">b c</code>\n"
       "  <text sourcepos=\"2:3-2:4\"> d</text>\n</paragraph>\n",
       sp},
      {"<a\nhref=\"x\">b",
       "<paragraph sourcepos=\"1:1-2:10\">\n"
       "  <html_inline sourcepos=\"1:1-2:8\">&lt;a\nhref=&quot;x&quot;&gt;"
       "</html_inline>\n"
       "  <text sourcepos=\"2:10-2:10\">b</text>\n</paragraph>\n",
       sp},
      {"a\n*b* [c](d)",
       "<paragraph sourcepos=\"1:1-2:10\">\n"
       "  <text sourcepos=\"1:1-1:1\">a</text>\n  <softbreak />\n"
       "  <emph sourcepos=\"2:1-2:3\">\n"
       "    <text sourcepos=\"2:2-2:2\">b</text>\n  </emph>\n"
       "  <text sourcepos=\"2:4-2:4\"> </text>\n"
       "  <link sourcepos=\"2:5-2:10\" destination=\"d\" title=\"\">\n"
       "    <text sourcepos=\"2:6-2:6\">c</text>\n  </link>\n</paragraph>\n",
       sp},
      {"> x&amp;",
       "<block_quote sourcepos=\"1:1-1:8\">\n"
       "  <paragraph sourcepos=\"1:3-1:8\">\n"
       "    <text sourcepos=\"1:3-1:8\">x&amp;</text>\n"
       "  </paragraph>\n</block_quote>\n",
       sp},
  });
}

// ---------------------------------------------------------------------------
// Extension hooks

struct HookLog {
  static inline int match_calls = 0;
  static inline int insert_calls = 0;
};

ledra_node *S_match_nothing(ledra_syntax_extension *, ledra_parser *,
                            ledra_node *, unsigned char,
                            ledra_inline_parser *) {
  ++HookLog::match_calls;
  return nullptr;
}

// "~~" becomes one text node "S"; a lone "~" is left to the text run.
ledra_node *S_match_double_tilde(ledra_syntax_extension *, ledra_parser *parser,
                                 ledra_node *, unsigned char c,
                                 ledra_inline_parser *subj) {
  ++HookLog::match_calls;
  if (c != '~' || subj->pos + 1 >= subj->input.length ||
      subj->input.bytes[subj->pos + 1] != '~')
    return nullptr;
  subj->pos += 2;
  ledra_node *n = ledra_node_new_with_mem(LEDRA_NODE_TEXT, parser->allocator);
  ledra_node_set_literal(n, "S");
  return n;
}

// "~~" becomes a text node that borrows the two tildes from the block;
// positions outside the subject make none.
ledra_node *S_match_borrowed_tildes(ledra_syntax_extension *, ledra_parser *,
                                    ledra_node *, unsigned char c,
                                    ledra_inline_parser *subj) {
  const int32_t len = subj->input.length;
  EXPECT_EQ(ledra_inline_parser_make_text(subj, -1, 1), nullptr);
  EXPECT_EQ(ledra_inline_parser_make_text(subj, len, 1), nullptr);
  EXPECT_EQ(ledra_inline_parser_make_text(subj, 0, len + 1), nullptr);
  EXPECT_EQ(ledra_inline_parser_make_text(subj, 0, -1), nullptr);
  if (c != '~' || subj->pos + 1 >= len ||
      subj->input.bytes[subj->pos + 1] != '~')
    return nullptr;
  ledra_node *n = ledra_inline_parser_make_text(subj, subj->pos, 2);
  EXPECT_EQ(n->variant.literal.bytes, subj->input.bytes + subj->pos);
  // Placed on its bytes, as the parser's own text runs are.
  EXPECT_EQ(n->start_line, subj->line);
  EXPECT_EQ(n->start_column, ledra_inline_parser_get_column(subj));
  EXPECT_EQ(n->end_column, ledra_inline_parser_get_column(subj) + 1);
  subj->pos += 2;
  return n;
}

// Recognizes "~" but forgets to consume it.
ledra_node *S_match_without_consuming(ledra_syntax_extension *,
                                      ledra_parser *parser, ledra_node *,
                                      unsigned char c, ledra_inline_parser *) {
  if (c != '~')
    return nullptr;
  ledra_node *n = ledra_node_new_with_mem(LEDRA_NODE_TEXT, parser->allocator);
  ledra_node_set_literal(n, "X");
  return n;
}

// Every "~" is a delimiter that can open and close.
ledra_node *S_match_tilde_delim(ledra_syntax_extension *, ledra_parser *parser,
                                ledra_node *, unsigned char c,
                                ledra_inline_parser *subj) {
  if (c != '~')
    return nullptr;
  ledra_node *n = ledra_node_new_with_mem(LEDRA_NODE_TEXT, parser->allocator);
  ledra_node_set_literal(n, "~");
  auto *d = static_cast<ledra_delimiter *>(
      subj->allocator->calloc(1, sizeof(ledra_delimiter)));
  d->delim_char = '~';
  d->can_open = d->can_close = 1;
  d->text_node = n;
  d->length = 1;
  d->previous = subj->last_delimiter;
  if (d->previous)
    d->previous->next = d;
  subj->last_delimiter = d;
  subj->pos++;
  return n;
}

// Marks the pair and goes on above the closer, leaving the delimiters for
// the library to remove.
ledra_delimiter *S_insert_braces(ledra_syntax_extension *, ledra_parser *,
                                 ledra_inline_parser *, ledra_delimiter *opener,
                                 ledra_delimiter *closer) {
  ++HookLog::insert_calls;
  ledra_node_set_literal(opener->text_node, "{");
  ledra_node_set_literal(closer->text_node, "}");
  return closer->next;
}

class InlineExtension : public ::testing::Test {
protected:
  void SetUp() override {
    HookLog::match_calls = HookLog::insert_calls = 0;
    ext = ledra_syntax_extension_new("tilde");
  }
  void TearDown() override {
    ledra_inlines_remove_special_character(&test_chars(), '~');
    ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
  }
  void claim_tilde() {
    ledra_syntax_extension_set_special_inline_chars(
        ext, ledra_llist_append(ledra_get_default_mem_allocator(), nullptr,
                                reinterpret_cast<void *>(uintptr_t{'~'})));
  }
  ledra_syntax_extension *ext = nullptr;
};

TEST_F(InlineExtension, SpecialByteWithoutMatchStartsTextRun) {
  ledra_syntax_extension_set_match_inline_func(ext, S_match_nothing);
  // The hook is offered every text run's first byte.
  EXPECT_EQ("text:a~b", nodes_of("a~b", 0, ext));
  EXPECT_EQ(1, HookLog::match_calls);
  ledra_inlines_add_special_character(&test_chars(), '~', false);
  EXPECT_EQ("text:a~b", nodes_of("a~b", 0, ext));
  EXPECT_EQ(3, HookLog::match_calls);
  ledra_inlines_remove_special_character(&test_chars(), '~');
  EXPECT_EQ("text:a~b", nodes_of("a~b", 0, ext));
}

TEST_F(InlineExtension, MatchInlineNodeIsAppended) {
  ledra_syntax_extension_set_match_inline_func(ext, S_match_double_tilde);
  ledra_inlines_add_special_character(&test_chars(), '~', false);
  EXPECT_EQ("text*:aSb~c", nodes_of("a~~b~c", 0, ext));
}

TEST_F(InlineExtension, MadeTextBorrowsFromTheBlock) {
  ledra_syntax_extension_set_match_inline_func(ext, S_match_borrowed_tildes);
  ledra_inlines_add_special_character(&test_chars(), '~', false);
  // Borrowed and side by side in the input, the pieces merge into one.
  EXPECT_EQ("text:a~~b", nodes_of("a~~b", 0, ext));
  EXPECT_EQ("emph[text:~~]", nodes_of("*~~*", 0, ext));
}

TEST_F(InlineExtension, HookThatConsumesNothingDoesNotStall) {
  ledra_syntax_extension_set_match_inline_func(ext, S_match_without_consuming);
  ledra_inlines_add_special_character(&test_chars(), '~', false);
  EXPECT_EQ("text*:aXb", nodes_of("a~b", 0, ext));
}

TEST_F(InlineExtension, InsertFromDelimPairsClaimedCharacter) {
  ledra_syntax_extension_set_match_inline_func(ext, S_match_tilde_delim);
  ledra_syntax_extension_set_inline_from_delim_func(ext, S_insert_braces);
  claim_tilde();
  ledra_inlines_add_special_character(&test_chars(), '~', true);
  EXPECT_EQ("text*:{a}b", nodes_of("~a~b", 0, ext));
  EXPECT_EQ(1, HookLog::insert_calls);
  // Emphasis around the extension's run still pairs.
  EXPECT_EQ("emph[text*:{a}]", nodes_of("*~a~*", 0, ext));
}

TEST_F(InlineExtension, SkipCharactersAreLookedThrough) {
  // Without skipping, "~" is punctuation before the "_", so it opens.
  ledra_inlines_add_special_character(&test_chars(), '~', false);
  EXPECT_EQ("text:a~|emph[text:b]", nodes_of("a~_b_"));
  // Skipped, the "_" sits between two letters and neither opens nor closes.
  ledra_inlines_add_special_character(&test_chars(), '~', true);
  EXPECT_EQ("text:a~_b_", nodes_of("a~_b_"));
}

TEST_F(InlineExtension, SkipCharactersAtSubjectStartCountAsLineEnd) {
  const int smart = LEDRA_OPT_SMART;
  // "~" is punctuation: the first quote is right-flanking and cannot open.
  ledra_inlines_add_special_character(&test_chars(), '~', false);
  EXPECT_EQ("text*:~’.’", nodes_of("~'.'", smart));
  // Skipped, nothing but a line end precedes the quote, which then opens.
  ledra_inlines_add_special_character(&test_chars(), '~', true);
  EXPECT_EQ("text*:~‘.’", nodes_of("~'.'", smart));
}

// Each byte is offered to the extensions that claim it, and to those that
// claim none, in attachment order; nothing else is asked.
std::string S_offered[3];
template <int K>
ledra_node *S_log_offer(ledra_syntax_extension *, ledra_parser *, ledra_node *,
                        unsigned char c, ledra_inline_parser *) {
  S_offered[K] += static_cast<char>(c);
  return nullptr;
}

TEST(Inlines, BytesAreOfferedToTheExtensionsThatClaimThem) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_syntax_extension *tilde = ledra_syntax_extension_new("tilde");
  ledra_syntax_extension *any = ledra_syntax_extension_new("any");
  ledra_syntax_extension *w = ledra_syntax_extension_new("w");
  ledra_syntax_extension_set_match_inline_func(tilde, S_log_offer<0>);
  ledra_syntax_extension_set_match_inline_func(any, S_log_offer<1>);
  ledra_syntax_extension_set_match_inline_func(w, S_log_offer<2>);
  ledra_syntax_extension_set_special_inline_chars(
      tilde, ledra_llist_append(mem, nullptr,
                                reinterpret_cast<void *>(uintptr_t{'~'})));
  ledra_syntax_extension_set_special_inline_chars(
      w, ledra_llist_append(mem, nullptr,
                            reinterpret_cast<void *>(uintptr_t{'w'})));
  ledra_parser *parser = ledra_parser_new(0);
  for (ledra_syntax_extension *ext : {tilde, any, w})
    ledra_parser_attach_syntax_extension(parser, ext);
  for (std::string &log : S_offered)
    log.clear();
  ledra_parser_feed(parser, "a~bw *c*\n", 9);
  ledra_node *doc = ledra_parser_finish(parser);
  EXPECT_EQ(S_offered[0], "~");
  EXPECT_EQ(S_offered[1], "a~wc");
  EXPECT_EQ(S_offered[2], "w");
  ledra_node_free(doc);
  ledra_parser_free(parser);
  for (ledra_syntax_extension *ext : {tilde, any, w})
    ledra_syntax_extension_free(mem, ext);
}

TEST(Inlines, WholeDocumentWithExtensionThroughParser) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("tilde");
  ledra_syntax_extension_set_match_inline_func(ext, S_match_double_tilde);
  ledra_syntax_extension_set_special_inline_chars(
      ext, ledra_llist_append(ledra_get_default_mem_allocator(), nullptr,
                              reinterpret_cast<void *>(uintptr_t{'~'})));
  ledra_parser *parser = ledra_parser_new(0);
  ledra_parser_attach_syntax_extension(parser, ext);
  const char md[] = "x~~y";
  ledra_parser_feed(parser, md, sizeof(md) - 1);
  ledra_node *doc = ledra_parser_finish(parser);
  char *xml = ledra_render_xml(doc, 0);
  EXPECT_NE(nullptr, strstr(xml, "<text>xSy</text>"));
  free(xml);
  ledra_node_free(doc);
  ledra_parser_free(parser);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
  // The finishing pass takes the byte out of the table again.
  EXPECT_EQ("text:x~~y", nodes_of("x~~y"));
}

// ---------------------------------------------------------------------------
// Hostile inputs: each must finish and give a document.

TEST(Inlines, HostileInputsFinish) {
  auto repeat = [](const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += s;
    return out;
  };
  std::string ticks;
  for (int i = 0; i < 3000; ++i)
    ticks += std::string(static_cast<size_t>(i % 90 + 1), '`') + "x";
  const std::string inputs[] = {
      repeat("[", 50000),
      repeat("*a", 50000),
      repeat("_a *b", 20000),
      ticks,
      repeat("[a](", 20000),
      "[a](" + repeat("(", 50000),
      repeat("[", 20000) + repeat("]", 20000),
      repeat("![[](", 20000),
      repeat("<", 50000) + repeat(">", 50000),
      repeat("\"a'", 30000),
      repeat("'", 60000),
      std::string("\"") + repeat("'a *", 20000) + repeat("b\"", 20000),
      std::string("[") + repeat("\\[", 30000),
  };
  for (const std::string &md : inputs) {
    for (int options : {0, LEDRA_OPT_SMART | LEDRA_OPT_FOOTNOTES}) {
      char *html = ledra_markdown_to_html(md.data(), md.size(), options);
      ASSERT_NE(nullptr, html);
      EXPECT_EQ(0, strncmp(html, "<p>", 3));
      free(html);
    }
  }
}

TEST(Inlines, SpecialCharacterTableRestoresBuiltins) {
  // Removing an extension's claim on a built-in character gives it back its
  // built-in marks: emphasis keeps working.
  ledra_inlines_add_special_character(&test_chars(), '*', true);
  ledra_inlines_remove_special_character(&test_chars(), '*');
  EXPECT_EQ("text:a|emph[text:b]", nodes_of("a*b*"));
  // A character only an extension made special is plain text again.
  ledra_inlines_add_special_character(&test_chars(), '~', true);
  ledra_inlines_remove_special_character(&test_chars(), '~');
  EXPECT_EQ("text:a~b", nodes_of("a~b"));
}

} // namespace

// Text runs are scanned many bytes at a time: each byte that ends a run
// must be seen at every offset of subjects that cross the scan's steps.
TEST(Inlines, RunEndingBytesAtEveryOffset) {
  const struct {
    const char *markdown;
    const char *html;
  } constructs[] = {
      {"`c`", "<code>c</code>"},
      {"&copy;", "\xC2\xA9"},
      {"<http://a>", "<a href=\"http://a\">http://a</a>"},
      {"*e*", "<em>e</em>"},
      {"_e_", "<em>e</em>"},
      {"[l](/u)", "<a href=\"/u\">l</a>"},
      {"![i](/u)", "<img src=\"/u\" alt=\"i\" />"},
      {"\\*", "*"},
      {"a\nb", "a\nb"},
      {"a\rb", "a\nb"},
  };
  for (const auto &c : constructs) {
    for (size_t before = 0; before < 40; ++before) {
      for (size_t after : {0u, 1u, 7u, 16u, 23u}) {
        std::string pad_before = "w";
        pad_before.append(before, 'x');
        const std::string pad_after(after, 'y');
        const std::string md =
            pad_before + " " + c.markdown + " " + pad_after + "z";
        char *html = ledra_markdown_to_html(md.data(), md.size(), 0);
        const std::string expected =
            "<p>" + pad_before + " " + c.html + " " + pad_after + "z</p>\n";
        EXPECT_EQ(expected, html) << md;
        free(html);
      }
    }
  }
}

// Code span text is scanned for white space eight bytes at a time: a tab,
// a line end or a double space at every offset is still collapsed.
TEST(Inlines, CodeSpanWhiteSpaceAtEveryOffset) {
  for (const char *ws : {"\t", "\n", "  ", " \n ", "\x01"}) {
    for (size_t at = 1; at < 30; ++at) {
      std::string content(30, 'c');
      content.insert(at, ws);
      std::string collapsed;
      bool space = false;
      for (char ch : content) {
        const bool is_ws = ch == ' ' || ch == '\t' || ch == '\n';
        if (!is_ws)
          collapsed += ch;
        else if (!space)
          collapsed += ' ';
        space = is_ws;
      }
      const std::string md = "`" + content + "`";
      char *html = ledra_markdown_to_html(md.data(), md.size(), 0);
      EXPECT_EQ("<p><code>" + collapsed + "</code></p>\n", html)
          << "offset " << at;
      free(html);
    }
  }
}
