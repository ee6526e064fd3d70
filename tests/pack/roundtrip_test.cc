// The CommonMark writer with the extension pack attached: the text it
// writes for a tree parses back, with the pack, to the same HTML and writes
// the same text again, at every width.  Each case is a tree the pack's
// syntax makes and the writer once spelled wrongly.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_extensions.h"
#include "roundtrip_expect.h"

namespace {

void S_attach_pack(ledra_parser *parser) {
  ledra_extensions_attach_all(parser);
}

void S_expect_round_trip(const std::string &md) {
  roundtrip::expect(
      md, md, {0, 20, 7, 1},
      {0, LEDRA_OPT_SMART, LEDRA_OPT_FOOTNOTES, LEDRA_OPT_LIBERAL_HTML_TAG},
      S_attach_pack);
}

TEST(RoundTripWithPack, WriterCases) {
  const char *const cases[] = {
      // Pipes of text are escaped: unescaped, a paragraph's line and the
      // next could read back as a table, when the cell counts agree.
      "m|||\\||\n|-|-|-|-|-\n",
      "- a||\n|-|-\n",
      "- [a](/u \"b|c\n|-|-\nd\")\n",
      // Wrapping puts no delimiter row at a line start.
      "x `a|b :-|-: c`\n",
      // In a cell, pipes are escaped once, in text and in code spans alike.
      "| a | b |\n|-|-|\n| x\\|y | `c\\|d` |\n",
      "| a | b |\n|-|-|\n| ~~x\\|y~~ | ~~`c\\|d`~~ [a](/u\\|v \"t\\|\") |\n",
      // A table that interrupts a paragraph of a tight item follows it on
      // the next line: a blank line would make the item loose.
      "- r\n  a|b\n  -|-\n",
      "- r\n  a|b\n  -|-\n- s\n",
      // Tildes of text are escaped wherever they are, and those of a code
      // span in a strikethrough are not.
      "o\\~a~\n",
      "a~~a~b~\n",
      "~~`a~b|c`~~\n",
      // A strikethrough inside another takes the other length of run.
      "~~a~a~a~~\n",
      "~a~~a~~a~\n",
      // Text that extended autolinks refused stays text: the backslash in
      // front of a "_" further on would end the candidate there.
      "a@a.a_\n",
      "www.a.b_c and http://a.b_c\n",
      "mailto:a@b.c_\n",
      "_:a@a.a_\n",
      "_(a@a.a_\n",
      "_@a.a\n",
      // With smart punctuation the curly quotes were straight ones.
      "www.'.a and http://'\n",
      // The trigger's own backslash is not escaped again (a "." before
      // another with smart punctuation).
      "*WWW..\n",
      // An escaped "<" puts its backslash at the candidate's end.
      "www.a.<\n",
      // In a link's text a candidate is linked first and given back as
      // the text it read, escapes and all.
      "http://a(http://a#&\n",
      "[x http://a\\#](/u) [a@b.c\\_](/v)\n",
      // After raw HTML on the line, an autolink's ">" would end the tag
      // under the liberal pattern.
      "<!>a@a.a\n",
      "a<!-- aaa aa -->aaaa) http://a.a/aa/a)) http://a\n",
      // Emphasis beside tildes, punctuation to the runs beside them.
      "***=_~_>a*a*\n",
      "*****a*a\\******a**********\n",
      "******~a~******\n",
      // A task list right after another list takes the other bullet, as a
      // list of built-in items does, or the two read back as one list.
      "- a\n* [ ] b\n",
      "-\n+ [x] b\n",
      "1. a\n1) [ ] b\n",
      // Task items in nested lists line up with their lists.
      "- 2)\n  -\n  - [x] a\n",
      "1. - [\t] w\n   2)\n",
      // After a task marker only a paragraph begins, so an item that opens
      // with another block writes it on the next line, after a reference
      // definition that reads back as nothing; a table opening an item
      // puts its header row on the marker line.
      "- [ ] h\n  -\n",
      "- [x] h\n  ===\n",
      "- [ ] [a]: /u\n",
      "- [ ] [a]: /u\n\n  ```\n  x\n  ```\n\n- b\n",
      "- [ ] a|b\n  -|-\n",
      "> a|b\n> -|-\n",
      // Raw HTML that runs on to the item's end, before a block of the
      // pack.
      "- <script\n\n| a | b |\n|-|-|\n",
      "- <!--\n- [ ] b\n",
      // Task items number on from the list's start.
      "7. [ ] a\n8. [x] b\n9. [ ] c\n10. d\n",
      // A loose task list keeps its blank lines.
      "- [x] a\n\n- [ ] b\n",
  };
  for (const char *md : cases)
    S_expect_round_trip(md);
}

std::string S_render(const std::string &md,
                     char *(*render)(ledra_node *, int, int)) {
  roundtrip::parsed p(md, LEDRA_OPT_DEFAULT, S_attach_pack);
  return roundtrip::S_take(render(p.doc, LEDRA_OPT_DEFAULT, 0));
}

// Task items take the marker the library writes for any item: numbered,
// and with the bullet that keeps adjacent lists apart.
TEST(TaskItems, TakeTheLibrarysItemMarkers) {
  EXPECT_EQ(S_render("9. [ ] a\n10. [x] b\n", ledra_render_commonmark),
            "9.  [ ] a\n10. [x] b\n");
  EXPECT_EQ(S_render("- a\n* [ ] b\n", ledra_render_commonmark),
            "  - a\n\n  * [ ] b\n");
  EXPECT_EQ(S_render("9. [ ] a\n10. [x] b\n", ledra_render_plaintext),
            "9.  [ ] a\n10. [x] b\n");
}

} // namespace
