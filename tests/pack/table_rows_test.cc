// Table rows as bytes: cell splitting with escaped pipes, delimiter rows and
// their alignments, where a table may start in a paragraph, and the budget
// that keeps padding from amplifying small input.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "syntax_rules.h"

namespace {

using namespace ledra::extensions;

const unsigned char *U(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// The cells of a row, unescaped, as strings.
std::vector<std::string> S_cells(const std::string &row) {
  std::vector<std::string> out;
  row_cells cells(U(row), static_cast<int32_t>(row.size()));
  cell_span cell;
  while (cells.next(&cell)) {
    std::string text(static_cast<size_t>(cell.length), '\0');
    unsigned char *buf = reinterpret_cast<unsigned char *>(text.data());
    int32_t n = unescape_cell(U(row), cell, buf);
    text.resize(static_cast<size_t>(n));
    EXPECT_EQ(cell.escapes, n != cell.length) << row;
    out.push_back(text);
  }
  return out;
}

TEST(TableRows, SplitsCells) {
  struct {
    std::string row;
    std::vector<std::string> cells;
  } cases[] = {
      {"| a | b |", {"a", "b"}},
      {"a | b", {"a", "b"}},
      {"| a | b", {"a", "b"}},
      {"a | b |", {"a", "b"}},
      {"  |a|b|  \n", {"a", "b"}},
      {"a", {"a"}},
      {"a||b", {"a", "", "b"}},
      {"| |", {""}},
      {"|", {}},
      {"||", {""}},
      {"| a |\t", {"a"}},
      {"\t x \t|\ty\t", {"x", "y"}},
      // An escaped pipe stays in its cell, also inside a code span.
      {"| a \\| b | c |", {"a | b", "c"}},
      {"| `\\|` | x |", {"`|`", "x"}},
      {"| `a|b` |", {"`a", "b`"}},
      // An escaped backslash before a pipe leaves the pipe a separator.
      {"| a \\\\| b |", {"a \\\\", "b"}},
      {"| \\* | \\\\ |", {"\\*", "\\\\"}},
      // Three backslashes: an escaped backslash, then an escaped pipe.
      {"| a \\\\\\| b |", {"a \\\\| b"}},
      {"|\\|x|\\|", {"|x", "|"}},
      {"| a \\", {"a \\"}},
      {"a | b |\r\n", {"a", "b"}},
      // Pipes on either side of the sixteen-byte blocks a search reads.
      {"| abcdefghijklmn | abcdefghijklmnopqrstuvwxyz0123 | x |",
       {"abcdefghijklmn", "abcdefghijklmnopqrstuvwxyz0123", "x"}},
      {"|0123456789abcdef|0123456789abcde\\|z|",
       {"0123456789abcdef", "0123456789abcde|z"}},
      {"0123456789abcdefghij", {"0123456789abcdefghij"}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(S_cells(c.row), c.cells) << c.row;
    EXPECT_EQ(count_row_cells(U(c.row), static_cast<int32_t>(c.row.size())),
              static_cast<int32_t>(c.cells.size()))
        << c.row;
  }
}

TEST(TableRows, ReadsDelimiterCellAlignments) {
  struct {
    const char *cell;
    bool ok;
    alignment align;
  } cases[] = {
      {"-", true, alignment::none},     {"---", true, alignment::none},
      {":--", true, alignment::left},   {"--:", true, alignment::right},
      {":-:", true, alignment::center}, {":", false, alignment::none},
      {"::", false, alignment::none},   {"", false, alignment::none},
      {"- -", false, alignment::none},  {": -", false, alignment::none},
      {"-:-", false, alignment::none},  {"=", false, alignment::none},
      {"--x", false, alignment::none},  {":---:", true, alignment::center},
  };
  for (const auto &c : cases) {
    alignment a = alignment::none;
    EXPECT_EQ(delimiter_cell_alignment(
                  reinterpret_cast<const unsigned char *>(c.cell),
                  static_cast<int32_t>(strlen(c.cell)), &a),
              c.ok)
        << c.cell;
    if (c.ok) {
      EXPECT_EQ(a, c.align) << c.cell;
    }
  }
}

TEST(TableRows, CountsDelimiterRowColumns) {
  struct {
    std::string line;
    int32_t columns;
  } cases[] = {
      {"| --- | --- |", 2},
      {"---|---", 2},
      {"|-", 1},
      {"-|", 1},
      {"| :-: |\n", 1},
      {" :--|--: ", 2},
      {"---", 0}, // a setext
                  // underline or
                  // thematic break,
                  // not a table
      {":--", 0},
      {"| --- | x |", 0},
      {"| --- | |", 0},
      {"|", 0},
      {"| - - |", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(
        delimiter_row_columns(U(c.line), static_cast<int32_t>(c.line.size())),
        c.columns)
        << c.line;
}

TEST(TableRows, StartsATableOnlyUnderAMatchingLastLine) {
  struct {
    std::string paragraph;
    std::string delimiter;
    bool starts;
    std::string header;
  } cases[] = {
      {"a | b\n", "--|--", true, "a | b"},
      {"| a |\n", "|---|", true, "| a |"},
      // The header is the paragraph's last line; earlier lines stay text.
      {"intro\nmore\n| a | b |\n", "|-|-|", true, "| a | b |"},
      {"one\r\ntwo | x\r\n", "-|-", true, "two | x"},
      // Header and delimiter row must agree on the number of cells.
      {"a | b\n", "|---|", false, ""},
      {"a | b | c\n", "-|-", false, ""},
      {"a\n", "-|-", false, ""},
      {"a | b\n", "---", false, ""},
      {"", "|-|", false, ""},
      {"\n", "|-|", false, ""},
  };
  for (const auto &c : cases) {
    table_start start{};
    bool ok = find_table_start(
        U(c.paragraph), static_cast<int32_t>(c.paragraph.size()),
        U(c.delimiter), static_cast<int32_t>(c.delimiter.size()), &start);
    EXPECT_EQ(ok, c.starts) << c.paragraph << " / " << c.delimiter;
    if (ok && c.starts) {
      EXPECT_EQ(c.paragraph.substr(static_cast<size_t>(start.header_start),
                                   static_cast<size_t>(start.header_length)),
                c.header);
    }
  }
}

TEST(TableRows, PadsShortRowsWithinTheBudget) {
  const unsigned char none[] = "nnn", centered[] = "ccc";
  int64_t plain[4], aligned[4];
  completion_costs(none, 3, plain);
  completion_costs(centered, 3, aligned);
  EXPECT_EQ(plain[0], 30);
  EXPECT_EQ(plain[2], 10);
  EXPECT_EQ(plain[3], 0);
  EXPECT_EQ(aligned[1], 50);
  EXPECT_EQ(padding_cells(3, 3, plain, 0, 100), 0);
  EXPECT_EQ(padding_cells(5, 3, plain, 0, 100), 0); // extra cells are dropped
  EXPECT_EQ(padding_cells(1, 3, plain, 0, 1), 2);
  EXPECT_EQ(padding_cells(1, 3, aligned, 0, 1), 2);
  EXPECT_EQ(padding_cells(1, 3, aligned, 31, 1), 0); // 50 bytes of 80 left
  EXPECT_EQ(padding_cells(0, 3, plain, 130, 2), 3);
  EXPECT_EQ(padding_cells(0, 3, plain, 131, 2), 0);

  // A wide header over many one-byte rows, as the table hook counts them:
  // at most 80 bytes of empty cells per source byte, however many rows; up
  // to 17 columns without alignments every row is completed.
  for (int32_t columns : {2, 17, 18, 100, 10000, 1000000}) {
    std::vector<unsigned char> letters(static_cast<size_t>(columns), 'n');
    std::vector<int64_t> cost(static_cast<size_t>(columns) + 1);
    completion_costs(letters.data(), columns, cost.data());
    int64_t source = 4 * static_cast<int64_t>(columns);
    int64_t granted = 0;
    int64_t first = -1;
    bool all = true;
    for (int64_t row = 1; row <= 200000; row++) {
      source += 2;
      int32_t pad = padding_cells(1, columns, cost.data(), granted, source);
      if (first < 0)
        first = pad;
      all = all && pad == columns - 1;
      if (pad > 0)
        granted += cost[1];
    }
    EXPECT_LE(granted, 80 * source) << columns;
    EXPECT_EQ(first, columns - 1) << columns; // the first row is padded
    EXPECT_EQ(all, columns <= 17) << columns;
  }
}

} // namespace
