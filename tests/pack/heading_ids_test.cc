// The heading_ids extension: ids as GitHub makes them from a heading's
// text, their numbering, the HTML, XML and LaTeX they are written in, the
// prefix and self-link options, and the accessors.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "heading_slug.h"
#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_extensions.h"
#include "pack_cases.h"

namespace {

void S_attach(ledra_parser *parser) {
  ledra_extensions_ensure_registered();
  ledra_extensions_attach(parser, "heading_ids");
}

std::string S_slug(const char *text) {
  ledra_strbuf out;
  ledra_strbuf_init(ledra_get_default_mem_allocator(), &out, 0);
  ledra::extensions::append_slug(&out,
                                 reinterpret_cast<const unsigned char *>(text),
                                 static_cast<int32_t>(strlen(text)));
  std::string s(reinterpret_cast<char *>(out.bytes), out.length);
  ledra_strbuf_free(&out);
  return s;
}

TEST(HeadingSlug, FollowsGithub) {
  const struct {
    const char *text, *slug;
  } cases[] = {
      {"Hello World", "hello-world"},
      {"Hello, World!", "hello-world"},
      {"foo-bar_baz", "foo-bar_baz"},
      {"a  b", "a--b"},          // each space is a hyphen
      {" a ", "-a-"},            // none is trimmed
      {"1.2 (beta)", "12-beta"}, // punctuation goes, digits stay
      {"C++ & C#", "c--c"},      // so do symbols
      {"ÀÉÎ Ünïcode", "àéî-ünïcode"},
      {"Привет, мир", "привет-мир"},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},   // each letter lower-cased alone
      {"Straße ẞ", "straße-ß"}, // lower case, not case folding
      {"İ", "i\xCC\x87"},       // one letter may lower to two
      {"中文 标题", "中文-标题"},
      {"🎉 Party ©", "-party-"},   // emoji and other symbols go
      {"e\xCC\x81", "e\xCC\x81"}, // combining marks stay
      {"x²", "x²"},               // numbers of every kind stay
      {"a\nb\tc", "abc"},         // other white space goes
      {"a\xC2\xA0"
       "b",
       "ab"}, // no-break space too
      {"\xFF"
       "a\xC3",
       "a"}, // bytes that are not UTF-8 go
      {"!!!", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_slug(c.text), c.slug) << c.text;
}

TEST(HeadingSlug, ValidIds) {
  for (const char *ok : {"a", "user-content-", "grüße", "a\"b<"})
    EXPECT_TRUE(ledra::extensions::is_valid_id(ok)) << ok;
  for (const char *bad : {"a b", "a\tb", "a\nb", "\x01", "\x7F", "\xC2\x85",
                          "\xEF\xBF\xBE", "\xFF",
                          "a\xC2\xA0"
                          "b"})
    EXPECT_FALSE(ledra::extensions::is_valid_id(bad)) << bad;
}

// The ids handed out for slugs in this order.
std::string S_numbered(std::initializer_list<const char *> slugs) {
  ledra::extensions::unique_ids ids(ledra_get_default_mem_allocator());
  ledra_strbuf id;
  ledra_strbuf_init(ledra_get_default_mem_allocator(), &id, 0);
  std::string all;
  for (const char *slug : slugs) {
    ids.assign(reinterpret_cast<const unsigned char *>(slug),
               static_cast<int32_t>(strlen(slug)), &id);
    all += std::string(reinterpret_cast<char *>(id.bytes), id.length) + " ";
  }
  ledra_strbuf_free(&id);
  return all;
}

TEST(HeadingSlug, NumbersRepeatsWithoutCollisions) {
  EXPECT_EQ(S_numbered({"a", "a", "a"}), "a a-1 a-2 ");
  EXPECT_EQ(S_numbered({"a", "b", "a", "b"}), "a b a-1 b-1 ");
  // A heading whose text is a number away from another's: a generated id
  // never repeats one handed out before, and a later heading whose slug
  // was generated before is numbered itself.
  EXPECT_EQ(S_numbered({"a-1", "a", "a"}), "a-1 a a-2 ");
  EXPECT_EQ(S_numbered({"a", "a", "a-1"}), "a a-1 a-1-1 ");
  EXPECT_EQ(S_numbered({"a", "a-2", "a", "a", "a"}), "a a-2 a-1 a-3 a-4 ");
  EXPECT_EQ(S_numbered({"", "", ""}), " -1 -2 ");
  EXPECT_EQ(S_numbered({"-1", "", ""}), "-1  -2 ");
}

TEST(HeadingSlug, ManyRepeats) {
  ledra::extensions::unique_ids ids(ledra_get_default_mem_allocator());
  ledra_strbuf id;
  ledra_strbuf_init(ledra_get_default_mem_allocator(), &id, 0);
  const unsigned char x[] = "x";
  for (int i = 0; i < 100000; i++)
    ids.assign(x, 1, &id);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(id.bytes), id.length),
            "x-99999");
  ledra_strbuf_free(&id);
}

TEST(HeadingIds, RendersIdsInHtml) {
  pack_cases::check(
      {
          {"from the text", "# Hello, World!\n",
           "<h1 id=\"hello-world\">Hello, World!</h1>\n"},
          {"every level", "###### Six\n", "<h6 id=\"six\">Six</h6>\n"},
          // A line break is a space between words, as in the heading
          // written on one line.
          {"setext, over two lines", "Two\nlines\n===\n",
           "<h1 id=\"two-lines\">Two\nlines</h1>\n"},
          {"repeats numbered in document order", "# A\n## A\n> # a\n- # a\n",
           "<h1 id=\"a\">A</h1>\n<h2 id=\"a-1\">A</h2>\n<blockquote>\n"
           "<h1 id=\"a-2\">a</h1>\n</blockquote>\n<ul>\n<li>\n"
           "<h1 id=\"a-3\">a</h1>\n</li>\n</ul>\n"},
          {"a number away from a repeat", "# x\n# x\n# x-1\n",
           "<h1 id=\"x\">x</h1>\n<h1 id=\"x-1\">x</h1>\n"
           "<h1 id=\"x-1-1\">x-1</h1>\n"},
          {"inline content is text", "# *Emph* and [link](/u) `code()`\n",
           "<h1 id=\"emph-and-link-code\"><em>Emph</em> and "
           "<a href=\"/u\">link</a> <code>code()</code></h1>\n"},
          {"images and raw HTML are not", "# ![logo](l.png) <b>Bold</b>\n",
           "<h1 id=\"-bold\"><img src=\"l.png\" alt=\"logo\" /> "
           "<b>Bold</b></h1>\n"},
          {"entities are decoded first", "# A &amp; B &#42;\n",
           "<h1 id=\"a--b-\">A &amp; B *</h1>\n"},
          {"escapes too", "# \\*a\\*\n", "<h1 id=\"a\">*a*</h1>\n"},
          {"no id from nothing", "# !!!\n# ?!?\n",
           "<h1>!!!</h1>\n<h1 id=\"-1\">?!?</h1>\n"},
          {"empty headings", "#\n#\n", "<h1></h1>\n<h1 id=\"-1\"></h1>\n"},
          {"Unicode", "## Grüße, Привет 🎉\n",
           "<h2 id=\"grüße-привет-\">Grüße, Привет 🎉</h2>\n"},
          {"not other blocks", "a\n\n    # b\n",
           "<p>a</p>\n<pre><code># b\n</code></pre>\n"},
      },
      S_attach);
}

TEST(HeadingIds, SourcePositionsAndSafeMode) {
  EXPECT_EQ(pack_cases::html("# a\n", S_attach, LEDRA_OPT_SOURCEPOS),
            "<h1 data-sourcepos=\"1:1-1:3\" id=\"a\">a</h1>\n");
  // Ids are attribute values, escaped as such: safe mode keeps them.
  roundtrip::parsed p("# <script>x</script> y\n", LEDRA_OPT_SAFE, S_attach);
  ledra_node *heading = ledra_node_first_child(p.doc);
  EXPECT_STREQ(ledra_extensions_heading_get_id(heading), "x-y");
  EXPECT_EQ(p.html(LEDRA_OPT_SAFE),
            "<h1 id=\"x-y\"><!-- raw HTML omitted -->x<!-- raw HTML omitted "
            "--> y</h1>\n");
  ASSERT_EQ(ledra_extensions_heading_set_id(heading, "a\"b<c>&"), 1);
  EXPECT_EQ(p.html(LEDRA_OPT_SAFE),
            "<h1 id=\"a&quot;b&lt;c&gt;&amp;\"><!-- raw HTML omitted -->x"
            "<!-- raw HTML omitted --> y</h1>\n");
}

TEST(HeadingIds, WritesXmlAndLatex) {
  std::string xml = pack_cases::xml("# A b\n\n> ## c\n", S_attach);
  EXPECT_NE(xml.find("<heading id=\"a-b\" level=\"1\">"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<heading id=\"c\" level=\"2\">"), std::string::npos)
      << xml;
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
  // A section gets a label; a heading in a quote is a bold line, and
  // level 6 has no command: neither takes a label.
  EXPECT_EQ(pack_cases::render("# A b\n\n###### six\n\n> ## c\n", S_attach,
                               ledra_render_latex),
            "\\section{A b}\\label{a-b}\n\n{six}\n\n\\begin{quote}\n"
            "\\textbf{c}\n\n\\end{quote}\n");
  roundtrip::parsed p("# a\n", 0, S_attach);
  ASSERT_EQ(ledra_extensions_heading_set_id(ledra_node_first_child(p.doc),
                                            "a{b}%c#d\\e_f.g:h/é"),
            1);
  EXPECT_EQ(roundtrip::S_take(ledra_render_latex(p.doc, 0, 0)),
            "\\section{a}\\label{a+7Bb+7D+25c+23d+5Ce_f.g:h/é}\n");
  // Headings keep their built-in writing in the other formats, and
  // CommonMark writes no ids: reading back makes them again.
  EXPECT_EQ(pack_cases::render("# a\n", S_attach, ledra_render_commonmark),
            "# a\n");
  EXPECT_EQ(pack_cases::render("# a\n", S_attach, ledra_render_plaintext),
            "a\n");
  EXPECT_EQ(pack_cases::render("# a\n", S_attach, ledra_render_man),
            ".SH\na\n");
#endif
}

// A configuration of its own, made apart from the registered extension.
struct own_heading_ids {
  static inline ledra_syntax_extension *ext = nullptr;
  static void attach(ledra_parser *parser) {
    ledra_parser_attach_syntax_extension(parser, ext);
  }
};

TEST(HeadingIds, PrefixAndSelfLinks) {
  ledra_syntax_extension *ext = ledra_extensions_heading_ids_new();
  ASSERT_NE(ext, nullptr);
  own_heading_ids::ext = ext;
  EXPECT_STREQ(ledra_extensions_heading_ids_get_prefix(ext), "");
  EXPECT_EQ(ledra_extensions_heading_ids_get_self_links(ext), 0);
  ASSERT_EQ(ledra_extensions_heading_ids_set_prefix(ext, "user-content-"), 1);
  EXPECT_EQ(pack_cases::html("# A b\n# !\n", own_heading_ids::attach),
            "<h1 id=\"user-content-a-b\">A b</h1>\n"
            "<h1 id=\"user-content-\">!</h1>\n");
  ASSERT_EQ(ledra_extensions_heading_ids_set_self_links(ext, 1), 1);
  EXPECT_EQ(ledra_extensions_heading_ids_get_self_links(ext), 1);
  EXPECT_EQ(pack_cases::html("## Grüße\n", own_heading_ids::attach),
            "<h2 id=\"user-content-grüße\"><a class=\"anchor\" "
            "aria-hidden=\"true\" href=\"#user-content-gr%C3%BC%C3%9Fe\"></a>"
            "Grüße</h2>\n");
  // The prefix is HTML's: XML shows the id itself.
  std::string xml = pack_cases::xml("# a\n", own_heading_ids::attach);
  EXPECT_NE(xml.find("id=\"a\""), std::string::npos) << xml;
  // Refused: prefixes that no id attribute can hold, and extensions that
  // are no heading_ids of the pack.
  EXPECT_EQ(ledra_extensions_heading_ids_set_prefix(ext, "a b"), 0);
  EXPECT_STREQ(ledra_extensions_heading_ids_get_prefix(ext), "user-content-");
  ASSERT_EQ(ledra_extensions_heading_ids_set_prefix(ext, nullptr), 1);
  EXPECT_STREQ(ledra_extensions_heading_ids_get_prefix(ext), "");
  ledra_extensions_ensure_registered();
  ledra_syntax_extension *math = ledra_find_syntax_extension("math");
  EXPECT_EQ(ledra_extensions_heading_ids_set_prefix(math, "x"), 0);
  EXPECT_EQ(ledra_extensions_heading_ids_set_self_links(math, 1), 0);
  EXPECT_EQ(ledra_extensions_heading_ids_get_prefix(math), nullptr);
  EXPECT_EQ(ledra_extensions_heading_ids_set_prefix(nullptr, "x"), 0);
  // The registered extension was left as it is.
  ledra_syntax_extension *registered =
      ledra_find_syntax_extension("heading_ids");
  EXPECT_STREQ(ledra_extensions_heading_ids_get_prefix(registered), "");
  EXPECT_EQ(ledra_extensions_heading_ids_get_self_links(registered), 0);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
  EXPECT_EQ(ledra_extensions_heading_ids_get_prefix(ext), nullptr);
}

TEST(HeadingIds, AccessorsReadAndSetIds) {
  roundtrip::parsed p("# a\n\npara\n\n# a\n", 0, S_attach);
  ledra_node *first = ledra_node_first_child(p.doc);
  ledra_node *para = ledra_node_next(first);
  ledra_node *last = ledra_node_last_child(p.doc);
  EXPECT_STREQ(ledra_extensions_heading_get_id(first), "a");
  EXPECT_STREQ(ledra_extensions_heading_get_id(last), "a-1");
  EXPECT_EQ(ledra_extensions_heading_get_id(para), nullptr);
  EXPECT_EQ(ledra_extensions_heading_get_id(nullptr), nullptr);

  EXPECT_EQ(ledra_extensions_heading_set_id(last, "intro"), 1);
  EXPECT_STREQ(ledra_extensions_heading_get_id(last), "intro");
  EXPECT_EQ(ledra_extensions_heading_set_id(last, "two words"), 0);
  EXPECT_EQ(ledra_extensions_heading_set_id(last, "\xFF"), 0);
  EXPECT_STREQ(ledra_extensions_heading_get_id(last), "intro");
  EXPECT_EQ(ledra_extensions_heading_set_id(para, "p"), 0);
  EXPECT_EQ(ledra_extensions_heading_set_id(nullptr, "p"), 0);
  EXPECT_EQ(p.html(0), "<h1 id=\"a\">a</h1>\n<p>para</p>\n"
                       "<h1 id=\"intro\">a</h1>\n");
  EXPECT_EQ(ledra_extensions_heading_set_id(last, nullptr), 1);
  EXPECT_EQ(ledra_extensions_heading_get_id(last), nullptr);
  EXPECT_EQ(p.html(0), "<h1 id=\"a\">a</h1>\n<p>para</p>\n<h1>a</h1>\n");

  // A heading parsed without the extension, or made, takes the registered
  // one.
  ledra_node *doc = ledra_parse_document("# b\n", 4, 0);
  ledra_node *heading = ledra_node_first_child(doc);
  EXPECT_EQ(ledra_extensions_heading_get_id(heading), nullptr);
  ASSERT_EQ(ledra_extensions_heading_set_id(heading, "b"), 1);
  EXPECT_EQ(roundtrip::S_take(ledra_render_html(doc, 0, nullptr)),
            "<h1 id=\"b\">b</h1>\n");
  ledra_node *made = ledra_node_new(LEDRA_NODE_HEADING);
  ASSERT_EQ(ledra_extensions_heading_set_id(made, "m"), 1);
  ASSERT_EQ(ledra_node_append_child(doc, made), 1);
  EXPECT_EQ(roundtrip::S_take(ledra_render_html(doc, 0, nullptr)),
            "<h1 id=\"b\">b</h1>\n<h1 id=\"m\"></h1>\n");
  // A heading that another extension marked is left to it.
  ledra_syntax_extension *other = ledra_syntax_extension_new("other");
  ledra_node *marked = ledra_node_new(LEDRA_NODE_HEADING);
  ledra_node_set_syntax_extension(marked, other);
  EXPECT_EQ(ledra_extensions_heading_set_id(marked, "m"), 0);
  ledra_node_free(marked);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), other);
  ledra_node_free(doc);
}

// With the other extensions: the text of formulas counts, and front matter
// that must be parsed again is numbered once.
TEST(HeadingIds, WithTheOtherExtensions) {
  auto all = [](ledra_parser *parser) {
    ledra_extensions_ensure_registered();
    for (const char *name : {"front_matter", "heading_ids", "math", "table"})
      ledra_extensions_attach(parser, name);
  };
  pack_cases::check(
      {
          {"formulas", "# The $x^2$ rule\n",
           "<h1 id=\"the-x2-rule\">The <span class=\"math math-inline\">"
           "\\(x^2\\)</span> rule</h1>\n"},
          {"unclosed front matter", "---\n# a\n# a\n",
           "<hr />\n<h1 id=\"a\">a</h1>\n<h1 id=\"a-1\">a</h1>\n"},
          {"closed front matter", "---\nx: 1\n---\n# a\n# a\n",
           "<h1 id=\"a\">a</h1>\n<h1 id=\"a-1\">a</h1>\n"},
      },
      all);
}

} // namespace
