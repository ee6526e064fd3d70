// The parser's life cycle and its splitting of fed pieces into lines: line
// ends split across pieces, zero bytes, file streams, reuse after finish,
// and freeing in any state without leaks.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "ledra.h"
#include "node.h"
#include "parser.h"
#include "test_support.h"

using test_support::counting;

namespace {

// The literal of the document's first block, a fenced code block opened
// by the first piece: it shows exactly which lines the pieces made.
std::string code_lines_of(ledra_node *doc) {
  ledra_node *code = ledra_node_first_child(doc);
  EXPECT_EQ(ledra_node_get_type(code), LEDRA_NODE_CODE_BLOCK);
  std::string out = ledra_node_get_literal(code);
  ledra_node_free(doc);
  return out;
}

std::string feed_pieces(const std::vector<std::string> &pieces) {
  ledra_parser *parser = ledra_parser_new(0);
  ledra_parser_feed(parser, "```\n", 4);
  for (const std::string &piece : pieces)
    ledra_parser_feed(parser, piece.data(), piece.size());
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  return code_lines_of(doc);
}

struct FeedCase {
  const char *name;
  std::vector<std::string> pieces;
  const char *lines;
};

const FeedCase kFeedCases[] = {
    {"cr_then_lf_in_next_piece", {"a\r", "\nb"}, "a\nb\n"},
    // An empty piece must not change how the text is read.
    {"empty_piece_between_cr_and_lf", {"a\r", "", "\nb"}, "a\nb\n"},
    {"line_across_pieces", {"abc", "def\n"}, "abcdef\n"},
    {"crlf_in_one_piece", {"a\r\nb\rc\n"}, "a\nb\nc\n"},
    {"lf_cr_is_two_line_ends", {"a\n\rb"}, "a\n\nb\n"},
    {"zero_byte_inside_line",
     {std::string("a\0b\n", 4)},
     "a\xEF\xBF\xBD"
     "b\n"},
    {"zero_byte_ends_piece",
     {std::string("a\0", 2), "b\n"},
     "a\xEF\xBF\xBD"
     "b\n"},
    {"zero_byte_after_cr",
     {std::string("a\r\0b", 4)},
     "a\n\xEF\xBF\xBD"
     "b\n"},
    {"last_line_waits_for_finish", {"a\nb"}, "a\nb\n"},
};

class FeedCases : public ::testing::TestWithParam<FeedCase> {};

TEST_P(FeedCases, SplitsLines) {
  EXPECT_EQ(feed_pieces(GetParam().pieces), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Feed, FeedCases, ::testing::ValuesIn(kFeedCases),
    [](const ::testing::TestParamInfo<FeedCase> &param_info) {
      return std::string(param_info.param.name);
    });

// Line ends are searched many bytes at a time, with a different last
// step near the end of a piece: each kind of stop at every position of
// pieces around those block sizes must split the same way.
TEST(FeedLines, EveryStopAtEveryPosition) {
  const std::string stops[] = {"\n", "\r", "\r\n", std::string(1, '\0')};
  const std::string joined[] = {"\n", "\n", "\n", "\xEF\xBF\xBD"};
  for (int k = 0; k < 4; ++k) {
    for (size_t len = 0; len <= 40; ++len) {
      for (size_t tail = 1; tail <= 21; tail += 5) {
        const std::string piece =
            std::string(len, 'a') + stops[k] + std::string(tail, 'b') + "\n";
        const std::string want =
            std::string(len, 'a') + joined[k] + std::string(tail, 'b') + "\n";
        ASSERT_EQ(want, feed_pieces({piece})) << k << " " << len << " " << tail;
      }
    }
  }
}

TEST(ParseDocument, ZeroByteAsLastByteIsKept) {
  const char md[] = "```\na\0";
  EXPECT_EQ(code_lines_of(ledra_parse_document(md, sizeof(md) - 1, 0)),
            "a\xEF\xBF\xBD\n");
}

TEST(ParseDocument, EmptyInputIsAnEmptyDocument) {
  ledra_node *doc = ledra_parse_document("", 0, 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ledra_node_get_type(doc), LEDRA_NODE_DOCUMENT);
  EXPECT_EQ(ledra_node_first_child(doc), nullptr);
  ledra_node_free(doc);
}

std::string parse_file_text(const std::string &text) {
  FILE *f = tmpfile();
  EXPECT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  ledra_node *doc = ledra_parse_file(f, 0);
  fclose(f);
  return code_lines_of(doc);
}

TEST(ParseFile, ExactlyOnePieceWithoutLineEnd) {
  std::string body(4096 - 4, 'x');
  EXPECT_EQ(parse_file_text("```\n" + body), body + "\n");
}

TEST(ParseFile, CrLfSplitAtPieceBoundary) {
  // The CR is the last byte of the first 4096-byte piece.
  std::string first(4096 - 5, 'x');
  EXPECT_EQ(parse_file_text("```\n" + first + "\r\nyz\n"), first + "\nyz\n");
}

TEST(Parser, ReusedAfterFinishStartsAfresh) {
  ledra_parser *parser = ledra_parser_new(LEDRA_OPT_SOURCEPOS);
  ledra_parser_set_backslash_ispunct_func(parser, [](int) { return 0; });
  const char first[] = "[foo]: /u\n\n\n";
  ledra_parser_feed(parser, first, sizeof(first) - 1);
  ledra_node_free(ledra_parser_finish(parser));

  EXPECT_EQ(parser->backslash_ispunct_func, nullptr);
  EXPECT_EQ(parser->options, LEDRA_OPT_SOURCEPOS);
  EXPECT_EQ(parser->line_number, 0);

  const char second[] = "[foo]\n";
  ledra_parser_feed(parser, second, sizeof(second) - 1);
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);

  // The first document's definition is gone, and positions restart.
  ledra_node *para = ledra_node_first_child(doc);
  EXPECT_EQ(ledra_node_get_start_line(para), 1);
  EXPECT_EQ(ledra_node_get_type(ledra_node_first_child(para)), LEDRA_NODE_TEXT);
  ledra_node_free(doc);
}

// Past 2^31 - 1 lines the line counter stays at its maximum: positions
// never turn negative and the counter never overflows.
TEST(Parser, LineNumbersSaturate) {
  ledra_parser *parser = ledra_parser_new(LEDRA_OPT_SOURCEPOS);
  ledra_parser_feed(parser, "\n", 1);
  parser->line_number = INT32_MAX - 2;
  const char md[] = "a\nb `x\ny` c\nd\n\n> e\n> f\n";
  ledra_parser_feed(parser, md, sizeof(md) - 1);
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);

  ledra_iter *iter = ledra_iter_new(doc);
  ledra_event_type ev;
  int seen = 0;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *n = ledra_iter_get_node(iter);
    // Soft breaks carry no position.
    if (ev != LEDRA_EVENT_ENTER || n == doc ||
        ledra_node_get_type(n) == LEDRA_NODE_SOFTBREAK)
      continue;
    ++seen;
    EXPECT_GE(ledra_node_get_start_line(n), INT32_MAX - 2)
        << ledra_node_get_type_string(n);
    EXPECT_GE(ledra_node_get_end_line(n), ledra_node_get_start_line(n))
        << ledra_node_get_type_string(n);
  }
  ledra_iter_free(iter);
  EXPECT_GT(seen, 8);
  ledra_node *quote = ledra_node_last_child(doc);
  EXPECT_EQ(ledra_node_get_start_line(quote), INT32_MAX);
  EXPECT_EQ(ledra_node_get_end_line(doc), INT32_MAX);
  ledra_node_free(doc);
}

TEST(Parser, NoLeaksInAnyState) {
  const char md[] = "- a\n> b\n```\nc\n[x]: /y\n\n[^n]: z\nq[^n]";
  counting::live = 0;
  counting::bad_frees = 0;

  // Fed, never finished.
  ledra_parser *parser =
      ledra_parser_new_with_mem(LEDRA_OPT_FOOTNOTES, counting::mem());
  ledra_parser_feed(parser, md, sizeof(md) - 1);
  ledra_parser_free(parser);
  EXPECT_EQ(counting::live, 0);

  // Finished twice, the documents freed by the caller.
  parser = ledra_parser_new_with_mem(LEDRA_OPT_FOOTNOTES, counting::mem());
  for (int i = 0; i < 2; ++i) {
    ledra_parser_feed(parser, md, sizeof(md) - 1);
    ledra_node_free(ledra_parser_finish(parser));
  }
  ledra_parser_free(parser);
  EXPECT_EQ(counting::live, 0);
  EXPECT_EQ(counting::bad_frees, 0);
}

} // namespace
