// Tests of the man writer: the escapes roff needs, the request layout,
// and that groff accepts the output of every CommonMark example without a
// warning.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "example_corpus.h"
#include "test_support.h"

namespace {

std::string S_man(const std::string &md, int options = 0, int width = 0) {
  return test_support::text_of(ledra_render_man, md, options, width);
}

TEST(ManWriter, Escapes) {
  struct Case {
    const char *md;
    int width;
    const char *expected;
  };
  const Case cases[] = {
      {"a-b", 0, ".PP\na\\-b\n"},
      {"\\.x", 0, ".PP\n\\&.x\n"},
      {"'x", 0, ".PP\n\\&'x\n"},
      {"a.b 'c'", 0, ".PP\na.b 'c'\n"},
      {"a\\\\b", 0, ".PP\na\\eb\n"},
      {"a\n.b", 0, ".PP\na\n\\&.b\n"},
      // Wrapping never puts a "." or "'" at a line start.
      {"aaaa bbbb .cc", 6, ".PP\naaaa\nbbbb .cc\n"},
      {"\"a\" -- b", 0, ".PP\n\\[lq]a\\[rq] \\[en] b\n"},
  };
  for (const auto &c : cases) {
    const int options = strstr(c.md, "\"a\"") ? LEDRA_OPT_SMART : 0;
    EXPECT_EQ(S_man(c.md, options, c.width), c.expected) << c.md;
  }
}

TEST(ManWriter, Layout) {
  EXPECT_EQ(S_man("- a\n\n  b\n"), ".IP \\[bu] 2\na\n.PP\nb\n");
  EXPECT_EQ(S_man("3. a\n4. b\n"), ".IP \"3.\" 4\na\n.IP \"4.\" 4\nb\n");
  EXPECT_EQ(S_man("# A\n## B\n###### C\n"), ".SH\nA\n.SS\nB\n.SS\nC\n");
  EXPECT_EQ(S_man("a\\\nb"), ".PP\na\n.PD 0\n.P\n.PD\nb\n");
  EXPECT_EQ(S_man("a\nb", LEDRA_OPT_HARDBREAKS), ".PP\na\n.PD 0\n.P\n.PD\nb\n");
  EXPECT_EQ(S_man("[t](/u)"), ".PP\nt (/u)\n");
}

// A visible mark at each reference; the notes after the text, each
// tagged with its mark.
const struct {
  const char *md;
  const char *expected;
} FOOTNOTE_CASES[] = {
    {"Text[^1] more.\n\n[^1]: Note.\n",
     ".PP\nText[1] more.\n.IP \"[1]\" 4\nNote.\n"},
    {"a[^x] b[^y] c[^x]\n\n[^x]: N[^y]\n\n    two\n\n[^y]: M\n",
     ".PP\na[1] b[2] c[1]\n.IP \"[1]\" 4\nN[2]\n.PP\ntwo\n"
     ".IP \"[2]\" 4\nM\n"},
    {"# H[^x]\n\n[^x]: .N\n", ".SH\nH[1]\n.IP \"[1]\" 4\n\\&.N\n"},
};

TEST(ManWriter, Footnotes) {
  for (const auto &c : FOOTNOTE_CASES)
    EXPECT_EQ(S_man(c.md, LEDRA_OPT_FOOTNOTES), c.expected) << c.md;
}

bool S_have_groff() { return system("command -v groff >/dev/null 2>&1") == 0; }

// groff with all warnings on reads the pages of all examples, one after
// another in one file, and must say nothing on standard error.  A warning
// names its line, which the table of first lines turns into an example.
TEST(ManWriter, GroffAcceptsEveryExample) {
  if (!S_have_groff())
    GTEST_SKIP() << "groff is not installed";
  char dir[] = "/tmp/ledra-man-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string page = std::string(dir) + "/page.man";
  const std::string err = std::string(dir) + "/stderr";
  for (int width : {0, 20}) {
    std::string man = ".TH T 1\n";
    std::vector<std::pair<int, int>> first_lines; // (line, example)
    int line = 2;
    for (const auto &ex : example_corpus::all()) {
      first_lines.push_back({line, ex.number});
      const std::string body = ".SH\n" + S_man(ex.markdown, 0, width);
      man += body;
      line += static_cast<int>(std::count(body.begin(), body.end(), '\n'));
    }
    for (const auto &c : FOOTNOTE_CASES)
      man += ".SH\n" + S_man(c.md, LEDRA_OPT_FOOTNOTES, width);
    FILE *f = fopen(page.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(man.data(), 1, man.size(), f);
    fclose(f);
    const std::string cmd = "groff -man -ww -z -Tutf8 " + page + " 2>" + err;
    EXPECT_EQ(system(cmd.c_str()), 0);
    const std::string warnings = test_support::read_file(err);
    int example = 0;
    size_t at = warnings.find("page.man:");
    if (at != std::string::npos) {
      const int bad = atoi(warnings.c_str() + at + 9);
      for (const auto &fl : first_lines)
        if (fl.first <= bad)
          example = fl.second;
    }
    EXPECT_EQ(warnings, "") << "width " << width << ", first warning in "
                            << "example " << example;
  }
  unlink(page.c_str());
  unlink(err.c_str());
  rmdir(dir);
}

} // namespace
