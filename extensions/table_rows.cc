// Table rows as bytes: splitting a row into cells, reading the delimiter
// row and its alignments, deciding where a table may start inside a
// paragraph, and the budget that bounds padding.  Each row is scanned once,
// left to right, so a table costs time linear in its source.
#include <string.h>

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

#include "syntax_rules.h"
#include "work_count.h"

namespace ledra::extensions {

namespace {

// The first pipe of line from i on, or length.  Cells are short: most
// searches end within the first sixteen bytes, which one vector test
// answers where a call to memchr cost more than the search.
int32_t S_next_pipe(const unsigned char *line, int32_t i, int32_t length) {
#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
  const __m128i pipe = _mm_set1_epi8('|');
  for (; i + 16 <= length; i += 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i));
    if (const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pipe))))
      return i + __builtin_ctz(mask);
  }
  while (i < length && line[i] != '|')
    i++;
  return i;
#else
  const void *bar = memchr(line + i, '|', static_cast<size_t>(length - i));
  return bar ? static_cast<int32_t>(static_cast<const unsigned char *>(bar) -
                                    line)
             : length;
#endif
}

constexpr bool S_is_blank_byte(unsigned char c) {
  return c == ' ' || c == '\t';
}

constexpr bool S_is_line_end(unsigned char c) { return c == '\n' || c == '\r'; }

// Length of the line without trailing white space and line ending.
int32_t S_trimmed_length(const unsigned char *line, int32_t length) {
  while (length > 0 &&
         (S_is_blank_byte(line[length - 1]) || S_is_line_end(line[length - 1])))
    length--;
  return length;
}

} // namespace

row_cells::row_cells(const unsigned char *line, int32_t length)
    : line_(line), length_(S_trimmed_length(line, length)), pos_(0),
      after_pipe_(false), done_(false) {
  while (pos_ < length_ && S_is_blank_byte(line_[pos_]))
    pos_++;
  if (pos_ < length_ && line_[pos_] == '|') {
    pos_++;
    after_pipe_ = true;
  }
}

bool row_cells::next(cell_span *cell) {
  if (done_)
    return false;
  int32_t start = pos_;
  bool escapes = false;
  // The next pipe that a backslash does not escape.  Backslashes pair from
  // the cell's start, so a pipe is escaped when an odd run of them stands
  // right before it; each run is counted once, by the pipe after it.
  int32_t i = pos_;
  for (;;) {
    const int32_t j = S_next_pipe(line_, i, length_);
    if (j >= length_) {
      i = length_;
      break;
    }
    int32_t k = j;
    while (k > start && line_[k - 1] == '\\')
      k--;
    if ((j - k) % 2 == 0) {
      i = j;
      break;
    }
    escapes = true;
    i = j + 1;
  }
  int32_t end = i;
  count_work(end - start + 1);
  if (i >= length_) {
    done_ = true;
    // After a trailing pipe (or a lone one) what is left is no cell.
    bool empty = true;
    for (int32_t k = start; k < end && empty; k++)
      empty = S_is_blank_byte(line_[k]);
    if (empty && after_pipe_)
      return false;
  } else {
    pos_ = i + 1;
    after_pipe_ = true;
  }
  while (start < end && S_is_blank_byte(line_[start]))
    start++;
  while (end > start && S_is_blank_byte(line_[end - 1]))
    end--;
  cell->start = start;
  cell->length = end - start;
  cell->escapes = escapes;
  return true;
}

int32_t count_row_cells(const unsigned char *line, int32_t length) {
  row_cells cells(line, length);
  cell_span cell;
  int32_t n = 0;
  while (cells.next(&cell))
    n++;
  return n;
}

int32_t unescape_cell(const unsigned char *line, const cell_span &span,
                      unsigned char *out) {
  const unsigned char *p = line + span.start;
  int32_t n = 0;
  for (int32_t i = 0; i < span.length; i++) {
    if (p[i] == '\\' && i + 1 < span.length) {
      if (p[i + 1] != '|')
        out[n++] = '\\';
      out[n++] = p[++i];
    } else {
      out[n++] = p[i];
    }
  }
  return n;
}

bool delimiter_cell_alignment(const unsigned char *cell, int32_t length,
                              alignment *out) {
  int32_t i = 0;
  bool left = false, right = false;
  if (i < length && cell[i] == ':') {
    left = true;
    i++;
  }
  int32_t dashes = 0;
  while (i < length && cell[i] == '-') {
    dashes++;
    i++;
  }
  if (i < length && cell[i] == ':') {
    right = true;
    i++;
  }
  if (dashes == 0 || i != length)
    return false;
  *out = left && right ? alignment::center
         : left        ? alignment::left
         : right       ? alignment::right
                       : alignment::none;
  return true;
}

int32_t delimiter_row_columns(const unsigned char *line, int32_t length) {
  int32_t i = 0;
  while (i < length && line[i] != '|')
    i++;
  count_work(i + 1);
  bool has_pipe = i < length;
  if (!has_pipe)
    return 0;
  row_cells cells(line, length);
  cell_span cell;
  int32_t n = 0;
  alignment a;
  while (cells.next(&cell)) {
    if (!delimiter_cell_alignment(line + cell.start, cell.length, &a))
      return 0;
    n++;
  }
  return n;
}

bool find_table_start(const unsigned char *paragraph, int32_t paragraph_length,
                      const unsigned char *line, int32_t line_length,
                      table_start *out) {
  int32_t columns = delimiter_row_columns(line, line_length);
  if (columns == 0)
    return false;
  int32_t end = paragraph_length;
  while (end > 0 && S_is_line_end(paragraph[end - 1]))
    end--;
  if (end == 0)
    return false;
  int32_t start = end;
  while (start > 0 && !S_is_line_end(paragraph[start - 1]))
    start--;
  count_work(paragraph_length - start + 1);
  if (count_row_cells(paragraph + start, end - start) != columns)
    return false;
  out->header_start = start;
  out->header_length = end - start;
  out->columns = columns;
  return true;
}

void completion_costs(const unsigned char *alignments, int32_t columns,
                      int64_t *cost_from) {
  cost_from[columns] = 0;
  for (int32_t k = columns - 1; k >= 0; k--)
    cost_from[k] = cost_from[k + 1] + empty_cell_html_bytes(alignments[k]);
}

int32_t padding_cells(int32_t have, int32_t columns, const int64_t *cost_from,
                      int64_t granted, int64_t source_bytes) {
  if (have >= columns)
    return 0;
  return granted + cost_from[have] <=
                 kCompletionBytesPerSourceByte * source_bytes
             ? columns - have
             : 0;
}

} // namespace ledra::extensions
