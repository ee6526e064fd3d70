// Tests of the XML writer, mostly on trees built through the node
// interface: element names, attributes per node type, indentation, empty
// elements, escaping and source positions; a few on parsed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ledra.h"
#include "ledra_extension.h"
#include "node.h"
#include "test_support.h"

namespace {

using test_support::counting;

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n";
const std::string kDocOpen =
    "<document xmlns=\"http://commonmark.org/xml/1.0\">\n";

class XmlTest : public test_support::CountedTree {
protected:
  std::string render(ledra_node *root, int options = 0) {
    char *out = ledra_render_xml(root, options);
    std::string s(out);
    counting::mem()->free(out);
    return s;
  }
};

TEST_F(XmlTest, EmptyDocument) {
  EXPECT_EQ(kHeader + "<document xmlns=\"http://commonmark.org/xml/1.0\" />\n",
            render(doc));
}

TEST_F(XmlTest, NestingAndIndentation) {
  ledra_node *p = add(doc, LEDRA_NODE_PARAGRAPH);
  add(p, LEDRA_NODE_TEXT, "Hi ");
  ledra_node *em = add(p, LEDRA_NODE_EMPH);
  add(em, LEDRA_NODE_TEXT, "there");
  add(p, LEDRA_NODE_SOFTBREAK);
  add(p, LEDRA_NODE_LINEBREAK);
  add(doc, LEDRA_NODE_THEMATIC_BREAK);
  add(doc, LEDRA_NODE_PARAGRAPH);
  EXPECT_EQ(kHeader + kDocOpen +
                "  <paragraph>\n"
                "    <text>Hi </text>\n"
                "    <emph>\n"
                "      <text>there</text>\n"
                "    </emph>\n"
                "    <softbreak />\n"
                "    <linebreak />\n"
                "  </paragraph>\n"
                "  <thematic_break />\n"
                "  <paragraph />\n"
                "</document>\n",
            render(doc));
}

TEST_F(XmlTest, SubtreeStartsAtColumnZero) {
  ledra_node *q = add(doc, LEDRA_NODE_BLOCK_QUOTE);
  ledra_node *p = add(q, LEDRA_NODE_PARAGRAPH);
  add(p, LEDRA_NODE_CODE, "x");
  EXPECT_EQ(kHeader + "<paragraph>\n  <code>x</code>\n</paragraph>\n",
            render(p));
}

TEST_F(XmlTest, ListAttributes) {
  struct Case {
    ledra_list_type type;
    ledra_delim_type delim;
    int start;
    bool tight;
    const char *attrs;
  } cases[] = {
      {LEDRA_BULLET_LIST, LEDRA_PERIOD_DELIM, 3, true,
       " type=\"bullet\" tight=\"true\""},
      {LEDRA_ORDERED_LIST, LEDRA_PERIOD_DELIM, 1, false,
       " type=\"ordered\" start=\"1\" delim=\"period\" tight=\"false\""},
      {LEDRA_ORDERED_LIST, LEDRA_PAREN_DELIM, 0, true,
       " type=\"ordered\" start=\"0\" delim=\"paren\" tight=\"true\""},
      {LEDRA_ORDERED_LIST, LEDRA_NO_DELIM, 12, false,
       " type=\"ordered\" start=\"12\" tight=\"false\""},
      {LEDRA_NO_LIST, LEDRA_NO_DELIM, 5, false, " tight=\"false\""},
  };
  ledra_node *list = add(doc, LEDRA_NODE_LIST);
  add(list, LEDRA_NODE_ITEM);
  for (const Case &c : cases) {
    list->variant.list.list_type = c.type;
    list->variant.list.delim = c.delim;
    list->variant.list.start = c.start;
    list->variant.list.tight = c.tight;
    EXPECT_EQ(kHeader + "<list" + c.attrs + ">\n  <item />\n</list>\n",
              render(list))
        << c.attrs;
  }
}

TEST_F(XmlTest, AttributesAndContentByType) {
  ledra_node *h = add(doc, LEDRA_NODE_HEADING);
  ASSERT_TRUE(ledra_node_set_heading_level(h, 3));
  ledra_node *cb = add(doc, LEDRA_NODE_CODE_BLOCK, "a < b\n");
  ledra_node *cb2 = add(doc, LEDRA_NODE_CODE_BLOCK, "x\n");
  ASSERT_TRUE(ledra_node_set_fence_info(cb2, "c++ \"q\""));
  add(doc, LEDRA_NODE_HTML_BLOCK, "<div>&</div>\n");
  ledra_node *cu = add(doc, LEDRA_NODE_CUSTOM_BLOCK);
  ASSERT_TRUE(ledra_node_set_on_enter(cu, "<x>"));
  ledra_node *p = add(doc, LEDRA_NODE_PARAGRAPH);
  ledra_node *link = add(p, LEDRA_NODE_LINK);
  ASSERT_TRUE(ledra_node_set_url(link, "/u?a=1&b=2"));
  ledra_node *img = add(p, LEDRA_NODE_IMAGE);
  ASSERT_TRUE(ledra_node_set_url(img, "i.png"));
  ASSERT_TRUE(ledra_node_set_title(img, "T \"q\""));
  add(img, LEDRA_NODE_TEXT, "alt");
  add(p, LEDRA_NODE_HTML_INLINE, "<b>");
  ledra_node *ci = add(p, LEDRA_NODE_CUSTOM_INLINE);
  ASSERT_TRUE(ledra_node_set_on_exit(ci, "</y>"));
  add(p, LEDRA_NODE_TEXT, "<&> \"q\" it's a/b");
  (void)h;
  (void)cb;
  EXPECT_EQ(kHeader + kDocOpen +
                "  <heading level=\"3\" />\n"
                "  <code_block>a &lt; b\n</code_block>\n"
                "  <code_block info=\"c++ &quot;q&quot;\">x\n</code_block>\n"
                "  <html_block>&lt;div&gt;&amp;&lt;/div&gt;\n</html_block>\n"
                "  <custom_block on_enter=\"&lt;x&gt;\" on_exit=\"\" />\n"
                "  <paragraph>\n"
                "    <link destination=\"/u?a=1&amp;b=2\" title=\"\" />\n"
                "    <image destination=\"i.png\" title=\"T &quot;q&quot;\">\n"
                "      <text>alt</text>\n"
                "    </image>\n"
                "    <html_inline>&lt;b&gt;</html_inline>\n"
                "    <custom_inline on_enter=\"\" on_exit=\"&lt;/y&gt;\" />\n"
                "    <text>&lt;&amp;&gt; &quot;q&quot; it's a/b</text>\n"
                "  </paragraph>\n"
                "</document>\n",
            render(doc));
}

TEST_F(XmlTest, FootnoteElementNames) {
  ledra_node *p = add(doc, LEDRA_NODE_PARAGRAPH);
  add(p, LEDRA_NODE_FOOTNOTE_REFERENCE, "1");
  ledra_node *def = add(doc, LEDRA_NODE_FOOTNOTE_DEFINITION);
  add(def, LEDRA_NODE_PARAGRAPH);
  EXPECT_EQ(kHeader + kDocOpen +
                "  <paragraph>\n"
                "    <footnote_reference />\n"
                "  </paragraph>\n"
                "  <footnote_definition>\n"
                "    <paragraph />\n"
                "  </footnote_definition>\n"
                "</document>\n",
            render(doc));
}

const char *S_type_name(ledra_syntax_extension *, ledra_node *) {
  return "shiny";
}

TEST_F(XmlTest, ExtensionNamesItsNodes) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("shiny");
  ledra_syntax_extension_set_get_type_string_func(ext, S_type_name);
  ledra_node *p = add(doc, LEDRA_NODE_PARAGRAPH);
  ASSERT_TRUE(ledra_node_set_syntax_extension(p, ext));
  EXPECT_EQ(kHeader + kDocOpen + "  <shiny />\n</document>\n", render(doc));
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
}

// An extension's attributes follow the source position and come before
// the built-in ones and the content; nodes of other extensions, and nodes
// without one, get none.
void S_shine(ledra_syntax_extension *, ledra_node *node, ledra_strbuf *xml,
             int options) {
  ledra_strbuf_puts(xml, " glow=\"");
  ledra_strbuf_puts(xml, ledra_node_get_literal(node));
  ledra_strbuf_puts(xml, (options & LEDRA_OPT_SAFE) ? " safe\"" : "\"");
}

TEST_F(XmlTest, ExtensionAddsAttributes) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("shiny");
  ledra_syntax_extension *other = ledra_syntax_extension_new("plain");
  ledra_syntax_extension_set_xml_attributes_func(ext, S_shine);
  ledra_node *p = add(doc, LEDRA_NODE_PARAGRAPH);
  ledra_node *t = add(p, LEDRA_NODE_TEXT, "x");
  ledra_node *u = add(p, LEDRA_NODE_TEXT, "y");
  add(p, LEDRA_NODE_TEXT, "z");
  ASSERT_TRUE(ledra_node_set_syntax_extension(t, ext));
  ASSERT_TRUE(ledra_node_set_syntax_extension(u, other));
  t->start_line = t->end_line = 1;
  t->start_column = t->end_column = 1;
  EXPECT_EQ(kHeader + kDocOpen +
                "  <paragraph>\n"
                "    <text sourcepos=\"1:1-1:1\" glow=\"x safe\">x</text>\n"
                "    <text>y</text>\n"
                "    <text>z</text>\n"
                "  </paragraph>\n</document>\n",
            render(doc, LEDRA_OPT_SOURCEPOS | LEDRA_OPT_SAFE));
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), other);
}

TEST_F(XmlTest, SourceposOnlyForPositionedNodes) {
  ledra_node *p = add(doc, LEDRA_NODE_PARAGRAPH);
  ledra_node *t = add(p, LEDRA_NODE_TEXT, "a");
  p->start_line = 2;
  p->start_column = 3;
  p->end_line = 4;
  p->end_column = 15;
  const std::string body = "  <paragraph sourcepos=\"2:3-4:15\">\n"
                           "    <text>a</text>\n"
                           "  </paragraph>\n"
                           "</document>\n";
  EXPECT_EQ(kHeader + kDocOpen + body, render(doc, LEDRA_OPT_SOURCEPOS));
  t->start_line = 2;
  EXPECT_EQ(kHeader + kDocOpen +
                "  <paragraph>\n    <text>a</text>\n  </paragraph>\n"
                "</document>\n",
            render(doc, 0));
}

TEST_F(XmlTest, RendersWithGivenAllocator) {
  add(doc, LEDRA_NODE_PARAGRAPH);
  char *out =
      ledra_render_xml_with_mem(doc, 0, ledra_get_default_mem_allocator());
  EXPECT_EQ(kHeader + kDocOpen + "  <paragraph />\n</document>\n",
            std::string(out));
  ledra_get_default_mem_allocator()->free(out);
}

// XML 1.0 has no way to write most C0 controls, U+FFFE, U+FFFF or bytes
// that are not UTF-8: each becomes U+FFFD, in content and attributes.
TEST_F(XmlTest, CharactersXmlForbidsBecomeReplacements) {
  const std::string R = "\xEF\xBF\xBD";
  struct {
    std::string literal;
    std::string want;
  } cases[] = {
      {std::string("a\x01"
                   "b\x0B"
                   "c\x1F"
                   "d\x7F",
                   8),
       "a" + R + "b" + R + "c" + R + "d\x7F"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", R + R + R},
      {"\xFF"
       "a\xC3",
       R + "a" + R},
      {"\xED\xA0\x80", R + R + R},
      {"\xC3\xA9\xF0\x9F\x98\x80<&", "\xC3\xA9\xF0\x9F\x98\x80&lt;&amp;"},
  };
  for (const auto &c : cases) {
    ledra_node *t = add(add(doc, LEDRA_NODE_PARAGRAPH), LEDRA_NODE_TEXT);
    ASSERT_TRUE(ledra_node_set_literal(t, c.literal.c_str()));
    ledra_node *link = add(ledra_node_parent(t), LEDRA_NODE_LINK);
    ASSERT_TRUE(ledra_node_set_title(link, c.literal.c_str()));
    std::string xml = render(doc);
    EXPECT_NE(std::string::npos, xml.find("<text>" + c.want + "</text>"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("title=\"" + c.want + "\"")) << xml;
    ledra_node_free(ledra_node_parent(t));
  }
  EXPECT_EQ("<paragraph>\n  <text>a" + R + "b" + R + "</text>\n</paragraph>\n",
            test_support::body_xml_of("a&#x1;b&#x0B;"));
}

// Indentation stops growing at 16 levels, so the output of deeply nested
// input stays proportional to the input.
TEST(XmlParsed, IndentationIsCapped) {
  std::string md;
  for (int i = 0; i < 1000; ++i)
    md += "> - ";
  md += "x\n";
  std::string xml = test_support::xml_of(md);
  size_t widest = 0;
  for (size_t pos = 0; pos < xml.size();) {
    size_t end = xml.find('\n', pos);
    widest = std::max(widest, xml.find_first_not_of(' ', pos) - pos);
    pos = end + 1;
  }
  EXPECT_EQ(32u, widest);
  EXPECT_LT(xml.size(), 100 * md.size());
  EXPECT_NE(std::string::npos, xml.find("<text>x</text>"));
}

TEST(XmlNull, NullRootGivesTheHeaderOnly) {
  char *out = ledra_render_xml(nullptr, 0);
  EXPECT_EQ(kHeader, std::string(out));
  ledra_get_default_mem_allocator()->free(out);
}

TEST(XmlParsed, Document) {
  EXPECT_EQ("<paragraph>\n"
            "  <text>Hi </text>\n"
            "  <emph>\n"
            "    <text>there</text>\n"
            "  </emph>\n"
            "</paragraph>\n",
            test_support::body_xml_of("Hi *there*\n"));
  // The code keeps its final line feed inside the element.
  EXPECT_EQ(kHeader + kDocOpen +
                "  <list type=\"ordered\" start=\"2\" delim=\"paren\" "
                "tight=\"true\">\n"
                "    <item>\n"
                "      <paragraph>\n"
                "        <text>a</text>\n"
                "      </paragraph>\n"
                "    </item>\n"
                "  </list>\n"
                "  <code_block info=\"py\">x &lt; 1\n</code_block>\n"
                "</document>\n",
            test_support::xml_of("2) a\n\n```py\nx < 1\n```\n"));
}

TEST(XmlParsed, Sourcepos) {
  EXPECT_EQ(kHeader + "<document sourcepos=\"1:1-3:5\" "
                      "xmlns=\"http://commonmark.org/xml/1.0\">\n"
                      "  <heading sourcepos=\"1:1-1:3\" level=\"1\">\n"
                      "    <text sourcepos=\"1:3-1:3\">a</text>\n"
                      "  </heading>\n"
                      "  <paragraph sourcepos=\"3:1-3:5\">\n"
                      "    <text sourcepos=\"3:1-3:5\">b c d</text>\n"
                      "  </paragraph>\n"
                      "</document>\n",
            test_support::xml_of("# a\n\nb c d\n", LEDRA_OPT_SOURCEPOS));
}

} // namespace
