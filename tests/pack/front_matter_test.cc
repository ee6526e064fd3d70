// The front_matter extension: the block of YAML or TOML that opens a page
// of a static site, as the site generators read it, in every format, with
// the cases where nothing is front matter read as if the extension were
// not attached.
#include <gtest/gtest.h>

#include <string>

#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_extensions.h"
#include "pack_cases.h"

namespace {

void S_attach(ledra_parser *parser) {
  ledra_extensions_ensure_registered();
  ledra_extensions_attach(parser, "front_matter");
}

// The front matter node of md, if it has one, with its text and format.
struct front {
  bool found = false;
  std::string text;
  ledra_extensions_front_matter_format format =
      LEDRA_EXTENSIONS_FRONT_MATTER_NONE;
  explicit front(const std::string &md) {
    roundtrip::parsed p(md, 0, S_attach);
    ledra_node *first = ledra_node_first_child(p.doc);
    if (ledra_node_get_type(first) != ledra_extensions_front_matter_type())
      return;
    found = true;
    text = ledra_extensions_front_matter_get_text(first);
    format = ledra_extensions_front_matter_get_format(first);
  }
};

TEST(FrontMatter, TakesTheBlockThatOpensThePage) {
  const struct {
    const char *name, *markdown, *text;
    ledra_extensions_front_matter_format format;
    const char *html;
  } cases[] = {
      {"YAML", "---\ntitle: T\ntags: [a, b]\n---\nbody\n",
       "title: T\ntags: [a, b]\n", LEDRA_EXTENSIONS_FRONT_MATTER_YAML,
       "<p>body</p>\n"},
      {"TOML", "+++\ntitle = \"T\"\n+++\n# Body\n", "title = \"T\"\n",
       LEDRA_EXTENSIONS_FRONT_MATTER_TOML, "<h1>Body</h1>\n"},
      {"empty", "---\n---\nbody\n", "", LEDRA_EXTENSIONS_FRONT_MATTER_YAML,
       "<p>body</p>\n"},
      {"nothing after it", "---\na: 1\n---", "a: 1\n",
       LEDRA_EXTENSIONS_FRONT_MATTER_YAML, ""},
      {"spaces after the fences", "--- \t\na: 1\n---  \nx\n", "a: 1\n",
       LEDRA_EXTENSIONS_FRONT_MATTER_YAML, "<p>x</p>\n"},
      {"after a byte order mark", "\xEF\xBB\xBF---\na: 1\n---\n", "a: 1\n",
       LEDRA_EXTENSIONS_FRONT_MATTER_YAML, ""},
      {"CR LF lines", "---\r\na: 1\r\n---\r\nx\r\n", "a: 1\n",
       LEDRA_EXTENSIONS_FRONT_MATTER_YAML, "<p>x</p>\n"},
      // What looks like Markdown inside is the front matter's.
      {"verbatim", "---\n# not a heading\n\n```\n- [x](y)\n  <b>\n---\n",
       "# not a heading\n\n```\n- [x](y)\n  <b>\n",
       LEDRA_EXTENSIONS_FRONT_MATTER_YAML, ""},
      {"the other fence is text in it", "+++\n---\na = 1\n+++\n",
       "---\na = 1\n", LEDRA_EXTENSIONS_FRONT_MATTER_TOML, ""},
      {"later fences are Markdown", "---\na: 1\n---\n---\nb\n---\n", "a: 1\n",
       LEDRA_EXTENSIONS_FRONT_MATTER_YAML, "<hr />\n<h2>b</h2>\n"},
  };
  for (const auto &c : cases) {
    front f(c.markdown);
    EXPECT_TRUE(f.found) << c.name;
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.format, c.format) << c.name;
    EXPECT_EQ(pack_cases::html(c.markdown, S_attach), c.html) << c.name;
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
    roundtrip::expect(c.markdown, c.name, {0, 20}, {0}, S_attach);
#endif
  }
}

// Front matter opens the document, between two fences of the same kind, or
// there is none: the document then reads as without the extension.
TEST(FrontMatter, OtherwiseNothingIsFrontMatter) {
  const char *const cases[] = {
      "---\na: 1\n",          // no closing line
      "---\n",                // nothing else
      "---\na: 1\n...\n",     // YAML's own end is no fence
      "+++\na = 1\n---\nb\n", // the other kind does not close
      "---\na\n--- x\n",      // text after the fence
      "\n---\na: 1\n---\n",   // not on the first line
      "x\n---\na: 1\n---\n",  //
      " ---\na: 1\n---\n",    // indented
      "----\na: 1\n----\n",   // four
      "- - -\na: 1\n- - -\n", // spaced
      "***\na: 1\n***\n",     // another thematic break
      "---\n# T\n\n[r]: /u\n\n[r] [^1]\n\n[^1]: n\n", // every part parsed
      "+++\na = 1\n",
      "> ---\n> a\n> ---\n",
  };
  for (const char *md : cases) {
    EXPECT_FALSE(front(md).found) << md;
    for (int options : {0, LEDRA_OPT_FOOTNOTES | LEDRA_OPT_SOURCEPOS}) {
      roundtrip::parsed with(md, options, S_attach);
      roundtrip::parsed without(md, options, nullptr);
      EXPECT_EQ(with.html(options), without.html(options)) << md;
      EXPECT_EQ(roundtrip::S_take(ledra_render_xml(with.doc, options)),
                roundtrip::S_take(ledra_render_xml(without.doc, options)))
          << md;
    }
  }
}

TEST(FrontMatter, WritesEveryFormat) {
  const char *md = "---\ntitle: T\n\nlist:\n  - a\n---\n# Body\n";
  std::string xml = pack_cases::xml(md, S_attach, LEDRA_OPT_SOURCEPOS);
  EXPECT_NE(xml.find("<front_matter sourcepos=\"1:1-6:3\" format=\"yaml\">"
                     "title: T\n\nlist:\n  - a\n</front_matter>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<heading sourcepos=\"7:1-7:6\" level=\"1\">"),
            std::string::npos)
      << xml;
  EXPECT_NE(
      pack_cases::xml("+++\na = \"<&>\"\n+++\n", S_attach)
          .find("<front_matter format=\"toml\">a = &quot;&lt;&amp;&gt;&quot;\n"
                "</front_matter>"),
      std::string::npos);
  EXPECT_EQ(pack_cases::html(md, S_attach, LEDRA_OPT_SOURCEPOS),
            "<h1 data-sourcepos=\"7:1-7:6\">Body</h1>\n");
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
  EXPECT_EQ(pack_cases::render(md, S_attach, ledra_render_commonmark),
            "---\ntitle: T\n\nlist:\n  - a\n---\n\n# Body\n");
  EXPECT_EQ(pack_cases::render("+++\n+++\n", S_attach, ledra_render_commonmark),
            "+++\n+++\n");
  EXPECT_EQ(pack_cases::render(md, S_attach, ledra_render_latex),
            "\\section{Body}\n");
  EXPECT_EQ(pack_cases::render(md, S_attach, ledra_render_man), ".SH\nBody\n");
  EXPECT_EQ(pack_cases::render(md, S_attach, ledra_render_plaintext), "Body\n");
#endif
}

TEST(FrontMatter, AccessorsRefuseOtherNodes) {
  ledra_node *doc = ledra_parse_document("a\n", 2, 0);
  EXPECT_EQ(ledra_extensions_front_matter_get_text(doc), nullptr);
  EXPECT_EQ(ledra_extensions_front_matter_get_format(doc),
            LEDRA_EXTENSIONS_FRONT_MATTER_NONE);
  EXPECT_EQ(ledra_extensions_front_matter_get_text(nullptr), nullptr);
  ledra_node_free(doc);
}

// A parser fed in pieces, reused for another document: each document's
// first line is looked at, and only that.
TEST(FrontMatter, PiecesAndReuse) {
  ledra_extensions_ensure_registered();
  ledra_parser *parser = ledra_parser_new(0);
  ledra_extensions_attach(parser, "front_matter");
  const char *md = "---\na: 1\n---\nb\n";
  for (int round = 0; round < 2; round++) {
    for (const char *p = md; *p; p++)
      ledra_parser_feed(parser, p, 1);
    ledra_node *doc = ledra_parser_finish(parser);
    EXPECT_STREQ(
        ledra_extensions_front_matter_get_text(ledra_node_first_child(doc)),
        "a: 1\n");
    ledra_node_free(doc);
  }
  ledra_parser_feed(parser, "x\n---\na\n---\n", 12);
  ledra_node *doc = ledra_parser_finish(parser);
  EXPECT_EQ(roundtrip::S_take(ledra_render_html(doc, 0, nullptr)),
            "<h2>x</h2>\n<h2>a</h2>\n");
  ledra_node_free(doc);
  ledra_parser_free(parser);
}

} // namespace
