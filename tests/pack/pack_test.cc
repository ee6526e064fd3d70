// The extension pack through ledra's public interface: for each extension a
// table of inputs and the HTML it must give, the round trip through
// CommonMark, the other output formats, the accessors, and allocation
// through the parser's allocator.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_extensions.h"
#include "pack_cases.h"
#include "test_support.h"

namespace {

struct with_pack {
  ledra_parser *parser;
  ledra_node *doc;
  ledra_mem *mem;
  explicit with_pack(const std::string &md, int options = LEDRA_OPT_DEFAULT,
                     ledra_mem *allocator = ledra_get_default_mem_allocator())
      : mem(allocator) {
    ledra_extensions_ensure_registered();
    parser = ledra_parser_new_with_mem(options, mem);
    ledra_extensions_attach_all(parser);
    ledra_parser_feed(parser, md.data(), md.size());
    doc = ledra_parser_finish(parser);
  }
  ~with_pack() {
    ledra_node_free(doc);
    ledra_parser_free(parser);
  }
  std::string take(char *s) const {
    std::string out = s ? s : "";
    mem->free(s);
    return out;
  }
  std::string html(int options = LEDRA_OPT_DEFAULT) const {
    return take(ledra_render_html(doc, options,
                                  ledra_parser_get_syntax_extensions(parser)));
  }
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
  std::string commonmark() const {
    return take(ledra_render_commonmark(doc, LEDRA_OPT_DEFAULT, 0));
  }
#endif
  std::string xml() const {
    return take(ledra_render_xml(doc, LEDRA_OPT_DEFAULT));
  }
};

struct html_case {
  const char *name;
  const char *markdown;
  const char *html;
};

void S_check_cases(const std::vector<html_case> &cases) {
  for (const auto &c : cases) {
    with_pack p(c.markdown);
    EXPECT_EQ(p.html(), c.html) << c.name << "\n" << c.markdown;
    EXPECT_FALSE(pack_cases::has_adjacent_texts(p.doc)) << c.name << "\n"
                                                        << c.markdown;
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
    // The round trip: the CommonMark text reads back to the same HTML.
    std::string cm = p.commonmark();
    with_pack back(cm);
    EXPECT_EQ(back.html(), c.html) << c.name << " (round trip)\n"
                                   << c.markdown << "\n--\n"
                                   << cm;
#endif
  }
}

#define THEAD(...) "<table>\n<thead>\n<tr>\n" __VA_ARGS__ "</tr>\n</thead>\n"
#define TBODY "<tbody>\n"
#define TEND "</tbody>\n</table>\n"

TEST(TableExtension, RendersGithubMarkup) {
  S_check_cases({
      {"basic", "| a | b |\n| - | :-: |\n| c | d |\n",
       THEAD("<th>a</th>\n<th align=\"center\">b</th>\n") TBODY
       "<tr>\n<td>c</td>\n<td align=\"center\">d</td>\n</tr>\n" TEND},
      {"alignments", "|l|c|r|n|\n|:--|:-:|--:|---|\n",
       THEAD("<th align=\"left\">l</th>\n<th align=\"center\">c</th>\n"
             "<th align=\"right\">r</th>\n<th>n</th>\n") "</table>\n"},
      {"no outer pipes", "a | b\n--|--\nc | d\n",
       THEAD("<th>a</th>\n<th>b</th>\n") TBODY
       "<tr>\n<td>c</td>\n<td>d</td>\n</tr>\n" TEND},
      {"escaped pipes, also in code", "| a |\n|---|\n| `\\|` x \\| y |\n",
       THEAD("<th>a</th>\n") TBODY
       "<tr>\n<td><code>|</code> x | y</td>\n</tr>\n" TEND},
      {"short rows padded, long rows cut",
       "| a | b |\n|---|---|\n| c |\n| d | e | f |\n",
       THEAD("<th>a</th>\n<th>b</th>\n") TBODY
       "<tr>\n<td>c</td>\n<td></td>\n</tr>\n"
       "<tr>\n<td>d</td>\n<td>e</td>\n</tr>\n" TEND},
      {"empty cells", "| | |\n|-|-|\n",
       THEAD("<th></th>\n<th></th>\n") "</table>\n"},
      {"inline content", "| *a* | [l](u) |\n|--|--|\n| **b** | ~~c~~ |\n",
       THEAD("<th><em>a</em></th>\n<th><a href=\"u\">l</a></th>\n") TBODY
       "<tr>\n<td><strong>b</strong></td>\n<td><del>c</del></td>\n</"
       "tr>\n" TEND},
      {"header and delimiter must agree", "| a | b |\n|---|\n| c |\n",
       "<p>| a | b |\n|---|\n| c |</p>\n"},
      {"a lone delimiter is a heading underline", "a\n---\n", "<h2>a</h2>\n"},
      {"interrupts a paragraph: its last line is the header",
       "intro\n| a |\n| - |\n| b |\n",
       "<p>intro</p>\n" THEAD("<th>a</th>\n") TBODY
       "<tr>\n<td>b</td>\n</tr>\n" TEND},
      {"a line without pipes is a row", "| a |\n|-|\nb\n",
       THEAD("<th>a</th>\n") TBODY "<tr>\n<td>b</td>\n</tr>\n" TEND},
      // A row is cells separated by pipes, outer pipes optional, so a line
      // without a pipe is a row of one cell, also as the header: it has as
      // many cells as the delimiter row "-|", which is what makes a table.
      // The delimiter row must hold a pipe, so "a\n-\n" stays a heading.
      {"a header without pipes", "a\n-|\nb\n",
       THEAD("<th>a</th>\n") TBODY "<tr>\n<td>b</td>\n</tr>\n" TEND},
      {"a header without pipes, delimiter with a leading one", "a\n|:-:\n",
       THEAD("<th align=\"center\">a</th>\n") "</table>\n"},
      {"ends at a blank line", "| a |\n|-|\n| b |\n\nafter\n",
       THEAD("<th>a</th>\n") TBODY "<tr>\n<td>b</td>\n</tr>\n" TEND
                                   "<p>after</p>\n"},
      {"ends where another block starts", "| a |\n|-|\n| b |\n> quote\n",
       THEAD("<th>a</th>\n") TBODY
       "<tr>\n<td>b</td>\n</tr>\n" TEND
       "<blockquote>\n<p>quote</p>\n</blockquote>\n"},
      {"inside a list item", "- | a |\n  |---|\n  | b |\n",
       "<ul>\n<li>\n" THEAD("<th>a</th>\n") TBODY
       "<tr>\n<td>b</td>\n</tr>\n" TEND "</li>\n</ul>\n"},
      {"inside a block quote", "> | a |\n> |---|\n> | b |\n",
       "<blockquote>\n" THEAD("<th>a</th>\n") TBODY
       "<tr>\n<td>b</td>\n</tr>\n" TEND "</blockquote>\n"},
      {"a lazy delimiter line is paragraph text", "> a | b\n-|-\n",
       "<blockquote>\n<p>a | b\n-|-</p>\n</blockquote>\n"},
      {"indented delimiter row", "a | b\n    -|-\n", "<p>a | b\n-|-</p>\n"},
  });
}

TEST(StrikethroughExtension, RendersDel) {
  S_check_cases({
      {"double", "~~a~~\n", "<p><del>a</del></p>\n"},
      {"single", "~a~\n", "<p><del>a</del></p>\n"},
      // Not at a line start, where three tildes open a code fence.
      {"three or more stay text", "x ~~~a~~~ and ~~~~b~~~~\n",
       "<p>x ~~~a~~~ and ~~~~b~~~~</p>\n"},
      {"runs pair only with their own length", "x ~~a~ and ~b~~\n",
       "<p>x <del>a~ and ~b</del></p>\n"},
      {"a single tilde inside a pair", "~~It takes ~5 minutes~~\n",
       "<p><del>It takes ~5 minutes</del></p>\n"},
      {"pairs of both lengths nest", "~a ~~b~~ c~\n",
       "<p><del>a <del>b</del> c</del></p>\n"},
      {"a tilde is punctuation to emphasis", "a*~b*\n", "<p>a*~b*</p>\n"},
      {"and so is a tilde after emphasis", "_a_~a\n", "<p><em>a</em>~a</p>\n"},
      {"in strong", "**~~a~~**\n", "<p><strong><del>a</del></strong></p>\n"},
      {"around emphasis", "~~*a* b~~\n", "<p><del><em>a</em> b</del></p>\n"},
      {"in a link", "[~~a~~](u)\n", "<p><a href=\"u\"><del>a</del></a></p>\n"},
      {"across lines", "~~a\nb~~\n", "<p><del>a\nb</del></p>\n"},
      {"not flanking", "a ~~ b ~~ c\n", "<p>a ~~ b ~~ c</p>\n"},
      {"not in code", "`~~a~~`\n", "<p><code>~~a~~</code></p>\n"},
      {"unmatched", "~~a\n", "<p>~~a</p>\n"},
  });
}

#define BOX "<input disabled=\"\" type=\"checkbox\">"
#define CHECKED "<input checked=\"\" disabled=\"\" type=\"checkbox\">"

TEST(TasklistExtension, RendersDisabledCheckboxes) {
  S_check_cases({
      {"both states", "- [ ] foo\n- [x] bar\n- [X] baz\n",
       "<ul>\n<li>" BOX " foo</li>\n<li>" CHECKED " bar</li>\n<li>" CHECKED
       " baz</li>\n</ul>\n"},
      {"ordered", "1. [x] foo\n2. [ ] bar\n",
       "<ol>\n<li>" CHECKED " foo</li>\n<li>" BOX " bar</li>\n</ol>\n"},
      {"nested", "- [x] a\n  - [ ] b\n",
       "<ul>\n<li>" CHECKED " a\n<ul>\n<li>" BOX " b</li>\n</ul>\n</li>\n"
       "</ul>\n"},
      {"loose", "- [x] a\n\n- [ ] b\n",
       "<ul>\n<li>" CHECKED "\n<p>a</p>\n</li>\n<li>" BOX
       "\n<p>b</p>\n</li>\n</ul>\n"},
      {"a marker alone is text", "- [ ]\n", "<ul>\n<li>[ ]</li>\n</ul>\n"},
      {"other marks are text", "- [y] foo\n- [xx] bar\n",
       "<ul>\n<li>[y] foo</li>\n<li>[xx] bar</li>\n</ul>\n"},
      {"needs a space after the marker", "- [x]foo\n",
       "<ul>\n<li>[x]foo</li>\n</ul>\n"},
      {"only at the start of an item", "- foo [x] bar\n",
       "<ul>\n<li>foo [x] bar</li>\n</ul>\n"},
      {"not outside lists", "[x] foo\n", "<p>[x] foo</p>\n"},
      {"continuation lines", "- [x] a\n  b\n",
       "<ul>\n<li>" CHECKED " a\nb</li>\n</ul>\n"},
      // The first block must be a paragraph that begins with the marker:
      // the rest of the marker's line is that paragraph's text, and an
      // item whose paragraph becomes a heading or a table is no task.
      {"a heading start after the marker is text", "- [x] # a\n",
       "<ul>\n<li>" CHECKED " # a</li>\n</ul>\n"},
      {"a paragraph that becomes a heading",
       "- [ ] a\n  ---\n- [X] *b*\n  ===\n",
       "<ul>\n<li>\n<h2>[ ] a</h2>\n</li>\n<li>\n<h1>[X] <em>b</em></h1>\n"
       "</li>\n</ul>\n"},
      {"a paragraph that becomes a table", "- [x] a | b\n  --|--\n",
       "<ul>\n<li>\n" THEAD("<th>[x] a</th>\n<th>b</th>\n") "</table>\n"
                                                            "</li>\n</ul>\n"},
      {"a paragraph of definitions leaves the marker alone", "- [x] [a]: /u\n",
       "<ul>\n<li>" CHECKED " </li>\n</ul>\n"},
      {"a later heading", "- [x] a\n\n  b\n  ---\n",
       "<ul>\n<li>" CHECKED "\n<p>a</p>\n<h2>b</h2>\n</li>\n</ul>\n"},
  });
}

#define A(url, text) "<a href=\"" url "\">" text "</a>"

TEST(AutolinkExtension, LinksBareUrlsAndAddresses) {
  S_check_cases({
      {"www", "www.commonmark.org\n",
       "<p>" A("http://www.commonmark.org", "www.commonmark.org") "</p>\n"},
      {"in prose", "Visit www.commonmark.org/help for more information.\n",
       "<p>Visit " A("http://www.commonmark.org/help",
                     "www.commonmark.org/help") " for more information.</p>\n"},
      {"trailing punctuation", "See www.a.com. And www.b.com/x?!\n",
       "<p>See " A("http://www.a.com", "www.a.com") ". And " A(
           "http://www.b.com/x", "www.b.com/x") "?!</p>\n"},
      {"schemes", "http://a.com https://b.org/x ftp://c.net/y.tgz\n",
       "<p>" A("http://a.com", "http://a.com") " " A(
           "https://b.org/x",
           "https://b.org/x") " " A("ftp://c.net/y.tgz",
                                    "ftp://c.net/y.tgz") "</p>\n"},
      {"balanced parentheses", "(www.a.com/b_(c)) and www.a.com/d))\n",
       "<p>(" A("http://www.a.com/b_(c)", "www.a.com/b_(c)") ") and " A(
           "http://www.a.com/d", "www.a.com/d") "))</p>\n"},
      {"nested brackets", "[ (www.a.com) ]\n",
       "<p>[ (" A("http://www.a.com", "www.a.com") ") ]</p>\n"},
      // A link's text holds no other link, and a path ends at the "]".
      {"not inside a link's text", "[see www.a.com](http://b.com)\n",
       "<p>" A("http://b.com", "see www.a.com") "</p>\n"},
      {"not inside an image's text", "![a x@y.org](i.png)\n",
       "<p><img src=\"i.png\" alt=\"a x@y.org\" /></p>\n"},
      {"not inside a link in emphasis", "*[**www.a.com/x**](u)*\n",
       "<p><em>" A("u", "<strong>www.a.com/x</strong>") "</em></p>\n"},
      {"in brackets that are no link", "[x www.a.com] [y](u)\n",
       "<p>[x " A("http://www.a.com", "www.a.com") "] " A("u", "y") "</p>\n"},
      {"after a link", "[a](b) www.c.com\n",
       "<p>" A("b", "a") " " A("http://www.c.com", "www.c.com") "</p>\n"},
      {"address", "Mail foo.bar+x@example.com.\n",
       "<p>Mail " A("mailto:foo.bar+x@example.com",
                    "foo.bar+x@example.com") ".</p>\n"},
      {"next to emphasis", "*www.a.com* and **x@y.org**\n",
       "<p><em>" A("http://www.a.com", "www.a.com") "</em> and <strong>" A(
           "mailto:x@y.org", "x@y.org") "</strong></p>\n"},
      {"in strikethrough", "~~www.a.com~~\n",
       "<p><del>" A("http://www.a.com", "www.a.com") "</del></p>\n"},
      {"not inside links", "[www.a.com](http://b.com)\n",
       "<p>" A("http://b.com", "www.a.com") "</p>\n"},
      {"not inside code", "`www.a.com`\n", "<p><code>www.a.com</code></p>\n"},
      {"not after a letter", "xwww.a.com\n", "<p>xwww.a.com</p>\n"},
      {"in a table cell", "| a |\n|---|\n| www.a.com |\n",
       THEAD("<th>a</th>\n") TBODY
       "<tr>\n<td>" A("http://www.a.com", "www.a.com") "</td>\n</tr>\n" TEND},
      {"entity-like tail", "www.a.com/q&hl;\n",
       "<p>" A("http://www.a.com/q", "www.a.com/q") "&amp;hl;</p>\n"},
      {"an entity after a link", "www.x.com&amp;\n",
       "<p>" A("http://www.x.com", "www.x.com") "&amp;</p>\n"},
      // Links are read in the text as written, before emphasis pairs.
      {"emphasis markers in a path", "https://x.com/a**b**\n",
       "<p>" A("https://x.com/a**b", "https://x.com/a**b") "**</p>\n"},
      {"underscores in a path", "https://x.com/_a_ b\n",
       "<p>" A("https://x.com/_a", "https://x.com/_a") "_ b</p>\n"},
      {"emphasis around an address", "_x@y.com_\n",
       "<p><em>" A("mailto:x@y.com", "x@y.com") "</em></p>\n"},
      {"a www domain of one label", "www.x\n", "<p>www.x</p>\n"},
      {"a domain without letter or digit", "http://-\n", "<p>http://-</p>\n"},
      {"an address, not a www link", "www.a@b-c.de\n",
       "<p>" A("mailto:www.a@b-c.de", "www.a@b-c.de") "</p>\n"},
      {"xmpp", "xmpp:foo@bar.baz/txt\n",
       "<p>" A("xmpp:foo@bar.baz/txt", "xmpp:foo@bar.baz/txt") "</p>\n"},
      {"mailto", "mailto:foo@bar.baz.\n",
       "<p>" A("mailto:foo@bar.baz", "mailto:foo@bar.baz") ".</p>\n"},
      // As in any autolink, entities are decoded and backslashes stay.
      {"entities in a path", "www.a.com/?a=1&amp;b=2\n",
       "<p>" A("http://www.a.com/?a=1&amp;b=2",
               "www.a.com/?a=1&amp;b=2") "</p>\n"},
      {"backslashes in a path", "www.a.com/a\\_b\n",
       "<p>" A("http://www.a.com/a%5C_b", "www.a.com/a\\_b") "</p>\n"},
  });
}

TEST(TagfilterExtension, EscapesTheDisarmedTags) {
  S_check_cases({
      {"block", "<script>alert(1)</script>\n",
       "&lt;script>alert(1)&lt;/script>\n"},
      {"inline", "a <title> b <strong>c</strong>\n",
       "<p>a &lt;title> b <strong>c</strong></p>\n"},
      {"several in one block", "<div><style>x</style><textarea>\n",
       "<div>&lt;style>x&lt;/style>&lt;textarea>\n"},
      {"other tags pass", "<em>x</em> <scripts>\n",
       "<p><em>x</em> <scripts></p>\n"},
  });
}

// Raw HTML may hold more than one "<": a processing instruction, a CDATA
// section or a liberal tag can carry a filtered tag after its own opener,
// and a browser ends «<?>» at its first ">".  Every "<" is filtered, on
// the road through the tree with the pack and with the filter alone; the
// one-call road has no filter and writes the raw HTML unchanged.
TEST(TagfilterExtension, FiltersEveryLessThanSignOfInlineRawHtml) {
  const struct {
    const char *markdown;
    int options;
    const char *filtered;
  } cases[] = {
      {"x<?><script>?>\n", 0, "<p>x<?>&lt;script>?></p>\n"},
      {"x<![CDATA[><script>]]>\n", 0, "<p>x<![CDATA[>&lt;script>]]></p>\n"},
      {"x<?</style>?>\n", 0, "<p>x<?&lt;/style>?></p>\n"},
      {"x<a title=\"<xmp>\">\n", 0, "<p>x<a title=\"&lt;xmp>\"></p>\n"},
      {"x<<script>\n", LEDRA_OPT_LIBERAL_HTML_TAG, "<p>x<&lt;script></p>\n"},
      {"x<<b>\n", LEDRA_OPT_LIBERAL_HTML_TAG, "<p>x<<b></p>\n"},
  };
  ledra_extensions_ensure_registered();
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_llist *alone = ledra_llist_append(
      mem, nullptr, ledra_find_syntax_extension("tagfilter"));
  for (const auto &c : cases) {
    with_pack p(c.markdown, c.options);
    EXPECT_EQ(p.html(), c.filtered) << c.markdown;
    size_t length = strlen(c.markdown);
    ledra_node *doc = ledra_parse_document(c.markdown, length, c.options);
    EXPECT_EQ(p.take(ledra_render_html(doc, 0, alone)), c.filtered)
        << c.markdown;
    std::string raw = p.take(ledra_render_html(doc, 0, nullptr));
    EXPECT_EQ(p.take(ledra_markdown_to_html(c.markdown, length, c.options)),
              raw)
        << c.markdown;
    ledra_node_free(doc);
  }
  ledra_llist_free(mem, alone);
}

// The elements of a rendering in order, each with its source position
// when it has one: "name@1:2-3:4" for XML's sourcepos attribute (every
// element), "name@..." for HTML's data-sourcepos (only elements with one).
std::string S_positions(const std::string &out, const char *attribute,
                        bool all) {
  std::string list;
  const std::string attr = std::string(" ") + attribute + "=\"";
  for (size_t i = out.find('<'); i != std::string::npos;
       i = out.find('<', i + 1)) {
    size_t name_end = out.find_first_of(" />", i + 1);
    std::string name = out.substr(i + 1, name_end - i - 1);
    if (name.empty() || !isalpha(static_cast<unsigned char>(name[0])) ||
        name == "document")
      continue;
    std::string item = name;
    if (out.compare(name_end, attr.size(), attr) == 0) {
      size_t from = name_end + attr.size();
      item.append(1, '@').append(out, from, out.find('"', from) - from);
    } else if (!all) {
      continue;
    }
    if (!list.empty())
      list.append(1, ' ');
    list.append(item);
  }
  return list;
}

// Positions are 1-based lines and byte columns, the end being the last
// byte, as for the built-in nodes.  Rows span their line; a header row is
// on the line above its delimiter row.  A cell spans its text (the inline
// positions in it count from its start), an empty cell its opening pipe.
// Strikethrough spans its tildes, autolinks their text.
TEST(ExtensionPack, PlacesItsNodesInTheSource) {
  struct {
    const char *name;
    const char *markdown;
    const char *xml;  // the elements, in order
    const char *html; // the elements that carry a position
  } cases[] = {
      {"header row above its delimiter row", "| a |\n|-|\n",
       "table@1:1-2:3 table_header@1:1-1:5 table_cell@1:3-1:3 text@1:3-1:3",
       "table@1:1-2:3 tr@1:1-1:5"},
      {"body rows, a short one and a long one cut",
       "| a | bc |\n|---|:-:|\n| d | e |  \n| f\ng|h|i\n",
       "table@1:1-5:5 table_header@1:1-1:10 table_cell@1:3-1:3 text@1:3-1:3 "
       "table_cell@1:7-1:8 text@1:7-1:8 table_row@3:1-3:11 "
       "table_cell@3:3-3:3 text@3:3-3:3 table_cell@3:7-3:7 text@3:7-3:7 "
       "table_row@4:1-4:3 table_cell@4:3-4:3 text@4:3-4:3 "
       "table_row@5:1-5:5 table_cell@5:1-5:1 text@5:1-5:1 "
       "table_cell@5:3-5:3 text@5:3-5:3",
       "table@1:1-5:5 tr@1:1-1:10 tr@3:1-3:11 tr@4:1-4:3 tr@5:1-5:5"},
      {"empty cells on their opening pipe", "|a||b|\n|-|-|-|\n|  |x| |\n",
       "table@1:1-3:8 table_header@1:1-1:6 table_cell@1:2-1:2 text@1:2-1:2 "
       "table_cell@1:3-1:3 table_cell@1:5-1:5 text@1:5-1:5 "
       "table_row@3:1-3:8 table_cell@3:1-3:1 table_cell@3:5-3:5 "
       "text@3:5-3:5 table_cell@3:6-3:6",
       "table@1:1-3:8 tr@1:1-1:6 tr@3:1-3:8"},
      {"an escaped pipe stays in its cell", "| a \\| b |\n|-|\n",
       "table@1:1-2:3 table_header@1:1-1:10 table_cell@1:3-1:8 "
       "text@1:3-1:7",
       "table@1:1-2:3 tr@1:1-1:10"},
      {"a header under paragraph lines", "p\nq\n| a |\n|-|\n| b |\n",
       "paragraph@1:1-2:1 text@1:1-1:1 softbreak text@2:1-2:1 "
       "table@3:1-5:5 table_header@3:1-3:5 table_cell@3:3-3:3 text@3:3-3:3 "
       "table_row@5:1-5:5 table_cell@5:3-5:3 text@5:3-5:3",
       "p@1:1-2:1 table@3:1-5:5 tr@3:1-3:5 tr@5:1-5:5"},
      {"in a block quote", "> | a |\n> |-|\n> | b |\n",
       "block_quote@1:1-3:7 table@1:3-3:7 table_header@1:3-1:7 "
       "table_cell@1:5-1:5 text@1:5-1:5 table_row@3:3-3:7 "
       "table_cell@3:5-3:5 text@3:5-3:5",
       "blockquote@1:1-3:7 table@1:3-3:7 tr@1:3-1:7 tr@3:3-3:7"},
      {"in a task item, under its paragraph", "- [ ] a\n  | b |\n  |-|\n",
       "list@1:1-3:5 tasklist_item@1:1-3:5 paragraph@1:7-1:7 text@1:7-1:7 "
       "table@2:3-3:5 table_header@2:3-2:7 table_cell@2:5-2:5 "
       "text@2:5-2:5",
       "ul@1:1-3:5 li@1:1-3:5 table@2:3-3:5 tr@2:3-2:7"},
      {"strikethrough", "a ~~b~~ ~c~\n",
       "paragraph@1:1-1:11 text@1:1-1:2 strikethrough@1:3-1:7 "
       "text@1:5-1:5 text@1:8-1:8 strikethrough@1:9-1:11 text@1:10-1:10",
       "p@1:1-1:11"},
      {"strikethrough over two lines", "~~a\nb~~ c\n",
       "paragraph@1:1-2:5 strikethrough@1:1-2:3 text@1:3-1:3 softbreak "
       "text@2:1-2:1 text@2:4-2:5",
       "p@1:1-2:5"},
      {"tildes left as text", "~x ~~~ y ~~\n",
       "paragraph@1:1-1:11 text@1:1-1:11", "p@1:1-1:11"},
      {"autolinks", "see www.a.com, http://b.c/d and x@y.zz!\n",
       "paragraph@1:1-1:39 text@1:1-1:4 link@1:5-1:13 text@1:5-1:13 "
       "text@1:14-1:15 link@1:16-1:27 text@1:16-1:27 text@1:28-1:32 "
       "link@1:33-1:38 text@1:33-1:38 text@1:39-1:39",
       "p@1:1-1:39"},
      {"autolink after other inlines", "*e* `c` http://x.y\n",
       "paragraph@1:1-1:18 emph@1:1-1:3 text@1:2-1:2 text@1:4-1:4 "
       "code@1:6-1:6 text@1:8-1:8 link@1:9-1:18 text@1:9-1:18",
       "p@1:1-1:18"},
  };
  for (const auto &c : cases) {
    with_pack p(c.markdown);
    EXPECT_EQ(S_positions(p.take(ledra_render_xml(p.doc, LEDRA_OPT_SOURCEPOS)),
                          "sourcepos", true),
              c.xml)
        << c.name << "\n"
        << c.markdown;
    EXPECT_EQ(S_positions(p.html(LEDRA_OPT_SOURCEPOS), "data-sourcepos", false),
              c.html)
        << c.name << "\n"
        << c.markdown;
  }
}

TEST(ExtensionPack, WritesEveryFormat) {
  const char *md = "| a | b |\n|:-|-:|\n| ~~c~~ | d |\n\n- [x] e\n";
  with_pack p(md);
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
  EXPECT_EQ(p.commonmark(),
            "| a     | b   |\n| :---- | --: |\n| ~~c~~ | d   |\n\n"
            "  - [x] e\n");
  EXPECT_EQ(p.take(ledra_render_plaintext(p.doc, LEDRA_OPT_DEFAULT, 0)),
            "a | b\nc | d\n\n  - [x] e\n");
  EXPECT_EQ(p.take(ledra_render_latex(p.doc, LEDRA_OPT_DEFAULT, 0)),
            "\\begin{tabular}{lr}\na & b \\\\\n\\hline\n\\sout{c} & d "
            "\\\\\n\\end{tabular}\n\n\\begin{itemize}\n"
            "\\item[$\\boxtimes$] e\n\n\\end{itemize}\n");
  EXPECT_EQ(p.take(ledra_render_man(p.doc, LEDRA_OPT_DEFAULT, 0)),
            ".TS\nallbox;\nl r.\na\tb\nc\td\n.TE\n.IP \"[x]\" 4\ne\n");
#endif
  std::string xml = p.xml();
  for (const char *element :
       {"<table>", "<table_header>", "<table_row>", "<table_cell>",
        "<strikethrough>", "<tasklist_item_checked>"})
    EXPECT_NE(xml.find(element), std::string::npos) << element << "\n" << xml;
}

#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
// The backslashes that keep pipes and tildes literal are CommonMark syntax:
// the other text formats write the characters as they are.
TEST(ExtensionPack, EscapesOnlyInCommonMark) {
  with_pack p("| `a \\| b` | ~~c\\~d~~ |\n|-|-|\n");
  EXPECT_NE(p.commonmark().find("`a \\| b`"), std::string::npos)
      << p.commonmark();
  EXPECT_NE(p.commonmark().find("~~c\\~d~~"), std::string::npos)
      << p.commonmark();
  std::string plain =
      p.take(ledra_render_plaintext(p.doc, LEDRA_OPT_DEFAULT, 0));
  EXPECT_EQ(plain, "a | b | c~d\n");
  std::string man = p.take(ledra_render_man(p.doc, LEDRA_OPT_DEFAULT, 0));
  EXPECT_EQ(man.find("\\|"), std::string::npos) << man;
  std::string latex = p.take(ledra_render_latex(p.doc, LEDRA_OPT_DEFAULT, 0));
  EXPECT_NE(latex.find("a \\textbar{} b"), std::string::npos) << latex;
}

void S_attach_eight(ledra_parser *parser) {
  ledra_extensions_attach_all(parser);
  for (const char *name : {"front_matter", "heading_ids", "math"})
    ledra_extensions_attach(parser, name);
}

// The pack's LaTeX compiles in the document the README describes: the
// packages of the library's own output, ulem for strikethrough, amssymb
// for task boxes and amsmath for formulas.  Every extension's output,
// alone, nested and in tables, goes into one document, at two widths.
TEST(ExtensionPack, PdflatexCompilesThePacksOutput) {
  if (system("command -v pdflatex >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdflatex is not installed";
  ASSERT_EQ(system("kpsewhich ulem.sty >/dev/null 2>&1"), 0)
      << "ulem.sty is missing: Debian's texlive-plain-generic has it";
  const char *md =
      "---\ntitle: x & y\n---\n"
      "# Heading *one* & `two`\n\n## Grüße, $x^2$ and 50%\n\n## Grüße\n\n"
      "> ### In a quote\n\n"
      "Formulas $\\frac{a}{b} + \\text{c}$, $`a\\$b`$ and $$\\sum_{i=1}^n "
      "i$$.\n\n"
      "$$\n\\begin{aligned} a &= b \\\\ c &= d \\end{aligned}\n$$\n\n"
      "```math\n\\int_0^1 x\\,dx\n```\n\n"
      "| $a$ | b |\n|-|-|\n| $$c$$ | d |\n\n"
      "| a | *b* | `c \\| d` |\n|:-|:-:|--:|\n| ~~e~~ | www.f.org | g@h.io |\n"
      "| [l](http://x.y/#z) |\n| 50% & $1 | ~x~ | _u_ \\| v |\n\n"
      "~~struck *emphasis* and `code`~~, ~~https://a.b/c?d=e&f~~\n\n"
      "- [x] done ~~old~~\n- [ ] open <http://a.b>\n  - [X] nested\n\n"
      "1. [ ] ordered\n2. [x] items\n\n"
      "> | q |\n> |---|\n> | ~~r~~ |\n\n"
      "Visit www.example.com/path_(x) or mail a.b@c.de today.\n";
  std::string body;
  for (int width : {0, 24}) {
    roundtrip::parsed p(md, LEDRA_OPT_DEFAULT, S_attach_eight);
    body +=
        roundtrip::S_take(ledra_render_latex(p.doc, LEDRA_OPT_DEFAULT, width));
  }
  std::string doc = "\\documentclass{article}\n"
                    "\\usepackage[utf8]{inputenc}\n"
                    "\\usepackage[T1]{fontenc}\n"
                    "\\usepackage{graphicx}\n"
                    "\\usepackage{hyperref}\n"
                    "\\usepackage[normalem]{ulem}\n"
                    "\\usepackage{amssymb}\n"
                    "\\usepackage{amsmath}\n"
                    "\\begin{document}\n" +
                    body + "\\end{document}\n";
  char dir[] = "/tmp/ledra-pack-latex-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string tex = std::string(dir) + "/doc.tex";
  FILE *f = fopen(tex.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(doc.data(), 1, doc.size(), f);
  fclose(f);
  std::string cmd = std::string("cd ") + dir +
                    " && pdflatex -halt-on-error -interaction=nonstopmode "
                    "doc.tex >pdflatex.txt 2>&1";
  int status = system(cmd.c_str());
  std::string log;
  if (status != 0)
    log = test_support::read_file(std::string(dir) + "/pdflatex.txt");
  EXPECT_EQ(status, 0) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0)
                       << "\n"
                       << doc;
  if (status == 0) {
    EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
  }
}
#endif

TEST(ExtensionPack, AccessorsReadAndSetState) {
  with_pack p("| a | b | c |\n|:-|:-:|--|\n| x |\n\n- [ ] t\n- u\n");
  ledra_node *table = ledra_node_first_child(p.doc);
  ASSERT_EQ(ledra_node_get_type(table), ledra_extensions_table_type());
  EXPECT_EQ(ledra_extensions_table_get_columns(table), 3);
  EXPECT_STREQ(ledra_extensions_table_get_alignments(table), "lcn");
  ledra_node *header = ledra_node_first_child(table);
  EXPECT_TRUE(ledra_extensions_table_row_is_header(header));
  ledra_node *row = ledra_node_next(header);
  EXPECT_EQ(ledra_node_get_type(row), ledra_extensions_table_row_type());
  EXPECT_FALSE(ledra_extensions_table_row_is_header(row));
  // The row holds the cell of its source and lacks two.
  ledra_node *cell = ledra_node_first_child(row);
  EXPECT_EQ(ledra_node_get_type(cell), ledra_extensions_table_cell_type());
  EXPECT_EQ(ledra_node_next(cell), nullptr);
  EXPECT_EQ(ledra_extensions_table_row_get_missing_cells(row), 2);
  EXPECT_EQ(ledra_extensions_table_row_get_missing_cells(header), 0);
  EXPECT_EQ(ledra_extensions_table_row_get_missing_cells(table), 0);
  EXPECT_EQ(ledra_extensions_table_row_get_missing_cells(cell), 0);
  EXPECT_EQ(ledra_extensions_table_get_cell_alignment(cell),
            LEDRA_EXTENSIONS_ALIGN_LEFT);
  EXPECT_EQ(ledra_extensions_table_get_columns(cell), 0);
  // Each header cell knows its column; one a caller adds is counted, and a
  // parsed cell keeps its column when moved.
  const ledra_extensions_alignment header_alignments[] = {
      LEDRA_EXTENSIONS_ALIGN_LEFT, LEDRA_EXTENSIONS_ALIGN_CENTER,
      LEDRA_EXTENSIONS_ALIGN_NONE};
  ledra_node *h = ledra_node_first_child(header);
  for (ledra_extensions_alignment a : header_alignments) {
    EXPECT_EQ(ledra_extensions_table_get_cell_alignment(h), a);
    h = ledra_node_next(h);
  }
  ledra_node *added =
      ledra_node_new_with_mem(ledra_extensions_table_cell_type(), p.mem);
  ASSERT_EQ(ledra_node_append_child(row, added), 1);
  EXPECT_EQ(ledra_extensions_table_get_cell_alignment(added),
            LEDRA_EXTENSIONS_ALIGN_CENTER);
  ASSERT_EQ(ledra_node_insert_after(added, cell), 1);
  EXPECT_EQ(ledra_extensions_table_get_cell_alignment(cell),
            LEDRA_EXTENSIONS_ALIGN_LEFT);
  // Moved to another row, it is counted where it stands.
  ASSERT_EQ(ledra_node_insert_after(ledra_node_first_child(header), cell), 1);
  EXPECT_EQ(ledra_extensions_table_get_cell_alignment(cell),
            LEDRA_EXTENSIONS_ALIGN_CENTER);

  ledra_node *list = ledra_node_next(table);
  ledra_node *task = ledra_node_first_child(list);
  ledra_node *plain = ledra_node_next(task);
  EXPECT_TRUE(ledra_extensions_tasklist_is_task(task));
  EXPECT_FALSE(ledra_extensions_tasklist_get_checked(task));
  EXPECT_FALSE(ledra_extensions_tasklist_is_task(plain));
  EXPECT_TRUE(ledra_extensions_tasklist_set_checked(task, 1));
  EXPECT_TRUE(ledra_extensions_tasklist_set_checked(plain, 0));
  EXPECT_FALSE(ledra_extensions_tasklist_set_checked(table, 1));
  EXPECT_TRUE(ledra_extensions_tasklist_get_checked(task));
  EXPECT_TRUE(ledra_extensions_tasklist_is_task(plain));
  std::string html = p.html();
  EXPECT_NE(html.find("<li>" CHECKED " t</li>\n<li>" BOX " u</li>"),
            std::string::npos)
      << html;
}

// Short rows under a wide header: the bound on the cells that complete them
// keeps the HTML linear in the input (at most eight empty cells per source
// byte), and the first rows of a wide table are completed in full.
TEST(ExtensionPack, PaddingKeepsOutputLinear) {
  std::string md = "|";
  for (int i = 0; i < 2000; i++)
    md += "a|";
  md += "\n|";
  for (int i = 0; i < 2000; i++)
    md += "-|";
  md += "\n";
  for (int i = 0; i < 50000; i++)
    md += "x\n";
  with_pack p(md);
  std::string html = p.html();
  size_t cells = 0;
  for (size_t at = html.find("<td"); at != std::string::npos;
       at = html.find("<td", at + 1))
    cells++;
  EXPECT_GE(cells, 50000u + 1999u); // every row, the first padded in full
  EXPECT_LE(cells, 50000u + 8 * md.size());
  // Ten bytes ("<td></td>\n") per empty cell, besides the rows' own.
  EXPECT_LT(html.size(), 100 * md.size());
}

// A row that lacks cells is completed by every renderer from its count but
// the CommonMark writer, whose row reads back lacking the same cells; the
// XML shows the count, the walkers see only the cells of the source.
TEST(ExtensionPack, CompletesShortRowsInEveryFormat) {
  with_pack p("| a | b | c |\n|:--|---|--:|\n| d |\n|\n");
  EXPECT_EQ(p.html(), THEAD("<th align=\"left\">a</th>\n<th>b</th>\n"
                            "<th align=\"right\">c</th>\n") TBODY
            "<tr>\n<td align=\"left\">d</td>\n<td></td>\n"
            "<td align=\"right\"></td>\n</tr>\n"
            "<tr>\n<td align=\"left\"></td>\n<td></td>\n"
            "<td align=\"right\"></td>\n</tr>\n" TEND);
  EXPECT_NE(p.xml().find("<table_row missing_cells=\"2\">\n"
                         "      <table_cell>\n"
                         "        <text>d</text>\n"
                         "      </table_cell>\n"
                         "    </table_row>\n"
                         "    <table_row missing_cells=\"3\" />\n"),
            std::string::npos)
      << p.xml();
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
  EXPECT_EQ(p.commonmark(),
            "| a   | b   | c   |\n| :-- | --- | --: |\n| d   |\n|\n");
  EXPECT_EQ(p.take(ledra_render_plaintext(p.doc, LEDRA_OPT_DEFAULT, 0)),
            "a | b | c\nd |  | \n |  | \n");
  EXPECT_EQ(p.take(ledra_render_latex(p.doc, LEDRA_OPT_DEFAULT, 0)),
            "\\begin{tabular}{llr}\na & b & c \\\\\n\\hline\n"
            "d &  &  \\\\\n &  &  \\\\\n\\end{tabular}\n");
  EXPECT_EQ(p.take(ledra_render_man(p.doc, LEDRA_OPT_DEFAULT, 0)),
            ".TS\nallbox;\nl l r.\na\tb\tc\nd\t\t\n\t\t\n.TE\n");
#endif
}

#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
// The CommonMark writer pads cells to their column's width; one wide cell
// over many short rows would pad every row to it.  Such a table is written
// unaligned, its output as long as its cells.
TEST(ExtensionPack, WideCellDoesNotPadEveryRow) {
  std::string md = "| a |\n|---|\n| " + std::string(10000, 'y') + " |\n";
  for (int i = 0; i < 10000; i++)
    md += "| x |\n";
  with_pack p(md);
  std::string cm = p.commonmark();
  EXPECT_LT(cm.size(), 2 * md.size());
  EXPECT_NE(cm.find("\n| x   |\n"), std::string::npos);
  // A few wide cells among many do align.
  with_pack q("| a |\n|---|\n| wide cell |\n| x |\n");
  EXPECT_EQ(q.commonmark(),
            "| a         |\n| --------- |\n| wide cell |\n| x         |\n");
}
#endif

// Live and peak bytes of the blocks handed out, for memory bounds.
struct measuring {
  static inline size_t live = 0;
  static inline size_t peak = 0;
  static void *calloc_(size_t n, size_t size) {
    auto *h = static_cast<size_t *>(::calloc(1, sizeof(size_t) + n * size));
    *h = n * size;
    S_add(*h);
    return h + 1;
  }
  static void *realloc_(void *p, size_t size) {
    if (!p)
      return calloc_(1, size);
    auto *h = static_cast<size_t *>(p) - 1;
    live -= *h;
    h = static_cast<size_t *>(::realloc(h, sizeof(size_t) + size));
    *h = size;
    S_add(size);
    return h + 1;
  }
  static void free_(void *p) {
    if (!p)
      return;
    auto *h = static_cast<size_t *>(p) - 1;
    live -= *h;
    ::free(h);
  }
  static void S_add(size_t n) {
    live += n;
    if (live > peak)
      peak = live;
  }
  static ledra_mem *mem() {
    static ledra_mem m = {calloc_, realloc_, free_};
    return &m;
  }
};

// A header of many cells over rows of one byte asks for padding of many
// cells per input byte.  Each row is completed in full, yet the cells it
// lacks add little to what the same rows cost under a one-column header
// (where nothing is padded): in the tree and in the largest output, XML
// with source positions.
TEST(ExtensionPack, PaddedCellsCostLittle) {
  auto table = [](int columns) {
    std::string md;
    for (int i = 0; i < columns; i++)
      md += "a|";
    md += "\n";
    for (int i = 0; i < columns; i++)
      md += "-|";
    md += "\n";
    for (int i = 0; i < 20000; i++)
      md += "a\n";
    return md;
  };
  size_t peak[2], xml[2];
  int columns[2] = {1, 17};
  for (int k = 0; k < 2; k++) {
    measuring::peak = measuring::live;
    size_t before = measuring::live;
    with_pack p(table(columns[k]), LEDRA_OPT_DEFAULT, measuring::mem());
    peak[k] = measuring::peak - before;
    xml[k] = p.take(ledra_render_xml(p.doc, LEDRA_OPT_SOURCEPOS)).size();
    std::string html = p.html();
    size_t cells = 0;
    for (size_t at = html.find("<td>"); at != std::string::npos;
         at = html.find("<td>", at + 1))
      cells++;
    EXPECT_EQ(cells, 20000u * static_cast<size_t>(columns[k]));
  }
  EXPECT_LE(peak[1], peak[0] * 3 / 2) << peak[0] << " bytes, " << peak[1];
  EXPECT_LE(xml[1], xml[0] * 3 / 2) << xml[0] << " bytes, " << xml[1];
}

// An allocator that hands out memory until it is told to fail, then returns
// null for every request.
struct failing {
  static inline bool fail = false;
  static void *calloc_(size_t n, size_t size) {
    return fail ? nullptr : ::calloc(n, size);
  }
  static void *realloc_(void *p, size_t size) {
    return fail ? nullptr : ::realloc(p, size);
  }
  static void free_(void *p) { ::free(p); }
  static ledra_mem *mem() {
    static ledra_mem m = {calloc_, realloc_, free_};
    return &m;
  }
};

// The first request the delimiter row makes of the parser's allocator is
// the table's payload: a null block ends the process with the library's
// message, as in the library itself, rather than being written through.
TEST(ExtensionPackDeathTest, NullFromTheAllocatorAbortsCleanly) {
  ledra_extensions_ensure_registered();
  EXPECT_DEATH(
      {
        ledra_parser *parser =
            ledra_parser_new_with_mem(LEDRA_OPT_DEFAULT, failing::mem());
        ledra_extensions_attach_all(parser);
        ledra_parser_feed(parser, "a | b\n", 6);
        failing::fail = true;
        ledra_parser_feed(parser, "--|--\n", 6);
      },
      "returned null pointer, aborting");
}

TEST(ExtensionPack, RegistersOnceAndByName) {
  ledra_extensions_ensure_registered();
  ledra_extensions_ensure_registered();
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_llist *all = ledra_list_syntax_extensions(mem);
  int count = 0;
  for (ledra_llist *l = all; l; l = l->next)
    count++;
  ledra_llist_free(mem, all);
  EXPECT_EQ(count, 8);
  for (const char *name : {"table", "strikethrough", "tasklist", "autolink",
                           "tagfilter", "heading_ids", "front_matter", "math"})
    EXPECT_NE(ledra_find_syntax_extension(name), nullptr) << name;
  ledra_parser *parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
  EXPECT_EQ(ledra_extensions_attach(parser, "table"), 1);
  EXPECT_EQ(ledra_extensions_attach(parser, "tables"), 0);
  ledra_parser_free(parser);
  // attach_all attaches GitHub's five only.
  parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
  ledra_extensions_attach_all(parser);
  std::string names;
  for (ledra_llist *l = ledra_parser_get_syntax_extensions(parser); l;
       l = l->next)
    names += std::string(ledra_syntax_extension_get_name(
                 static_cast<ledra_syntax_extension *>(l->payload))) +
             " ";
  EXPECT_EQ(names, "table strikethrough tasklist autolink tagfilter ");
  ledra_parser_free(parser);
}

// Nodes the extensions make come from the parser's allocator: a counting
// allocator sees every block returned once the tree is freed.
TEST(ExtensionPack, AllocatesThroughTheParsersAllocator) {
  long before = test_support::counting::live;
  {
    with_pack p("| a |\n|-|\n| ~~b~~ www.c.com |\n\n- [x] d@e.org\n",
                LEDRA_OPT_DEFAULT, test_support::counting::mem());
    EXPECT_NE(p.html().find("<del>b</del>"), std::string::npos);
  }
  EXPECT_EQ(test_support::counting::live, before);
  EXPECT_EQ(test_support::counting::bad_frees, 0);
}

TEST(ExtensionPack, WithoutThePackTheSyntaxStaysText) {
  const char *md = "| a |\n|-|\n~~b~~ www.c.com\n";
  char *html = ledra_markdown_to_html(md, strlen(md), LEDRA_OPT_DEFAULT);
  EXPECT_STREQ(html, "<p>| a |\n|-|\n~~b~~ www.c.com</p>\n");
  ledra_get_default_mem_allocator()->free(html);
}

} // namespace
