// Tests of the CommonMark writer.  The main proof is the round trip: every
// CommonMark example and every Markdown document under /usr/share/doc is
// parsed, written, parsed again and compared by HTML, with and without
// wrapping, smart punctuation and footnotes; writing the second tree must
// give the same text.  Tables of cases cover the writer's own choices.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "example_corpus.h"
#include "roundtrip_expect.h"
#include "test_support.h"

namespace example_corpus {
void PrintTo(const Example &ex, std::ostream *os) {
  *os << "example " << ex.number;
}
} // namespace example_corpus

namespace {

using example_corpus::Example;

constexpr int WIDTHS[] = {0, 20};

void S_expect_round_trip(const std::string &md, const std::string &name) {
  roundtrip::expect(md, name, {0, 20},
                    {0, LEDRA_OPT_SMART, LEDRA_OPT_FOOTNOTES,
                     LEDRA_OPT_SMART | LEDRA_OPT_FOOTNOTES});
}

class RoundTrip : public ::testing::TestWithParam<Example> {};

// No example needs an exception: every tree the parser makes from them
// has a CommonMark spelling.
TEST_P(RoundTrip, SameHtmlAndStableText) {
  const Example &ex = GetParam();
  S_expect_round_trip(ex.markdown, "example " + std::to_string(ex.number));
}

INSTANTIATE_TEST_SUITE_P(Examples, RoundTrip,
                         ::testing::ValuesIn(example_corpus::all()),
                         [](const ::testing::TestParamInfo<Example> &p) {
                           return "example_" + std::to_string(p.param.number);
                         });

// Every regular *.md file under a directory, in byte order of path, the
// way the benchmark corpus is built.  Symbolic links are not followed.
void S_find_markdown(const std::string &dir, std::vector<std::string> &out) {
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode))
      S_find_markdown(path, out);
    else if (S_ISREG(st.st_mode) && name.size() > 3 &&
             name.compare(name.size() - 3, 3, ".md") == 0)
      out.push_back(path);
  }
  closedir(d);
}

std::string S_read(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return text;
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, got);
  fclose(f);
  return text;
}

TEST(RoundTripCorpus, MarkdownDocumentationOnTheMachine) {
  std::vector<std::string> files;
  S_find_markdown("/usr/share/doc", files);
  std::sort(files.begin(), files.end());
  if (files.empty())
    GTEST_SKIP() << "no Markdown documents under /usr/share/doc";
  for (const auto &path : files)
    S_expect_round_trip(S_read(path), path);
}

// Trees the examples do not make but the fuzzer did: each must survive the
// round trip at every width and option set.
TEST(RoundTrip, WriterCases) {
  const char *const cases[] = {
      // Loose lists whose items ask for no blank line themselves.
      "- a\n-\n\n- b\n",
      "*\n\n* c\n",
      // A list that opens an item, and the item's text after it.
      "- foo\n- -\n   bar\n",
      "1. - a\n\n   b\n",
      // Bullets that share a marker line are no thematic break.
      "- * + *\n\n- * * *\n",
      // Hard breaks where the line is still empty.
      "- a\n----\n  \\\n---- b\n",
      "a\\\n\\\nb\n",
      // A space after a tab is no place to wrap.
      "aaaaaaaaaaaaaaaaaa\t bbbb\n",
      // Line ends and a byte order mark that come from references.
      "a&#xa;b &#13;c\n",
      "\n&#xFEFF;x\n",
      // Raw HTML that would start an HTML block on a line of its own.
      "a\n    <td>\nb\n",
      "a\n<span>\n<div>\n",
      // A paragraph that begins with a raw tag: wrapped right after it,
      // the tag alone on its line would begin an HTML block.
      "<a aaaa=a> bbbbbbbbbbbbbbbbbbb cc\n",
      "- <a aaaa=a> bbbbbbbbbbbbbbbbbbbbbb cc\n",
      // Raw inline HTML across lines: ">" or "-" would begin a block.
      "<t\n    >\n",
      "<t\nr>\n-\n",
      "a <b\n- c>\n",
      // Raw HTML that only its end marker closes, last in an item: a
      // blank line after it would join the block.
      "- <!A\nb\n",
      "- <?\nb\n",
      "[^1]\n\n[^1]: <!--\nb\n",
      // Followed by a block of the item after it, such HTML ends with the
      // item, and no blank line may come before that block.
      "- <script\n```\n",
      "- <!--\n```\n",
      "- <script\n- b\n\n- c\n",
      "> - <script\n\n---\n",
      // "&" that would start an entity in a destination or title, and the
      // later lines of a title, which would begin blocks.
      "[x](/u\\&amp;v \"a\\&amp;b\")\n",
      "[](a \"\n    - \")",
      "[](a \"x\n    # b\n1. c\n===\n```\n\")",
      // A paragraph that was a tag alone after a reference definition;
      // a tag that goes on to the next line is none.
      "[a]: /u\n<a>\n",
      "<a\na>\n'\n",
      "<a a=\"\n\">\n*\n",
      // A list whose empty last item comes before a block of a loose item.
      "- +\n\n  a\n",
      // An HTML block that opens an item with a space of its own.
      "-\n   <!--\n",
      // Such a block runs on to its item's end, and the paragraph after
      // the list follows it with no blank line.
      "-\n   <!--\n--\n",
      // An empty item right after a paragraph in a tight item (the
      // source's item held a reference definition).
      "- a\n  - [a]: x\n",
      "- a\n  1. [a]: x\n  2. b\n",
      // HTML that ran to the end of its container with blank lines: they
      // are written with it, and no other blank line follows.
      "<pre\n\n",
      "> <pre\n>\n\nb\n",
      "- <pre\n\n  x\n\nb",
      "- <pre\n\n- b\n",
      // A blank line after a code or HTML block in a block quote keeps the
      // quote's marker.
      ">     )]\n>b\n",
      "> <div>\n>\n> b\n",
      ">     a\n>\n>     b\n>\n> c\n",
      // Two lists in one item, the first opening it.
      "- +\n  -\n",
      "- * a\n  - b\n",
      // Code blocks one after the other, and an info string's escapes.
      "```\naa\n```\n```\nb\n",
      "\tx\n```\n\ty\n",
      "```\\\\.\n```\n",
      "``` a&amp;b\\*\n```\n",
  };
  for (const char *md : cases)
    S_expect_round_trip(md, md);
}

// The liberal raw HTML pattern reads to the last ">" of a line, so the
// writer keeps the lines a paragraph had.
TEST(RoundTrip, LiberalHtmlTagsKeepTheirLines) {
  const char *const cases[] = {
      "<x\"y> a\nb>\n",
      "# <x\"y> a\n",
      "Foo <x\"y>\nb> c\n===\n",
      "aaaa <x\"y> bbbb cccc dddd eeee ffff\ngggg > hhhh\n",
      // A code span's line end is a space in the tree.
      "<x\"y> `a\nb> c`\n",
      "<x\"y> `\nb>`\n",
      "# <x\"y> `a b>`\n",
      "<a aaaa=a> >  >",
      // After a raw tag on its line, a code span takes a line of its own:
      // a ">" later on the line would join the tag.
      "<\">`\n`<a>",
      "<\">`a\nb`<a>",
      // A code span after a raw tag may begin its own line with "#" where
      // no heading can begin.
      "< >`\n#>`",
      "<*>`\n<>`",
      "<:>`\n:>`",
      // Kept at a line start, a code span of three backticks is no fence.
      "a\r\t```aaaaaaa aa``\n`a```",
  };
  for (const char *md : cases)
    for (int width : WIDTHS) {
      auto r = roundtrip::check(md, LEDRA_OPT_LIBERAL_HTML_TAG, width);
      EXPECT_TRUE(r.same_html && r.stable)
          << md << ", width " << width << "\n--- written:\n"
          << r.first << "--- HTML before:\n"
          << r.html1 << "--- HTML after:\n"
          << r.html2;
    }
}

std::string S_cm(const std::string &md, int options = 0, int width = 0) {
  return test_support::text_of(ledra_render_commonmark, md, options, width);
}

TEST(CommonMarkWriter, Cases) {
  struct Case {
    const char *md;
    int width;
    const char *expected;
  };
  const Case cases[] = {
      {"", 0, "\n"},
      {"a *b* **c**", 0, "a *b* **c**\n"},
      {"*_x_*", 0, "*_x_*\n"},
      {"`` a`b ``", 0, "``a`b``\n"},
      {"`` `a ``", 0, "`` `a``\n"},
      {"```py\nx\n```", 0, "``` py\nx\n```\n"},
      {"```\nx\n```", 0, "``` \nx\n```\n"},
      {"~~~\n`````\n~~~", 0, "    `````\n"},
      {"~~~\n ```` \n~~~", 0, "````` \n ```` \n`````\n"},
      {"~~~ a`b\nx\n~~~", 0, "~~~ a`b\nx\n~~~\n"},
      {"    code\n", 0, "    code\n"},
      // Adjacent lists keep apart by their marker characters.
      {"- a\n+ b", 0, "  - a\n\n  * b\n"},
      {"- a\n\n[x]: /u\n\n- b", 0, "  - a\n\n  * b\n"},
      {"1. a\n1) b", 0, "1.  a\n\n1)  b\n"},
      {"9. a\n10. b", 0, "9.  a\n10. b\n"},
      {"- a\n\n      code", 0, "  - a\n    \n        code\n"},
      {"\\- a\n\n\\+ b\n\n1\\. c\n\n\\# d", 0,
       "\\- a\n\n\\+ b\n\n1\\. c\n\n\\# d\n"},
      {"[a](/u(v) \"t\\\"\")", 0, "[a](/u\\(v\\) \"t\\\"\")\n"},
      {"<http://a.b/c>", 0, "<http://a.b/c>\n"},
      {"<a@b.c>", 0, "<a@b.c>\n"},
      {"[http://a](http://a \"t\")", 0, "[http://a](http://a \"t\")\n"},
      {"\\&amp; \\&#35;", 0, "\\&amp; \\&\\#35;\n"},
      {"a \\\nb", 0, "a \\\nb\n"},
      {"a  \nb", 0, "a  \nb\n"},
      {"Foo\nbar\n===", 0, "Foo\nbar\n===\n"},
      {"Foo\nbar\n===", 20, "# Foo bar\n"},
      // Wrapping: late, at single spaces, never before a digit or a
      // would-be marker.
      {"aaaa bbbb cccc dddd eeee", 10, "aaaa bbbb\ncccc dddd\neeee\n"},
      {"aaaa bbbb 1234", 10, "aaaa\nbbbb 1234\n"},
      {"aaaa bbbb - cc", 10, "aaaa\nbbbb - cc\n"},
      {"aaaa  bbbb cc", 10, "aaaa  bbbb\ncc\n"},
      {"> aaaa bbbb cccc", 10, "> aaaa\n> bbbb\n> cccc\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_cm(c.md, 0, c.width), c.expected) << c.md;
}

TEST(CommonMarkWriter, SmartPunctuationIsEscapedWhereItWasLiteral) {
  EXPECT_EQ(S_cm("\\\"a\\\" \\-\\- \\.\\.\\.", LEDRA_OPT_SMART),
            "\\\"a\\\" \\-- \\.\\..\n");
  EXPECT_EQ(S_cm("\"a\" -- ...", LEDRA_OPT_SMART),
            "\xE2\x80\x9C"
            "a"
            "\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\xA6\n");
}

TEST(CommonMarkWriter, FootnotesAreNumberedInOrder) {
  EXPECT_EQ(S_cm("a[^x] b[^y]\n\n[^y]: Y\n[^x]: X\n", LEDRA_OPT_FOOTNOTES),
            "a[^1] b[^2]\n\n[^1]:\n    X\n\n[^2]:\n    Y\n");
}

// Text that is not valid UTF-8 loses nothing but the bad bytes, each
// sequence turning into U+FFFD, in every text format.
TEST(TextFormats, InvalidUtf8BecomesReplacementCharacters) {
  using render_fn = char *(*)(ledra_node *, int, int);
  const std::string fffd = "\xEF\xBF\xBD";
  // roff names the character instead of writing it.
  const std::string man = "\\[uFFFD]";
  const std::pair<render_fn, std::string> formats[] = {
      {ledra_render_commonmark, "ab" + fffd + "cd" + fffd + " ef" + fffd},
      {ledra_render_latex, "ab" + fffd + "cd" + fffd + " ef" + fffd},
      {ledra_render_man, "ab" + man + "cd" + man + " ef" + man},
      {ledra_render_plaintext, "ab" + fffd + "cd" + fffd + " ef" + fffd}};
  ledra_node *doc = ledra_node_new(LEDRA_NODE_DOCUMENT);
  ledra_node *para = ledra_node_new(LEDRA_NODE_PARAGRAPH);
  ledra_node *text = ledra_node_new(LEDRA_NODE_TEXT);
  ASSERT_TRUE(ledra_node_set_literal(text, "ab\xE9"
                                           "cd\xE2\x82 ef\xFF"));
  ASSERT_TRUE(ledra_node_append_child(para, text));
  ASSERT_TRUE(ledra_node_append_child(doc, para));
  for (const auto &[f, expected] : formats) {
    char *out = f(doc, 0, 0);
    std::string s(out);
    ledra_get_default_mem_allocator()->free(out);
    EXPECT_NE(s.find(expected), std::string::npos) << s;
  }
  ledra_node_free(doc);
}

TEST(TextFormats, UseTheCallersAllocator) {
  using render_fn = char *(*)(ledra_node *, int, int, ledra_mem *);
  const render_fn formats[] = {
      ledra_render_commonmark_with_mem, ledra_render_latex_with_mem,
      ledra_render_man_with_mem, ledra_render_plaintext_with_mem};
  ledra_node *doc = ledra_parse_document("> - *a*\n", 8, 0);
  const long before = test_support::counting::live;
  for (render_fn f : formats) {
    char *out = f(doc, 0, 10, test_support::counting::mem());
    EXPECT_EQ(test_support::counting::live, before + 1);
    test_support::counting::mem()->free(out);
  }
  EXPECT_EQ(test_support::counting::live, before);
  ledra_node_free(doc);
}

// Deep nesting: the writers walk the tree without recursion, and lazy
// continuation lines keep a deeply nested paragraph's output linear.
struct deep_case {
  std::string md;
  std::string out;
};

void *S_render_deep(void *arg) {
  auto *c = static_cast<deep_case *>(arg);
  ledra_node *doc = ledra_parse_document(c->md.data(), c->md.size(), 0);
  char *cm = ledra_render_commonmark(doc, 0, 20);
  c->out = cm;
  ledra_get_default_mem_allocator()->free(cm);
  using render_fn = char *(*)(ledra_node *, int, int);
  for (render_fn f :
       {ledra_render_latex, ledra_render_man, ledra_render_plaintext}) {
    char *s = f(doc, 0, 20);
    EXPECT_LT(strlen(s), 200 * c->md.size());
    ledra_get_default_mem_allocator()->free(s);
  }
  ledra_node_free(doc);
  return nullptr;
}

TEST(TextFormats, DeepNestingOnASmallThreadStack) {
  const int depth = 5000;
  deep_case c;
  c.md.assign(depth, '>');
  c.md += " a";
  for (int i = 0; i < depth; ++i)
    c.md += "\nb c";
  c.md += "\n\n";
  for (int i = 0; i < depth; ++i)
    c.md += "- ";
  c.md += "x\n";
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, S_render_deep, &c), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // A prefix of every level on every line would be depth * depth bytes.
  EXPECT_LT(c.out.size(), 100 * c.md.size());
  ledra_node *a = ledra_parse_document(c.md.data(), c.md.size(), 0);
  ledra_node *b = ledra_parse_document(c.out.data(), c.out.size(), 0);
  char *ha = ledra_render_html(a, LEDRA_OPT_NOBREAKS, nullptr);
  char *hb = ledra_render_html(b, LEDRA_OPT_NOBREAKS, nullptr);
  EXPECT_STREQ(ha, hb);
  ledra_get_default_mem_allocator()->free(ha);
  ledra_get_default_mem_allocator()->free(hb);
  ledra_node_free(a);
  ledra_node_free(b);
}

} // namespace
