// The math extension: formulas where GitHub reads them, their TeX, the
// HTML, LaTeX and other formats they are written in, the CommonMark they
// are written back as, and the scanner's rules on their own.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_extensions.h"
#include "math_rules.h"
#include "pack_cases.h"

namespace {

void S_attach(ledra_parser *parser) {
  ledra_extensions_ensure_registered();
  ledra_extensions_attach(parser, "math");
}

void S_attach_with_gfm(ledra_parser *parser) {
  ledra_extensions_attach_all(parser);
  ledra_extensions_attach(parser, "math");
}

#define IN(tex) "<span class=\"math math-inline\">\\(" tex "\\)</span>"
#define DISPLAY(tex) "<span class=\"math math-display\">\\[" tex "\\]</span>"
#define BLOCK(tex) "<div class=\"math math-display\">\\[" tex "\\]</div>\n"

TEST(MathExtension, ReadsFormulasAsGithubDoes) {
  pack_cases::check(
      {
          {"inline", "Let $x^2$ be.\n", "<p>Let " IN("x^2") " be.</p>\n"},
          {"display in text", "so $$\\sum_i x_i$$ holds\n",
           "<p>so " DISPLAY("\\sum_i x_i") " holds</p>\n"},
          {"a paragraph of one display formula", "$$a+b$$\n", BLOCK("a+b")},
          {"a display block over lines", "$$\n\\frac{a}{b}\n= c\n$$\n",
           BLOCK("\n\\frac{a}{b}\n= c\n")},
          {"a math fence", "```math\n\\sqrt{2}\n```\n", BLOCK("\\sqrt{2}\n")},
          {"a math fence with more info", "~~~ math x\na\n~~~\n", BLOCK("a\n")},
          {"other fences are code", "```mathematica\na\n```\n",
           "<pre><code class=\"language-mathematica\">a\n</code></pre>\n"},
          {"code between dollars", "$`a$b`$ and $` x `$\n",
           "<p>" IN("a$b") " and " IN("x") "</p>\n"},
          // The opening "$" is followed, the closing "$" preceded, by
          // something that is not white space, and no digit follows it.
          {"prices", "It costs $5 and $6.\n", "<p>It costs $5 and $6.</p>\n"},
          {"a space after the opener", "$ x$\n", "<p>$ x$</p>\n"},
          {"a space before the closer", "$x $\n", "<p>$x $</p>\n"},
          {"a digit after the closer", "$x$1 and $y$.\n",
           "<p>" IN("x$1 and $y") ".</p>\n"},
          {"a digit inside", "$1+1=2$\n", "<p>" IN("1+1=2") "</p>\n"},
          {"after a letter", "a$x$b\n", "<p>a" IN("x") "b</p>\n"},
          {"inline on one line", "$a\nb$\n", "<p>$a\nb$</p>\n"},
          {"display over lines in text", "x $$a\nb$$ y\n",
           "<p>x " DISPLAY("a\nb") " y</p>\n"},
          // "\$" is a dollar; in a formula the TeX keeps it.
          {"an escaped dollar", "\\$x$ and $y\\$z$\n",
           "<p>$x$ and " IN("y\\$z") "</p>\n"},
          {"an escaped closer", "$a\\$ b\n", "<p>$a$ b</p>\n"},
          {"backslashes", "$\\{a\\}\\\\$\n", "<p>" IN("\\{a\\}\\\\") "</p>\n"},
          // Code spans win, and nothing in a formula is Markdown.
          {"dollars in code", "`$x$`\n", "<p><code>$x$</code></p>\n"},
          {"code in dollars", "$a `b$` c$\n", "<p>$a <code>b$</code> c$</p>\n"},
          {"no emphasis inside", "$a*b*c$ and $_x_$\n",
           "<p>" IN("a*b*c") " and " IN("_x_") "</p>\n"},
          {"no links or HTML inside", "$[a](b) <i> &amp;$\n",
           "<p>" IN("[a](b) &lt;i&gt; &amp;amp;") "</p>\n"},
          {"in emphasis", "*$x$* **$$y$$**\n",
           "<p><em>" IN("x") "</em> <strong>" DISPLAY("y") "</strong></p>\n"},
          {"in a link", "[$x$](/u)\n",
           "<p><a href=\"/u\">" IN("x") "</a></p>\n"},
          {"in a heading", "## $E=mc^2$\n", "<h2>" IN("E=mc^2") "</h2>\n"},
          {"in a list", "- $x$\n  $$y$$\n",
           "<ul>\n<li>" IN("x") "\n" DISPLAY("y") "</li>\n</ul>\n"},
          {"in a quote", "> $$\n> x\n> $$\n",
           "<blockquote>\n" BLOCK("\nx\n") "</blockquote>\n"},
          // Runs of dollars that make no formula stay text.
          {"three dollars", "$$$x$$$\n", "<p>$$$x$$$</p>\n"},
          {"an unclosed display", "$$x\n", "<p>$$x</p>\n"},
          {"an empty display", "$$ $$\n", "<p>$$ $$</p>\n"},
          {"unclosed", "$x and $ y\n", "<p>$x and $ y</p>\n"},
          {"a lone dollar", "$\n", "<p>$</p>\n"},
          {"two formulas", "$a$$b$\n", "<p>" IN("a") IN("b") "</p>\n"},
      },
      S_attach);
}

TEST(MathExtension, WithGithubsExtensions) {
  pack_cases::check(
      {
          {"in a table cell", "| a | b |\n|---|---|\n| $x\\|y$ | $z$ |\n",
           "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n"
           "<tbody>\n<tr>\n<td>" IN("x|y") "</td>\n<td>" IN(
               "z") "</td>\n"
                    "</tr>\n</tbody>\n</table>\n"},
          {"beside strikethrough", "~~$a$~~ $~b~$\n",
           "<p><del>" IN("a") "</del> " IN("~b~") "</p>\n"},
          {"no links inside", "$www.a.com$ www.b.com\n",
           "<p>" IN("www.a.com") " <a href=\"http://www.b.com\">www.b.com</a>"
                                 "</p>\n"},
      },
      S_attach_with_gfm);
}

TEST(MathExtension, WritesEveryFormat) {
  const char *md = "A $x<y$ and $$\\sum$$.\n\n$$\na\n$$\n";
  std::string xml = pack_cases::xml(md, S_attach);
  EXPECT_NE(xml.find("<math mode=\"inline\">x&lt;y</math>"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<math mode=\"display\">\\sum</math>"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<math_block>\na\n</math_block>"), std::string::npos)
      << xml;
  EXPECT_EQ(pack_cases::html("$$x$$\n", S_attach, LEDRA_OPT_SOURCEPOS),
            "<div class=\"math math-display\" data-sourcepos=\"1:1-1:5\">"
            "\\[x\\]</div>\n");
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
  EXPECT_EQ(pack_cases::render(md, S_attach, ledra_render_latex),
            "A \\(x<y\\) and \\[\\sum\\].\n\n\\[\na\n\\]\n");
  // A section title or a link's text is set on one line, where LaTeX has
  // no display math.
  EXPECT_EQ(pack_cases::render("# $$x$$ [$$y$$](http://a.b/)\n", S_attach,
                               ledra_render_latex),
            "\\section{\\(\\displaystyle x\\) "
            "\\href{http://a.b/}{\\(\\displaystyle y\\)}}\n");
  EXPECT_EQ(pack_cases::render(md, S_attach, ledra_render_plaintext),
            "A x<y and \\sum.\n\na\n");
  EXPECT_EQ(pack_cases::render(md, S_attach, ledra_render_man),
            ".PP\nA x<y and \\esum.\n.PP\na\n");
  EXPECT_EQ(pack_cases::render(md, S_attach, ledra_render_commonmark),
            "A $x<y$ and $$\\sum$$.\n\n$$\n    a\n    $$\n");
#endif
}

#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
// Each formula is written back as it was written, unless what follows it
// now would change how it reads; dollars of text are escaped.
TEST(MathExtension, WritesFormulasBack) {
  const struct {
    const char *markdown, *commonmark;
  } cases[] = {
      {"$x$ $`a$b`$ $$y$$\n", "$x$ $`a$b`$ $$y$$\n"},
      {"\\$5 and \\$6\n", "\\$5 and \\$6\n"},
      {"$x$&#49;\n", "$`x`$1\n"},
      {"$`` a`b ``$\n", "$``a`b``$\n"},
      {"$` `` `$\n", "$``` `` ```$\n"},
      {"```math\na\n```\n", "```math\na\n```\n"},
      {"```math\n```x\n```\n", "````math\n```x\n````\n"},
      {"$$a$$\n", "$$a$$\n"},
      // The lines of a formula are indented: at a line's start they could
      // begin a block.
      {"$$\n\t~~~\n    - a\n$$\n", "$$\n    ~~~\n    - a\n    $$\n"},
      {"x $$a\n    # b$$\n", "x $$a\n    # b$$\n"},
      // A blank line in a fence is the TeX's.
      {"```math\n\n```\n", "```math\n\n```\n"},
      // A formula is punctuation to the emphasis runs beside it.
      {"_$*$*(*_\n", "*$*$_(_*\n"},
      {"*<**$*$**\n", "\\*\\<**$*$**\n"},
      {"| a |\n|---|\n| $x\\|y$ |\n", "| a      |\n| ------ |\n| $x\\|y$ |\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(pack_cases::render(c.markdown, S_attach_with_gfm,
                                 ledra_render_commonmark),
              c.commonmark)
        << c.markdown;
    roundtrip::expect(c.markdown, c.markdown, {0, 20}, {0, LEDRA_OPT_SMART},
                      S_attach_with_gfm);
  }
}
#endif

TEST(MathExtension, AccessorsAndTypes) {
  roundtrip::parsed p("$a$ $$b$$\n\n$$c$$\n\n```math\nd\n```\n", 0, S_attach);
  ledra_node *para = ledra_node_first_child(p.doc);
  ledra_node *a = ledra_node_first_child(para);
  ledra_node *b = ledra_node_last_child(para);
  ledra_node *c = ledra_node_next(para);
  ledra_node *d = ledra_node_next(c);
  EXPECT_EQ(ledra_node_get_type(a), ledra_extensions_math_type());
  EXPECT_EQ(ledra_node_get_type(b), ledra_extensions_math_type());
  EXPECT_EQ(ledra_node_get_type(c), ledra_extensions_math_block_type());
  EXPECT_EQ(ledra_node_get_type(d), ledra_extensions_math_block_type());
  EXPECT_STREQ(ledra_node_get_type_string(a), "math");
  EXPECT_STREQ(ledra_node_get_type_string(c), "math_block");
  EXPECT_STREQ(ledra_extensions_math_get_tex(a), "a");
  EXPECT_STREQ(ledra_extensions_math_get_tex(b), "b");
  EXPECT_STREQ(ledra_extensions_math_get_tex(c), "c");
  EXPECT_STREQ(ledra_extensions_math_get_tex(d), "d\n");
  EXPECT_EQ(ledra_extensions_math_is_display(a), 0);
  EXPECT_EQ(ledra_extensions_math_is_display(b), 1);
  EXPECT_EQ(ledra_extensions_math_is_display(c), 1);
  EXPECT_EQ(ledra_extensions_math_is_display(d), 1);
  EXPECT_EQ(ledra_extensions_math_get_tex(para), nullptr);
  EXPECT_EQ(ledra_extensions_math_is_display(nullptr), 0);
  // Formulas hold no nodes.
  EXPECT_FALSE(ledra_node_can_contain_type(c, LEDRA_NODE_TEXT));
  EXPECT_EQ(ledra_node_get_start_line(c), 3);
}

// A formula runs from its first dollar to its last, over lines too, and
// what follows one over lines is placed on the line it is on.
TEST(MathExtension, SourcePositions) {
  const std::string xml =
      pack_cases::xml("A $x$ b $$y\nz$$ and\n\nx $`a\nb`$ c $$$\n", S_attach,
                      LEDRA_OPT_SOURCEPOS);
  for (const char *element : {
           "<math sourcepos=\"1:3-1:5\" mode=\"inline\">x</math>",
           "<math sourcepos=\"1:9-2:3\" mode=\"display\">y\nz</math>",
           "<text sourcepos=\"2:4-2:7\"> and</text>",
           "<math sourcepos=\"4:3-5:3\" mode=\"inline\">a b</math>",
           "<text sourcepos=\"5:4-5:9\"> c $$$</text>",
       })
    EXPECT_NE(xml.find(element), std::string::npos) << element << "\n" << xml;
}

// The scanner alone: where a formula opening at 0 ends.
int32_t S_end(const char *text) {
  ledra::extensions::math_memo memo;
  memo.reset();
  ledra::extensions::math_span span;
  bool found = ledra::extensions::scan_math(
      reinterpret_cast<const unsigned char *>(text),
      static_cast<int32_t>(strlen(text)), 0, &memo, &span);
  return found ? span.end : -1;
}

TEST(MathRules, WhereFormulasEnd) {
  EXPECT_EQ(S_end("$a$"), 3);
  EXPECT_EQ(S_end("$a$ $b$"), 3);
  EXPECT_EQ(S_end("$a $b$"), 6);
  EXPECT_EQ(S_end("$a$1$"), 5);
  EXPECT_EQ(S_end("$a\\$b$"), 6);
  EXPECT_EQ(S_end("$a`b$"), -1);
  EXPECT_EQ(S_end("$$a$$$"), 5);
  EXPECT_EQ(S_end("$$a\\$$$"), 7);
  EXPECT_EQ(S_end("$`a`$"), 5);
  EXPECT_EQ(S_end("$`a``$"), -1);
  EXPECT_EQ(S_end("$``a`b``$"), 9);
  EXPECT_EQ(S_end("$`a` $"), -1);
  EXPECT_EQ(S_end("$$$a$$$"), -1);
}

// A failed scan teaches the later ones: the many openers of a long line
// without a closer are answered without reading the line again.
TEST(MathRules, FailedScansAreNotRepeated) {
  std::string line = "$$b ";
  for (int i = 0; i < 1000; i++)
    line += "$a ";
  line += "`";
  ledra::extensions::math_memo memo;
  memo.reset();
  ledra::extensions::math_span span;
  const auto *text = reinterpret_cast<const unsigned char *>(line.data());
  int32_t length = static_cast<int32_t>(line.size());
  for (int32_t pos = 0; pos < length; pos++) {
    if (text[pos] == '$' && (pos == 0 || text[pos - 1] != '$')) {
      EXPECT_FALSE(
          ledra::extensions::scan_math(text, length, pos, &memo, &span))
          << pos;
    }
  }
  EXPECT_EQ(memo.inline_fails_before, length - 1);
  EXPECT_EQ(memo.display_fails_before, length - 1);
}

} // namespace
