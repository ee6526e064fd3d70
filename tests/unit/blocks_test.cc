// Block structure of parsed documents, seen through the XML view: tabs and
// indentation, every container and leaf block start, finalization, lazy
// continuation, footnotes, end positions, and the block-level hooks.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "example_corpus.h"
#include "ledra.h"
#include "ledra_extension.h"
#include "node.h"
#include "parser.h"
#include "roundtrip.h"
#include "scanners.h"
#include "syntax_extension.h"
#include "test_support.h"

namespace {

// The XML between the document's start and end tags, element lines moved
// left by the document's two spaces.  Literal text keeps its own layout
// (it never starts with a raw "<", which the renderer escapes).
std::string body_xml_of(const std::string &md, int options = 0) {
  std::string xml = test_support::xml_of(md, options);
  size_t pos = xml.find(">\n", xml.find("<document")) + 2;
  if (xml.compare(pos - 3, 3, "/>\n") == 0)
    return "";
  std::string out;
  while (pos < xml.size()) {
    size_t end = xml.find('\n', pos);
    std::string line = xml.substr(pos, end - pos + 1);
    pos = end + 1;
    if (line.rfind("</document>", 0) == 0)
      break;
    size_t first = line.find_first_not_of(' ');
    bool element =
        first >= 2 && first != std::string::npos && line[first] == '<';
    out += element ? line.substr(2) : line;
  }
  return out;
}

struct Case {
  const char *name;
  const char *markdown;
  int options;
  const char *xml;
};

const Case kCases[] = {
    // Tabs, the byte-order mark and indentation.
    {"bom_on_first_line", "\xEF\xBB\xBF# h\n", 0,
     "<heading level=\"1\">\n  <text>h</text>\n</heading>\n"},
    {"bom_on_later_line_is_text", "a\n\n\xEF\xBB\xBF# h\n", 0,
     "<paragraph>\n  <text>a</text>\n</paragraph>\n"
     "<paragraph>\n  <text>\xEF\xBB\xBF# h</text>\n</paragraph>\n"},
    {"quote_then_two_tabs_is_code", ">\t\tfoo\n", 0,
     "<block_quote>\n  <code_block>  foo\n</code_block>\n</block_quote>\n"},
    {"tab_after_bullet", "-\tfoo\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n    <paragraph>\n"
     "      <text>foo</text>\n    </paragraph>\n  </item>\n</list>\n"},
    {"indented_code_keeps_tab_remainder", "  \tfoo\n", 0,
     "<code_block>foo\n</code_block>\n"},
    {"paragraph_continues_over_indent", "a\n    x\n", 0,
     "<paragraph>\n  <text>a</text>\n  <softbreak />\n  <text>x</text>\n"
     "</paragraph>\n"},

    {"invalid_utf8_replaced_when_asked",
     "a\xFF"
     "b\n",
     LEDRA_OPT_VALIDATE_UTF8,
     "<paragraph>\n  <text>a\xEF\xBF\xBD"
     "b</text>\n</paragraph>\n"},

    // List markers and content indents.
    {"ten_digits_is_no_marker", "1234567890. x\n", 0,
     "<paragraph>\n  <text>1234567890. x</text>\n</paragraph>\n"},
    {"nine_digits_start_a_list", "123456789. x\n", 0,
     "<list type=\"ordered\" start=\"123456789\" delim=\"period\" "
     "tight=\"true\">\n  <item>\n    <paragraph>\n      <text>x</text>\n"
     "    </paragraph>\n  </item>\n</list>\n"},
    {"two_cannot_interrupt_paragraph", "a\n2. x\n", 0,
     "<paragraph>\n  <text>a</text>\n  <softbreak />\n  <text>2. x</text>\n"
     "</paragraph>\n"},
    {"one_interrupts_paragraph", "a\n1) x\n", 0,
     "<paragraph>\n  <text>a</text>\n</paragraph>\n"
     "<list type=\"ordered\" start=\"1\" delim=\"paren\" tight=\"true\">\n"
     "  <item>\n    <paragraph>\n      <text>x</text>\n    </paragraph>\n"
     "  </item>\n</list>\n"},
    {"empty_item_cannot_interrupt_paragraph", "a\n*   \n", 0,
     "<paragraph>\n  <text>a</text>\n  <softbreak />\n  <text>*</text>\n"
     "</paragraph>\n"},
    {"five_spaces_after_marker_is_code", "-     x\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n"
     "    <code_block>x\n</code_block>\n  </item>\n</list>\n"},
    // An item may begin with at most one blank line: a line of spaces
    // after an empty item ends it, however far the spaces reach.
    {"empty_item_ends_at_line_of_spaces", "-\n  \n  foo\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item />\n</list>\n"
     "<paragraph>\n  <text>foo</text>\n</paragraph>\n"},
    {"empty_ordered_item_ends_at_line_of_spaces", "1.\n      \n   foo\n", 0,
     "<list type=\"ordered\" start=\"1\" delim=\"period\" tight=\"true\">\n"
     "  <item />\n</list>\n<paragraph>\n  <text>foo</text>\n</paragraph>\n"},
    {"item_with_content_continues_over_line_of_spaces", "- a\n    \n  b\n", 0,
     "<list type=\"bullet\" tight=\"false\">\n  <item>\n    <paragraph>\n"
     "      <text>a</text>\n    </paragraph>\n    <paragraph>\n"
     "      <text>b</text>\n    </paragraph>\n  </item>\n</list>\n"},
    {"content_indent_decides_nesting", "- a\n  - b\n - c\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n    <paragraph>\n"
     "      <text>a</text>\n    </paragraph>\n"
     "    <list type=\"bullet\" tight=\"true\">\n      <item>\n"
     "        <paragraph>\n          <text>b</text>\n        </paragraph>\n"
     "      </item>\n    </list>\n  </item>\n  <item>\n    <paragraph>\n"
     "      <text>c</text>\n    </paragraph>\n  </item>\n</list>\n"},
    {"different_bullets_make_two_lists", "- a\n+ b\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n    <paragraph>\n"
     "      <text>a</text>\n    </paragraph>\n  </item>\n</list>\n"
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n    <paragraph>\n"
     "      <text>b</text>\n    </paragraph>\n  </item>\n</list>\n"},
    {"different_delimiters_make_two_lists", "1. a\n2) b\n", 0,
     "<list type=\"ordered\" start=\"1\" delim=\"period\" tight=\"true\">\n"
     "  <item>\n    <paragraph>\n      <text>a</text>\n    </paragraph>\n"
     "  </item>\n</list>\n"
     "<list type=\"ordered\" start=\"2\" delim=\"paren\" tight=\"true\">\n"
     "  <item>\n    <paragraph>\n      <text>b</text>\n    </paragraph>\n"
     "  </item>\n</list>\n"},
    {"nested_containers_on_one_line", "> - # x\n", 0,
     "<block_quote>\n  <list type=\"bullet\" tight=\"true\">\n    <item>\n"
     "      <heading level=\"1\">\n        <text>x</text>\n"
     "      </heading>\n    </item>\n  </list>\n</block_quote>\n"},

    // List tightness.
    {"blank_between_items_is_loose", "- a\n\n- b\n", 0,
     "<list type=\"bullet\" tight=\"false\">\n  <item>\n    <paragraph>\n"
     "      <text>a</text>\n    </paragraph>\n  </item>\n  <item>\n"
     "    <paragraph>\n      <text>b</text>\n    </paragraph>\n  </item>\n"
     "</list>\n"},
    {"blank_at_end_stays_tight", "- a\n- b\n\n\nc\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n    <paragraph>\n"
     "      <text>a</text>\n    </paragraph>\n  </item>\n  <item>\n"
     "    <paragraph>\n      <text>b</text>\n    </paragraph>\n  </item>\n"
     "</list>\n<paragraph>\n  <text>c</text>\n</paragraph>\n"},
    {"blank_between_paragraphs_of_item_is_loose", "- a\n\n  b\n- c\n", 0,
     "<list type=\"bullet\" tight=\"false\">\n  <item>\n    <paragraph>\n"
     "      <text>a</text>\n    </paragraph>\n    <paragraph>\n"
     "      <text>b</text>\n    </paragraph>\n  </item>\n  <item>\n"
     "    <paragraph>\n      <text>c</text>\n    </paragraph>\n  </item>\n"
     "</list>\n"},
    {"blank_in_fenced_code_stays_tight", "- ```\n  a\n\n  b\n  ```\n- c\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n"
     "    <code_block>a\n\nb\n</code_block>\n  </item>\n  <item>\n"
     "    <paragraph>\n      <text>c</text>\n    </paragraph>\n  </item>\n"
     "</list>\n"},

    // Fenced and indented code.
    {"shorter_fence_is_code_text", "```\na\n``\n", 0,
     "<code_block>a\n``\n</code_block>\n"},
    {"longer_fence_closes", "```\na\n`````\nb\n", 0,
     "<code_block>a\n</code_block>\n<paragraph>\n  <text>b</text>\n"
     "</paragraph>\n"},
    {"indented_closing_fence_is_code_text", "```\na\n    ```\n", 0,
     "<code_block>a\n    ```\n</code_block>\n"},
    {"opening_fence_indent_is_removed", "  ~~~\n    a\n b\n  ~~~\n", 0,
     "<code_block>  a\nb\n</code_block>\n"},
    {"info_string_is_decoded_and_trimmed", "```  ruby&amp;\\*x \n```\n", 0,
     "<code_block info=\"ruby&amp;*x\"></code_block>\n"},
    {"info_string_escaped_ampersand_is_literal", "``` a\\&amp;b\n```\n", 0,
     "<code_block info=\"a&amp;amp;b\"></code_block>\n"},
    {"empty_fenced_block", "```\n```\n", 0, "<code_block></code_block>\n"},
    {"fenced_code_ends_with_its_quote", "> ```\n> a\nb\n", 0,
     "<block_quote>\n  <code_block>a\n</code_block>\n</block_quote>\n"
     "<paragraph>\n  <text>b</text>\n</paragraph>\n"},
    // The opening fence's indentation is removed from each line in
    // columns, so a tab that the item's or quote's prefix took a part of
    // goes as a whole.
    {"fence_indented_by_part_of_a_tab_in_item",
     "- Install:\n\t```sh\n\tnpm install\n\t```\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n    <paragraph>\n"
     "      <text>Install:</text>\n    </paragraph>\n"
     "    <code_block info=\"sh\">npm install\n</code_block>\n  </item>\n"
     "</list>\n"},
    {"fence_indented_by_part_of_a_tab_in_quote", ">\t```\n>\tx\n>\t```\n", 0,
     "<block_quote>\n  <code_block>x\n</code_block>\n</block_quote>\n"},
    // Only a backtick fence bans its own byte from the info string (so an
    // inline code span is never read as a fence).
    {"tilde_in_tilde_fence_info", "~~~ a~b\nx\n~~~\n", 0,
     "<code_block info=\"a~b\">x\n</code_block>\n"},
    {"backtick_in_tilde_fence_info", "~~~ a`b\nx\n~~~\n", 0,
     "<code_block info=\"a`b\">x\n</code_block>\n"},
    {"backtick_in_backtick_fence_info_is_no_fence", "``` a`b\nx\n", 0,
     "<paragraph>\n  <text>``` a`b</text>\n  <softbreak />\n"
     "  <text>x</text>\n</paragraph>\n"},
    {"indented_code_drops_trailing_blank_lines", "    a\n      \n    \nb\n", 0,
     "<code_block>a\n</code_block>\n<paragraph>\n  <text>b</text>\n"
     "</paragraph>\n"},
    {"indented_code_keeps_inner_blank_lines", "    a\n\n    b\n", 0,
     "<code_block>a\n\nb\n</code_block>\n"},

    // Headings and thematic breaks.
    {"setext_level_one", "foo\n===\n", 0,
     "<heading level=\"1\">\n  <text>foo</text>\n</heading>\n"},
    {"setext_level_two_beats_break", "foo\n---\n", 0,
     "<heading level=\"2\">\n  <text>foo</text>\n</heading>\n"},
    {"lone_dashes_are_a_break", "---\n", 0, "<thematic_break />\n"},
    {"lazy_dashes_are_a_break", "> foo\n---\n", 0,
     "<block_quote>\n  <paragraph>\n    <text>foo</text>\n  </paragraph>\n"
     "</block_quote>\n<thematic_break />\n"},
    {"atx_closing_sequence", "# foo ##\n", 0,
     "<heading level=\"1\">\n  <text>foo</text>\n</heading>\n"},
    {"atx_hash_without_space_stays", "# foo#\n", 0,
     "<heading level=\"1\">\n  <text>foo#</text>\n</heading>\n"},
    {"atx_only_closing_sequence", "### ###\n", 0, "<heading level=\"3\" />\n"},
    {"atx_empty", "#\n", 0, "<heading level=\"1\" />\n"},
    {"reference_under_setext_stays_text", "[foo]: /u\n===\n", 0,
     "<heading level=\"1\">\n  <text>[foo]: /u</text>\n</heading>\n"},

    // HTML blocks.
    {"html_kind_6_ends_at_blank", "<div>\nfoo\n\nbar\n", 0,
     "<html_block>&lt;div&gt;\nfoo\n</html_block>\n<paragraph>\n"
     "  <text>bar</text>\n</paragraph>\n"},
    {"html_comment_ends_on_its_line", "<!-- c -->\nfoo\n", 0,
     "<html_block>&lt;!-- c --&gt;\n</html_block>\n<paragraph>\n"
     "  <text>foo</text>\n</paragraph>\n"},
    {"html_kind_1_spans_blank_lines", "<pre>\n\na</pre>\nb\n", 0,
     "<html_block>&lt;pre&gt;\n\na&lt;/pre&gt;\n</html_block>\n"
     "<paragraph>\n  <text>b</text>\n</paragraph>\n"},
    {"html_kind_7_cannot_interrupt_paragraph", "a\n<custom-tag>\n", 0,
     "<paragraph>\n  <text>a</text>\n  <softbreak />\n"
     "  <html_inline>&lt;custom-tag&gt;</html_inline>\n</paragraph>\n"},
    {"html_kind_7_starts_block", "<custom-tag>\na\n", 0,
     "<html_block>&lt;custom-tag&gt;\na\n</html_block>\n"},
    // A lazy line is paragraph continuation text, so kind 7 cannot start
    // there either.
    {"html_kind_7_line_is_lazy_in_item", "- item one\n<br>\n- item two\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n    <paragraph>\n"
     "      <text>item one</text>\n      <softbreak />\n"
     "      <html_inline>&lt;br&gt;</html_inline>\n    </paragraph>\n"
     "  </item>\n  <item>\n    <paragraph>\n      <text>item two</text>\n"
     "    </paragraph>\n  </item>\n</list>\n"},
    {"html_kind_7_line_is_lazy_in_quote", "> quoted\n<img src=\"a.png\">\n", 0,
     "<block_quote>\n  <paragraph>\n    <text>quoted</text>\n"
     "    <softbreak />\n"
     "    <html_inline>&lt;img src=&quot;a.png&quot;&gt;</html_inline>\n"
     "  </paragraph>\n</block_quote>\n"},
    {"html_kind_7_after_quote_marker_starts_block", "- a\n> <br>\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n    <paragraph>\n"
     "      <text>a</text>\n    </paragraph>\n  </item>\n</list>\n"
     "<block_quote>\n  <html_block>&lt;br&gt;\n</html_block>\n"
     "</block_quote>\n"},

    // Lazy continuation.
    {"lazy_paragraph_line", "> a\nb\n", 0,
     "<block_quote>\n  <paragraph>\n    <text>a</text>\n    <softbreak />\n"
     "    <text>b</text>\n  </paragraph>\n</block_quote>\n"},
    {"lazy_line_loses_its_indent", "> [a]: /u\n  c\n", 0,
     "<block_quote>\n  <paragraph>\n    <text>c</text>\n  </paragraph>\n"
     "</block_quote>\n"},
    {"lazy_line_may_hold_a_definition", "> [a]: /u\n  [b]: /v\n\n[b]\n", 0,
     "<block_quote />\n<paragraph>\n"
     "  <link destination=\"/v\" title=\"\">\n    <text>b</text>\n"
     "  </link>\n</paragraph>\n"},
    {"lazy_line_in_nested_list", "> - a\nb\n", 0,
     "<block_quote>\n  <list type=\"bullet\" tight=\"true\">\n    <item>\n"
     "      <paragraph>\n        <text>a</text>\n        <softbreak />\n"
     "        <text>b</text>\n      </paragraph>\n    </item>\n  </list>\n"
     "</block_quote>\n"},
    // A line that a block quote does not continue is lazy only when it
    // would be paragraph text.  "2." may not interrupt a paragraph, but
    // the quote's paragraph is not the container the marker is read in:
    // the quote did not match, so the marker is read at the document
    // level, where any list may start, and the line opens a list after
    // the quote instead of continuing its paragraph.
    {"list_marker_on_lazy_line_closes_quote", "> a\n2. b\n", 0,
     "<block_quote>\n  <paragraph>\n    <text>a</text>\n  </paragraph>\n"
     "</block_quote>\n"
     "<list type=\"ordered\" start=\"2\" delim=\"period\" tight=\"true\">\n"
     "  <item>\n    <paragraph>\n      <text>b</text>\n    </paragraph>\n"
     "  </item>\n</list>\n"},

    // Reference definitions read out of paragraphs.
    {"definitions_only_paragraph_is_removed", "[foo]: /url\n[bar]: /b\n", 0,
     ""},
    // The definitions count as a block of the item: a blank line between
    // them and what follows makes the list loose.
    {"definition_blank_text_in_item_is_loose", "- [f]: /u\n\n  text\n", 0,
     "<list type=\"bullet\" tight=\"false\">\n  <item>\n"
     "    <paragraph>\n      <text>text</text>\n    </paragraph>\n"
     "  </item>\n</list>\n"},
    {"definition_text_in_item_is_tight", "- [f]: /u\n  text\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n"
     "    <paragraph>\n      <text>text</text>\n    </paragraph>\n"
     "  </item>\n</list>\n"},
    {"definition_blank_in_last_item_is_tight", "- a\n- [f]: /u\n\n", 0,
     "<list type=\"bullet\" tight=\"true\">\n  <item>\n"
     "    <paragraph>\n      <text>a</text>\n    </paragraph>\n"
     "  </item>\n  <item />\n</list>\n"},
    {"definition_then_text", "[foo]: /url\nbar [foo]\n", 0,
     "<paragraph>\n  <text>bar </text>\n"
     "  <link destination=\"/url\" title=\"\">\n    <text>foo</text>\n"
     "  </link>\n</paragraph>\n"},

    // Footnotes.
    {"footnote_syntax_off_is_a_definition", "[^note]: text\n", 0, ""},
    {"footnote_definition", "x[^note]\n\n[^note]: text\n", LEDRA_OPT_FOOTNOTES,
     "<paragraph>\n  <text>x</text>\n"
     "  <footnote_reference />\n</paragraph>\n"
     "<footnote_definition>\n  <paragraph>\n    <text>text</text>\n"
     "  </paragraph>\n</footnote_definition>\n"},
};

class BlockCases : public ::testing::TestWithParam<Case> {};

TEST_P(BlockCases, RendersExpectedXml) {
  const Case &c = GetParam();
  EXPECT_EQ(body_xml_of(c.markdown, c.options), c.xml) << c.markdown;
}

// The writer must give every one of these trees a spelling that parses
// back to the same document.
TEST_P(BlockCases, RoundTripsThroughCommonMark) {
  const Case &c = GetParam();
  // The only thing that made this one-paragraph item loose is a reference
  // definition, and definitions are not part of the tree: no spelling of
  // the tree alone gives a loose list back.
  if (std::string(c.name) == "definition_blank_text_in_item_is_loose")
    GTEST_SKIP() << "looseness came from a definition the tree does not keep";
  for (int width : {0, 20}) {
    auto r = roundtrip::check(c.markdown, c.options, width);
    EXPECT_TRUE(r.same_html) << "width " << width << "\n--- written:\n"
                             << r.first << "--- HTML before:\n"
                             << r.html1 << "--- HTML after:\n"
                             << r.html2;
    EXPECT_TRUE(r.stable) << "width " << width << "\n--- first:\n"
                          << r.first << "--- second:\n"
                          << r.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &param_info) {
                           return std::string(param_info.param.name);
                         });

// A fence run longer than 255 is stored as 255, so 255 backticks close it.
// The block parser decides thematic breaks by its own walk over the line;
// it must agree with the break pattern on every kind of line near one.
TEST(ThematicBreaks, WalkAgreesWithThePattern) {
  const char *lines[] = {"***",        "* * *", "- - -",  "___",
                         "**",         "*-*",   "*** x",  "* *\t*",
                         "-  -  -  -", "_ _",   "***\t ", "--- -",
                         "* * * *a",   "-- --", "_\t_\t_"};
  for (const char *text : lines) {
    const std::string line = std::string(text) + "\n";
    const bool pattern =
        ledra::_scan_thematic_break(
            reinterpret_cast<const unsigned char *>(line.c_str())) > 0;
    ledra_node *doc = ledra_parse_document(line.data(), line.size(), 0);
    ledra_node *first = ledra_node_first_child(doc);
    // A list item may hold a break ("- - -" is one): look at the deepest
    // first block.
    while (ledra_node_first_child(first) &&
           ledra_node_get_type(first) != LEDRA_NODE_PARAGRAPH)
      first = ledra_node_first_child(first);
    EXPECT_EQ(pattern, ledra_node_get_type(first) == LEDRA_NODE_THEMATIC_BREAK)
        << text;
    ledra_node_free(doc);
  }
}

TEST(Fences, OverlongOpenerIsCappedAt255) {
  std::string md =
      std::string(300, '`') + "\na\n" + std::string(255, '`') + "\nb\n";
  EXPECT_EQ(body_xml_of(md),
            "<code_block>a\n</code_block>\n<paragraph>\n  <text>b</text>\n"
            "</paragraph>\n");
  ledra_node *doc = ledra_parse_document(md.data(), md.size(), 0);
  EXPECT_EQ(ledra_node_first_child(doc)->shape.code.fence_length, 255);
  ledra_node_free(doc);
}

// Definitions are numbered by first reference and moved to the end in
// that order; unreferenced and duplicate definitions are dropped.
TEST(Footnotes, NumberedByFirstReference) {
  const char *md = "[^a]: A\n\n[^b]: B\n\n[^a]: second A\n\n[^c]: C\n\n"
                   "x[^b] y[^a] z[^b] w[^nope]\n";
  EXPECT_EQ(body_xml_of(md, LEDRA_OPT_FOOTNOTES),
            "<paragraph>\n  <text>x</text>\n"
            "  <footnote_reference />\n"
            "  <text> y</text>\n"
            "  <footnote_reference />\n"
            "  <text> z</text>\n"
            "  <footnote_reference />\n"
            "  <text> w[^nope]</text>\n</paragraph>\n"
            "<footnote_definition>\n  <paragraph>\n    <text>B</text>\n"
            "  </paragraph>\n</footnote_definition>\n"
            "<footnote_definition>\n  <paragraph>\n    <text>A</text>\n"
            "  </paragraph>\n</footnote_definition>\n");

  ledra_node *doc = ledra_parse_document(md, strlen(md), LEDRA_OPT_FOOTNOTES);
  std::string numbers;
  for (ledra_node *n = ledra_node_first_child(ledra_node_first_child(doc)); n;
       n = ledra_node_next(n))
    if (ledra_node_get_type(n) == LEDRA_NODE_FOOTNOTE_REFERENCE)
      numbers += std::string(ledra_node_get_literal(n)) + ",";
  EXPECT_EQ(numbers, "1,2,1,");
  ledra_node_free(doc);
}

// References inside notes are resolved too, after those of the text: a
// note first named in a note is numbered after the notes the text names,
// and one named nowhere but in an unreferenced note is dropped with it.
TEST(Footnotes, ReferencesInsideNotesAreNumbered) {
  const char *md = "x[^a] y[^b]\n\n[^a]: A[^c] and [^a] [^no]\n\n"
                   "[^b]: B\n\n[^c]: C[^d]\n\n[^d]: D[^a]\n\n"
                   "[^u]: unused[^e]\n\n[^e]: E\n";
  ledra_node *doc = ledra_parse_document(md, strlen(md), LEDRA_OPT_FOOTNOTES);
  std::string numbers;
  int notes = 0;
  ledra_iter *iter = ledra_iter_new(doc);
  ledra_event_type ev;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *n = ledra_iter_get_node(iter);
    if (ev != LEDRA_EVENT_ENTER)
      continue;
    if (ledra_node_get_type(n) == LEDRA_NODE_FOOTNOTE_DEFINITION)
      numbers.append("|").append(std::to_string(++notes)).append(":");
    else if (ledra_node_get_type(n) == LEDRA_NODE_FOOTNOTE_REFERENCE)
      numbers += std::string(ledra_node_get_literal(n)) + ",";
    else if (ledra_node_get_type(n) == LEDRA_NODE_TEXT)
      numbers += ledra_node_get_literal(n);
  }
  ledra_iter_free(iter);
  EXPECT_EQ(numbers, "x1, y2,|1:A3, and 1, [^no]|2:B|3:C4,|4:D1,");
  ledra_node_free(doc);
}

TEST(Footnotes, DefinitionContinuesOverIndentedLines) {
  const char *md = "x[^1]\n\n[^1]: one\n\n    two\n\nthree\n";
  EXPECT_EQ(body_xml_of(md, LEDRA_OPT_FOOTNOTES),
            "<paragraph>\n  <text>x</text>\n"
            "  <footnote_reference />\n</paragraph>\n"
            "<paragraph>\n  <text>three</text>\n</paragraph>\n"
            "<footnote_definition>\n  <paragraph>\n    <text>one</text>\n"
            "  </paragraph>\n  <paragraph>\n    <text>two</text>\n"
            "  </paragraph>\n</footnote_definition>\n");
}

// Block types with their source positions, one per line, indented by depth.
void outline(ledra_node *node, int depth, std::string *out) {
  for (; node; node = node->next) {
    if (!ledra_node_type_is_block(node->type))
      continue;
    char pos[64];
    snprintf(pos, sizeof(pos), " %d:%d-%d:%d\n", node->start_line,
             node->start_column, node->end_line, node->end_column);
    *out +=
        std::string(2 * depth, ' ') + ledra_node_get_type_string(node) + pos;
    outline(node->first_child, depth + 1, out);
  }
}

std::string outline_of(const std::string &md, int options = 0) {
  ledra_node *doc = ledra_parse_document(md.data(), md.size(), options);
  std::string out;
  outline(doc, 0, &out);
  ledra_node_free(doc);
  return out;
}

TEST(SourcePositions, StartAndEndOfEveryBlockKind) {
  const char *md = "# h\n"      // 1
                   "\n"         // 2
                   "foo\n"      // 3
                   "bar\n"      // 4
                   "===\n"      // 5
                   "> - a\n"    // 6
                   ">\n"        // 7
                   ">   b\n"    // 8
                   "```x\n"     // 9
                   "c\n"        // 10
                   "```\n"      // 11
                   "    code\n" // 12
                   "\n"         // 13
                   "***\n"      // 14
                   "<div>\n"    // 15
                   "\n"         // 16
                   "last";      // 17
  EXPECT_EQ(outline_of(md), "document 1:1-17:4\n"
                            "  heading 1:1-1:3\n"
                            "  heading 3:1-5:3\n"
                            "  block_quote 6:1-8:5\n"
                            "    list 6:3-8:5\n"
                            "      item 6:3-8:5\n"
                            "        paragraph 6:5-6:5\n"
                            "        paragraph 8:5-8:5\n"
                            "  code_block 9:1-11:3\n"
                            "  code_block 12:5-13:0\n"
                            "  thematic_break 14:1-14:3\n"
                            "  html_block 15:1-15:5\n"
                            "  paragraph 17:1-17:4\n");
}

// The byte-order mark takes no column; an ATX heading ends where its
// closing sequence was cut off.
TEST(SourcePositions, BomAndClosingSequence) {
  EXPECT_EQ(outline_of("\xEF\xBB\xBF# h ##  \nx\n"), "document 1:1-2:1\n"
                                                     "  heading 1:4-1:6\n"
                                                     "  paragraph 2:1-2:1\n");
}

// ---------------------------------------------------------------------------
// The document-level shortcut against the general walk
// ---------------------------------------------------------------------------

// Lines with at most one block open below the document skip the open-block
// walk.  Attaching an extension without hooks sends every line through the
// walk instead, so the two parses of any input must give the same tree:
// blocks, source positions and the tightness that the blank-line flags
// decide.
std::string xml_with_sourcepos(const std::string &md, int options,
                               bool general_walk) {
  ledra_parser *parser = ledra_parser_new(options);
  ledra_syntax_extension *none =
      general_walk ? ledra_syntax_extension_new("none") : nullptr;
  if (none)
    ledra_parser_attach_syntax_extension(parser, none);
  ledra_parser_feed(parser, md.data(), md.size());
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  std::string out =
      test_support::take_string(ledra_render_xml(doc, LEDRA_OPT_SOURCEPOS));
  ledra_node_free(doc);
  if (none)
    ledra_syntax_extension_free(ledra_get_default_mem_allocator(), none);
  return out;
}

void expect_same_as_general_walk(const std::string &md) {
  for (int options : {0, LEDRA_OPT_FOOTNOTES}) {
    ASSERT_EQ(xml_with_sourcepos(md, options, false),
              xml_with_sourcepos(md, options, true))
        << "options " << options << ", input:\n"
        << md;
  }
}

TEST(DocumentLines, AgreeWithTheGeneralWalkOnTheExamples) {
  std::string joined;
  std::string packed; // no blank line between examples: more transitions
  for (const auto &example : example_corpus::all()) {
    expect_same_as_general_walk(example.markdown);
    joined += example.markdown + "\n";
    packed += example.markdown;
  }
  expect_same_as_general_walk(joined);
  expect_same_as_general_walk(packed);
}

// The draws of the line mixes: a fixed seed gives the same documents on
// every run, so a failure can be reproduced.
class SeededDraws {
public:
  explicit SeededDraws(uint32_t seed) : state_(seed) {}
  uint32_t next(uint32_t n) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) % n;
  }

private:
  uint32_t state_;
};

// Documents of lines drawn from the kinds each open block treats apart:
// blanks of every width, indented and lazy lines, every start byte, fences
// and HTML block ends, under headings, breaks and containers.
TEST(DocumentLines, AgreeWithTheGeneralWalkOnLineMixes) {
  const char *const kinds[] = {"a",
                               "",
                               " ",
                               "     ",
                               "\t",
                               "    code",
                               "\tcode",
                               "  b",
                               "```",
                               "~~~~",
                               "``` x",
                               "# h",
                               "## h ##",
                               "---",
                               "===",
                               "***",
                               "- - -",
                               "<div>",
                               "</div>",
                               "<!-- c",
                               "-->",
                               "<pre>",
                               "</pre>",
                               "<a>",
                               "> q",
                               ">",
                               "- i",
                               "1. i",
                               "2) i",
                               "* i",
                               "[a]: /u",
                               "[^1]: n",
                               "[a]",
                               ("\xEF\xBB\xBF"
                                "a"),
                               "  \t x",
                               "_ _ _"};
  const size_t count = sizeof(kinds) / sizeof(kinds[0]);
  SeededDraws draws(12345);
  auto next = [&draws](uint32_t n) { return draws.next(n); };
  for (int doc = 0; doc < 3000; ++doc) {
    std::string md;
    for (uint32_t lines = 1 + next(12); lines > 0; --lines) {
      md += kinds[next(count)];
      md += next(8) == 0 ? "\r\n" : "\n";
    }
    expect_same_as_general_walk(md);
  }
}

// The same for documents of nested lists, quotes and footnote definitions:
// each line is a run of container prefixes (markers, their indentation,
// quote marks, too little indentation for a lazy line) before a body, so
// that lines continue, interrupt, leave and reopen chains of every depth.
TEST(DocumentLines, AgreeWithTheGeneralWalkInContainers) {
  const char *const prefixes[] = {"",   "- ", "* ",     "1. ", "2) ",
                                  "> ", ">",  "  ",     "   ", "    ",
                                  " ",  "\t", "[^1]: ", "-\t", "10. "};
  const char *const bodies[] = {
      "a",   "",        "  ",  "b c",   "    code", "```",  "# h",
      "---", "***",     "===", "<div>", "- i",      "1. i", "* * *",
      "> q", "[a]: /u", "[a]", "  \t",  "<!-- c",   "-->"};
  // Blank lines a footnote definition continues only when they are empty,
  // under lists it holds: the run of blank lines the idle step skips must
  // stop at the first one with spaces.
  for (const char *md : {"[^1]: - a\n\n\n  \n    b\n\n[^1]\n",
                         "[^1]: - a\n      - b\n\n\n \n    c\n\n[^1]\n",
                         "> - a\n>\n> - b\n\n- c\n\n\n  d\n"})
    expect_same_as_general_walk(md);
  const size_t prefix_count = sizeof(prefixes) / sizeof(prefixes[0]);
  const size_t body_count = sizeof(bodies) / sizeof(bodies[0]);
  SeededDraws draws(54321);
  auto next = [&draws](uint32_t n) { return draws.next(n); };
  for (int doc = 0; doc < 3000; ++doc) {
    std::string md;
    for (uint32_t lines = 1 + next(16); lines > 0; --lines) {
      for (uint32_t depth = next(4); depth > 0; --depth)
        md += prefixes[next(prefix_count)];
      md += bodies[next(body_count)];
      md += "\n";
    }
    expect_same_as_general_walk(md);
  }
}

// ---------------------------------------------------------------------------
// Block-level hooks
// ---------------------------------------------------------------------------

// A container opened by a line starting with "%": it holds paragraphs only
// and, when its extension matches blocks, continues over lines starting
// with "%".  A line starting with "!" opens a paragraph that the inline
// parser must leave alone, and "@include" feeds a list reentrantly.
struct HookLog {
  int postprocess_calls = 0;
  int lines_at_postprocess = 0;
  ledra_node *replacement = nullptr;
  std::string open_calls; // one letter per open_block call: i/n indented
  int box_end_column = 0; // when set, a box ends on its first line there
};

HookLog *log_of(ledra_syntax_extension *ext) {
  return static_cast<HookLog *>(ledra_syntax_extension_get_private(ext));
}

ledra_node_type box_type() {
  static const ledra_node_type type = ledra_syntax_extension_add_node(0);
  return type;
}

unsigned char line_byte(ledra_parser *parser, unsigned char *input) {
  return input[parser->pos.first_nonspace];
}

int box_match(ledra_syntax_extension *, ledra_parser *parser,
              unsigned char *input, int, ledra_node *) {
  if (parser->pos.indent > 3 || line_byte(parser, input) != '%')
    return 0;
  ledra_parser_advance_offset(
      parser, reinterpret_cast<char *>(input),
      parser->pos.first_nonspace + 1 - parser->pos.offset, 0);
  return 1;
}

ledra_node *box_open(ledra_syntax_extension *ext, int indented,
                     ledra_parser *parser, ledra_node *container,
                     unsigned char *input, int) {
  log_of(ext)->open_calls += indented ? 'i' : 'n';
  unsigned char c = line_byte(parser, input);
  auto *line = reinterpret_cast<char *>(input);
  if (indented)
    return nullptr;
  if (c == '%') {
    ledra_node *box = ledra_parser_add_child(parser, container, box_type(),
                                             parser->pos.first_nonspace + 1);
    ledra_node_set_syntax_extension(box, ext);
    if (log_of(ext)->box_end_column)
      ledra_node_set_end_position(box, parser->line_number,
                                  log_of(ext)->box_end_column);
    ledra_parser_advance_offset(
        parser, line, parser->pos.first_nonspace + 1 - parser->pos.offset, 0);
    return box;
  }
  if (c == '!') {
    ledra_node *raw =
        ledra_parser_add_child(parser, container, LEDRA_NODE_PARAGRAPH,
                               parser->pos.first_nonspace + 1);
    ledra_node_set_syntax_extension(raw, ext);
    return raw;
  }
  if (strncmp(line + parser->pos.first_nonspace, "@include", 8) == 0) {
    ledra_parser_feed_reentrant(parser, "- a\n- b\n", 8);
    return nullptr;
  }
  return nullptr;
}

int box_can_contain(ledra_syntax_extension *, ledra_node *node,
                    ledra_node_type child) {
  if (node->type == LEDRA_NODE_PARAGRAPH)
    return ledra_node_type_is_inline(static_cast<uint16_t>(child));
  return child == LEDRA_NODE_PARAGRAPH;
}

int box_contains_inlines(ledra_syntax_extension *, ledra_node *) { return 0; }

const char *box_type_string(ledra_syntax_extension *, ledra_node *node) {
  return node->type == LEDRA_NODE_PARAGRAPH ? "raw" : "box";
}

ledra_node *box_postprocess(ledra_syntax_extension *ext, ledra_parser *parser,
                            ledra_node *root) {
  HookLog *log = log_of(ext);
  ++log->postprocess_calls;
  log->lines_at_postprocess = parser->line_number;
  if (!log->replacement)
    return nullptr;
  ledra_node_free(root);
  return log->replacement;
}

class Hooks : public ::testing::Test {
protected:
  void SetUp() override {
    ext_ = ledra_syntax_extension_new("box");
    ledra_syntax_extension_set_private(ext_, &log_, nullptr);
    ledra_syntax_extension_set_match_block_func(ext_, box_match);
    ledra_syntax_extension_set_open_block_func(ext_, box_open);
    ledra_syntax_extension_set_can_contain_func(ext_, box_can_contain);
    ledra_syntax_extension_set_contains_inlines_func(ext_,
                                                     box_contains_inlines);
    ledra_syntax_extension_set_get_type_string_func(ext_, box_type_string);
    ledra_syntax_extension_set_postprocess_func(ext_, box_postprocess);
  }
  void TearDown() override {
    ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext_);
  }

  std::string parse(const std::string &md) {
    ledra_parser *parser = ledra_parser_new(0);
    ledra_parser_attach_syntax_extension(parser, ext_);
    ledra_parser_feed(parser, md.data(), md.size());
    ledra_node *doc = ledra_parser_finish(parser);
    ledra_parser_free(parser);
    char *xml = ledra_render_xml(doc, 0);
    std::string out = xml;
    ledra_get_default_mem_allocator()->free(xml);
    ledra_node_free(doc);
    size_t body = out.find(">\n", out.find("<document")) + 2;
    return out.substr(body);
  }

  ledra_syntax_extension *ext_ = nullptr;
  HookLog log_;
};

TEST_F(Hooks, OpenAndMatchBlock) {
  EXPECT_EQ(parse("% a\n%b\nc\n"),
            "  <box>\n    <paragraph>\n      <text>a</text>\n"
            "      <softbreak />\n      <text>b</text>\n"
            "      <softbreak />\n      <text>c</text>\n    </paragraph>\n"
            "  </box>\n</document>\n")
      << "a line the box does not match continues its paragraph lazily";
  EXPECT_EQ(parse("% a\n\nc\n"),
            "  <box>\n    <paragraph>\n      <text>a</text>\n"
            "    </paragraph>\n  </box>\n  <paragraph>\n"
            "    <text>c</text>\n  </paragraph>\n</document>\n");
}

TEST_F(Hooks, ClosingKeepsAnEndTheExtensionSet) {
  // Closed by a blank line, by a line that is no box line, and by the end
  // of the input.
  for (const char *md : {"% a\n% b\n\nc\n", "% a\n% b\n# h\n", "% a\n% b"}) {
    for (int column : {0, 2}) {
      log_.box_end_column = column;
      ledra_parser *parser = ledra_parser_new(0);
      ledra_parser_attach_syntax_extension(parser, ext_);
      ledra_parser_feed(parser, md, strlen(md));
      ledra_node *doc = ledra_parser_finish(parser);
      ledra_node *box = ledra_node_first_child(doc);
      EXPECT_EQ(ledra_node_get_end_line(box), column ? 1 : 2) << md;
      EXPECT_EQ(ledra_node_get_end_column(box), column ? column : 3) << md;
      // Only the box's own end stays: its paragraph's is the parser's.
      EXPECT_EQ(ledra_node_get_end_line(ledra_node_first_child(box)), 2) << md;
      ledra_node_free(doc);
      ledra_parser_free(parser);
    }
  }
  log_.box_end_column = 0;
}

TEST_F(Hooks, OpenBlockAskedOnlyWhenNoBuiltInStartApplies) {
  log_.open_calls.clear();
  parse("# h\n\n    code\nplain\n");
  // "# h" is a heading and "    code" indented code; the blank line and
  // "plain" are offered.
  EXPECT_EQ(log_.open_calls, "nn");
  log_.open_calls.clear();
  parse("a\n    lazy\n");
  EXPECT_EQ(log_.open_calls, "ni") << "a possibly lazy line is offered";
}

TEST_F(Hooks, WithoutMatchBlockTheBlockCloses) {
  ledra_syntax_extension_set_match_block_func(ext_, nullptr);
  EXPECT_EQ(parse("% a\n% b\n"),
            "  <box>\n    <paragraph>\n      <text>a</text>\n"
            "    </paragraph>\n  </box>\n  <box>\n    <paragraph>\n"
            "      <text>b</text>\n    </paragraph>\n  </box>\n"
            "</document>\n");
}

TEST_F(Hooks, CanContainClosesTheBox) {
  EXPECT_EQ(parse("% # h\n"),
            "  <box />\n  <heading level=\"1\">\n    <text>h</text>\n"
            "  </heading>\n</document>\n");
}

TEST_F(Hooks, ContainsInlinesRefusesParsing) {
  EXPECT_EQ(parse("!*a*\n"), "  <raw />\n</document>\n");
}

TEST_F(Hooks, ReentrantFeedPlacesItsLinesOnly) {
  EXPECT_EQ(parse("x\n\n@include\ny\n"),
            "  <paragraph>\n    <text>x</text>\n  </paragraph>\n"
            "  <list type=\"bullet\" tight=\"true\">\n    <item>\n"
            "      <paragraph>\n        <text>a</text>\n      </paragraph>\n"
            "    </item>\n    <item>\n      <paragraph>\n"
            "        <text>b</text>\n        <softbreak />\n"
            "        <text>y</text>\n      </paragraph>\n    </item>\n"
            "  </list>\n</document>\n");
}

TEST_F(Hooks, ExtensionsStayAttachedAcrossDocuments) {
  ledra_parser *parser = ledra_parser_new(0);
  ledra_parser_attach_syntax_extension(parser, ext_);
  for (int i = 0; i < 2; ++i) {
    ledra_parser_feed(parser, "% a\n", 4);
    ledra_node *doc = ledra_parser_finish(parser);
    EXPECT_EQ(ledra_node_get_syntax_extension(ledra_node_first_child(doc)),
              ext_);
    ledra_node_free(doc);
  }
  ledra_parser_free(parser);
  EXPECT_EQ(log_.postprocess_calls, 2);
}

TEST_F(Hooks, PostprocessSeesLineCountAndMayReplace) {
  parse("a\nb\nc\n");
  EXPECT_EQ(log_.postprocess_calls, 1);
  EXPECT_EQ(log_.lines_at_postprocess, 3);
  log_.replacement = ledra_node_new(LEDRA_NODE_DOCUMENT);
  ledra_node_append_child(log_.replacement,
                          ledra_node_new(LEDRA_NODE_THEMATIC_BREAK));
  EXPECT_EQ(parse("a\n"), "  <thematic_break />\n</document>\n");
}

// What an open_block hook sees of each line it is offered: the line, how
// deep its container is, and the position the open blocks left.
ledra_node *position_log_open(ledra_syntax_extension *ext, int,
                              ledra_parser *parser, ledra_node *container,
                              unsigned char *, int) {
  int depth = 0;
  for (ledra_node *up = container; up->parent; up = up->parent)
    ++depth;
  *static_cast<std::string *>(ledra_syntax_extension_get_private(ext)) +=
      std::to_string(parser->line_number) + ":" + std::to_string(depth) + "@" +
      std::to_string(parser->pos.offset) + "/" +
      std::to_string(parser->pos.column) + " ";
  return nullptr;
}

// A run of blank lines in a deep list, each offered to the extensions at
// the deepest item and at the position the whole walk would leave, however
// little of the walk a blank line after an idle one takes.
TEST(BlankLinesWithExtensions, OfferedAtTheDeepestItemAfterTheWalk) {
  std::string seen;
  ledra_syntax_extension *ext = ledra_syntax_extension_new("positions");
  ledra_syntax_extension_set_private(ext, &seen, nullptr);
  ledra_syntax_extension_set_open_block_func(ext, position_log_open);
  const std::string md = "- a\n  - b\n    - c\n"     // 1-3
                         "\n  \n     \n\t\n\t\t\n\n" // 4-9
                         "    d\n";                  // 10
  ledra_parser *parser = ledra_parser_new(0);
  ledra_parser_attach_syntax_extension(parser, ext);
  ledra_parser_feed(parser, md.data(), md.size());
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  // Line 8's second tab is taken two columns deep by the third item.
  EXPECT_EQ(seen, "1:2@2/2 2:4@4/4 3:6@6/6 4:6@0/0 5:6@2/2 6:6@5/5 7:6@1/4 "
                  "8:6@1/6 9:6@0/0 10:5@4/4 ");
  // And the tree is the one parsed without the extension.
  EXPECT_EQ(test_support::take_string(ledra_render_xml(doc, 0)),
            test_support::xml_of(md, 0));
  ledra_node_free(doc);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
}

} // namespace
