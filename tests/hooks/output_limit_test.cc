// How large an output may get.  Every renderer writes at most a small
// constant number of bytes per byte of input, whatever the input (the
// constants of include/ledra.h, checked on the inputs that come nearest);
// and a renderer whose output would pass the buffer size limit returns
// null, having freed what it allocated, instead of ending the process.
// The limit is lowered through the test hook, so that the failure needs
// kilobytes of output, not a gigabyte.
#include <gtest/gtest.h>

#include <string>

#include "buffer.h"
#include "ledra.h"
#include "ledra_extensions.h"
#include "test_support.h"

namespace {

using test_support::counting;

// Not an option: attaches the extension pack.
constexpr int PACK = 1 << 30;

struct document {
  ledra_parser *parser;
  ledra_node *doc;
  int options;
};

document S_parse(const std::string &md, int options,
                 ledra_mem *mem = ledra_get_default_mem_allocator()) {
  ledra_parser *parser = ledra_parser_new_with_mem(options & ~PACK, mem);
  if (options & PACK)
    ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, md.data(), md.size());
  return {parser, ledra_parser_finish(parser), options & ~PACK};
}

void S_free(document &d) {
  ledra_node_free(d.doc);
  ledra_parser_free(d.parser);
}

struct renderer {
  const char *name;
  char *(*render)(const document &d, int width, ledra_mem *mem);
  // Bytes per input byte at most, without and with source positions, and
  // what the empty cells that complete short table rows may add.
  int per_byte, per_byte_sourcepos, completion;
};

const renderer RENDERERS[] = {
    {"html",
     [](const document &d, int, ledra_mem *mem) {
       return ledra_render_html_with_mem(
           d.doc, d.options, ledra_parser_get_syntax_extensions(d.parser), mem);
     },
     32, 64, 80},
    {"xml",
     [](const document &d, int, ledra_mem *mem) {
       return ledra_render_xml_with_mem(d.doc, d.options, mem);
     },
     96, 128, 0},
    {"commonmark",
     [](const document &d, int width, ledra_mem *mem) {
       return ledra_render_commonmark_with_mem(d.doc, d.options, width, mem);
     },
     16, 16, 0},
    {"latex",
     [](const document &d, int width, ledra_mem *mem) {
       return ledra_render_latex_with_mem(d.doc, d.options, width, mem);
     },
     32, 32, 24},
    {"man",
     [](const document &d, int width, ledra_mem *mem) {
       return ledra_render_man_with_mem(d.doc, d.options, width, mem);
     },
     16, 16, 8},
    {"plaintext",
     [](const document &d, int width, ledra_mem *mem) {
       return ledra_render_plaintext_with_mem(d.doc, d.options, width, mem);
     },
     8, 8, 24},
};

std::string S_repeat(const std::string &unit, size_t n) {
  std::string s;
  while (s.size() < n)
    s += unit;
  return s;
}

std::string S_code_span(const std::string &code) {
  std::string s = "`";
  return s.append(code).append("`");
}

struct family {
  const char *name;
  int options;
  std::string (*make)(size_t n);
};

// The inputs that come nearest to the bounds: one byte per nesting level,
// empty blocks and inlines, characters every format spells out long.
const family FAMILIES[] = {
    {"quotes", 0, [](size_t n) { return S_repeat(">", n); }},
    {"bullets", 0, [](size_t n) { return S_repeat("- ", n) + "a"; }},
    {"ordered", 0, [](size_t n) { return S_repeat("1. ", n) + "a"; }},
    {"quote_blank_lines", 0,
     [](size_t n) {
       return S_repeat("> ", n / 4) + "a\n" + S_repeat(">\n", n);
     }},
    {"tabbed_list_lines", 0,
     [](size_t n) {
       return S_repeat("-\t", n / 2) + "a\n" + S_repeat("\t\tb\n", n / 8);
     }},
    {"empty_items", 0, [](size_t n) { return S_repeat("-\n", n); }},
    {"empty_headings", 0, [](size_t n) { return S_repeat("#\n", n); }},
    {"thematic_breaks", 0, [](size_t n) { return S_repeat("***\n", n); }},
    {"soft_breaks", 0, [](size_t n) { return S_repeat("a\n", n); }},
    {"hard_breaks", 0, [](size_t n) { return S_repeat("a\\\n", n); }},
    {"empty_links", 0, [](size_t n) { return S_repeat("[](<>)", n); }},
    {"empty_images", 0, [](size_t n) { return S_repeat("![](<>)", n); }},
    {"internal_links", 0, [](size_t n) { return S_repeat("[](#)", n); }},
    {"emphasis", 0, [](size_t n) { return S_repeat("*a*", n); }},
    {"quotes_in_text", 0, [](size_t n) { return S_repeat("\"", n); }},
    {"backslashes_in_code", 0,
     [](size_t n) { return S_code_span(S_repeat("\\", n)); }},
    {"tildes_in_code", 0,
     [](size_t n) { return S_code_span(S_repeat("~", n)); }},
    {"nul_bytes", 0,
     [](size_t n) { return S_repeat(std::string(1, '\0'), n); }},
    {"no_break_spaces", 0, [](size_t n) { return S_repeat("\xC2\xA0", n); }},
    {"smart_dashes", LEDRA_OPT_SMART,
     [](size_t n) { return S_repeat("--", n); }},
    {"footnote_references", LEDRA_OPT_FOOTNOTES,
     [](size_t n) { return "[^a]: b\n\n" + S_repeat("[^a]", n); }},
    {"table_short_rows", PACK,
     [](size_t n) {
       std::string s = "|";
       s.append(S_repeat("a|", n / 8)).append("\n|");
       s.append(S_repeat("-|", n / 8)).append("\n");
       return s.append(S_repeat("x\n", n / 2));
     }},
    {"table_pipes", PACK,
     [](size_t n) { return "a|b\n-|-\n" + S_repeat("|\n", n); }},
    {"task_items", PACK, [](size_t n) { return S_repeat("- [ ]\n", n); }},
    {"strikethrough", PACK, [](size_t n) { return S_repeat("~a~ ", n); }},
};

TEST(OutputBounds, AFewBytesPerInputByte) {
  for (const family &f : FAMILIES) {
    const std::string md = f.make(20000);
    for (int sourcepos : {0, LEDRA_OPT_SOURCEPOS}) {
      document d = S_parse(md, f.options | sourcepos);
      for (const renderer &r : RENDERERS)
        for (int width : {0, 20}) {
          char *out = r.render(d, width, ledra_get_default_mem_allocator());
          ASSERT_NE(out, nullptr);
          const int completion = (f.options & PACK) ? r.completion : 0;
          const size_t bound =
              (sourcepos ? r.per_byte_sourcepos : r.per_byte) * md.size() +
              completion * md.size() + 512;
          EXPECT_LE(strlen(out), bound)
              << f.name << " as " << r.name << (sourcepos ? " sourcepos" : "")
              << " width " << width;
          free(out);
        }
      S_free(d);
    }
  }
}

// The test limit for one test, restored after it.
class OutputLimit : public ::testing::Test {
protected:
  void SetUp() override {
    ledra::test_output_limit = LIMIT;
    live_before = counting::live;
  }
  void TearDown() override {
    ledra::test_output_limit = LEDRA_STRBUF_MAX_SIZE;
    EXPECT_EQ(live_before, counting::live);
    EXPECT_EQ(0, counting::bad_frees);
  }
  static constexpr int32_t LIMIT = 4096;
  long live_before = 0;
};

TEST_F(OutputLimit, EveryRendererReturnsNullPastIt) {
  // Small enough for every format; large enough for none.
  const struct {
    const char *md;
    int options;
  } inputs[] = {
      {"plain text that no format makes long", 0},
      {"| a | b |\n|---|---|\n| c | d |\n", PACK},
  };
  for (const auto &in : inputs) {
    for (const renderer &r : RENDERERS) {
      document small = S_parse(in.md, in.options, counting::mem());
      char *out = r.render(small, 0, counting::mem());
      ASSERT_NE(out, nullptr) << r.name;
      counting::free_(out);
      S_free(small);

      // The same document many times over, in the middle of the output:
      // the renderer goes on to the end without writing, then fails.
      document big = S_parse(S_repeat(in.md + std::string("\n"), 20000),
                             in.options, counting::mem());
      for (int width : {0, 20})
        EXPECT_EQ(r.render(big, width, counting::mem()), nullptr)
            << r.name << " width " << width;
      S_free(big);
    }
  }
}

TEST_F(OutputLimit, TheOneCallFailsToo) {
  const std::string md = S_repeat("> a *b* c\n", 20000);
  for (int options : {0, LEDRA_OPT_FOOTNOTES})
    EXPECT_EQ(ledra_markdown_to_html(md.data(), md.size(), options), nullptr);
  char *html = ledra_markdown_to_html("a", 1, 0);
  ASSERT_NE(html, nullptr);
  EXPECT_STREQ(html, "<p>a</p>\n");
  free(html);
}

// The limit is exact: an output of LIMIT bytes is written, one more byte
// fails.
TEST_F(OutputLimit, HoldsExactlyTheLimit) {
  for (int32_t letters : {LIMIT - 1, LIMIT}) {
    const std::string md(static_cast<size_t>(letters), 'a');
    document d = S_parse(md, 0, counting::mem());
    char *out = ledra_render_plaintext_with_mem(d.doc, 0, 0, counting::mem());
    if (letters + 1 <= LIMIT) {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(strlen(out), static_cast<size_t>(letters) + 1);
      counting::free_(out);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    S_free(d);
  }
}

// Only a rendering's output fails softly; any other buffer may still grow
// past the (test) limit.
TEST_F(OutputLimit, OtherBuffersAreNotLimited) {
  ledra_strbuf buf = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
  ledra_strbuf_grow(&buf, 4 * LIMIT);
  EXPECT_GT(buf.capacity, 4 * LIMIT);
  ledra_strbuf_free(&buf);
}

} // namespace
