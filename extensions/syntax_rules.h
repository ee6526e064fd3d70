// The pure syntax rules of the extension pack: scanning table rows and
// delimiter rows, the padding bound, extended autolinks, task markers, the
// tilde-run rule and the raw-HTML tag filter.  Nothing here allocates or
// touches a tree: each rule reads bytes and answers with offsets, so the
// hooks in the other files stay thin and the rules can be tested alone.
#ifndef LEDRA_EXTENSIONS_SYNTAX_RULES_H
#define LEDRA_EXTENSIONS_SYNTAX_RULES_H

#include <stddef.h>
#include <stdint.h>

namespace ledra::extensions {

// ---------------------------------------------------------------------------
// Tables

// The byte range of one cell in a row, white space trimmed.  `escapes` is
// true when the range holds a "\|" that must become "|" before the cell's
// inline text is parsed.
struct cell_span {
  int32_t start;
  int32_t length;
  bool escapes;
};

// Walks the cells of one table row.  The row is the line without its line
// ending.  A leading pipe and a trailing pipe are optional; "\|" never
// separates cells, also not inside a code span, because rows are split
// before inline parsing sees them.  Each row is read once: splitting is
// linear in its length.
class row_cells {
public:
  row_cells(const unsigned char *line, int32_t length);
  // Stores the next cell and returns true, or returns false at the row's
  // end.
  bool next(cell_span *cell);

private:
  const unsigned char *line_;
  int32_t length_;
  int32_t pos_;
  bool after_pipe_; // the previous cell ended at a pipe
  bool done_;
};

// Number of cells in a row (see row_cells).
int32_t count_row_cells(const unsigned char *line, int32_t length);

// Writes the cell's bytes with every "\|" turned into "|" to out, which has
// room for span.length bytes; returns the number written.  A "\\" pair is
// copied as it stands, so "\\|" keeps its backslashes (its pipe was a
// separator anyway).
int32_t unescape_cell(const unsigned char *line, const cell_span &span,
                      unsigned char *out);

enum class alignment : unsigned char {
  none = 'n',
  left = 'l',
  center = 'c',
  right = 'r',
};

// The alignment of one delimiter-row cell («---», «:--», «--:», «:-:»), or
// false when the cell is not made of one run of hyphens with optional
// colons at its ends.
bool delimiter_cell_alignment(const unsigned char *cell, int32_t length,
                              alignment *out);

// Number of columns of a delimiter row, or 0 when the line is not one.  A
// delimiter row holds at least one pipe, so that a lone «---» or «:-»
// stays a setext underline or text.
int32_t delimiter_row_columns(const unsigned char *line, int32_t length);

// Where a delimiter row may turn a paragraph into a table.  The header is
// the paragraph's last line; the lines before it stay a paragraph.  The
// header must have exactly as many cells as the delimiter row.
struct table_start {
  int32_t header_start;  // offset of the header line in the paragraph text
  int32_t header_length; // without its line ending
  int32_t columns;
};

// Decides whether the delimiter row `line` starts a table under the
// paragraph whose gathered text is `paragraph`.  Returns false when it does
// not.
bool find_table_start(const unsigned char *paragraph, int32_t paragraph_length,
                      const unsigned char *line, int32_t line_length,
                      table_start *out);

// Bounds the empty cells that complete short rows.  A row records how many
// cells it lacks, which costs nothing, and the renderers write them; but a
// header of C cells over R one-byte rows would make C * R cells of output
// out of about 4C + 2R bytes, quadratic in the input.  So a short row is
// completed when the HTML of the table's empty cells, this row's included,
// stays within kCompletionBytesPerSourceByte per byte of the table's source
// so far (header, delimiter row and body rows with their line endings, and
// what their containers took of each line); a row past that keeps the
// cells it has.  80 bytes per byte completes every row of a table of up to
// 17 columns without alignments even when its rows are one byte long ("a"
// and a line ending, 16 cells of "<td></td>\n" lacking), and every row of
// ordinary tables, whose header and delimiter row alone grant dozens of
// rows' worth; the other formats write less per empty cell.  The table's
// payload keeps the totals.
constexpr int64_t kCompletionBytesPerSourceByte = 80;

// The HTML of an empty cell of a column with the alignment letter a
// ("<td></td>\n", with align="left", "center" or "right").
constexpr int32_t empty_cell_html_bytes(unsigned char a) {
  return a == 'l' ? 23 : a == 'c' ? 25 : a == 'r' ? 24 : 10;
}
static_assert(empty_cell_html_bytes('n') == sizeof "<td></td>\n" - 1);
static_assert(empty_cell_html_bytes('c') ==
              sizeof "<td align=\"center\"></td>\n" - 1);

// Fills cost_from[k], for k from 0 to columns, with the HTML bytes of the
// empty cells of columns k to columns - 1.
void completion_costs(const unsigned char *alignments, int32_t columns,
                      int64_t *cost_from);

// How many empty cells complete a row holding `have` cells, in a table of
// `columns` columns whose completion costs are cost_from, that has granted
// `granted` bytes so far and read `source_bytes` bytes, this row's
// included: all it lacks, or 0.
int32_t padding_cells(int32_t have, int32_t columns, const int64_t *cost_from,
                      int64_t granted, int64_t source_bytes);

// ---------------------------------------------------------------------------
// Extended autolinks

enum class autolink_kind {
  none,
  www,     // «www.a.com»: the URL gets "http://" in front
  url,     // «https://a.com», «http://», «ftp://»: the URL is the text
  email,   // «a@b.com»: the URL gets "mailto:" in front
  address, // «mailto:a@b.com», «xmpp:a@b.com/r»: the URL is the text
};

struct autolink_match {
  autolink_kind kind;
  int32_t start;   // first byte of the link text
  int32_t end;     // one past its last byte
  int32_t trigger; // the byte it was recognised at
};

// A domain longer than this is not taken as one.  DNS names are at most 253
// bytes, and the bound keeps a flood of «www.a_www.a_...», where every
// candidate scans on to the same failing end, linear.
constexpr int32_t kMaxDomainLength = 253;

// The bytes at which an extended autolink is recognised: the «w» of «www.»,
// the colon after a scheme and the «@» of an address.
constexpr bool is_autolink_trigger(unsigned char c) {
  return c == 'w' || c == ':' || c == '@';
}

// The extended autolink that text[at], a trigger, belongs to, read in the
// text as written: «www.» links, «http://», «https://» and «ftp://» links,
// «mailto:» and «xmpp:» addresses and bare e-mail addresses.  Web links
// and schemes need white space, «*», «_», «~» or «(» before them, or the
// start of the text; a valid domain has a letter or digit, no underscore
// in its last two segments and, after «www.», a period.  Trailing
// punctuation, unbalanced closing parentheses and a trailing entity-like
// «&name;» are left out of web links.  A link may start before `at` (the
// scheme, the local part of an address).  `in_brackets`: the text may yet
// become a link's text, whose «]» then ends a path.  Calls at every trigger
// that is not inside an earlier link take linear time in total.
autolink_match match_autolink(const unsigned char *text, int32_t length,
                              int32_t at, bool in_brackets);

// The match when its text may not start before `from` (the bytes before
// are not plain text: an emphasis marker, another inline): an e-mail
// address keeps the part of its local part from there on, any other link
// is lost.
autolink_match clip_autolink(const autolink_match &m, int32_t from);

// ---------------------------------------------------------------------------
// Task lists, strikethrough and the tag filter

// Length of a task marker «[ ]», «[x]» or «[X]» at the start of text when it
// is followed by a space, a tab, a line ending or the end; 0 otherwise.
// *checked tells which kind it was.
int32_t task_marker(const unsigned char *text, int32_t length, bool *checked);

// Only runs of one or two tildes delimit strikethrough, and an opener pairs
// only with a closer of the same length: «~~~» stays text.
constexpr int32_t kMaxTildeRun = 2;
constexpr bool tilde_run_delimits(int32_t run) {
  return run >= 1 && run <= kMaxTildeRun;
}
constexpr bool tilde_runs_pair(int32_t opener, int32_t closer) {
  return opener == closer && tilde_run_delimits(opener);
}

// The character a delimiting tilde run stands under on the inline parser's
// delimiter stack.  The pairing pass offers a closer only openers of its
// own character, so runs of one tilde stand under a code of their own: a
// «~~» closer then reaches past a single «~» to the «~~» that opens it
// («~~It takes ~5 minutes~~»), and the pass's per-character lower bounds
// keep unmatched runs of either length linear.  The code is a control
// byte that prose does not hold; as a special character of the extension
// it only ends text runs, and the extension turns it down as text.
constexpr unsigned char kTildeCode = '~';
constexpr unsigned char kSingleTildeCode = 0x7f;
constexpr unsigned char tilde_delimiter_code(int32_t run) {
  return run == 1 ? kSingleTildeCode : kTildeCode;
}

// True when the raw HTML at tag (which starts with "<") opens or closes one
// of the tags that the filter disarms: title, textarea, style, xmp, iframe,
// noembed, noframes, script, plaintext (in any letter case).
bool tag_is_filtered(const unsigned char *tag, size_t length);

} // namespace ledra::extensions

#endif
