// The block parser's record behind the opaque ledra_parser, and the entry
// points that the parser's units share.
#ifndef LEDRA_PARSER_H
#define LEDRA_PARSER_H

#include <stddef.h>
#include <stdint.h>

#include "inlines.h"
#include "ledra.h"
#include "ledra_extension.h"
#include "node.h"

struct ledra_map;

// Which further blank lines the open blocks continue unchanged.
enum class ledra_blank_continuation : uint8_t {
  changes, // a blank line may change the open blocks
  empty,   // a line feed alone changes nothing
  any,     // no line of spaces and tabs changes anything
};

struct ledra_line_position {
  int32_t offset;         // byte position reached in the line
  int32_t column;         // column reached (tab stops every 4)
  int32_t first_nonspace; // first byte at or after offset not space/tab
  int32_t first_nonspace_column;
  int32_t first_nonspace_from; // offset it was found from; INT32_MAX: again
  int32_t indent;              // first_nonspace_column - column
  bool blank;                  // the byte at first_nonspace is the final LF
  bool partially_consumed_tab;
};

struct ledra_parser {
  ledra_mem *allocator;
  ledra_map *reference_map;  // link reference definitions found so far
  ledra_node *root;          // the document being built
  ledra_node *current_block; // deepest open block: took the previous line
  int32_t line_number;       // lines processed; while processing, this one
  ledra_line_position pos;   // how far the current line is processed
  ledra_strbuf line;         // the current line, always ending in LF
  int32_t last_line_length;  // previous line's length without line ending
  ledra_strbuf pending;      // an incomplete line between feeds
  int options;
  bool ended_with_cr;
  // The last line was blank and left every open block as a further blank
  // line (an empty one only, when a footnote definition is open) would: such
  // a line only counts (see S_process_line).
  ledra_blank_continuation idle_blank_lines;
  // The deepest block that line reached (with extensions attached such a
  // line still takes the walk, which may stop there early).
  ledra_node *idle_blank_block;
  ledra_llist *syntax_extensions;
  ledra_llist *inline_extensions;
  int (*backslash_ispunct_func)(int c);
  // What ends a text run and what flanking looks through, for this parser
  // only: the inline extensions' characters are marked here during the
  // inline pass.
  ledra_inline_chars inline_chars;
  ledra::node_pool nodes; // where the document's nodes are carved
};

// ledra_parse_document with a chosen allocator for the parser and the tree.
ledra_node *ledra_parse_document_with_mem(const char *buffer, size_t len,
                                          int options, ledra_mem *mem);

namespace ledra {
// The whole document in one piece, as ledra_parse_document reads it.
void feed_document(ledra_parser *parser, const char *buffer, size_t len);

// Ends every open block of the document being built, leaving the inline
// content unparsed.  False when there is no document.
bool finish_blocks(ledra_parser *parser);

// Whether node's text is parsed as inline content (paragraphs, headings,
// and what extensions say).
bool contains_inlines(ledra_node *node);

// Parses the inline content of the blocks at and below top.
void parse_inlines_below(ledra_parser *parser, ledra_node *top);

// Numbers the referenced footnote definitions below root in order of first
// reference and moves them, in that order, to its end; references to no
// definition become text again (footnotes.cc).
void footnote_pass(ledra_node *root, ledra_mem *mem);
} // namespace ledra

#endif
