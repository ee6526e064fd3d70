/*
 * The extension pack from strict C99, linked with the two shared libraries
 * only: registration, attaching, each extension's HTML, the text formats
 * and the tag filter.  Prints each failed check and a summary.
 */
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_extensions.h"

/* Checks a rendered string and frees it. */
static void check_rendered(char *got, const char *want, const char *what,
                           int line) {
  /* The comparison comes first because a failure prints the string that the next line frees. */
  check_str(got, want, what, line);
  ledra_get_default_mem_allocator()->free(got);
}

/* Feeds the whole text at once and finishes the parse. The caller owns the tree and frees it apart
   from the parser. */
static ledra_node *parse(ledra_parser *parser, const char *md) {
  ledra_parser_feed(parser, md, strlen(md));
  return ledra_parser_finish(parser);
}

int main(void) {
  /* One sample for several extensions: a table whose second column is centred, struck text, a bare
     web address, a task item and a tag to be filtered. */
  const char *md = "| a | b |\n|---|:-:|\n| ~~c~~ | www.d.org |\n\n"
                   "- [x] e <script>\n";
  ledra_parser *parser;
  ledra_node *doc;

  ledra_extensions_ensure_registered();
  /* The repeated call checks that registering twice does no harm. */
  ledra_extensions_ensure_registered();
  CHECK(ledra_find_syntax_extension("table") != NULL);
  CHECK(ledra_find_syntax_extension("tagfilter") != NULL);

  parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
  /* Attaching has to come before the text is fed, since the extensions take part in parsing. */
  ledra_extensions_attach_all(parser);
  doc = parse(parser, md);
  /* The renderer is given the parser's own list of extensions, so the parser must still exist
     here. */
  check_rendered(
      ledra_render_html(doc, LEDRA_OPT_DEFAULT,
                        ledra_parser_get_syntax_extensions(parser)),
      "<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n"
      "</tr>\n</thead>\n<tbody>\n<tr>\n<td><del>c</del></td>\n"
      "<td align=\"center\"><a href=\"http://www.d.org\">www.d.org</a>"
      "</td>\n</tr>\n</tbody>\n</table>\n<ul>\n<li><input checked=\"\" "
      "disabled=\"\" type=\"checkbox\"> e &lt;script></li>\n</ul>\n",
      "html", __LINE__);
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
  /* Columns are padded to their widest cell: 5 characters for the struck text and 29 for the link. */
  check_rendered(ledra_render_commonmark(doc, LEDRA_OPT_DEFAULT, 0),
                 "| a     | b                             |\n"
                 "| ----- | :---------------------------: |\n"
                 "| ~~c~~ | [www.d.org](http://www.d.org) |\n\n"
                 "  - [x] e <script>\n",
                 "commonmark", __LINE__);
#endif
  CHECK(ledra_extensions_table_get_columns(ledra_node_first_child(doc)) == 2);
  ledra_node_free(doc);
  ledra_parser_free(parser);

  /* One extension alone: only its syntax is recognised. */
  parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
  CHECK(ledra_extensions_attach(parser, "strikethrough") == 1);
  CHECK(ledra_extensions_attach(parser, "no-such-extension") == 0);
  /* With tables attached these lines would be a header row and its delimiter row; here they stay
     paragraph text. */
  doc = parse(parser, "~~a~~ | b\n-|-\n");
  check_rendered(ledra_render_html(doc, LEDRA_OPT_DEFAULT, NULL),
                 "<p><del>a</del> | b\n-|-</p>\n", "strikethrough alone",
                 __LINE__);
  ledra_node_free(doc);
  ledra_parser_free(parser);

  /* Releasing empties the registry, and the next ensure call must fill it again rather than
     remember that it ran before. */
  ledra_release_plugins();
  CHECK(ledra_find_syntax_extension("table") == NULL);
  ledra_extensions_ensure_registered();
  CHECK(ledra_find_syntax_extension("table") != NULL);
  ledra_release_plugins();

  return report();
}
