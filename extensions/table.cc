// The table extension: pipe tables with a header row, a delimiter row that
// sets the column alignments, and body rows.  A table starts when a
// delimiter row follows a paragraph whose last line has as many cells; that
// line becomes the header and the lines before it stay a paragraph.  Every
// following line that starts no other block is a row, until a blank line.
// Rows are split into cells at once; each cell is parsed for inlines.
//
// Storage: a table node's extension payload (table_data) holds its column
// count and alignments, one letter per column ("l", "c", "r" or "n"), so
// every row reads them in constant time, and the totals that bound the
// padding of short rows while the table is parsed.  A row's payload
// (row_data) holds how many cells the row lacks and the texts of its
// cells, each followed by a zero byte and preceded by the cell's column,
// which the cells borrow (ledra_node_borrow_string_content): one
// allocation per row, and a cell finds its column in constant time.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ledra_extensions.h"
#include "pack.h"
#include "syntax_rules.h"
#include "work_count.h"

namespace ledra::extensions {

namespace {

// Each payload record starts with its kind, so that a node whose type a
// caller changed between the pack's types never reads another's record.
enum class payload_kind : uint32_t { table = 0x7461626cu, row = 0x726f7773u };

// The payload of a table node, in one block of the node's allocator: the
// completion costs and the alignments (NUL-terminated) follow the record.
struct table_data {
  payload_kind kind;
  int32_t columns;
  const char *alignments;
  // The HTML bytes of completing a row from each column on, and the source
  // bytes read and the completion bytes granted so far (padding_cells).
  const int64_t *cost_from;
  int64_t source_bytes;
  int64_t granted;
};

static_assert(sizeof(table_data) % alignof(int64_t) == 0,
              "the completion costs follow the record");

// The payload of a row; the cells follow the record, each as its column
// (kColumnBytes) and its text with a zero byte after it.
struct row_data {
  payload_kind kind;
  // Cells the row lacks, which the renderers add as empty cells; 0 for a
  // row past the table's padding bound (padding_cells), and for rows whose
  // cells are all there.
  int32_t missing;
  // Bytes of the cells after the record.
  int64_t size;
};

constexpr int32_t kColumnBytes = sizeof(int32_t);

unsigned char *S_cells_of(row_data *row) {
  return reinterpret_cast<unsigned char *>(row + 1);
}

bool S_is_table(ledra_node *node) { return is_type(node, types.table); }
bool S_is_row(ledra_node *node) {
  return is_type(node, types.table_header) || is_type(node, types.table_row);
}
bool S_is_cell(ledra_node *node) { return is_type(node, types.table_cell); }

// The node's payload record when it is one of the kind asked for.
template <typename T> T *S_payload(ledra_node *node, payload_kind kind) {
  void *payload = ledra_node_get_opaque(node);
  if (!payload || static_cast<T *>(payload)->kind != kind)
    return nullptr;
  return static_cast<T *>(payload);
}

table_data *S_table_data(ledra_node *table) {
  if (types.table == LEDRA_NODE_NONE || !S_is_table(table))
    return nullptr;
  return S_payload<table_data>(table, payload_kind::table);
}

row_data *S_row_data(ledra_node *row) {
  if (types.table == LEDRA_NODE_NONE || !S_is_row(row))
    return nullptr;
  return S_payload<row_data>(row, payload_kind::row);
}

// Stores the alignments in the new table's payload.
table_data *S_set_table_data(ledra_node *table, const ledra_strbuf *alignments,
                             int64_t source_bytes) {
  ledra_mem *mem = ledra_node_get_mem(table);
  const int32_t columns = alignments->length;
  size_t costs = (static_cast<size_t>(columns) + 1) * sizeof(int64_t);
  size_t size = sizeof(table_data) + costs + static_cast<size_t>(columns);
  auto *data = static_cast<table_data *>(checked_calloc(mem, size + 1));
  auto *cost_from = reinterpret_cast<int64_t *>(data + 1);
  char *letters = reinterpret_cast<char *>(data + 1) + costs;
  memcpy(letters, alignments->bytes, static_cast<size_t>(columns));
  completion_costs(alignments->bytes, columns, cost_from);
  data->kind = payload_kind::table;
  data->columns = columns;
  data->alignments = letters;
  data->cost_from = cost_from;
  data->source_bytes = source_bytes;
  if (!ledra_node_set_opaque(table, data)) {
    mem->free(data);
    return nullptr;
  }
  return data;
}

// Table and row records are blocks of the node's allocator.
void S_free_payload(ledra_syntax_extension *, ledra_mem *mem,
                    ledra_node *node) {
  mem->free(ledra_node_get_opaque(node));
}

// Line length without its line ending.
int32_t S_content_end(const unsigned char *line, int32_t length) {
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
    length--;
  return length;
}

// Consumes the rest of the line, so that no paragraph is made of it.
void S_consume_line(ledra_parser *parser, unsigned char *input, int len) {
  int32_t end = S_content_end(input, len);
  int32_t offset = ledra_parser_get_offset(parser);
  if (end > offset)
    ledra_parser_advance_offset(parser, reinterpret_cast<const char *>(input),
                                end - offset, 0);
}

// The first and last byte of a cell in its row's text: those of its
// text.  The inline pass counts the columns of the cell's text from the
// cell's start column, so the cell starts where its text does, as the
// paragraph of a list item starts after the item's marker.  A cell
// without text is placed on its opening pipe, as an empty list item is on
// its marker.  Every empty cell has one (a row's first cell lacks it only
// when the row starts with text), and only blanks lie between that pipe
// and the empty span, so the walk back costs the cell's own bytes.
void S_cell_extent(const unsigned char *text, const cell_span &cell,
                   int32_t *first, int32_t *last) {
  *first = cell.start;
  *last = cell.start + cell.length - 1;
  if (cell.length > 0)
    return;
  int32_t k = cell.start - 1;
  while (k >= 0 && (text[k] == ' ' || text[k] == '\t'))
    k--;
  *first = *last = k >= 0 ? k : cell.start;
}

// Adds the cells of one row: at most `columns` from the text (the row
// without its line ending, on line `line` from column `first_column`),
// each borrowing its text from the row's payload, where a cell holding
// "\\|" is unescaped.  Cells are never the block that takes a line, so the
// parser never closes them: their ends are set here.  The row records the
// cells it lacks, as far as the table's padding bound allows (data null:
// none).
void S_add_cells(ledra_syntax_extension *ext, ledra_parser *parser,
                 ledra_node *row, const unsigned char *text, int32_t length,
                 int32_t line, int32_t first_column, int32_t columns,
                 table_data *data) {
  ledra_mem *mem = ledra_node_get_mem(row);
  // Cells are disjoint spans of the text, each stored with its column and
  // a zero byte: at most length + 1 cells fit in a line, and the row keeps
  // no more than `columns`.
  int64_t most = columns < length + 1 ? columns : length + 1;
  int64_t room = length + most * (kColumnBytes + 1);
  auto *record = static_cast<row_data *>(
      checked_alloc(mem, sizeof(row_data) + static_cast<size_t>(room)));
  record->kind = payload_kind::row;
  record->missing = 0;
  record->size = room;
  if (!ledra_node_set_opaque(row, record)) {
    mem->free(record);
    return;
  }
  unsigned char *texts = S_cells_of(record);
  row_cells cells(text, length);
  cell_span cell;
  int32_t have = 0;
  // A cell starts on the parser's line and at the column it is added at;
  // only a header's cells, added on its delimiter row's line, move.
  const bool other_line = line != ledra_parser_get_line_number(parser);
  while (have < columns && cells.next(&cell)) {
    int32_t first, last;
    S_cell_extent(text, cell, &first, &last);
    ledra_node *node = ledra_parser_add_child(parser, row, types.table_cell,
                                              first_column + first);
    if (!node)
      return;
    if (other_line)
      ledra_node_set_start_position(node, line, first_column + first);
    ledra_node_set_end_position(node, line, first_column + last);
    ledra_node_set_syntax_extension(node, ext);
    memcpy(texts, &have, kColumnBytes);
    texts += kColumnBytes;
    int32_t n = cell.length;
    if (cell.escapes)
      n = unescape_cell(text, cell, texts);
    else
      memcpy(texts, text + cell.start, static_cast<size_t>(n));
    texts[n] = 0;
    ledra_node_borrow_string_content(node, reinterpret_cast<char *>(texts), n);
    texts += n + 1;
    have++;
  }
  if (!data)
    return;
  int32_t pad = padding_cells(have, columns, data->cost_from, data->granted,
                              data->source_bytes);
  if (pad > 0)
    data->granted += data->cost_from[have];
  record->missing = pad;
}

// Ends a paragraph that a table's header leaves behind on `line`, the
// last line of `text` (its new text).  The paragraph's lines are kept
// without their indentation, so the end column counts from the
// paragraph's start column, as the inline positions of its later lines
// do; on its first line that is exact.
void S_end_before_header(ledra_node *paragraph, const ledra_strbuf &text,
                         int32_t line) {
  int32_t end = S_content_end(text.bytes, text.length);
  int32_t start = end;
  while (start > 0 && text.bytes[start - 1] != '\n' &&
         text.bytes[start - 1] != '\r')
    start--;
  ledra_node_set_end_position(paragraph, line,
                              ledra_node_get_start_column(paragraph) + end -
                                  start - 1);
}

// A delimiter row under a paragraph: turns the paragraph's last line into
// the header of a new table.
ledra_node *S_try_start(ledra_syntax_extension *ext, ledra_parser *parser,
                        ledra_node *paragraph, unsigned char *input, int len) {
  int32_t first = ledra_parser_get_first_nonspace(parser);
  const unsigned char *line = input + first;
  int32_t line_length = S_content_end(line, len - first);
  // Called on every line of a paragraph: the paragraph's length comes
  // from the parser, and only its last line is read (from the end), so a
  // long paragraph costs each of its lines once.
  const unsigned char *text = reinterpret_cast<const unsigned char *>(
      ledra_node_get_string_content(paragraph));
  int32_t text_length = ledra_node_get_string_content_length(paragraph);
  table_start start;
  if (!find_table_start(text, text_length, line, line_length, &start))
    return nullptr;

  scratch header, alignments;
  ledra_strbuf_set(&header.buf, text + start.header_start, start.header_length);
  row_cells cells(line, line_length);
  cell_span cell;
  while (cells.next(&cell)) {
    alignment a = alignment::none;
    delimiter_cell_alignment(line + cell.start, cell.length, &a);
    ledra_strbuf_putc(&alignments.buf, static_cast<int>(a));
  }

  // The header is the line before this one.
  const int32_t header_line = ledra_parser_get_line_number(parser) - 1;
  ledra_node *table;
  if (start.header_start == 0) {
    // The whole paragraph is the header: the paragraph becomes the table.
    if (!ledra_node_set_type(paragraph, types.table))
      return nullptr;
    table = paragraph;
  } else {
    scratch before;
    ledra_strbuf_set(&before.buf, text, start.header_start);
    ledra_node_set_string_content(paragraph, before.cstr());
    // Closing the paragraph would end it with the header's line.  Set
    // first, as closing may free a paragraph of link definitions.
    S_end_before_header(paragraph, before.buf, header_line - 1);
    table = ledra_parser_add_child(parser, paragraph, types.table, first + 1);
    if (!table)
      return nullptr;
    ledra_node_set_start_position(table, header_line, first + 1);
  }
  ledra_node_set_syntax_extension(table, ext);
  // The header's text now lives in the cells.
  ledra_node_set_string_content(table, "");
  table_data *data =
      S_set_table_data(table, &alignments.buf, start.header_length + 1 + len);
  if (!data)
    return nullptr;

  // The header row is made on the line after its own: its place is set
  // here, its end too, which closing it then keeps.
  const int32_t column = ledra_node_get_start_column(table);
  ledra_node *row =
      ledra_parser_add_child(parser, table, types.table_header, column);
  if (!row)
    return nullptr;
  ledra_node_set_start_position(row, header_line, column);
  ledra_node_set_end_position(row, header_line,
                              column + start.header_length - 1);
  ledra_node_set_syntax_extension(row, ext);
  S_add_cells(ext, parser, row, header.buf.bytes, header.buf.length,
              header_line, column, start.columns, nullptr);
  S_consume_line(parser, input, len);
  return row;
}

ledra_node *S_add_row(ledra_syntax_extension *ext, ledra_parser *parser,
                      ledra_node *table, unsigned char *input, int len) {
  if (ledra_parser_is_blank(parser))
    return nullptr;
  int32_t first = ledra_parser_get_first_nonspace(parser);
  ledra_node *row =
      ledra_parser_add_child(parser, table, types.table_row, first + 1);
  if (!row)
    return nullptr;
  ledra_node_set_syntax_extension(row, ext);
  table_data *data = S_table_data(table);
  if (data)
    data->source_bytes += len;
  S_add_cells(ext, parser, row, input + first,
              S_content_end(input + first, len - first),
              ledra_parser_get_line_number(parser), first + 1,
              data ? data->columns : 0, data);
  S_consume_line(parser, input, len);
  return row;
}

ledra_node *S_open_block(ledra_syntax_extension *ext, int indented,
                         ledra_parser *parser, ledra_node *parent,
                         unsigned char *input, int len) {
  if (indented)
    return nullptr;
  if (is_type(parent, LEDRA_NODE_PARAGRAPH))
    return S_try_start(ext, parser, parent, input, len);
  if (S_is_table(parent) && ledra_node_get_syntax_extension(parent) == ext)
    return S_add_row(ext, parser, parent, input, len);
  return nullptr;
}

// A table goes on until a blank line (or a line that starts another block,
// which the block parser closes it for); a row is one line.
int S_match_block(ledra_syntax_extension *, ledra_parser *parser,
                  unsigned char *, int, ledra_node *container) {
  return S_is_table(container) && !ledra_parser_is_blank(parser);
}

int S_can_contain(ledra_syntax_extension *, ledra_node *node,
                  ledra_node_type child) {
  ledra_node_type type = ledra_node_get_type(node);
  if (type == types.table)
    return child == types.table_header || child == types.table_row;
  if (type == types.table_header || type == types.table_row)
    return child == types.table_cell;
  if (type == types.table_cell)
    return is_inline_type(child);
  return 0;
}

int S_contains_inlines(ledra_syntax_extension *, ledra_node *node) {
  return S_is_cell(node);
}

const char *S_type_string(ledra_syntax_extension *, ledra_node *node) {
  ledra_node_type type = ledra_node_get_type(node);
  if (type == types.table)
    return "table";
  if (type == types.table_header)
    return "table_header";
  if (type == types.table_row)
    return "table_row";
  if (type == types.table_cell)
    return "table_cell";
  return "<unknown>";
}

// ---------------------------------------------------------------------------
// HTML

// While a table is written, the renderer's opaque slot points at this
// record: the column the next cell is in, whether its row is the header,
// and the alignments.
struct html_table_state {
  int32_t column;
  int32_t columns;
  const char *alignments;
  bool header;
  // Whether a row of the table was entered yet, and the last one was the
  // header: a body row after none or after the header opens the body.
  bool row_seen;
  bool after_header;
};

// A cell's start tag by [header][alignment]: none, left, center, right.
constexpr piece CELL_START[2][4] = {
    {"<td>", "<td align=\"left\">", "<td align=\"center\">",
     "<td align=\"right\">"},
    {"<th>", "<th align=\"left\">", "<th align=\"center\">",
     "<th align=\"right\">"}};
constexpr piece CELL_END[2] = {"</td>\n", "</th>\n"};

int S_alignment_index(char a) {
  switch (a) {
  case 'l':
    return 1;
  case 'c':
    return 2;
  case 'r':
    return 3;
  default:
    return 0;
  }
}

// The start tag of the cell in the state's current column, which it
// passes.  A cell follows its row's start tag or the previous cell's end
// tag, so it always begins a line.
void S_html_cell_start(ledra_strbuf *html, html_table_state *state,
                       bool header) {
  int align = 0;
  if (state) {
    if (state->alignments && state->column < state->columns)
      align = S_alignment_index(state->alignments[state->column]);
    state->column++;
  }
  html_put(html, CELL_START[header][align]);
}

// Rows and tables: their tags, a row's missing cells, the table's state.
[[gnu::noinline]] void S_html_rows(ledra_html_renderer *renderer,
                                   ledra_node *node, ledra_node_type type,
                                   bool entering, int options) {
  ledra_strbuf *html = renderer->html;
  auto *state = static_cast<html_table_state *>(renderer->opaque);
  if (type == types.table_header || type == types.table_row) {
    bool header = type == types.table_header;
    if (!entering) {
      // The empty cells the row lacks.
      const row_data *row = S_payload<row_data>(node, payload_kind::row);
      for (int32_t i = 0, n = row ? row->missing : 0; i < n; i++) {
        S_html_cell_start(html, state, header);
        html_put(html, CELL_END[header]);
      }
    }
    html_cr(html);
    if (entering) {
      // The table's children are all rows, written in order: the state
      // knows what the previous sibling was.
      bool opens_body;
      if (state) {
        opens_body = !state->row_seen || state->after_header;
        state->row_seen = true;
        state->after_header = header;
      } else {
        ledra_node *previous = ledra_node_previous(node);
        opens_body =
            !S_is_row(previous) || is_type(previous, types.table_header);
      }
      if (header)
        html_put(html, "<thead>\n");
      else if (opens_body)
        html_put(html, "<tbody>\n");
      html_put(html, "<tr");
      html_sourcepos(html, node, options);
      html_put(html, ">\n");
      if (state) {
        state->column = 0;
        state->header = header;
      }
    } else {
      html_put(html, header ? piece("</tr>\n</thead>\n") : piece("</tr>\n"));
    }
  } else if (type == types.table) {
    ledra_mem *mem = ledra_get_default_mem_allocator();
    if (entering) {
      html_cr(html);
      html_put(html, "<table");
      html_sourcepos(html, node, options);
      html_put(html, ">\n");
      if (!state) {
        state = static_cast<html_table_state *>(
            checked_calloc(mem, sizeof(html_table_state)));
        renderer->opaque = state;
      }
      state->alignments = ledra_extensions_table_get_alignments(node);
      state->columns = ledra_extensions_table_get_columns(node);
      state->row_seen = state->after_header = false;
    } else {
      if (is_type(ledra_node_last_child(node), types.table_row)) {
        html_cr(html);
        html_put(html, "</tbody>\n");
      }
      html_cr(html);
      html_put(html, "</table>\n");
      if (state) {
        mem->free(state);
        renderer->opaque = nullptr;
      }
    }
  }
}

// Cells, nearly every call, take the short way.
void S_html_render(ledra_syntax_extension *, ledra_html_renderer *renderer,
                   ledra_node *node, ledra_event_type ev, int options) {
  const bool entering = ev == LEDRA_EVENT_ENTER;
  const ledra_node_type type = ledra_node_get_type(node);
  if (type != types.table_cell) {
    S_html_rows(renderer, node, type, entering, options);
    return;
  }
  auto *state = static_cast<html_table_state *>(renderer->opaque);
  bool header = state ? state->header
                      : is_type(ledra_node_parent(node), types.table_header);
  if (entering)
    S_html_cell_start(renderer->html, state, header);
  else
    html_put(renderer->html, CELL_END[header]);
}

// ---------------------------------------------------------------------------
// Text formats

void S_lit(ledra_renderer *renderer, ledra_node *node, const char *text) {
  renderer->out(renderer, node, text, 0, LEDRA_ESCAPE_LITERAL);
}

// CommonMark tables are written back aligned: every cell is padded to the
// width of the widest cell of its column.  The widths are measured on
// entering the table by rendering each cell alone (the same characters and
// escapes it gets in place), and kept for the walk over the table in a
// record of the rendering thread, keyed by the table.  Measuring renders
// every cell once more, so the cost stays linear in the table.
struct commonmark_table_state {
  ledra_node *table;
  int32_t *widths;
  int32_t columns;
  int32_t column;     // the column of the cell being written
  int32_t cell_start; // buffer position where its text began
};
// Initial-exec: read straight from the thread pointer, so the library needs
// no TLS helper from the dynamic loader (only the C library).
thread_local commonmark_table_state *S_commonmark_table
    __attribute__((tls_model("initial-exec"))) = nullptr;

int32_t S_code_points(const unsigned char *bytes, int32_t length) {
  int32_t n = 0;
  for (int32_t i = 0; i < length; i++)
    n += (bytes[i] & 0xC0) != 0x80;
  return n;
}

// The delimiter row is at least three hyphens wide per column.
constexpr int32_t kMinColumnWidth = 3;

// The most padding that aligns a table's columns, per byte of its cells'
// text unpadded.  Ordinary tables need less than a few.
constexpr int64_t kMaxPaddingPerByte = 8;

commonmark_table_state *S_measure_table(ledra_node *table, int options) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  int32_t columns = ledra_extensions_table_get_columns(table);
  auto *state = static_cast<commonmark_table_state *>(
      checked_calloc(mem, sizeof(commonmark_table_state)));
  state->table = table;
  state->columns = columns;
  size_t slots = columns > 0 ? static_cast<size_t>(columns) : 1;
  state->widths =
      static_cast<int32_t *>(checked_calloc(mem, slots * sizeof(int32_t)));
  auto *cells =
      static_cast<int64_t *>(checked_calloc(mem, slots * sizeof(int64_t)));
  for (int32_t i = 0; i < columns; i++)
    state->widths[i] = kMinColumnWidth;
  // What the cells take unpadded: their text and " | " each.
  int64_t unpadded = 0;
  for (ledra_node *row = ledra_node_first_child(table); row;
       row = ledra_node_next(row)) {
    int32_t column = 0;
    for (ledra_node *cell = ledra_node_first_child(row);
         cell && column < columns; cell = ledra_node_next(cell), column++) {
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
      // Alone, the cell renders as " text |\n": four code points more.
      char *text = ledra_render_commonmark_with_mem(cell, options, 0, mem);
      int32_t width =
          S_code_points(reinterpret_cast<const unsigned char *>(text),
                        static_cast<int32_t>(strlen(text))) -
          4;
      mem->free(text);
#else
      (void)options;
      int32_t width = 0;
#endif
      if (width > state->widths[column])
        state->widths[column] = width;
      cells[column]++;
      unpadded += width + 3;
    }
  }
  // One wide cell over many short rows would pad every row to its width,
  // output quadratic in the input: a table whose padding would pass
  // kMaxPaddingPerByte times its unpadded cells is written unaligned.
  int64_t padding = -unpadded;
  for (int32_t i = 0; i < columns; i++)
    padding += (state->widths[i] + 3) * cells[i];
  if (padding > kMaxPaddingPerByte * unpadded)
    for (int32_t i = 0; i < columns; i++)
      state->widths[i] = kMinColumnWidth;
  mem->free(cells);
  return state;
}

void S_free_table_state(commonmark_table_state *state) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  mem->free(state->widths);
  mem->free(state);
}

void S_pad(ledra_renderer *renderer, ledra_node *node, int32_t n, char c) {
  char run[65];
  while (n > 0) {
    int32_t k = n < 64 ? n : 64;
    memset(run, c, static_cast<size_t>(k));
    run[k] = '\0';
    S_lit(renderer, node, run);
    n -= k;
  }
}

// The delimiter row written back: hyphens as wide as the column, with the
// colons of its alignment.
void S_commonmark_delimiter_row(ledra_renderer *renderer, ledra_node *row,
                                commonmark_table_state *state) {
  ledra_node *table = ledra_node_parent(row);
  const char *alignments = ledra_extensions_table_get_alignments(table);
  int32_t columns = ledra_extensions_table_get_columns(table);
  S_lit(renderer, row, "|");
  for (int32_t i = 0; i < columns; i++) {
    char a = alignments[i];
    int32_t width = state ? state->widths[i] : kMinColumnWidth;
    S_lit(renderer, row, a == 'l' || a == 'c' ? " :" : " -");
    S_pad(renderer, row, width - 2, '-');
    S_lit(renderer, row, a == 'r' || a == 'c' ? ": |" : "- |");
  }
  renderer->cr(renderer);
}

// A table that opens an item or block quote begins on the line of its
// marker (which a task item's marker shares with its first block).
bool S_opens_container(ledra_node *table) {
  ledra_node *parent = table ? ledra_node_parent(table) : nullptr;
  return parent && !ledra_node_previous(table) &&
         (is_type(parent, LEDRA_NODE_ITEM) ||
          is_type(parent, LEDRA_NODE_BLOCK_QUOTE));
}

// A blank line before the table, but in a tight list item a line break:
// a blank line would make the item loose.  The engine turns pending blank
// lines into line breaks only for the blocks right in the item, which the
// rows are not, so the table does it here.
void S_commonmark_break_before(ledra_renderer *renderer) {
  if (!renderer->in_tight_list_item) {
    renderer->blankline(renderer);
    return;
  }
  if (renderer->need_cr > 1)
    renderer->need_cr = 1;
  renderer->cr(renderer);
}

void S_commonmark_cell_start(ledra_renderer *renderer, ledra_node *node,
                             commonmark_table_state *state) {
  S_lit(renderer, node, " ");
  if (state)
    state->cell_start = renderer->buffer->length;
}

// Pads the cell's text to its column's width.
void S_commonmark_cell_end(ledra_renderer *renderer, ledra_node *node,
                           commonmark_table_state *state) {
  if (state && state->column < state->columns) {
    const ledra_strbuf *out = renderer->buffer;
    int32_t width = S_code_points(out->bytes + state->cell_start,
                                  out->length - state->cell_start);
    S_pad(renderer, node, state->widths[state->column] - width, ' ');
    state->column++;
  }
  S_lit(renderer, node, " |");
}

void S_commonmark_render(ledra_syntax_extension *, ledra_renderer *renderer,
                         ledra_node *node, ledra_event_type ev, int options) {
  bool entering = ev == LEDRA_EVENT_ENTER;
  commonmark_table_state *state = S_commonmark_table;
  if (S_is_table(node)) {
    if (!entering)
      renderer->blankline(renderer);
    else if (!S_opens_container(node))
      S_commonmark_break_before(renderer);
    // A row must stay on one line.
    renderer->no_linebreaks = entering;
    // Escaping first: the cells are measured with their escapes.
    commonmark_escaping += entering ? 1 : -1;
    if (entering && !state) {
      S_commonmark_table = S_measure_table(node, options);
    } else if (!entering && state && state->table == node) {
      S_free_table_state(state);
      S_commonmark_table = nullptr;
    }
    return;
  }
  ledra_node *table = S_is_row(node) ? ledra_node_parent(node)
                      : S_is_cell(node)
                          ? ledra_node_parent(ledra_node_parent(node))
                          : nullptr;
  if (state && state->table != table)
    state = nullptr;
  if (S_is_row(node)) {
    if (entering) {
      if (ledra_node_previous(node) || !S_opens_container(table))
        renderer->cr(renderer);
      S_lit(renderer, node, "|");
      if (state)
        state->column = 0;
    } else {
      // Only the cells of the source: read back, the row lacks the same
      // cells, and the output stays as long as the row.
      renderer->cr(renderer);
      if (is_type(node, types.table_header))
        S_commonmark_delimiter_row(renderer, node, state);
    }
  } else if (S_is_cell(node)) {
    if (entering)
      S_commonmark_cell_start(renderer, node, state);
    else
      S_commonmark_cell_end(renderer, node, state);
  }
}

// The separators of the empty cells a row lacks, written as the row ends:
// one before each, but none before the first cell of the row.
void S_separate_missing(ledra_renderer *renderer, ledra_node *row,
                        const char *separator) {
  int32_t missing = ledra_extensions_table_row_get_missing_cells(row);
  if (missing > 0 && !ledra_node_first_child(row))
    missing--;
  for (int32_t i = 0; i < missing; i++)
    S_lit(renderer, row, separator);
}

// Plain text: the cells of a row on one line, separated by " | ".
void S_plaintext_render(ledra_syntax_extension *, ledra_renderer *renderer,
                        ledra_node *node, ledra_event_type ev, int) {
  bool entering = ev == LEDRA_EVENT_ENTER;
  if (S_is_table(node)) {
    renderer->blankline(renderer);
    renderer->no_linebreaks = entering;
  } else if (S_is_row(node)) {
    if (!entering)
      S_separate_missing(renderer, node, " | ");
    renderer->cr(renderer);
  } else if (S_is_cell(node) && entering && ledra_node_previous(node)) {
    S_lit(renderer, node, " | ");
  }
}

void S_latex_render(ledra_syntax_extension *, ledra_renderer *renderer,
                    ledra_node *node, ledra_event_type ev, int) {
  bool entering = ev == LEDRA_EVENT_ENTER;
  if (S_is_table(node)) {
    if (entering) {
      renderer->cr(renderer);
      S_lit(renderer, node, "\\begin{tabular}{");
      const char *alignments = ledra_extensions_table_get_alignments(node);
      for (const char *a = alignments; *a; a++)
        S_lit(renderer, node, *a == 'c' ? "c" : *a == 'r' ? "r" : "l");
      S_lit(renderer, node, "}");
      renderer->cr(renderer);
    } else {
      renderer->cr(renderer);
      S_lit(renderer, node, "\\end{tabular}");
      renderer->blankline(renderer);
    }
    renderer->no_linebreaks = entering;
  } else if (S_is_row(node)) {
    if (!entering) {
      S_separate_missing(renderer, node, " & ");
      S_lit(renderer, node, " \\\\");
      renderer->cr(renderer);
      if (is_type(node, types.table_header)) {
        S_lit(renderer, node, "\\hline");
        renderer->cr(renderer);
      }
    }
  } else if (S_is_cell(node) && entering && ledra_node_previous(node)) {
    S_lit(renderer, node, " & ");
  }
}

// roff tables through tbl: a format line from the alignments, then one
// line per row with the cells separated by tabs.
void S_man_render(ledra_syntax_extension *, ledra_renderer *renderer,
                  ledra_node *node, ledra_event_type ev, int) {
  bool entering = ev == LEDRA_EVENT_ENTER;
  if (S_is_table(node)) {
    renderer->cr(renderer);
    if (entering) {
      S_lit(renderer, node, ".TS");
      renderer->cr(renderer);
      S_lit(renderer, node, "allbox;");
      renderer->cr(renderer);
      const char *alignments = ledra_extensions_table_get_alignments(node);
      for (const char *a = alignments; *a; a++) {
        if (a != alignments)
          S_lit(renderer, node, " ");
        S_lit(renderer, node, *a == 'c' ? "c" : *a == 'r' ? "r" : "l");
      }
      S_lit(renderer, node, ".");
    } else {
      S_lit(renderer, node, ".TE");
    }
    renderer->cr(renderer);
    renderer->no_linebreaks = entering;
  } else if (S_is_row(node)) {
    if (!entering)
      S_separate_missing(renderer, node, "\t");
    renderer->cr(renderer);
  } else if (S_is_cell(node) && entering && ledra_node_previous(node)) {
    S_lit(renderer, node, "\t");
  }
}

// XML: a row that lacks cells says how many.
void S_xml_attributes(ledra_syntax_extension *, ledra_node *node,
                      ledra_strbuf *xml, int) {
  int32_t missing = ledra_extensions_table_row_get_missing_cells(node);
  if (missing <= 0)
    return;
  char attribute[32];
  snprintf(attribute, sizeof attribute, " missing_cells=\"%d\"",
           static_cast<int>(missing));
  ledra_strbuf_puts(xml, attribute);
}

// Pipes in cell text would split the cell when read back.
int S_commonmark_escape(ledra_syntax_extension *, ledra_node *node, int c) {
  return c == '|' && commonmark_escaping > 0 &&
         is_inline_type(ledra_node_get_type(node));
}

} // namespace

ledra_syntax_extension *create_table_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("table");
  ledra_syntax_extension_set_open_block_func(ext, S_open_block);
  ledra_syntax_extension_set_match_block_func(ext, S_match_block);
  ledra_syntax_extension_set_can_contain_func(ext, S_can_contain);
  ledra_syntax_extension_set_contains_inlines_func(ext, S_contains_inlines);
  ledra_syntax_extension_set_get_type_string_func(ext, S_type_string);
  ledra_syntax_extension_set_html_render_func(ext, S_html_render);
  ledra_syntax_extension_set_commonmark_render_func(ext, S_commonmark_render);
  ledra_syntax_extension_set_plaintext_render_func(ext, S_plaintext_render);
  ledra_syntax_extension_set_latex_render_func(ext, S_latex_render);
  ledra_syntax_extension_set_man_render_func(ext, S_man_render);
  ledra_syntax_extension_set_commonmark_escape_func(ext, S_commonmark_escape);
  ledra_syntax_extension_set_opaque_free_func(ext, S_free_payload);
  ledra_syntax_extension_set_xml_attributes_func(ext, S_xml_attributes);
  return ext;
}

} // namespace ledra::extensions

using namespace ledra::extensions;

int ledra_extensions_table_get_columns(ledra_node *table) {
  const table_data *data = S_table_data(table);
  return data ? data->columns : 0;
}

const char *ledra_extensions_table_get_alignments(ledra_node *table) {
  const table_data *data = S_table_data(table);
  return data ? data->alignments : nullptr;
}

ledra_extensions_alignment
ledra_extensions_table_get_cell_alignment(ledra_node *cell) {
  if (!cell || types.table_cell == LEDRA_NODE_NONE ||
      ledra_node_get_type(cell) != types.table_cell)
    return LEDRA_EXTENSIONS_ALIGN_NONE;
  const table_data *data =
      S_table_data(ledra_node_parent(ledra_node_parent(cell)));
  if (!data)
    return LEDRA_EXTENSIONS_ALIGN_NONE;
  // A parsed cell whose text its row keeps finds its column before the
  // text; any other is counted.
  int32_t column = 0;
  row_data *row = S_row_data(ledra_node_parent(cell));
  auto text = reinterpret_cast<uintptr_t>(ledra_node_get_string_content(cell));
  auto cells = row ? reinterpret_cast<uintptr_t>(S_cells_of(row)) : 0;
  if (row && text >= cells + kColumnBytes &&
      text < cells + static_cast<uintptr_t>(row->size)) {
    memcpy(&column, reinterpret_cast<const void *>(text - kColumnBytes),
           kColumnBytes);
  } else {
    for (ledra_node *p = ledra_node_previous(cell); p && column < data->columns;
         p = ledra_node_previous(p))
      column++;
    count_work(column + 1);
  }
  if (column >= data->columns)
    return LEDRA_EXTENSIONS_ALIGN_NONE;
  return static_cast<ledra_extensions_alignment>(data->alignments[column]);
}

int ledra_extensions_table_row_get_missing_cells(ledra_node *row) {
  const row_data *data = S_row_data(row);
  return data ? data->missing : 0;
}

int ledra_extensions_table_row_is_header(ledra_node *row) {
  return types.table_header != LEDRA_NODE_NONE &&
         is_type(row, types.table_header);
}
