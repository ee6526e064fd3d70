// Tests of the text renderer engine itself, through a small format of the
// tests' own: the runs it writes in one step must come out exactly as the
// same text written a character at a time through outc, at every width,
// under prefixes, with escapes that depend on the line start.
#include <gtest/gtest.h>

#include <string>

#include "example_corpus.h"
#include "node.h"
#include "render.h"
#include "test_support.h"

namespace {

// Characters the test format escapes everywhere, and "." escaped only at
// a line start and digits marked at the start of a line's content, like
// the real formats do.  "\xC3" sends e.g. "é" through outc too.
constexpr const char ESCAPED[] = "aeiou-*\\\xC3";

// Writes one code point through the escape rules the real formats have in miniature. The two
// branches that look at the renderer's line state come first, since a later match would hide them.
// The unnamed escaping argument plays no part, so text, code and URLs are escaped alike.
void S_outc(ledra_renderer *r, ledra_node *, ledra_escaping, int32_t c,
            unsigned char) {
  if (c == '.' && r->begin_line) {
    ledra_render_ascii(r, "\\&.");
  } else if (c >= '0' && c <= '9' && r->begin_content) {
    ledra_render_ascii(r, "#");
    // The digit itself still follows its mark, so 12 at the start of a line's content becomes #12:
    // by then the first digit has been written.
    ledra_render_code_point(r, c);
  } else if (c < 0x80 && strchr(ESCAPED, static_cast<int>(c))) {
    // The test below 0x80 has to come before strchr, which narrows its argument to a char: U+0161
    // would otherwise shrink to 0x61 and pass for an "a".
    ledra_render_ascii(r, "{");
    ledra_render_code_point(r, c);
    ledra_render_ascii(r, "}");
  } else if (c >= 0xC0 && c < 0x100) {
    // U+00C0 to U+00FF are the code points whose UTF-8 form begins with 0xC3, so this branch goes
    // with the 0xC3 in ESCAPED: a run that copied those bytes would miss the replacement.
    ledra_render_ascii(r, "<latin>");
  } else {
    ledra_render_code_point(r, c);
  }
}

int S_render_node(ledra_renderer *r, ledra_node *node, ledra_event_type ev,
                  int) {
  const bool entering = ev == LEDRA_EVENT_ENTER;
  const bool wrap = r->width > 0;
  switch (node->type) {
  case LEDRA_NODE_BLOCK_QUOTE:
  case LEDRA_NODE_ITEM:
    // Both prefixes are two bytes long, which is why leaving either block can cut two bytes
    // without knowing which was added.
    if (entering)
      ledra_strbuf_puts(r->prefix, node->type == LEDRA_NODE_ITEM ? "  " : "> ");
    else
      ledra_strbuf_truncate(r->prefix, r->prefix->length - 2);
    r->cr(r);
    break;
  case LEDRA_NODE_PARAGRAPH:
  case LEDRA_NODE_HEADING:
    if (!entering)
      r->blankline(r);
    // Set on entering a heading and cleared on leaving it, so text after a heading can wrap again.
    r->no_linebreaks = node->type == LEDRA_NODE_HEADING && entering;
    break;
  case LEDRA_NODE_TEXT:
    ledra_render_out(r, node, node->variant.literal, wrap, LEDRA_ESCAPE_NORMAL);
    break;
  case LEDRA_NODE_CODE:
  case LEDRA_NODE_CODE_BLOCK:
    ledra_render_out(r, node, node->variant.literal, wrap,
                     LEDRA_ESCAPE_LITERAL);
    break;
  case LEDRA_NODE_LINK:
    // The URL comes on leaving, after the link's text, with nothing between the two.
    if (!entering)
      ledra_render_out(r, node, node->variant.link.url, wrap, LEDRA_ESCAPE_URL);
    break;
  case LEDRA_NODE_SOFTBREAK:
    ledra_render_out(r, node, reinterpret_cast<const unsigned char *>(" "), 1,
                     wrap, LEDRA_ESCAPE_NORMAL);
    break;
  case LEDRA_NODE_LINEBREAK:
    r->cr(r);
    break;
  default:
    break;
  }
  return 1;
}

// Both formats below share this set, so it cannot be the cause of a difference between their
// outputs.
constexpr ledra_byte_set UNSAFE_STARTS = [] {
  ledra_byte_set s{};
  for (const char *p = ".1"; *p; ++p)
    s.has[static_cast<unsigned char>(*p)] = true;
  return s;
}();
// A byte that S_outc changes wherever it stands must stay out of this set, or a run would copy it
// unescaped.
constexpr ledra_byte_set PLAIN = ledra_without(ledra_text_bytes(true), ESCAPED);
// One set fills all three places because S_outc ignores the kind of escaping.
constexpr ledra_run_bytes RUNS = ledra_make_run_bytes(PLAIN, PLAIN, PLAIN);

// The reference format: it differs from BY_RUN only in the last field, where the null leaves out
// the run table.
constexpr ledra_text_format BY_CHARACTER = {
    S_outc, S_render_node, &UNSAFE_STARTS, 0, nullptr, nullptr};
constexpr ledra_text_format BY_RUN = {S_outc, S_render_node, &UNSAFE_STARTS,
                                      0,      nullptr,       &RUNS};

std::string S_render(const std::string &md, const ledra_text_format &format,
                     int width) {
  ledra_node *doc = ledra_parse_document(md.data(), md.size(), 0);
  std::string out = test_support::take_string(
      ledra_render(ledra_get_default_mem_allocator(), doc, 0, width, format));
  ledra_node_free(doc);
  return out;
}

// The fatal assertion returns from this helper only, so the callers' loops go on to the next width
// and text.
void S_expect_same(const std::string &md, int width) {
  const std::string expected = S_render(md, BY_CHARACTER, width);
  ASSERT_EQ(S_render(md, BY_RUN, width), expected)
      << "width " << width << " of: " << md;
}

// Width 0 covers output without wrapping; the small widths move the breaks through nearly every
// position of the short texts.
TEST(TextEngineRuns, WriteWhatCharacterAtATimeWrites) {
  const char *cases[] = {
      "plain words in a row that wrap somewhere",
      "> quoted text with a.b and .start\n> and more lines of text.here",
      "- item one with words\n  - nested item with more words here",
      "Никита Андреевич Сковорода Łukasz Walukiewicz Geisendörfer",
      "- zzzzzzz{Сковорода Никита Андреевич} <zz@zz.zz> (z/z)",
      "mixed é and ü in words: café naïve Zoë résumé façade",
      "bad \xC3 bytes \xFF\xFE and \xE2\x82 cut \xF0\x9F\x98 off",
      "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 long",
      "\xC2\xC2\xC2\xC2\xC2\xC2\xC2\xC2\xC2 leads without their bytes",
      "digits 12345 at 1. starts\n1) and 2. and .3 and 44 55",
      "many    spaces   between\twords \t and tabs",
      "`code with words` and [link text](http://example.com/path_x)",
      "longwordlongwordlongwordlongwordlongword short longwordlongword",
      "# heading with many words that do not wrap at all here",
      "x\n.y\n'z\n.. .. .. .. .. .. .. .. .. .. .. ..",
      "b .c d .f g 1h j .k l 22 m .n p  q\tr s  .t v \t w 3 x .y z \t1 b",
      "bc df\ngh jk\nlm np\nqr st\nvw xz\nbc df\ngh jk\nlm np\nqr st ",
  };
  for (const char *md : cases)
    for (int width = 0; width <= 40; ++width)
      S_expect_same(md, width);
}

TEST(TextEngineRuns, WriteWhatCharacterAtATimeWritesOnTheExamples) {
  for (const auto &example : example_corpus::all())
    for (int width : {0, 1, 3, 7, 10, 20, 80})
      S_expect_same(example.markdown, width);
}

} // namespace
