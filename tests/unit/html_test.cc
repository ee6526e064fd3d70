// Tests of the HTML writer: block and inline elements on trees built
// through the node interface (options, alt text, footnotes, extension
// hooks and filters), then parsed input, including hostile input under
// safe mode.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "html.h"
#include "ledra.h"
#include "ledra_extension.h"
#include "node.h"
#include "test_support.h"

namespace {

using test_support::counting;
using test_support::html_of;

class HtmlTest : public test_support::CountedTree {
protected:
  // Adds a link or image node with its URL. A null title leaves the title unset, while an empty
  // one is set through the interface; InlineElements uses both, and neither yields a title
  // attribute.
  ledra_node *add_link(ledra_node *parent, ledra_node_type type,
                       const char *url, const char *title = nullptr) {
    ledra_node *n = add(parent, type);
    EXPECT_TRUE(ledra_node_set_url(n, url));
    if (title) {
      EXPECT_TRUE(ledra_node_set_title(n, title));
    }
    return n;
  }
  // Appends a paragraph to the document. Without text it stays empty, for tests that add their own
  // inline nodes.
  ledra_node *para(const char *text = nullptr) {
    ledra_node *p = add(doc, LEDRA_NODE_PARAGRAPH);
    if (text)
      add(p, LEDRA_NODE_TEXT, text);
    return p;
  }
  // Renders a tree and returns the result as a string. The caller owns the C string that the
  // renderer returns; it is copied first and then freed through the counting allocator, the one
  // used for these trees.
  std::string render(ledra_node *root, int options = 0,
                     ledra_llist *extensions = nullptr) {
    char *out = ledra_render_html(root, options, extensions);
    std::string s(out);
    counting::mem()->free(out);
    return s;
  }
};

TEST_F(HtmlTest, EmptyDocument) { EXPECT_EQ("", render(doc)); }

TEST_F(HtmlTest, BlockElements) {
  ledra_node *h = add(doc, LEDRA_NODE_HEADING);
  // The level picks the tag, here h2. A heading whose level is not set comes out as h1, as the
  // source position test shows.
  ASSERT_TRUE(ledra_node_set_heading_level(h, 2));
  add(h, LEDRA_NODE_TEXT, "T");
  ledra_node *q = add(doc, LEDRA_NODE_BLOCK_QUOTE);
  ledra_node *qp = add(q, LEDRA_NODE_PARAGRAPH);
  add(qp, LEDRA_NODE_TEXT, "a & b");
  add(doc, LEDRA_NODE_THEMATIC_BREAK);
  // The literal has no newline at its end; the renderer adds one so that the next block starts on
  // its own line.
  add(doc, LEDRA_NODE_HTML_BLOCK, "<div>x</div>");
  ledra_node *cb = add(doc, LEDRA_NODE_CUSTOM_BLOCK);
  // The enter and exit strings are written unescaped, each on its own line for a block. The custom
  // inline below gets its strings with no line breaks around them.
  ASSERT_TRUE(ledra_node_set_on_enter(cb, "<section>"));
  ASSERT_TRUE(ledra_node_set_on_exit(cb, "</section>"));
  ledra_node *cp = add(cb, LEDRA_NODE_PARAGRAPH);
  ledra_node *ci = add(cp, LEDRA_NODE_CUSTOM_INLINE);
  ASSERT_TRUE(ledra_node_set_on_enter(ci, "<kbd>"));
  ASSERT_TRUE(ledra_node_set_on_exit(ci, "</kbd>"));
  add(ci, LEDRA_NODE_TEXT, "k");
  EXPECT_EQ("<h2>T</h2>\n"
            "<blockquote>\n<p>a &amp; b</p>\n</blockquote>\n"
            "<hr />\n"
            "<div>x</div>\n"
            "<section>\n<p><kbd>k</kbd></p>\n</section>\n",
            render(doc));
}

TEST_F(HtmlTest, InlineElements) {
  ledra_node *p = para("x < y ");
  ledra_node *em = add(p, LEDRA_NODE_EMPH);
  add(em, LEDRA_NODE_TEXT, "e");
  ledra_node *st = add(p, LEDRA_NODE_STRONG);
  // Code is escaped like text: angle brackets change, but the single quote and the slash stay.
  add(st, LEDRA_NODE_CODE, "a<b>'/");
  add(p, LEDRA_NODE_LINEBREAK);
  add(p, LEDRA_NODE_HTML_INLINE, "<i>");
  // The URL and title follow different rules. The space in the URL becomes %20 and its ampersand a
  // character reference, while the quotes in the title become &quot; so that they cannot end the
  // attribute.
  ledra_node *a = add_link(p, LEDRA_NODE_LINK, "/u v?a&b", "t \"q\"");
  add(a, LEDRA_NODE_TEXT, "l");
  // An empty title is treated as none, so no title attribute is written.
  ledra_node *b = add_link(p, LEDRA_NODE_LINK, "/w", "");
  add(b, LEDRA_NODE_TEXT, "m");
  EXPECT_EQ("<p>x &lt; y <em>e</em><strong><code>a&lt;b&gt;'/</code></strong>"
            "<br />\n<i>"
            "<a href=\"/u%20v?a&amp;b\" title=\"t &quot;q&quot;\">l</a>"
            "<a href=\"/w\">m</a></p>\n",
            render(doc));
}

TEST_F(HtmlTest, SoftBreakOptions) {
  ledra_node *p = para("a");
  add(p, LEDRA_NODE_SOFTBREAK);
  add(p, LEDRA_NODE_TEXT, "b");
  // One tree is rendered under each set of options. When both options are given, the hard break
  // wins and the space is not used.
  const struct {
    int options;
    const char *out;
  } cases[] = {
      {0, "<p>a\nb</p>\n"},
      {LEDRA_OPT_HARDBREAKS, "<p>a<br />\nb</p>\n"},
      {LEDRA_OPT_NOBREAKS, "<p>a b</p>\n"},
      {LEDRA_OPT_HARDBREAKS | LEDRA_OPT_NOBREAKS, "<p>a<br />\nb</p>\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.out, render(doc, c.options)) << c.options;
}

TEST_F(HtmlTest, ImageAltText) {
  ledra_node *p = para();
  // The alt text is the plain text of all nodes below the image. The emphasis gives "b" without
  // tags, each kind of break gives one space, and code and raw HTML give their escaped literals.
  // The pieces "a ", "b", space, "x", space, the quoted i and "<b>" join in that order.
  ledra_node *img = add_link(p, LEDRA_NODE_IMAGE, "u");
  add(img, LEDRA_NODE_TEXT, "a ");
  ledra_node *em = add(img, LEDRA_NODE_EMPH);
  add(em, LEDRA_NODE_TEXT, "b");
  add(img, LEDRA_NODE_SOFTBREAK);
  add(img, LEDRA_NODE_CODE, "x");
  add(img, LEDRA_NODE_LINEBREAK);
  // A nested image adds only the text of its children; its URL and title are dropped.
  ledra_node *inner = add_link(img, LEDRA_NODE_IMAGE, "v", "inner");
  add(inner, LEDRA_NODE_TEXT, "\"i\"");
  add(img, LEDRA_NODE_HTML_INLINE, "<b>");
  // Plain text and a second image after the first one show that the renderer goes back to normal
  // output once it leaves the outer image.
  add(p, LEDRA_NODE_TEXT, " after");
  ledra_node *t = add_link(p, LEDRA_NODE_IMAGE, "w", "T&");
  add(t, LEDRA_NODE_TEXT, "z");
  EXPECT_EQ("<p><img src=\"u\" alt=\"a b x &quot;i&quot;&lt;b&gt;\" /> after"
            "<img src=\"w\" alt=\"z\" title=\"T&amp;\" /></p>\n",
            render(doc));
}

TEST_F(HtmlTest, Lists) {
  // The start attribute is written only for ordered lists that do not start at 1, so 0 and 7
  // appear and 1 does not. In a tight list the paragraph tags are left out and the text sits
  // directly in the item.
  struct Case {
    ledra_list_type type;
    int start;
    int tight;
    const char *out;
  } cases[] = {
      {LEDRA_BULLET_LIST, 1, 1, "<ul>\n<li>text</li>\n</ul>\n"},
      {LEDRA_BULLET_LIST, 1, 0, "<ul>\n<li>\n<p>text</p>\n</li>\n</ul>\n"},
      {LEDRA_ORDERED_LIST, 1, 1, "<ol>\n<li>text</li>\n</ol>\n"},
      {LEDRA_ORDERED_LIST, 0, 1, "<ol start=\"0\">\n<li>text</li>\n</ol>\n"},
      {LEDRA_ORDERED_LIST, 7, 0,
       "<ol start=\"7\">\n<li>\n<p>text</p>\n</li>\n</ol>\n"},
  };
  ledra_node *list = add(doc, LEDRA_NODE_LIST);
  ledra_node *item = add(list, LEDRA_NODE_ITEM);
  ledra_node *p = add(item, LEDRA_NODE_PARAGRAPH);
  add(p, LEDRA_NODE_TEXT, "text");
  for (const Case &c : cases) {
    // Each case sets type, start and tightness anew on the same list, so nothing carries over from
    // the case before.
    ASSERT_TRUE(ledra_node_set_list_type(list, c.type));
    ASSERT_TRUE(ledra_node_set_list_start(list, c.start));
    ASSERT_TRUE(ledra_node_set_list_tight(list, c.tight));
    EXPECT_EQ(c.out, render(doc)) << c.out;
  }
  // A tight item holding two blocks: only the paragraph loses its tags.
  ASSERT_TRUE(ledra_node_set_list_type(list, LEDRA_BULLET_LIST));
  // Type and tightness are set back here because the last case left an ordered, loose list. Its
  // start of 7 remains, but a bullet list does not write it.
  ASSERT_TRUE(ledra_node_set_list_tight(list, 1));
  // With no closing paragraph tag to end the line, a line break must still come between the text
  // and the code block.
  add(item, LEDRA_NODE_CODE_BLOCK, "c\n");
  EXPECT_EQ("<ul>\n<li>text\n<pre><code>c\n</code></pre>\n</li>\n</ul>\n",
            render(doc));
}

TEST_F(HtmlTest, CodeBlocks) {
  // Only the first word of the info string is used, and a space or a tab ends it. A leading space
  // therefore gives an empty word and the class "language-". The option moves the word from the
  // class of the code tag to a lang attribute on the pre tag; with no info string it changes
  // nothing. The word is escaped in both places.
  struct Case {
    const char *info;
    int options;
    const char *open;
  } cases[] = {
      {nullptr, 0, "<pre><code>"},
      {nullptr, LEDRA_OPT_PRE_LANG, "<pre><code>"},
      {"ruby startline=3", 0, "<pre><code class=\"language-ruby\">"},
      {"ruby startline=3", LEDRA_OPT_PRE_LANG, "<pre lang=\"ruby\"><code>"},
      {" ruby", 0, "<pre><code class=\"language-\">"},
      {"c\tx", 0, "<pre><code class=\"language-c\">"},
      {"a\"<&>", 0, "<pre><code class=\"language-a&quot;&lt;&amp;&gt;\">"},
      {"a\"<&>", LEDRA_OPT_PRE_LANG,
       "<pre lang=\"a&quot;&lt;&amp;&gt;\"><code>"},
  };
  ledra_node *p = para("before");
  // The block follows a paragraph and is reused for every case. Its body keeps the single quotes
  // and has the angle bracket escaped.
  ledra_node *cb = add(doc, LEDRA_NODE_CODE_BLOCK, "x < 'y'\n");
  for (const Case &c : cases) {
    ASSERT_TRUE(ledra_node_set_fence_info(cb, c.info));
    EXPECT_EQ(std::string("<p>before</p>\n") + c.open +
                  "x &lt; 'y'\n</code></pre>\n",
              render(doc, c.options))
        << (c.info ? c.info : "(none)");
  }
  (void)p;
}

TEST_F(HtmlTest, SafeMode) {
  ledra_node *p = para();
  // The scheme is matched without regard to case. A refused URL is replaced by an empty one, but
  // the link and its text stay.
  ledra_node *a = add_link(p, LEDRA_NODE_LINK, "JavaScript:alert(1)");
  add(a, LEDRA_NODE_TEXT, "x");
  // Among data URLs the PNG image is let through and the SVG one is refused.
  add_link(p, LEDRA_NODE_IMAGE, "data:image/png;base64,AA");
  add_link(p, LEDRA_NODE_IMAGE, "data:image/svg+xml,<svg>");
  add(p, LEDRA_NODE_HTML_INLINE, "<script>");
  // The literal ends in a newline already, and the output without the option shows that no second
  // one is added.
  add(doc, LEDRA_NODE_HTML_BLOCK, "<script>alert(1)</script>\n");
  EXPECT_EQ("<p><a href=\"\">x</a>"
            "<img src=\"data:image/png;base64,AA\" alt=\"\" />"
            "<img src=\"\" alt=\"\" />"
            "<!-- raw HTML omitted --></p>\n"
            "<!-- raw HTML omitted -->\n",
            render(doc, LEDRA_OPT_SAFE));
  // The same tree without the option keeps both URLs and the raw HTML. The SVG URL still has its
  // angle brackets percent-encoded, since escaping does not depend on safe mode.
  EXPECT_EQ("<p><a href=\"JavaScript:alert(1)\">x</a>"
            "<img src=\"data:image/png;base64,AA\" alt=\"\" />"
            "<img src=\"data:image/svg+xml,%3Csvg%3E\" alt=\"\" />"
            "<script></p>\n"
            "<script>alert(1)</script>\n",
            render(doc));
}

TEST_F(HtmlTest, Footnotes) {
  ledra_node *p = para("x");
  // A reference shows its literal. The definitions below are given no number, so theirs comes from
  // their order: the first is fn1, the second fn2.
  add(p, LEDRA_NODE_FOOTNOTE_REFERENCE, "1");
  add(p, LEDRA_NODE_FOOTNOTE_REFERENCE, "2");
  // The section and its list open before the first definition and close once, after the last.
  ledra_node *d1 = add(doc, LEDRA_NODE_FOOTNOTE_DEFINITION);
  ledra_node *d1p = add(d1, LEDRA_NODE_PARAGRAPH);
  add(d1p, LEDRA_NODE_TEXT, "note");
  ledra_node *d2 = add(doc, LEDRA_NODE_FOOTNOTE_DEFINITION);
  add(add(d2, LEDRA_NODE_PARAGRAPH), LEDRA_NODE_TEXT, "first");
  // This definition ends in a code block. The link back is normally put inside the closing
  // paragraph, after a space, as in the first definition; here it has to follow the block on a
  // line of its own.
  add(d2, LEDRA_NODE_CODE_BLOCK, "c\n");
  const std::string arrow = "\xE2\x86\xA9";
  EXPECT_EQ("<p>x"
            "<sup class=\"footnote-ref\"><a href=\"#fn1\" id=\"fnref1\">[1]"
            "</a></sup>"
            "<sup class=\"footnote-ref\"><a href=\"#fn2\" id=\"fnref2\">[2]"
            "</a></sup></p>\n"
            "<section class=\"footnotes\">\n<ol>\n"
            "<li id=\"fn1\">\n"
            "<p>note <a href=\"#fnref1\" class=\"footnote-backref\">" +
                arrow +
                "</a></p>\n"
                "</li>\n"
                "<li id=\"fn2\">\n"
                "<p>first</p>\n"
                "<pre><code>c\n</code></pre>\n"
                "<a href=\"#fnref2\" class=\"footnote-backref\">" +
                arrow +
                "</a>\n"
                "</li>\n"
                "</ol>\n</section>\n",
            render(doc));
}

// A reference's literal is normally its number, but any text can be set
// through the node interface: it is escaped like every other attribute.
TEST_F(HtmlTest, FootnoteReferenceLiteralIsEscaped) {
  // The literal lands in three places. In the href it follows the URL rules, so "<" becomes %3C;
  // in the id and the visible text it becomes &lt;. The ampersand becomes &amp; in all three.
  add(para(), LEDRA_NODE_FOOTNOTE_REFERENCE, "lit <x> & \"q\"");
  const std::string want =
      "<p><sup class=\"footnote-ref\">"
      "<a href=\"#fnlit%20%3Cx%3E%20&amp;%20%22q%22\" "
      "id=\"fnreflit &lt;x&gt; &amp; &quot;q&quot;\">"
      "[lit &lt;x&gt; &amp; &quot;q&quot;]</a></sup></p>\n";
  EXPECT_EQ(want, render(doc));
  // Safe mode makes no difference, since the literal is escaped text and not raw HTML.
  EXPECT_EQ(want, render(doc, LEDRA_OPT_SAFE));
}

TEST_F(HtmlTest, SourceposOnBlockElementsOnly) {
  ledra_node *q = add(doc, LEDRA_NODE_BLOCK_QUOTE);
  ledra_node *list = add(q, LEDRA_NODE_LIST);
  ledra_node *item = add(list, LEDRA_NODE_ITEM);
  ledra_node *p = add(item, LEDRA_NODE_PARAGRAPH);
  ledra_node *em = add(p, LEDRA_NODE_EMPH);
  add(em, LEDRA_NODE_TEXT, "t");
  ledra_node *h = add(doc, LEDRA_NODE_HEADING);
  ledra_node *hr = add(doc, LEDRA_NODE_THEMATIC_BREAK);
  ledra_node *cb = add(doc, LEDRA_NODE_CODE_BLOCK, "c\n");
  ledra_node *ht = add(doc, LEDRA_NODE_HTML_BLOCK, "<x>");
  int line = 1;
  for (ledra_node *n : {q, list, item, p, em, h, hr, cb, ht}) {
    n->start_line = line;
    n->start_column = 2;
    n->end_line = line + 1;
    n->end_column = 3;
    ++line;
  }
  EXPECT_EQ("<blockquote data-sourcepos=\"1:2-2:3\">\n"
            "<ul data-sourcepos=\"2:2-3:3\">\n"
            "<li data-sourcepos=\"3:2-4:3\">\n"
            "<p data-sourcepos=\"4:2-5:3\"><em>t</em></p>\n"
            "</li>\n</ul>\n</blockquote>\n"
            "<h1 data-sourcepos=\"6:2-7:3\"></h1>\n"
            "<hr data-sourcepos=\"7:2-8:3\" />\n"
            "<pre data-sourcepos=\"8:2-9:3\"><code>c\n</code></pre>\n"
            "<x>\n",
            render(doc, LEDRA_OPT_SOURCEPOS));
}

TEST(HtmlHelpers, CrAndSourcepos) {
  ledra_strbuf buf = {ledra_get_default_mem_allocator(), ledra_strbuf__initbuf,
                      0, 0};
  // On an empty buffer no line break is written, and after a newline no second one: three calls
  // and one "a" leave just "a\n".
  ledra_html_render_cr(&buf);
  EXPECT_EQ(0, buf.length);
  ledra_strbuf_puts(&buf, "a");
  ledra_html_render_cr(&buf);
  ledra_html_render_cr(&buf);
  EXPECT_STREQ("a\n", reinterpret_cast<char *>(buf.bytes));

  ledra_node *n = ledra_node_new(LEDRA_NODE_PARAGRAPH);
  ledra_html_render_sourcepos(n, &buf, 0);
  // Only this call writes anything, as the one before lacks the option. The attribute brings its
  // own leading space, and a new node has all four positions at zero.
  ledra_html_render_sourcepos(n, &buf, LEDRA_OPT_SOURCEPOS);
  EXPECT_STREQ("a\n data-sourcepos=\"0:0-0:0\"",
               reinterpret_cast<char *>(buf.bytes));
  ledra_node_free(n);
  ledra_strbuf_free(&buf);
}

TEST(HtmlHelpers, NullRootRendersEmpty) {
  // Without a root the result is still an allocated empty string, not null. There is no tree whose
  // allocator could be used, so it is freed through the default one.
  char *out = ledra_render_html(nullptr, 0, nullptr);
  EXPECT_STREQ("", out);
  ledra_get_default_mem_allocator()->free(out);
}

// An extension that wraps its nodes in a div and refuses raw HTML whose
// tag begins with "<s"; a second one refuses "<x".
void S_render_div(ledra_syntax_extension *, ledra_html_renderer *renderer,
                  ledra_node *, ledra_event_type ev, int options) {
  // The hook is called once on entering the node and once on leaving it, and the renderer writes
  // the children in between. The marker for safe mode is written on entry and so comes before the
  // text.
  ledra_strbuf_puts(renderer->html,
                    ev == LEDRA_EVENT_ENTER ? "<div class=\"ext\">" : "</div>");
  if (ev == LEDRA_EVENT_ENTER && (options & LEDRA_OPT_SAFE))
    ledra_strbuf_puts(renderer->html, "[safe]");
}

// Returns 0 to refuse a tag. The pointer starts at the "<", so index 1 is the character after it.
// The length check covers a "<" that is the last byte of the text, which is accepted.
int S_refuse_s(ledra_syntax_extension *, const unsigned char *tag, size_t len) {
  return !(len >= 2 && tag[1] == 's');
}

int S_refuse_x(ledra_syntax_extension *, const unsigned char *tag, size_t len) {
  return !(len >= 2 && tag[1] == 'x');
}

class HtmlExtensionTest : public HtmlTest {
protected:
  // The base fixture is set up first. One extension has only a render hook and the other two only
  // a filter each.
  void SetUp() override {
    HtmlTest::SetUp();
    hook = ledra_syntax_extension_new("div");
    ledra_syntax_extension_set_html_render_func(hook, S_render_div);
    s_filter = ledra_syntax_extension_new("s");
    ledra_syntax_extension_set_html_filter_func(s_filter, S_refuse_s);
    x_filter = ledra_syntax_extension_new("x");
    ledra_syntax_extension_set_html_filter_func(x_filter, S_refuse_x);
    ledra_mem *mem = counting::mem();
    // The hook-only extension is in the list too: it must be skipped.
    exts = ledra_llist_append(mem, exts, hook);
    // Appending returns the head of the list, which has to be stored again; the list starts out
    // null.
    exts = ledra_llist_append(mem, exts, s_filter);
    exts = ledra_llist_append(mem, exts, x_filter);
  }
  // The list is freed through the allocator it was built with. That does not free the extensions
  // it points to, so each is freed on its own.
  void TearDown() override {
    ledra_llist_free(counting::mem(), exts);
    ledra_mem *def = ledra_get_default_mem_allocator();
    ledra_syntax_extension_free(def, hook);
    ledra_syntax_extension_free(def, s_filter);
    ledra_syntax_extension_free(def, x_filter);
    HtmlTest::TearDown();
  }
  ledra_syntax_extension *hook = nullptr, *s_filter = nullptr,
                         *x_filter = nullptr;
  ledra_llist *exts = nullptr;
};

TEST_F(HtmlExtensionTest, RenderHookWritesTheNode) {
  ledra_node *p = para("a");
  // The hook is found through the node and not through the list, as these calls pass no list. It
  // takes the place of the paragraph's tags and of the newline after them.
  ASSERT_TRUE(ledra_node_set_syntax_extension(p, hook));
  EXPECT_EQ("<div class=\"ext\">a</div>", render(doc));
  EXPECT_EQ("<div class=\"ext\">[safe]a</div>", render(doc, LEDRA_OPT_SAFE));
}

TEST_F(HtmlExtensionTest, FiltersNeutraliseRefusedTags) {
  // Each "<" is offered to the filters, and one refusal is enough. "<b" passes, "<script" is
  // refused by the first filter and "<xmp" by the second. "</script" passes because a slash
  // follows the "<", and the last "<" has nothing after it. Only the "<" is replaced; the ">"
  // stays.
  add(doc, LEDRA_NODE_HTML_BLOCK, "a<b><script>x</script><xmp><");
  ledra_node *p = para();
  add(p, LEDRA_NODE_HTML_INLINE, "<style>");
  add(p, LEDRA_NODE_HTML_INLINE, "<xmp>");
  add(p, LEDRA_NODE_HTML_INLINE, "<em>");
  // Every "<" of inline raw HTML is asked about, as in a block.
  add(p, LEDRA_NODE_HTML_INLINE, "<?<x>?>");
  EXPECT_EQ("a<b>&lt;script>x</script>&lt;xmp><\n"
            "<p>&lt;style>&lt;xmp><em><?&lt;x>?></p>\n",
            render(doc, 0, exts));
  // Without the list no filter runs, although the extensions still exist.
  EXPECT_EQ("a<b><script>x</script><xmp><\n<p><style><xmp><em><?<x>?></p>\n",
            render(doc, 0, nullptr));
  // Safe mode goes before the filters: even the tag that both of them accept is replaced by the
  // placeholder.
  EXPECT_EQ("<!-- raw HTML omitted -->\n"
            "<p><!-- raw HTML omitted --><!-- raw HTML omitted -->"
            "<!-- raw HTML omitted --><!-- raw HTML omitted --></p>\n",
            render(doc, LEDRA_OPT_SAFE, exts));
}

// Parsed input.

TEST(HtmlParsed, CommonConstructs) {
  // The same constructs as above, now from Markdown source. The parser strips the space before
  // "ruby", so the class or lang is not empty as it is for the node set by hand in CodeBlocks.
  // Source positions count from 1: in "> q" the quote spans columns 1 to 3 and its paragraph
  // starts at 3.
  const struct {
    const char *md;
    int options;
    const char *html;
  } cases[] = {
      {"", 0, ""},
      {"# Hi *there*\n", 0, "<h1>Hi <em>there</em></h1>\n"},
      {"- a\n- b\n", 0, "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"- a\n\n- b\n", 0,
       "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
      {"0. a\n", 0, "<ol start=\"0\">\n<li>a</li>\n</ol>\n"},
      {"``` ruby startline=3\nx\n```\n", LEDRA_OPT_PRE_LANG,
       "<pre lang=\"ruby\"><code>x\n</code></pre>\n"},
      {"![a *b* `x`](u \"t\")\n", 0,
       "<p><img src=\"u\" alt=\"a b x\" title=\"t\" /></p>\n"},
      {"![a\nb](u)\n", 0, "<p><img src=\"u\" alt=\"a b\" /></p>\n"},
      {"[l](/\xC3\xA9?a&b \"t&\")\n", 0,
       "<p><a href=\"/%C3%A9?a&amp;b\" title=\"t&amp;\">l</a></p>\n"},
      {"a\nb\n", LEDRA_OPT_NOBREAKS, "<p>a b</p>\n"},
      {"> q\n", LEDRA_OPT_SOURCEPOS,
       "<blockquote data-sourcepos=\"1:1-1:3\">\n"
       "<p data-sourcepos=\"1:3-1:3\">q</p>\n</blockquote>\n"},
      {"x[^1]\n\n[^1]: note\n", LEDRA_OPT_FOOTNOTES,
       "<p>x<sup class=\"footnote-ref\"><a href=\"#fn1\" id=\"fnref1\">[1]"
       "</a></sup></p>\n<section class=\"footnotes\">\n<ol>\n"
       "<li id=\"fn1\">\n<p>note <a href=\"#fnref1\" "
       "class=\"footnote-backref\">\xE2\x86\xA9</a></p>\n</li>\n"
       "</ol>\n</section>\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.html, html_of(c.md, c.options)) << c.md;
}

// Hostile input in safe mode.  The parser decodes entities and backslash
// escapes in destinations before the scheme is tested, so none of these
// spellings may reach an href.
// The noncharacters U+FFFE and U+FFFF are written as UTF-8 like every
// other code point, so ASCII input gives valid UTF-8.
TEST(HtmlParsed, NoncharacterReferencesAreUtf8) {
  // Validation must not replace these two either, so the output is the same with and without the
  // option.
  for (int options : {0, LEDRA_OPT_VALIDATE_UTF8})
    EXPECT_EQ("<p>\xEF\xBF\xBF\xEF\xBF\xBE</p>\n",
              html_of("&#xFFFF;&#65534;", options));
}

TEST(HtmlParsed, SafeModeHoldsAgainstHostileInput) {
  // The number 106 is "j", hex 4A is "J" and 115 is "s", so those rows decode to the refused
  // scheme and lose their URL. An autolink loses its href too but still shows its address as text.
  // For an image the src is emptied and the alt text kept. Raw HTML is replaced tag by tag when
  // inline, so the text between two tags survives, but as a whole when it is a block.
  const struct {
    const char *md;
    const char *html;
  } cases[] = {
      {"[a](javascript:alert(1))\n", "<p><a href=\"\">a</a></p>\n"},
      {"[a](JaVaScRiPt:alert(1))\n", "<p><a href=\"\">a</a></p>\n"},
      {"[a](vbscript:x)\n", "<p><a href=\"\">a</a></p>\n"},
      {"[a](FILE:///etc/passwd)\n", "<p><a href=\"\">a</a></p>\n"},
      {"[a](data:text/html,x)\n", "<p><a href=\"\">a</a></p>\n"},
      {"[a](&#106;avascript:x)\n", "<p><a href=\"\">a</a></p>\n"},
      {"[a](&#x4A;AVASCRIPT:x)\n", "<p><a href=\"\">a</a></p>\n"},
      {"[a](java&#115;cript:x)\n", "<p><a href=\"\">a</a></p>\n"},
      {"[a](javascript&colon;x)\n", "<p><a href=\"\">a</a></p>\n"},
      // A backslash before a letter stays, and the URL is relative.
      {"[a](\\javascript:x)\n", "<p><a href=\"%5Cjavascript:x\">a</a></p>\n"},
      {"[a](java\\script:x)\n", "<p><a href=\"java%5Cscript:x\">a</a></p>\n"},
      // White space or a control byte before the scheme is not skipped by
      // the scheme test; it reaches the attribute percent-encoded, which
      // keeps the URL relative.
      {"[a](&#32;javascript:x)\n",
       "<p><a href=\"%20javascript:x\">a</a></p>\n"},
      {"[a](&#9;javascript:x)\n", "<p><a href=\"%09javascript:x\">a</a></p>\n"},
      {"[a](<\x01javascript:x>)\n",
       "<p><a href=\"%01javascript:x\">a</a></p>\n"},
      {"[a](&#xA0;javascript:x)\n",
       "<p><a href=\"%C2%A0javascript:x\">a</a></p>\n"},
      {"[a](java&#9;script:x)\n", "<p><a href=\"java%09script:x\">a</a></p>\n"},
      {"[a](<java&#10;script:x>)\n",
       "<p><a href=\"java%0Ascript:x\">a</a></p>\n"},
      {"[a](<javascript:x>)\n", "<p><a href=\"\">a</a></p>\n"},
      {"<javascript:alert(1)>\n",
       "<p><a href=\"\">javascript:alert(1)</a></p>\n"},
      {"[a]\n\n[a]: javascript:x\n", "<p><a href=\"\">a</a></p>\n"},
      {"![a](javascript:x)\n", "<p><img src=\"\" alt=\"a\" /></p>\n"},
      {"![a](data:image/png;base64,AA)\n",
       "<p><img src=\"data:image/png;base64,AA\" alt=\"a\" /></p>\n"},
      {"![a](data:image/svg+xml;base64,AA)\n",
       "<p><img src=\"\" alt=\"a\" /></p>\n"},
      {"<script>alert(1)</script>\n", "<!-- raw HTML omitted -->\n"},
      {"<SCRIPT>x</SCRIPT>\n", "<!-- raw HTML omitted -->\n"},
      {"<!-- c -->\n", "<!-- raw HTML omitted -->\n"},
      {"a <img src=x onerror=alert(1)> b\n",
       "<p>a <!-- raw HTML omitted --> b</p>\n"},
      {"a <ScRiPt>x</ScRiPt>\n",
       "<p>a <!-- raw HTML omitted -->x<!-- raw HTML omitted --></p>\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.html, html_of(c.md, LEDRA_OPT_SAFE)) << c.md;
}

} // namespace
