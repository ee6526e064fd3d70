/*
 * The test extensions at work, through the public interface only: parsing
 * with them attached, HTML and XML output, the plug-in registry, and the
 * accessors that block and inline hooks use.  Prints each failed check and
 * a summary.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "test_extensions.h"

#include "check.h"

enum { EXTENSION_COUNT = 4 };
static ledra_syntax_extension *extensions[EXTENSION_COUNT];

static ledra_node *S_parse(const char *md, int options,
                           ledra_syntax_extension **exts, int count) {
  ledra_parser *parser = ledra_parser_new(options);
  ledra_node *doc;
  int i;
  for (i = 0; i < count; i++)
    CHECK(ledra_parser_attach_syntax_extension(parser, exts[i]) == 1);
  ledra_parser_feed(parser, md, strlen(md));
  doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  return doc;
}

/* Renders md as HTML (or XML) with all test extensions attached. */
static char *S_render(const char *md, int options, int xml) {
  ledra_node *doc = S_parse(md, options, extensions, EXTENSION_COUNT);
  char *out = xml ? ledra_render_xml(doc, options)
                  : ledra_render_html(doc, options, NULL);
  CHECK(ledra_node_check(doc, NULL) == 0);
  ledra_node_free(doc);
  return out;
}

struct render_case {
  const char *markdown;
  const char *html;
};

static void S_run_cases(const struct render_case *cases, size_t count,
                        int options) {
  size_t i;
  for (i = 0; i < count; i++) {
    char *html = S_render(cases[i].markdown, options, 0);
    check_str(html, cases[i].html, cases[i].markdown, (int)i);
    free(html);
  }
}

#define RUN_CASES(cases, options)                                              \
  S_run_cases(cases, sizeof cases / sizeof cases[0], options)

static void test_container(void) {
  static const struct render_case cases[] = {
      {"::: note\nHello *world*\n:::\n",
       "<div class=\"note\">\n<p>Hello <em>world</em></p>\n</div>\n"},
      {"::: a\n::: b\nx\n:::\ny\n:::\nz\n",
       "<div class=\"a\">\n<div class=\"b\">\n<p>x</p>\n</div>\n<p>y</p>\n"
       "</div>\n<p>z</p>\n"},
      /* A fence inside fenced code is code. */
      {"::: a\n```\n:::\n```\n:::\n",
       "<div class=\"a\">\n<pre><code>:::\n</code></pre>\n</div>\n"},
      /* A bare fence opens nothing. */
      {":::\n", "<p>:::</p>\n"},
      {"::: a\n- x\n- y\n",
       "<div class=\"a\">\n<ul>\n<li>x</li>\n<li>y</li>\n</ul>\n</div>\n"},
      {"x\n::: a\ny\n:::\n", "<p>x</p>\n<div class=\"a\">\n<p>y</p>\n</div>\n"},
      {"    ::: a\n", "<pre><code>::: a\n</code></pre>\n"},
      {"> ::: a\n> x\n> :::\n> y\n",
       "<blockquote>\n<div class=\"a\">\n<p>x</p>\n</div>\n<p>y</p>\n"
       "</blockquote>\n"},
      {"::: <b>\n", "<div class=\"&lt;b&gt;\">\n</div>\n"},
  };
  char *out;
  RUN_CASES(cases, 0);

  out = S_render("::: a\nx\n:::\n", LEDRA_OPT_SOURCEPOS, 0);
  CHECK_STR(out, "<div class=\"a\" data-sourcepos=\"1:1-3:3\">\n"
                 "<p data-sourcepos=\"2:1-2:1\">x</p>\n</div>\n");
  free(out);
  out = S_render("::: a\nx\n:::\n", 0, 1);
  CHECK_STR(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n"
                 "<document xmlns=\"http://commonmark.org/xml/1.0\">\n"
                 "  <container>\n"
                 "    <paragraph>\n"
                 "      <text>x</text>\n"
                 "    </paragraph>\n"
                 "  </container>\n"
                 "</document>\n");
  free(out);
}

static void test_mark(void) {
  static const struct render_case cases[] = {
      {"==hi==", "<p><mark>hi</mark></p>\n"},
      {"*==a==*", "<p><em><mark>a</mark></em></p>\n"},
      {"==a **b**==", "<p><mark>a <strong>b</strong></mark></p>\n"},
      /* Delimiters inside the mark pair only among themselves. */
      {"==a *b== c*", "<p><mark>a *b</mark> c*</p>\n"},
      {"===a===", "<p>===a===</p>\n"},
      {"== a ==", "<p>== a ==</p>\n"},
      {"a==b", "<p>a==b</p>\n"},
      {"[==a](u)==", "<p><a href=\"u\">==a</a>==</p>\n"},
      {"`==a==`", "<p><code>==a==</code></p>\n"},
  };
  char *out;
  RUN_CASES(cases, 0);
  out = S_render("==a==", 0, 1);
  CHECK(strstr(out, "    <mark>\n      <text>a</text>\n    </mark>\n") != NULL);
  free(out);
}

static void test_shortcode(void) {
  static const struct render_case cases[] = {
      {":heart: and :nope: and a:b and ::star::",
       "<p>\xE2\x99\xA5 and :nope: and a:b and :\xE2\x98\x85:</p>\n"},
      {"`:heart:` <http://x.y/:smile:>",
       "<p><code>:heart:</code> <a href=\"http://x.y/:smile:\">"
       "http://x.y/:smile:</a></p>\n"},
      {":check", "<p>:check</p>\n"},
  };
  RUN_CASES(cases, 0);
}

static void test_heading_ids(void) {
  static const struct render_case cases[] = {
      {"# Hello, World!\n## `Code` & more\n",
       "<h1 id=\"hello-world\">Hello, World!</h1>\n"
       "<h2 id=\"code-more\"><code>Code</code> &amp; more</h2>\n"},
      {"Title\n=====\n", "<h1 id=\"title\">Title</h1>\n"},
      {"###\n", "<h3 id=\"\"></h3>\n"},
  };
  char *out;
  RUN_CASES(cases, 0);
  /* Other renderers still see a plain heading. */
  out = S_render("# A\n", 0, 1);
  CHECK(strstr(out, "<heading level=\"1\">") != NULL);
  free(out);
}

static ledra_node *S_match_nothing(ledra_syntax_extension *ext,
                                   ledra_parser *parser, ledra_node *parent,
                                   unsigned char c, ledra_inline_parser *inl) {
  (void)ext;
  (void)parser;
  (void)parent;
  (void)c;
  (void)inl;
  return NULL;
}

/* An extension that claims "*" and is later gone leaves emphasis to work,
 * for other parsers and for the parser it was attached to. */
static void test_claimed_builtin_character(void) {
  ledra_syntax_extension *star = ledra_syntax_extension_new("star");
  ledra_parser *parser = ledra_parser_new(0);
  ledra_node *doc;
  char *html;
  ledra_syntax_extension_set_special_inline_chars(
      star, ledra_llist_append(ledra_get_default_mem_allocator(), NULL,
                               (void *)(uintptr_t)'*'));
  ledra_syntax_extension_set_emphasis(star, 1);
  ledra_syntax_extension_set_match_inline_func(star, S_match_nothing);
  ledra_parser_attach_syntax_extension(parser, star);
  ledra_parser_feed(parser, "*a*", 3);
  ledra_node_free(ledra_parser_finish(parser));

  /* While attached, the extension owns the pairing of its characters. */
  ledra_manage_extensions_special_characters(parser, 1);
  ledra_manage_extensions_special_characters(parser, 0);
  ledra_parser_feed(parser, "*a*", 3);
  doc = ledra_parser_finish(parser);
  html = ledra_render_html(doc, 0, NULL);
  CHECK_STR(html, "<p>*a*</p>\n");
  free(html);
  ledra_node_free(doc);
  ledra_parser_free(parser);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), star);

  html = ledra_markdown_to_html("*a* _b_", 7, 0);
  CHECK_STR(html, "<p><em>a</em> <em>b</em></p>\n");
  free(html);
}

/* ---------------------------------------------------------------------
 * Registry and plug-ins
 * ------------------------------------------------------------------ */

static int private_frees = 0;

static void S_count_free(ledra_mem *mem, void *data) {
  (void)mem;
  (void)data;
  ++private_frees;
}

static int S_failing_plugin(ledra_plugin *plugin) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("failing");
  ledra_syntax_extension_set_private(ext, &private_frees, S_count_free);
  CHECK(ledra_plugin_register_syntax_extension(plugin, ext) == 1);
  /* Held twice it would be freed twice. */
  CHECK(ledra_plugin_register_syntax_extension(plugin, ext) == 0);
  CHECK(ledra_plugin_register_syntax_extension(plugin, NULL) == 0);
  return 0;
}

static int S_count(ledra_llist *list) {
  int n = 0;
  for (; list; list = list->next)
    n++;
  return n;
}

static void test_plugins(void) {
  static const char *names[EXTENSION_COUNT] = {"container", "mark", "shortcode",
                                               "heading-ids"};
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_syntax_extension *found[EXTENSION_COUNT];
  ledra_llist *list;
  ledra_llist *cell;
  ledra_node *doc;
  char *html;
  int i;

  CHECK(ledra_list_syntax_extensions(mem) == NULL);
  CHECK(ledra_find_syntax_extension("mark") == NULL);

  ledra_register_plugin(test_extensions_register);
  for (i = 0; i < EXTENSION_COUNT; i++) {
    found[i] = ledra_find_syntax_extension(names[i]);
    CHECK(found[i] != NULL);
  }
  CHECK(ledra_find_syntax_extension("Mark") == NULL);
  CHECK(ledra_find_syntax_extension(NULL) == NULL);

  list = ledra_list_syntax_extensions(mem);
  CHECK(S_count(list) == EXTENSION_COUNT);
  for (i = 0, cell = list; cell; cell = cell->next, i++)
    CHECK(cell->payload == found[i]);
  ledra_llist_free(mem, list);
  CHECK(ledra_find_syntax_extension("shortcode") == found[2]);

  /* A registered extension cannot be handed to another plug-in. */
  ledra_register_plugin(S_failing_plugin);
  CHECK(private_frees == 1);
  CHECK(ledra_find_syntax_extension("failing") == NULL);
  list = ledra_list_syntax_extensions(mem);
  CHECK(S_count(list) == EXTENSION_COUNT);
  ledra_llist_free(mem, list);

  /* Registering the same plug-in again adds a second set; lookups find the
   * first. */
  ledra_register_plugin(test_extensions_register);
  CHECK(ledra_find_syntax_extension("mark") == found[1]);
  list = ledra_list_syntax_extensions(mem);
  CHECK(S_count(list) == 2 * EXTENSION_COUNT);
  ledra_llist_free(mem, list);

  doc = S_parse("# Hi :star:\n\n::: box\n==on==\n:::\n", 0, found,
                EXTENSION_COUNT);
  html = ledra_render_html(doc, 0, NULL);
  CHECK_STR(html, "<h1 id=\"hi-\xE2\x98\x85\">Hi \xE2\x98\x85</h1>\n"
                  "<div class=\"box\">\n<p><mark>on</mark></p>\n</div>\n");
  free(html);
  ledra_node_free(doc);

  ledra_release_plugins();
  CHECK(ledra_find_syntax_extension("mark") == NULL);
  CHECK(ledra_list_syntax_extensions(mem) == NULL);
  ledra_release_plugins();
  ledra_register_plugin(NULL);
  CHECK(ledra_list_syntax_extensions(mem) == NULL);
}

/* ---------------------------------------------------------------------
 * What hooks see: the parser's and the inline parser's accessors
 * ------------------------------------------------------------------ */

struct probe {
  int lines_at_postprocess;
  int extensions_listed;
  int at_count;
  int32_t column[4];
  int32_t line[4];
  int in_link[4];
  int in_image[4];
};
static struct probe probe;

static ledra_node *S_probe_postprocess(ledra_syntax_extension *ext,
                                       ledra_parser *parser, ledra_node *root) {
  (void)ext;
  probe.lines_at_postprocess = ledra_parser_get_line_number(parser);
  probe.extensions_listed = S_count(ledra_parser_get_syntax_extensions(parser));
  (void)root;
  return NULL;
}

/* Records where each "@" is, and leaves it to be text. */
static ledra_node *S_probe_inline(ledra_syntax_extension *ext,
                                  ledra_parser *parser, ledra_node *parent,
                                  unsigned char c, ledra_inline_parser *inl) {
  int i = probe.at_count;
  (void)ext;
  (void)parser;
  (void)parent;
  if (c != '@' || i >= 4)
    return NULL;
  probe.column[i] = ledra_inline_parser_get_column(inl);
  probe.line[i] = ledra_inline_parser_get_line(inl);
  probe.in_link[i] = ledra_inline_parser_in_bracket(inl, 0);
  probe.in_image[i] = ledra_inline_parser_in_bracket(inl, 1);
  probe.at_count++;
  return NULL;
}

static int S_accept_none(int c) {
  (void)c;
  return 0;
}

static int S_is_x(int c) { return c == 'x'; }

/* Checks the reading functions on a subject "xx==a" at each "=". */
static ledra_node *S_probe_reading(ledra_syntax_extension *ext,
                                   ledra_parser *parser, ledra_node *parent,
                                   unsigned char c, ledra_inline_parser *inl) {
  int left, right, pb, pa, n;
  char *taken;
  int32_t start = ledra_inline_parser_get_offset(inl);
  (void)ext;
  (void)parser;
  (void)parent;
  if (c != '=' || start != 2)
    return NULL;
  taken = ledra_inline_parser_take_while(inl, S_accept_none);
  CHECK_STR(taken, "");
  CHECK(ledra_inline_parser_get_offset(inl) == start);
  free(taken);
  CHECK(ledra_inline_parser_peek_at(inl, 0) == 'x');
  CHECK(ledra_inline_parser_peek_at(inl, -1) == 0);
  CHECK(ledra_inline_parser_peek_at(inl, 1000) == 0);
  CHECK(ledra_inline_parser_get_chunk(inl)->length == 5);

  /* Limit 1 takes two of the three bytes. */
  ledra_inline_parser_set_offset(inl, 2);
  n = ledra_inline_parser_scan_delimiters(inl, 1, '=', &left, &right, &pb, &pa);
  CHECK(n == 2 && ledra_inline_parser_get_offset(inl) == 4);
  CHECK(left == 0 && right == 1 && pb == 0 && pa == 1);

  /* At the start of the subject the byte before counts as a line end. */
  ledra_inline_parser_set_offset(inl, 0);
  n = ledra_inline_parser_scan_delimiters(inl, 5, 'x', &left, &right, &pb, &pa);
  CHECK(n == 2 && left == 1 && right == 0);
  ledra_inline_parser_set_offset(inl, 0);
  taken = ledra_inline_parser_take_while(inl, S_is_x);
  CHECK_STR(taken, "xx");
  free(taken);

  ledra_inline_parser_set_offset(inl, 1000);
  CHECK(ledra_inline_parser_is_eof(inl) == 1);
  CHECK(ledra_inline_parser_peek_char(inl) == 0);
  CHECK(ledra_inline_parser_get_offset(inl) == 5);
  ledra_inline_parser_set_offset(inl, -4);
  CHECK(ledra_inline_parser_get_offset(inl) == 0);
  ledra_inline_parser_set_offset(inl, start);
  return NULL;
}

static void test_accessors(void) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("probe");
  ledra_syntax_extension *reader = ledra_syntax_extension_new("reader");
  ledra_syntax_extension *both[2];
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_node *doc;
  char *html;
  ledra_syntax_extension_set_postprocess_func(ext, S_probe_postprocess);
  ledra_syntax_extension_set_match_inline_func(ext, S_probe_inline);
  ledra_syntax_extension_set_special_inline_chars(
      ext, ledra_llist_append(mem, NULL, (void *)(uintptr_t)'@'));
  both[0] = ext;
  both[1] = extensions[0];

  memset(&probe, 0, sizeof probe);
  doc = S_parse("a@\n  b@ [c@ ![d@](u)](v)\n\nend\n", 0, both, 2);
  CHECK(probe.lines_at_postprocess == 4);
  CHECK(probe.extensions_listed == 2);
  CHECK(probe.at_count == 4);
  CHECK(probe.line[0] == 1 && probe.column[0] == 2);
  /* Counted from the first byte of the line's text in the paragraph. */
  CHECK(probe.line[1] == 2 && probe.column[1] == 2);
  CHECK(probe.in_link[1] == 0 && probe.in_image[1] == 0);
  CHECK(probe.in_link[2] == 1 && probe.in_image[2] == 0);
  CHECK(probe.in_link[3] == 1 && probe.in_image[3] == 1);
  html = ledra_render_html(doc, 0, NULL);
  CHECK_STR(html, "<p>a@\nb@ <a href=\"v\">c@ <img src=\"u\" alt=\"d@\" "
                  "/></a></p>\n<p>end</p>\n");
  free(html);
  ledra_node_free(doc);

  /* Inside an image description whose only opener is the image's. */
  memset(&probe, 0, sizeof probe);
  doc = S_parse("![x@](u)", 0, both, 1);
  CHECK(probe.at_count == 1 && probe.in_link[0] == 0 && probe.in_image[0] == 1);
  ledra_node_free(doc);

  ledra_syntax_extension_set_match_inline_func(reader, S_probe_reading);
  ledra_syntax_extension_set_special_inline_chars(
      reader, ledra_llist_append(mem, NULL, (void *)(uintptr_t)'='));
  doc = S_parse("xx===", 0, &reader, 1);
  ledra_node_free(doc);

  ledra_syntax_extension_free(mem, ext);
  ledra_syntax_extension_free(mem, reader);
}

static ledra_node *S_text(const char *literal) {
  ledra_node *node = ledra_node_new(LEDRA_NODE_TEXT);
  ledra_node_set_literal(node, literal);
  return node;
}

static void test_unput(void) {
  static const struct {
    int n;
    const char *first;
    const char *second;
  } cases[] = {{3, "ab", "cd"}, {6, "a", ""}, {0, "ab", "cdefg"}, {9, "", ""}};
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    ledra_node *para = ledra_node_new(LEDRA_NODE_PARAGRAPH);
    ledra_node *code = ledra_node_new(LEDRA_NODE_CODE);
    ledra_node_set_literal(code, "zz");
    ledra_node_append_child(para, code);
    ledra_node_append_child(para, S_text("ab"));
    ledra_node_append_child(para, S_text("cdefg"));
    ledra_node_unput(para, cases[i].n);
    CHECK_STR(ledra_node_get_literal(
                  ledra_node_previous(ledra_node_last_child(para))),
              cases[i].first);
    CHECK_STR(ledra_node_get_literal(ledra_node_last_child(para)),
              cases[i].second);
    /* The walk stops at the first node that is not text. */
    CHECK_STR(ledra_node_get_literal(code), "zz");
    ledra_node_free(para);
  }
}

int main(void) {
  extensions[0] = test_container_extension_new();
  extensions[1] = test_mark_extension_new();
  extensions[2] = test_shortcode_extension_new();
  extensions[3] = test_heading_ids_extension_new();

  test_container();
  test_mark();
  test_shortcode();
  test_heading_ids();
  test_claimed_builtin_character();
  test_plugins();
  test_accessors();
  test_unput();

  {
    int i;
    for (i = 0; i < EXTENSION_COUNT; i++)
      ledra_syntax_extension_free(ledra_get_default_mem_allocator(),
                                  extensions[i]);
  }
  return report();
}
