// Tests of the emphasis planner, through the CommonMark writer: a table of
// the hard shapes, each of which must read back to the same tree at every
// width and option set, the spellings the planner picks for a few, and
// the trees the reader cannot make.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "ledra.h"
#include "roundtrip_expect.h"
#include "test_support.h"

namespace {

void S_expect_round_trip(const std::string &md) {
  roundtrip::expect(
      md, md, {0, 20},
      {0, LEDRA_OPT_SMART, LEDRA_OPT_FOOTNOTES, LEDRA_OPT_LIBERAL_HTML_TAG});
}

std::string S_long(const std::string &open, const std::string &middle,
                   const std::string &close, int times) {
  std::string s;
  for (int i = 0; i < times; ++i)
    s += open;
  s += middle;
  for (int i = 0; i < times; ++i)
    s += close;
  return s;
}

TEST(EmphasisPlan, HardShapesReadBack) {
  const char *const cases[] = {
      // Directly nested emphasis and strong: delimiter runs that touch
      // would be read as one run and paired anew.
      "*******of*o****",
      "***x***",
      "*_x_*",
      "**__x__**",
      "_*a*_",
      "*a*_b_*",
      "_*foo\xC3\xA9_*foo*_",
      "oo\\*fo[*rba****",
      "*_b_*c**",
      "____[foo]: /ur____",
      "**a *b* c**",
      "x*a**b*y*",
      // Runs that the flanking rules would not let open or close where
      // they land: a space or letter beside them becomes a reference.
      "***a*a*",
      "_*\xEF\xBF\xBD*\xEF\xBF\xBD_",
      "*\xC3\xB4**F***",
      "*&#32;a&#32;*",
      "a*&#32;b*",
      "*\"a\"*b",
      "a**\"b\"**c",
      "_*\"x\"*_",
      // Emphasis nested as first children with punctuation around its
      // inner runs: levels share runs so that each run pairs with its own.
      "_______,______",
      "______,_______",
      "*******.******",
      "___^_;_`_",
      "____^_^___",
      "___+___\xC3\x9E.______",
      "_>___\xC3\x87_+_<__",
      "_____$___`__",
      "***<*[*[*",
      // A hard break first in emphasis takes the backslash form.
      "_\\\n\xC2\xBB_",
      // Chains deeper than any fixed plan, with what the reader left of
      // the runs beside them ("*" in "**\t*" is a run's last delimiter):
      // written back into the runs, they keep the runs' lengths and sides.
      "*********************a***:******************",
      "******a***a*******a**",
      "*****(**a*****a**",
      "a\t*******.******",
      "a**********************a***************a**************",
      "a*****a**a**a",
      "a***a***a*a*a**",
      "**\t*************************.************************",
      // Text of delimiters of which the source had some escaped: written
      // into the runs beside it but for those, or not at all.
      "\\*************a*a**a****",
      "\\***a**+*******\"******",
      "*************a*\\**********[**",
      "*\\*******a*****\"***",
      "********a*a\\*****a************",
      // Chains of strong emphasis inside emphasis merge into runs whose
      // outermost node alone is emphasis, and a run between punctuation
      // stops short of a multiple of three (the rule of three would keep
      // it from its closing run).
      "__*****a*****__",
      "_*******a*a******_",
      "___**************************a***************************_(__",
      "*a*_______%______",
      "\\********a*a***************a*a*",
      // The escaped delimiters of a text keep it apart from the run
      // before it.
      "*\\*********a******a*a",
      // Shapes that only a change of character at the run where the
      // check fails spells, and text of delimiters between runs of both
      // characters, which joins the run of its own.
      "*a *a**a *a***a*a^_`_*",
      "_a_*_*_a**a*a***",
      "*[__(_a__)__*",
      // Few nodes in a short block: every choice of characters is tried.
      "**___+____a__+____**",
      "*a *_______;______**",
      "__)__a_(__)__*a*",
      "*[__a_(__[__*",
      "___[___*a*_______",
      "*___[__(__(__*",
      "_\\*******a*a\\***\\a*a*_",
      // Emphasis outside any other that needs a plan of its own: a long
      // chain as one run beside others that alternate.
      "*\\***********a****************x*a*x",
      "\\*******************a*a****x(*****/x******.************x*x",
      "******a*a\\*******************.**(**x*\\a**************x*",
      // What the reader leaves of the runs of one may pair with the next.
      "***+***********a*************__________]___",
      // Emphasis in links pairs within the link's text.
      "[*a*](/u) *[b](/v)*",
      "*[**a**](/u)*",
      "**[*a*](/u)**b",
  };
  for (const char *md : cases)
    S_expect_round_trip(md);
}

// However deep the nesting, the plan has no limit: long chains are
// written as long runs, and planning stays linear (the pathological
// benchmark measures it).
TEST(EmphasisPlan, DeepChainsReadBack) {
  const std::string cases[] = {
      S_long("*", "a", "*", 2001),
      S_long("**", "a", "**", 1000),
      S_long("_", ".", "_", 999),
      S_long("*", "a*", "", 1000) + S_long("", "", "*", 1000),
      S_long("*_", "a", "_*", 500),
      S_long("**", ",", "**", 300) + "\\_",
  };
  for (const std::string &md : cases)
    S_expect_round_trip(md);
}

std::string S_cm(const std::string &md) {
  return test_support::text_of(ledra_render_commonmark, md, 0, 0);
}

// Node by node alternation where it reads back; one character for a whole
// chain, and the reader's leftovers back in the runs, where it does not.
TEST(EmphasisPlan, Spellings) {
  struct spelling {
    const char *md, *written;
  };
  const spelling cases[] = {
      {"*a* **b**", "*a* **b**\n"},
      {"***x***", "*__x__*\n"},
      {"_*a*_", "*_a_*\n"},
      {"**a *b* c**", "**a *b* c**\n"},
      {"*&#32;a&#32;*", "*&#32;a&#32;*\n"},
      {"***a**", "\\***a**\n"},
      {"*******.******", "*******.******\n"},
      {"[*a*](/u) *[b](/v)*", "[*a*](/u) *[b](/v)*\n"},
      // A hard break right after an opening run takes the backslash form,
      // which the run sees as punctuation.
      {"_\\\nb_", "*\\\nb*\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S_cm(c.md), c.written) << c.md;
}

// Emphasis with no content cannot be written: its two runs touch and read
// back as one run of text.  The writer writes its delimiters all the same.
TEST(EmphasisPlan, EmphasisWithoutContentCannotBeSpelled) {
  ledra_node *doc = ledra_node_new(LEDRA_NODE_DOCUMENT);
  ledra_node *paragraph = ledra_node_new(LEDRA_NODE_PARAGRAPH);
  ledra_node_append_child(doc, paragraph);
  ledra_node_append_child(paragraph, ledra_node_new(LEDRA_NODE_STRONG));
  char *cm = ledra_render_commonmark(doc, 0, 0);
  EXPECT_STREQ(cm, "****\n");
  ledra_get_default_mem_allocator()->free(cm);
  ledra_node_free(doc);
}

// Emphasis right inside emphasis and right around a link, as the
// extension pack's bare e-mail autolinks give it ("_[__a@a.a_(__"): every
// form of a link begins and ends with punctuation ("<", ">", "[", ")"),
// so the runs on both sides of the inner emphasis can also close, and
// each pairs with the outer run whichever characters are chosen.
TEST(EmphasisPlan, EmphasisTightAroundALinkCannotBeSpelled) {
  auto text = [](const char *s) {
    ledra_node *t = ledra_node_new(LEDRA_NODE_TEXT);
    ledra_node_set_literal(t, s);
    return t;
  };
  ledra_node *doc = ledra_node_new(LEDRA_NODE_DOCUMENT);
  ledra_node *paragraph = ledra_node_new(LEDRA_NODE_PARAGRAPH);
  ledra_node *outer = ledra_node_new(LEDRA_NODE_EMPH);
  ledra_node *middle = ledra_node_new(LEDRA_NODE_EMPH);
  ledra_node *inner = ledra_node_new(LEDRA_NODE_EMPH);
  ledra_node *link = ledra_node_new(LEDRA_NODE_LINK);
  ledra_node_set_url(link, "mailto:a@a.a");
  ledra_node_append_child(link, text("a@a.a"));
  ledra_node_append_child(inner, link);
  ledra_node_append_child(middle, inner);
  ledra_node_append_child(middle, text("("));
  ledra_node_append_child(outer, text("["));
  ledra_node_append_child(outer, middle);
  ledra_node_append_child(paragraph, outer);
  ledra_node_append_child(doc, paragraph);
  char *html = ledra_render_html(doc, 0, nullptr);
  char *cm = ledra_render_commonmark(doc, 0, 0);
  char *again = ledra_markdown_to_html(cm, strlen(cm), 0);
  EXPECT_STREQ(html, "<p><em>[<em><em><a href=\"mailto:a@a.a\">a@a.a</a></em>"
                     "(</em></em></p>\n");
  EXPECT_STRNE(again, html) << cm;
  for (char *s : {html, cm, again})
    ledra_get_default_mem_allocator()->free(s);
  ledra_node_free(doc);
}

} // namespace
