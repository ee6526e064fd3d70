// Tests of the LaTeX writer: the special characters, the mapping of the
// block and inline nodes, footnotes, and (when pdflatex is installed) that
// the output of every CommonMark example and footnote case compiles inside
// a minimal document.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <string>

#include "example_corpus.h"
#include "test_support.h"

namespace {

std::string S_latex(const std::string &md, int options = 0, int width = 0) {
  return test_support::text_of(ledra_render_latex, md, options, width);
}

TEST(LatexWriter, SpecialCharacters) {
  struct Case {
    const char *md;
    const char *expected;
  };
  const Case cases[] = {
      {"\\# \\$ % & \\~ \\_ \\^ \\\\ { }",
       "\\# \\$ \\% \\& \\textasciitilde{} \\_ \\^{} \\textbackslash{} \\{ "
       "\\}\n"},
      {"\"a\" 'b' < > \\| \\[x\\]",
       "\\textquotedbl{}a\\textquotedbl{} \\textquotesingle{}b"
       "\\textquotesingle{} \\textless{} \\textgreater{} \\textbar{} "
       "{[}x{]}\n"},
      {"a--b", "a-{}-b\n"},
      {"a\xC2\xA0"
       "b",
       "a~b\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_latex(c.md), c.expected) << c.md;
  EXPECT_EQ(S_latex("\"a\" 'b' -- --- ...", LEDRA_OPT_SMART),
            "``a'' `b' -- --- \\ldots{}\n");
  EXPECT_EQ(S_latex("[a_b](http://x/a_b%7e)"),
            "\\href{http://x/a_b\\%7e}{a\\_b}\n");
}

TEST(LatexWriter, Nodes) {
  struct Case {
    const char *md;
    const char *expected;
  };
  const Case cases[] = {
      {"# A\n###### F", "\\section{A}\n\n{F}\n"},
      {"> q", "\\begin{quote}\nq\n\n\\end{quote}\n"},
      {"- a\n\n  3. b", "\\begin{itemize}\n\\item a\n\n\\begin{enumerate}\n"
                        "\\setcounter{enumi}{2}\n\\item b\n\n"
                        "\\end{enumerate}\n\n\\end{itemize}\n"},
      {"1. a\n\n   3. b", "\\begin{enumerate}\n\\item a\n\n\\begin{enumerate}"
                          "\n\\setcounter{enumii}{2}\n\\item b\n\n"
                          "\\end{enumerate}\n\n\\end{enumerate}\n"},
      {"    x", "\\begin{verbatim}\nx\n\\end{verbatim}\n"},
      // A code block cannot end its environment early and run commands.
      {"    a\\end{verbatim}\\input{x}",
       "\\begin{verbatim}\na\n\\end{verbatim}\n"
       "\\texttt{\\textbackslash{}end\\{verbatim\\}}\n"
       "\\begin{verbatim}\n\\input{x}\n\\end{verbatim}\n"},
      {"*e* **s** `c`", "\\emph{e} \\textbf{s} \\texttt{c}\n"},
      {"![alt](i.png)", "\\protect\\includegraphics{i.png}\n"},
      {"<http://a.b>", "\\url{http://a.b}\n"},
      {"[http://a.b](http://a.b \"t\")", "\\href{http://a.b}{http://a.b}\n"},
      {"<a@b.c>", "\\href{mailto:a@b.c}\\nolinkurl{a@b.c}\n"},
      {"[t](#sec)", "\\protect\\hyperlink{sec}{t}\n"},
      {"[t](rel/path)", "{t}\n"},
      {"a\\\nb", "a\\\\\nb\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_latex(c.md), c.expected) << c.md;
}

// A note is written at its first reference; later references, and those
// where \footnote cannot stand (another note, a heading, a link's text),
// write the mark alone, the note following the block as \footnotetext.
const struct {
  const char *md;
  const char *expected;
} FOOTNOTE_CASES[] = {
    {"Text[^1] more.\n\n[^1]: Note.\n", "Text\\footnote[1]{Note.} more.\n"},
    {"a[^x] b[^x]\n\n[^x]: N\n",
     "a\\footnote[1]{N} b\\mbox{\\protect\\footnotemark[1]}\n"},
    {"a[^x]\n\n[^x]: N[^y]\n\n[^y]: M[^x]\n",
     "a\\footnote[1]{N\\mbox{\\protect\\footnotemark[2]}}\n\n"
     "\\footnotetext[2]{M\\mbox{\\protect\\footnotemark[1]}}\n"},
    {"# H[^x]\n\n[^x]: N\n", "\\section{H\\mbox{\\protect\\footnotemark[1]}}"
                             "\n\n\\footnotetext[1]{N}\n"},
    {"[t[^x]](http://a.b) c[^x]\n\n[^x]: N\n",
     "\\href{http://a.b}{t\\mbox{\\protect\\footnotemark[1]}} "
     "c\\mbox{\\protect\\footnotemark[1]}\n\n\\footnotetext[1]{N}\n"},
    {"- a[^x]\n\n[^x]: N\n\n    two\n",
     "\\begin{itemize}\n\\item a\\footnote[1]{N\n\ntwo}\n\n\\end{itemize}\n"},
    // verbatim cannot stand in an argument.
    {"a[^x]\n\n[^x]: N\n\n        c  d\n        $e\n",
     "a\\footnote[1]{N\n\n\\par\\noindent\n\\mbox{}\\texttt{c~~d}\\\\\n"
     "\\mbox{}\\texttt{\\$e}\n\\par}\n"},
    // An unreferenced note is not written.
    {"a\n\n[^x]: N\n", "a\n"},
};

TEST(LatexWriter, Footnotes) {
  for (const auto &c : FOOTNOTE_CASES)
    EXPECT_EQ(S_latex(c.md, LEDRA_OPT_FOOTNOTES), c.expected) << c.md;
  // A reference that names no note of the document (a tree built by
  // hand) shows its literal.
  ledra_node *doc = ledra_node_new(LEDRA_NODE_DOCUMENT);
  ledra_node *para = ledra_node_new(LEDRA_NODE_PARAGRAPH);
  ledra_node *ref = ledra_node_new(LEDRA_NODE_FOOTNOTE_REFERENCE);
  ASSERT_TRUE(ledra_node_set_literal(ref, "7"));
  ASSERT_TRUE(ledra_node_append_child(para, ref));
  ASSERT_TRUE(ledra_node_append_child(doc, para));
  EXPECT_EQ(test_support::take_string(ledra_render_latex(doc, 0, 0)),
            "{[}7{]}\n");
  ledra_node_free(doc);
}

// The document the README names: the packages the output needs.  Code
// points outside Latin-1 have no glyph in the default fonts; naming them is
// the document's business, not the fragment's.
std::string S_document(const std::string &body) {
  std::string doc = "\\documentclass{article}\n"
                    "\\usepackage[utf8]{inputenc}\n"
                    "\\usepackage[T1]{fontenc}\n"
                    "\\usepackage{graphicx}\n"
                    "\\usepackage{hyperref}\n"
                    // The examples' images do not exist: a box stands in.
                    "\\renewcommand\\includegraphics[2][]{\\fbox{image}}\n";
  std::set<uint32_t> declared;
  for (size_t i = 0; i < body.size();) {
    unsigned char b = static_cast<unsigned char>(body[i]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len && i + k < body.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(body[i + k]) & 0x3F);
    i += static_cast<size_t>(len);
    if (c < 0x100 || !declared.insert(c).second)
      continue;
    char decl[64];
    snprintf(decl, sizeof decl, "\\DeclareUnicodeCharacter{%04X}{?}\n",
             static_cast<unsigned>(c));
    doc += decl;
  }
  return doc + "\\begin{document}\n" + body + "\\end{document}\n";
}

// All examples go into one document, each after a comment naming it, so
// that one pdflatex run checks them all; on an error the log says where.
TEST(LatexWriter, PdflatexCompilesEveryExample) {
  if (system("command -v pdflatex >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdflatex is not installed";
  char dir[] = "/tmp/ledra-latex-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (int width : {0, 20}) {
    std::string body;
    for (const auto &ex : example_corpus::all())
      body += "% example " + std::to_string(ex.number) + "\n" +
              S_latex(ex.markdown, 0, width) + "\n";
    for (const auto &c : FOOTNOTE_CASES)
      body +=
          "% footnotes\n" + S_latex(c.md, LEDRA_OPT_FOOTNOTES, width) + "\n";
    const std::string tex = std::string(dir) + "/doc.tex";
    FILE *f = fopen(tex.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string doc = S_document(body);
    fwrite(doc.data(), 1, doc.size(), f);
    fclose(f);
    const std::string cmd = std::string("cd ") + dir +
                            " && pdflatex -halt-on-error -interaction="
                            "nonstopmode doc.tex >pdflatex.txt 2>&1";
    const int status = system(cmd.c_str());
    std::string log;
    if (status != 0) {
      log = test_support::read_file(std::string(dir) + "/pdflatex.txt");
      if (log.size() > 3000)
        log = log.substr(log.size() - 3000);
    }
    EXPECT_EQ(status, 0) << "width " << width << "\n" << log;
  }
  if (!HasFailure()) {
    ASSERT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
  }
}

} // namespace
