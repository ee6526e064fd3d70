// The block parser: turns input bytes into the block structure of a
// document, then runs the finishing passes that give it its inline content.
//
// Phases, in the order a byte travels through them:
//   bytes -> lines        S_parser_feed cuts the input at LF, CR and CR LF.
//   open-block matching   S_match_open_blocks walks the chain of open
//                         blocks and consumes each one's line prefix.
//   block starts          S_open_new_blocks tries the block starts of
//                         S_block_starts (then the extensions) on what is
//                         left of the line.
//   text                  S_add_text appends the rest of the line to the
//                         deepest block, or lazily to an open paragraph.
//   finalization          finalize fixes end positions and turns content
//                         into literals, info strings and reference maps.
//   finishing passes      inline parsing, footnotes, text consolidation and
//                         extension post-processing.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

#include "buffer.h"
#include "chunk.h"
#include "inline_hints.h"
#include "inlines.h"
#include "iterator.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"
#include "ledra_mem.h"
#include "map.h"
#include "node.h"
#include "parser.h"
#include "scanners.h"
#include "syntax_extension.h"
#include "work_count.h"

using ledra::_scan_at;
using ledra::scanner_fn;

namespace {

constexpr int32_t TAB_STOP = 4;
constexpr int32_t CODE_INDENT = 4; // columns that make a line indented code
// An ordered list marker has at most this many digits, so that its start
// number fits 32 bits: "1234567890." is text, not an overflowing number.
constexpr int32_t MAX_LIST_DIGITS = 9;
// The fence length is kept in one byte; a longer opening fence counts as
// this long, so that any fence of 255 or more closes it.
constexpr int32_t MAX_FENCE_LENGTH = 255;
// Spaces after a list marker looked at: five or more mean the item starts
// with indented code, so counting further would only walk a line of blanks.
constexpr int32_t MAX_MARKER_SPACES = 5;
// Not limits: the first allocation of the line buffer, and the piece size
// in which a stream is read.
constexpr int32_t INITIAL_LINE_SIZE = 256;
// The kept first non-blank position's start when it must be found again:
// past every offset, so that no offset lies in the kept range.
constexpr int32_t S_FIND_AGAIN = INT32_MAX;
constexpr size_t FILE_PIECE_SIZE = 4096;

} // namespace

void ledra_parser_reset(ledra_parser *parser);

static ledra_node *finalize(ledra_parser *parser, ledra_node *block);

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

static inline bool S_is_line_end_char(unsigned char c) {
  return c == '\n' || c == '\r';
}

static inline bool S_is_space_or_tab(unsigned char c) {
  return c == ' ' || c == '\t';
}

static inline unsigned char S_peek_at(const ledra_strbuf *line, int32_t pos) {
  return pos < line->length ? line->bytes[pos] : 0;
}

static inline bool S_is_type(const ledra_node *node, ledra_node_type type) {
  return node->type == static_cast<uint16_t>(type);
}

static inline bool S_accepts_lines(const ledra_node *node) {
  return S_is_type(node, LEDRA_NODE_PARAGRAPH) ||
         S_is_type(node, LEDRA_NODE_HEADING) ||
         S_is_type(node, LEDRA_NODE_CODE_BLOCK);
}

static inline void S_set_flag(ledra_node *node, uint8_t flag, bool on) {
  if (on)
    node->flags = static_cast<uint8_t>(node->flags | flag);
  else
    node->flags = static_cast<uint8_t>(node->flags & ~flag);
}

// Lengths handed to the byte buffers are 32-bit; a longer piece would pass
// the buffers' limit anyway, so it ends the process the way they do.
[[nodiscard]] static int32_t S_checked_length(ledra_strbuf *buf, size_t len) {
  if (len > static_cast<size_t>(LEDRA_STRBUF_MAX_SIZE))
    ledra_strbuf_grow(buf, LEDRA_STRBUF_MAX_SIZE + 1);
  return static_cast<int32_t>(len);
}

static inline ledra_chunk S_line_chunk(ledra_parser *parser) {
  ledra_chunk c = {parser->line.bytes, parser->line.length, 0};
  return c;
}

static inline int32_t S_scan_line(ledra_parser *parser, scanner_fn scanner,
                                  int32_t pos) {
  ledra_chunk c = S_line_chunk(parser);
  return _scan_at(scanner, &c, pos);
}

// ---------------------------------------------------------------------------
// Blocks and their text
// ---------------------------------------------------------------------------

static ledra_node *make_block(ledra_mem *mem, uint16_t type, int32_t start_line,
                              int32_t start_column) {
  ledra_node *node = ledra::node_alloc(mem);
  node->type = type;
  node->start_line = start_line;
  node->end_line = start_line;
  node->start_column = start_column;
  node->flags = LEDRA_NODE_FLAG_OPEN;
  // The lines' buffer starts on the shared empty byte: the first append
  // grows it anyway, so allocating up front only costs.
  if (ledra::node_holds_lines(node))
    ledra::node_lines(node) = ledra_strbuf{mem, ledra_strbuf__initbuf, 0, 0};
  return node;
}

// Whether parent may hold a child of type.  Every block a line opens asks,
// so a parent no extension marked is answered by the built-in rules
// inline, without the public call's checks; any other asks the call.
static inline bool S_can_contain(const ledra_node *parent, uint16_t type) {
  if (!ledra::node_extension(parent))
    return ledra::builtin_can_contain(parent->type, type);
  return ledra_node_can_contain_type(const_cast<ledra_node *>(parent),
                                     static_cast<ledra_node_type>(type)) != 0;
}

// Closes parent, which cannot hold a child of type, and the parents above
// it up to the first that can; null when none below the document can.
static ledra_node *S_close_until_contains(ledra_parser *parser,
                                          ledra_node *parent, uint16_t type) {
  do {
    if (!parent->parent)
      return nullptr;
    parent = finalize(parser, parent);
  } while (!S_can_contain(parent, type));
  return parent;
}

// Appends a new open block as the last child of parent, first closing the
// parents that cannot hold it.  The document itself is never closed here:
// a type no block of the chain accepts yields null.
[[nodiscard]] static inline ledra_node *add_child(ledra_parser *parser,
                                                  ledra_node *parent,
                                                  uint16_t type,
                                                  int32_t start_column) {
  if (!S_can_contain(parent, type)) {
    parent = S_close_until_contains(parser, parent, type);
    if (!parent)
      return nullptr;
  }
  if (parent->flags & LEDRA_NODE_FLAG_BLANK_AFTER_DEFINITIONS)
    S_set_flag(parent, LEDRA_NODE_FLAG_BLANK_BETWEEN_BLOCKS, true);
  ledra_node *child =
      make_block(parser->allocator, type, parser->line_number, start_column);
  ledra::link_last_child(parent, child);
  return child;
}

ledra_node *ledra_parser_add_child(ledra_parser *parser, ledra_node *parent,
                                   ledra_node_type block_type,
                                   int start_column) {
  const int32_t raw = ledra_enum_argument(block_type);
  if (!ledra_is_node_type_code(raw))
    return nullptr;
  return add_child(parser, parent, static_cast<uint16_t>(raw), start_column);
}

// Appends the rest of the line to the block; the columns of a tab that an
// indentation prefix took only in part become spaces.  Inlined into its
// callers: nearly every line ends here, and the call cost more than the
// few tests in front of the append.
LEDRA_ALWAYS_INLINE static void add_line(ledra_node *node,
                                         ledra_parser *parser) {
  ledra_strbuf *line = &parser->line;
  ledra_strbuf *content = &ledra::node_lines(node);
  if (parser->pos.partially_consumed_tab) {
    parser->pos.offset += 1;
    int32_t chars_to_tab = TAB_STOP - (parser->pos.column % TAB_STOP);
    for (int32_t i = 0; i < chars_to_tab; ++i)
      ledra_strbuf_append_byte(content, ' ');
  }
  if (parser->pos.offset < line->length)
    ledra_strbuf_append(content, line->bytes + parser->pos.offset,
                        line->length - parser->pos.offset);
}

// ---------------------------------------------------------------------------
// Positions and tabs
// ---------------------------------------------------------------------------

// Every open container asks for the first non-blank byte of what is left
// of the line, and most of them consume none or a few of the blanks in
// front of it.  Walking those blanks again for each container would cost
// the depth of the chain times the indentation, so the position found is
// kept while the offset stays between the start of the walk and it: the
// bytes in between are blanks, and columns count from the line start, so
// the walk would end at the same byte and column.
static void S_walk_to_first_nonspace(ledra_parser *parser) {
  const ledra_strbuf *line = &parser->line;
  int32_t pos = parser->pos.offset;
  int32_t column = parser->pos.column;
  parser->pos.first_nonspace_from = pos;
  for (;;) {
    unsigned char c = S_peek_at(line, pos);
    if (c == ' ') {
      ++column;
    } else if (c == '\t') {
      column += TAB_STOP - (column % TAB_STOP);
    } else {
      break;
    }
    ++pos;
  }
  ledra::count_work(static_cast<uint64_t>(pos - parser->pos.offset) + 1);
  parser->pos.first_nonspace = pos;
  parser->pos.first_nonspace_column = column;
  parser->pos.indent = column - parser->pos.column;
  parser->pos.blank = S_is_line_end_char(S_peek_at(line, pos));
}

// Asked several times a line; the kept position answers most of them.
static inline void S_find_first_nonspace(ledra_parser *parser) {
  const int32_t pos = parser->pos.offset;
  if (parser->pos.first_nonspace_from <= pos &&
      pos <= parser->pos.first_nonspace) {
    parser->pos.indent = parser->pos.first_nonspace_column - parser->pos.column;
    return;
  }
  S_walk_to_first_nonspace(parser);
}

// Bytes mode over a long stretch (an extension consuming the rest of a
// table row, say): the bytes before the next tab or the end of the input
// each take one column, so they are passed over in one step, found with
// the C library's block scans, not a test per byte.
constexpr int32_t S_FAST_ADVANCE_BYTES = 16;

// Moves count columns (columns mode, which may stop inside a tab) or count
// bytes forward; input is NUL-terminated and the walk never passes its end.
static void S_advance_offset(ledra_parser *parser, const unsigned char *input,
                             int32_t count, bool columns) {
  if (!columns && count >= S_FAST_ADVANCE_BYTES) {
    // The bytes up to the end of the input or of count, measured once;
    // each tab is then found from the previous one.
    const unsigned char *p = input + parser->pos.offset;
    const unsigned char *end = p + strnlen(reinterpret_cast<const char *>(p),
                                           static_cast<size_t>(count));
    while (p < end) {
      const auto *tab = static_cast<const unsigned char *>(
          memchr(p, '\t', static_cast<size_t>(end - p)));
      const unsigned char *stop = tab ? tab : end;
      auto run = static_cast<int32_t>(stop - p);
      parser->pos.column += run;
      if (tab)
        parser->pos.column += TAB_STOP - (parser->pos.column % TAB_STOP);
      p = tab ? tab + 1 : end;
    }
    auto moved = static_cast<int32_t>(end - (input + parser->pos.offset));
    if (moved > 0)
      parser->pos.partially_consumed_tab = false;
    parser->pos.offset += moved;
    return;
  }
  while (count > 0) {
    unsigned char c = input[parser->pos.offset];
    if (c == 0)
      break;
    if (c == '\t') {
      int32_t chars_to_tab = TAB_STOP - (parser->pos.column % TAB_STOP);
      if (columns) {
        parser->pos.partially_consumed_tab = chars_to_tab > count;
        int32_t step = chars_to_tab < count ? chars_to_tab : count;
        parser->pos.column += step;
        if (!parser->pos.partially_consumed_tab)
          parser->pos.offset += 1;
        count -= step;
      } else {
        parser->pos.partially_consumed_tab = false;
        parser->pos.column += chars_to_tab;
        parser->pos.offset += 1;
        count -= 1;
      }
    } else {
      parser->pos.partially_consumed_tab = false;
      parser->pos.offset += 1;
      parser->pos.column += 1;
      count -= 1;
    }
  }
}

static inline void S_advance_columns(ledra_parser *parser, int32_t count) {
  S_advance_offset(parser, parser->line.bytes, count, true);
}

static inline void S_advance_to(ledra_parser *parser, int32_t pos) {
  S_advance_offset(parser, parser->line.bytes, pos - parser->pos.offset, false);
}

static inline void S_advance_to_line_end(ledra_parser *parser) {
  S_advance_to(parser, parser->line.length - 1);
}

void ledra_parser_advance_offset(ledra_parser *parser, const char *input,
                                 int count, int columns) {
  // The input may be other than the line: the next search starts afresh.
  parser->pos.first_nonspace_from = S_FIND_AGAIN;
  const char *bytes = input ? input : "";
  S_advance_offset(parser, reinterpret_cast<const unsigned char *>(bytes),
                   count, columns != 0);
}

// ---------------------------------------------------------------------------
// Finalization
// ---------------------------------------------------------------------------

static bool S_ends_with_blank_line(const ledra_node *node) {
  while (node) {
    ledra::count_work(1);
    if (node->flags & LEDRA_NODE_FLAG_LAST_LINE_BLANK)
      return true;
    if (!S_is_type(node, LEDRA_NODE_LIST) && !S_is_type(node, LEDRA_NODE_ITEM))
      return false;
    node = node->last_child;
  }
  return false;
}

// A blank line between two blocks of an item, or between two items, makes
// the list loose.  The blank-line walk runs down last children, so it is
// taken only for a block that something follows in its item or in its list:
// that block or its item is not a last child, so no walk from an outer list
// reaches the chain below it, and every node is walked at most once.
// Testing the last block of the last item too would walk a chain like
// "- - - - a" again from every level.
// Out of line, like the code helpers: finalize closes far more blocks than
// lists.
LEDRA_NEVER_INLINE static bool S_list_is_tight(const ledra_node *list) {
  for (const ledra_node *item = list->first_child; item; item = item->next) {
    if ((item->flags & LEDRA_NODE_FLAG_LAST_LINE_BLANK) && item->next)
      return false;
    if (item->flags & LEDRA_NODE_FLAG_BLANK_BETWEEN_BLOCKS)
      return false;
    for (const ledra_node *sub = item->first_child; sub; sub = sub->next) {
      if ((item->next || sub->next) && S_ends_with_blank_line(sub))
        return false;
    }
  }
  return true;
}

// A closed code block's payload holds its strings where its lines were.
// The two code helpers stay out of line: inlined, their registers were
// saved and restored on every finalize, for paragraphs and items too.
LEDRA_NEVER_INLINE static void S_finalize_fenced_code(ledra_node *block) {
  ledra_strbuf content = ledra::node_lines_at_close(block);
  int32_t eol = ledra_strbuf_strchr(&content, '\n', 0);
  int32_t first_line = eol < 0 ? content.length : eol;

  ledra_strbuf info = {content.allocator, ledra_strbuf__initbuf, 0, 0};
  ledra::decode_escapes_and_references(&info, content.bytes, first_line);
  ledra_strbuf_trim(&info);
  block->variant.code.fence_info = ledra_chunk_take_buffer(&info);

  ledra_strbuf_drop(&content, eol < 0 ? content.length : eol + 1);
  block->variant.code.literal = ledra_chunk_take_buffer(&content);
}

// Trailing blank lines are not part of an indented code block: exactly one
// line feed follows its last non-blank line.
LEDRA_NEVER_INLINE static void S_finalize_indented_code(ledra_node *block) {
  ledra_strbuf lines = ledra::node_lines_at_close(block);
  ledra_strbuf *content = &lines;
  int32_t last = content->length - 1;
  while (last >= 0) {
    unsigned char c = content->bytes[last];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      break;
    --last;
  }
  if (last < 0) {
    ledra_strbuf_clear(content);
  } else {
    int32_t eol = ledra_strbuf_strchr(content, '\n', last + 1);
    if (eol >= 0)
      ledra_strbuf_truncate(content, eol);
  }
  ledra_strbuf_append_byte(content, '\n');
  block->variant.code.literal = ledra_chunk_take_buffer(content);
  block->variant.code.fence_info = ledra_chunk_from_literal("");
}

// Leading link reference definitions go to the reference map.  Returns
// false when nothing but white space is left and the paragraph was freed.
LEDRA_NEVER_INLINE static bool
S_resolve_reference_definitions(ledra_parser *parser, ledra_node *block) {
  ledra_strbuf *content = &ledra::node_lines(block);
  ledra_chunk rest = {content->bytes, content->length, 0};
  while (rest.length > 0 && rest.bytes[0] == '[') {
    int32_t n = ledra_parse_reference_inline(parser->allocator, &rest,
                                             parser->reference_map);
    if (n <= 0)
      break;
    rest.bytes += n;
    rest.length -= n;
  }
  int32_t consumed = static_cast<int32_t>(rest.bytes - content->bytes);
  if (consumed > 0)
    ledra_strbuf_drop(content, consumed);

  for (int32_t i = 0; i < content->length; ++i) {
    unsigned char c = content->bytes[i];
    if (c == '\n' || c == '\r')
      break;
    if (!S_is_space_or_tab(c))
      return true;
  }
  // The definitions still count as a block of a list item: a blank line
  // after them separates them from whatever the item holds next.
  ledra_node *parent = block->parent;
  if ((block->flags & LEDRA_NODE_FLAG_LAST_LINE_BLANK) && parent &&
      S_is_type(parent, LEDRA_NODE_ITEM))
    S_set_flag(parent, LEDRA_NODE_FLAG_BLANK_AFTER_DEFINITIONS, true);
  ledra_node_unlink(block);
  ledra_node_free(block);
  return false;
}

static void S_set_end_position(ledra_parser *parser, ledra_node *block) {
  const ledra_strbuf *line = &parser->line;
  if (block->flags & LEDRA_NODE_FLAG_END_SET) {
    // An extension placed the end itself (a table's header row is made on
    // the line after its own).
    return;
  }
  if (line->length == 0) {
    // Finishing: no line is being processed.
    block->end_line = parser->line_number;
    block->end_column = parser->last_line_length;
  } else if (S_is_type(block, LEDRA_NODE_DOCUMENT) ||
             (S_is_type(block, LEDRA_NODE_CODE_BLOCK) &&
              block->shape.code.fenced)) {
    // These close on the line being processed (a fenced block on its
    // closing fence).  A setext heading is closed by the line after its
    // underline, so, like the other blocks, it ends with the previous line.
    int32_t len = line->length;
    if (len > 0 && line->bytes[len - 1] == '\n')
      --len;
    block->end_line = parser->line_number;
    block->end_column = len;
  } else {
    block->end_line = parser->line_number - 1;
    block->end_column = parser->last_line_length;
    // Once the line counter has stopped at its limit, "the previous line"
    // may be the very line the block started on.
    if (parser->line_number == INT32_MAX && block->end_line < block->start_line)
      block->end_line = block->start_line;
  }
}

// Closes a block and returns its parent (read first: a paragraph holding
// only reference definitions is removed and freed here).
static ledra_node *finalize(ledra_parser *parser, ledra_node *block) {
  ledra_node *parent = block->parent;
  S_set_flag(block, LEDRA_NODE_FLAG_OPEN, false);
  S_set_end_position(parser, block);

  switch (block->type) {
  case LEDRA_NODE_CODE_BLOCK:
    if (block->shape.code.fenced)
      S_finalize_fenced_code(block);
    else
      S_finalize_indented_code(block);
    break;
  case LEDRA_NODE_HTML_BLOCK: {
    ledra_strbuf lines = ledra::node_lines_at_close(block);
    block->variant.literal = ledra_chunk_take_buffer(&lines);
    break;
  }
  case LEDRA_NODE_PARAGRAPH: {
    // Most paragraphs open with a byte that begins neither a definition
    // nor white space: they keep their text, and the helper (out of line,
    // so that its registers are not saved for every block) is not called.
    const ledra_strbuf *content = &ledra::node_lines(block);
    const unsigned char first = content->length > 0 ? content->bytes[0] : 0;
    if (first == 0 || first == '[' || S_is_space_or_tab(first) ||
        S_is_line_end_char(first))
      S_resolve_reference_definitions(parser, block);
    break;
  }
  case LEDRA_NODE_LIST:
    block->variant.list.tight = S_list_is_tight(block);
    break;
  default:
    break;
  }
  return parent;
}

// ---------------------------------------------------------------------------
// Matching the open blocks
// ---------------------------------------------------------------------------

static bool S_match_block_quote(ledra_parser *parser) {
  if (parser->pos.indent > 3 ||
      S_peek_at(&parser->line, parser->pos.first_nonspace) != '>')
    return false;
  S_advance_columns(parser, parser->pos.indent + 1);
  if (S_is_space_or_tab(S_peek_at(&parser->line, parser->pos.offset)))
    S_advance_columns(parser, 1);
  return true;
}

static bool S_match_item(ledra_parser *parser, ledra_node *item) {
  const ledra_list *data = &item->variant.list;
  // An item begins with at most one blank line, so a blank line after an
  // empty item ends it, even one whose spaces reach the content column.
  if (parser->pos.blank && !item->first_child)
    return false;
  if (parser->pos.indent >= data->marker_indent + data->content_indent) {
    S_advance_columns(parser, data->marker_indent + data->content_indent);
    return true;
  }
  if (parser->pos.blank) {
    S_advance_to(parser, parser->pos.first_nonspace);
    return true;
  }
  return false;
}

// Whether a line continues an open block.
enum class line_match {
  no,
  yes,
  line_used, // it closed the block (a fence) and nothing is left of it
};

// Every line of a fenced block comes here (from the walk or the
// document-level shortcut), and most only compare a byte or two.
static inline line_match S_match_fenced_code(ledra_parser *parser,
                                             ledra_node *code) {
  int32_t m = 0;
  if (parser->pos.indent <= 3 &&
      S_peek_at(&parser->line, parser->pos.first_nonspace) ==
          code->shape.code.fence_byte)
    m = S_scan_line(parser, ledra::_scan_close_code_fence,
                    parser->pos.first_nonspace);
  if (m > 0 && m >= code->shape.code.fence_length) {
    S_advance_offset(parser, parser->line.bytes, m, false);
    parser->current_block = finalize(parser, code);
    return line_match::line_used;
  }
  for (int32_t i = code->shape.code.fence_indent;
       i > 0 && S_is_space_or_tab(S_peek_at(&parser->line, parser->pos.offset));
       --i)
    S_advance_columns(parser, 1);
  return line_match::yes;
}

static bool S_match_indented_code(ledra_parser *parser) {
  if (parser->pos.indent >= CODE_INDENT) {
    S_advance_columns(parser, CODE_INDENT);
    return true;
  }
  if (parser->pos.blank) {
    S_advance_to(parser, parser->pos.first_nonspace);
    return true;
  }
  return false;
}

static bool S_match_html_block(const ledra_parser *parser,
                               const ledra_node *html) {
  switch (html->shape.html_block_kind) {
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
    return true;
  case 6:
  case 7:
    return !parser->pos.blank;
  default:
    return false;
  }
}

static bool S_match_footnote_definition(ledra_parser *parser) {
  if (parser->pos.indent >= CODE_INDENT) {
    S_advance_columns(parser, CODE_INDENT);
    return true;
  }
  return parser->line.bytes[0] == '\n';
}

static line_match S_yes_if(bool matched) {
  return matched ? line_match::yes : line_match::no;
}

static line_match S_match_block(ledra_parser *parser, ledra_node *container) {
  if (ledra_syntax_extension *ext = ledra::node_extension(container))
    return S_yes_if(ext->match_block &&
                    ext->match_block(ext, parser, parser->line.bytes,
                                     parser->line.length, container) != 0);
  switch (container->type) {
  case LEDRA_NODE_BLOCK_QUOTE:
    return S_yes_if(S_match_block_quote(parser));
  case LEDRA_NODE_ITEM:
    return S_yes_if(S_match_item(parser, container));
  case LEDRA_NODE_CODE_BLOCK:
    if (container->shape.code.fenced)
      return S_match_fenced_code(parser, container);
    return S_yes_if(S_match_indented_code(parser));
  case LEDRA_NODE_HTML_BLOCK:
    return S_yes_if(S_match_html_block(parser, container));
  case LEDRA_NODE_PARAGRAPH:
    return S_yes_if(!parser->pos.blank);
  case LEDRA_NODE_HEADING:
    return line_match::no;
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
    return S_yes_if(S_match_footnote_definition(parser));
  default:
    return line_match::yes;
  }
}

// Walks the chain of open blocks; returns the last one the line continues
// (null when the line closed a fenced code block and is used up).
// blanks tells which blank lines all the blocks it continues would
// continue again: lists and items with content any, footnote definitions
// an empty one.  idle, when set, is the block the previous line reached,
// a blank line that changed nothing, and this line is a blank line those
// blocks continue alike: once the line is used up, every block further
// down takes it without moving the position, so the walk ends there.
[[nodiscard]] static ledra_node *
S_match_open_blocks(ledra_parser *parser, ledra_blank_continuation *blanks,
                    ledra_node *idle) {
  ledra_node *container = parser->root;
  *blanks = ledra_blank_continuation::any;
  const bool plain = !parser->syntax_extensions;
  const int32_t line_end = parser->line.length - 1;
  while (container->last_child &&
         (container->last_child->flags & LEDRA_NODE_FLAG_OPEN)) {
    if (idle && parser->pos.offset == line_end &&
        !parser->pos.partially_consumed_tab) {
      *blanks = parser->idle_blank_lines;
      return idle;
    }
    ledra::count_work(1);
    container = container->last_child;
    // A list continues every line that reaches it and leaves the position
    // and the blank-line answer as they are: its item, or the step after
    // the walk, asks for the first non-blank byte itself.  With extensions
    // attached (they may own a list), every block takes the general match.
    if (plain && S_is_type(container, LEDRA_NODE_LIST))
      continue;
    S_find_first_nonspace(parser);

    const line_match match = S_match_block(parser, container);
    if (match == line_match::line_used)
      return nullptr;
    if (match == line_match::no)
      return container->parent;
    if (!plain && ledra::node_extension(container)) {
      // Its extension's match may take a blank line differently.
      *blanks = ledra_blank_continuation::changes;
    } else if (S_is_type(container, LEDRA_NODE_FOOTNOTE_DEFINITION)) {
      if (*blanks == ledra_blank_continuation::any)
        *blanks = ledra_blank_continuation::empty;
    } else if (!S_is_type(container, LEDRA_NODE_LIST) &&
               (!S_is_type(container, LEDRA_NODE_ITEM) ||
                !container->first_child)) {
      *blanks = ledra_blank_continuation::changes;
    }
  }
  return container;
}

// ---------------------------------------------------------------------------
// Block starts
// ---------------------------------------------------------------------------

// The state one block start works on: the container it may open blocks in
// and what the earlier starts of the line left.
struct start_state {
  ledra_parser *parser;
  ledra_node *container;
  // The line may still be a lazy continuation of the open paragraph.
  bool maybe_lazy;
  // A thematic break scan that failed on this line: a later start with the
  // same byte before this position fails too (see S_start_thematic_break).
  int32_t thematic_break_fails_before;
  unsigned char thematic_break_byte;
};

static bool S_start_block_quote(start_state *st, int32_t p) {
  ledra_parser *parser = st->parser;
  if (S_peek_at(&parser->line, p) != '>')
    return false;
  S_advance_to(parser, p + 1);
  if (S_is_space_or_tab(S_peek_at(&parser->line, parser->pos.offset)))
    S_advance_columns(parser, 1);
  st->container =
      add_child(parser, st->container, LEDRA_NODE_BLOCK_QUOTE, p + 1);
  return true;
}

static bool S_start_atx_heading(start_state *st, int32_t p) {
  ledra_parser *parser = st->parser;
  int32_t m = S_scan_line(parser, ledra::_scan_atx_heading_start, p);
  if (!m)
    return false;
  S_advance_to(parser, p + m);
  ledra_node *heading =
      add_child(parser, st->container, LEDRA_NODE_HEADING, p + 1);
  int32_t hash = p;
  while (hash < parser->line.length && parser->line.bytes[hash] != '#')
    ++hash;
  int32_t level = 0;
  while (hash + level < parser->line.length &&
         parser->line.bytes[hash + level] == '#')
    ++level;
  heading->variant.heading.level = level;
  heading->variant.heading.setext = false;
  heading->shape.internal_offset = m;
  st->container = heading;
  return true;
}

static bool S_start_fenced_code(start_state *st, int32_t p) {
  ledra_parser *parser = st->parser;
  int32_t m = S_scan_line(parser, ledra::_scan_open_code_fence, p);
  if (!m)
    return false;
  ledra_node *code =
      add_child(parser, st->container, LEDRA_NODE_CODE_BLOCK, p + 1);
  ledra_fence *data = &code->shape.code;
  data->fenced = 1;
  data->fence_byte = parser->line.bytes[p];
  data->fence_length =
      static_cast<uint8_t>(m > MAX_FENCE_LENGTH ? MAX_FENCE_LENGTH : m);
  // In columns: the lines after it lose as much indentation, and a tab
  // partly taken by a container's prefix is one byte but several columns.
  data->fence_indent = static_cast<uint8_t>(parser->pos.indent);
  S_advance_to(parser, p + m);
  st->container = code;
  return true;
}

static void S_open_html_block(start_state *st, int32_t p, int32_t kind) {
  ledra_node *html =
      add_child(st->parser, st->container, LEDRA_NODE_HTML_BLOCK, p + 1);
  html->shape.html_block_kind = kind;
  st->container = html;
}

static bool S_start_html_block(start_state *st, int32_t p) {
  int32_t kind = S_scan_line(st->parser, ledra::_scan_html_block_start, p);
  if (!kind)
    return false;
  S_open_html_block(st, p, kind);
  return true;
}

// A paragraph followed by "=" or "-" underlining becomes a heading in
// place; it is not finalized, so its text keeps any reference definitions.
static bool S_start_setext_heading(start_state *st, int32_t p) {
  ledra_parser *parser = st->parser;
  int32_t level = S_scan_line(parser, ledra::_scan_setext_heading_line, p);
  if (!level)
    return false;
  ledra_node *heading = st->container;
  heading->type = LEDRA_NODE_HEADING;
  heading->variant.heading.level = level;
  heading->variant.heading.setext = true;
  S_advance_to_line_end(parser);
  return true;
}

// Kind 7: any complete open or closing tag.
static bool S_start_html_block_7(start_state *st, int32_t p) {
  if (!S_scan_line(st->parser, ledra::_scan_html_block_start_7, p))
    return false;
  S_open_html_block(st, p, 7);
  return true;
}

// A break is three or more of one byte among spaces and tabs up to the line
// end, which one walk over the run of that byte and blanks decides.  When
// it fails, the first other byte after p (or too few of the byte before
// the line end) makes every later start with the same byte before that
// point fail too, so "- - - - a", where every nested list item starts one,
// walks its line once and not once per level.
static bool S_start_thematic_break(start_state *st, int32_t p) {
  ledra_parser *parser = st->parser;
  const ledra_strbuf *line = &parser->line;
  unsigned char c = S_peek_at(line, p);
  if (p < st->thematic_break_fails_before && c == st->thematic_break_byte)
    return false;
  int32_t end = p;
  int32_t marks = 0;
  for (;; ++end) {
    const unsigned char b = S_peek_at(line, end);
    if (b == c)
      ++marks;
    else if (!S_is_space_or_tab(b))
      break;
  }
  ledra::count_work(static_cast<uint64_t>(end - p));
  if (marks < 3 || !S_is_line_end_char(S_peek_at(line, end))) {
    st->thematic_break_fails_before = end;
    st->thematic_break_byte = c;
    return false;
  }
  st->container =
      add_child(parser, st->container, LEDRA_NODE_THEMATIC_BREAK, p + 1);
  S_advance_to_line_end(parser);
  return true;
}

static bool S_start_footnote_definition(start_state *st, int32_t p) {
  ledra_parser *parser = st->parser;
  if (!(parser->options & LEDRA_OPT_FOOTNOTES))
    return false;
  int32_t m = S_scan_line(parser, ledra::_scan_footnote_definition, p);
  if (m < 3)
    return false;
  // The match is "[^", the label, "]:" and the white space after it.
  int32_t copy_len = m - 2;
  auto *label = static_cast<unsigned char *>(ledra::mem_calloc(
      parser->allocator, static_cast<size_t>(copy_len) + 1, 1));
  memcpy(label, parser->line.bytes + p + 2, static_cast<size_t>(copy_len));
  label[copy_len] = 0;
  int32_t len = copy_len;
  while (len > 0 && label[len - 1] != ']')
    --len;
  if (len > 0)
    --len;

  S_advance_to(parser, p + m);
  ledra_node *def = add_child(parser, st->container,
                              LEDRA_NODE_FOOTNOTE_DEFINITION, p + m + 1);
  def->variant.literal.bytes = label;
  def->variant.literal.length = len;
  def->variant.literal.owned = 1;
  def->shape.internal_offset = m;
  st->container = def;
  return true;
}

// A list marker must be followed by white space; one that interrupts a
// paragraph must also start a non-empty item (an empty item cannot).
static bool S_marker_ends_well(const ledra_strbuf *line, int32_t i,
                               bool interrupts_paragraph) {
  if (!ledra::is_space(static_cast<char>(S_peek_at(line, i))))
    return false;
  if (interrupts_paragraph) {
    while (S_is_space_or_tab(S_peek_at(line, i)))
      ++i;
    if (S_is_line_end_char(S_peek_at(line, i)))
      return false;
  }
  return true;
}

// Reads a list marker at pos into data; returns its length or 0.  A
// marker that would interrupt a paragraph must start a non-empty item and,
// when ordered, start at 1.
[[nodiscard]] static int32_t S_parse_list_marker(const ledra_strbuf *line,
                                                 int32_t pos,
                                                 bool interrupts_paragraph,
                                                 ledra_list *data) {
  unsigned char c = S_peek_at(line, pos);
  int32_t i = pos;
  if (c == '*' || c == '-' || c == '+') {
    ++i;
    if (!S_marker_ends_well(line, i, interrupts_paragraph))
      return 0;
    *data = ledra_list{};
    data->list_type = LEDRA_BULLET_LIST;
    data->bullet_byte = c;
    data->start = 0;
    data->delim = LEDRA_NO_DELIM;
    data->tight = false;
    return i - pos;
  }
  if (ledra::is_digit(static_cast<char>(c))) {
    int32_t start = 0;
    int32_t digits = 0;
    do {
      start = 10 * start + (S_peek_at(line, i) - '0');
      ++i;
      ++digits;
    } while (digits < MAX_LIST_DIGITS &&
             ledra::is_digit(static_cast<char>(S_peek_at(line, i))));
    if (interrupts_paragraph && start != 1)
      return 0;
    c = S_peek_at(line, i);
    if (c != '.' && c != ')')
      return 0;
    ++i;
    if (!S_marker_ends_well(line, i, interrupts_paragraph))
      return 0;
    *data = ledra_list{};
    data->list_type = LEDRA_ORDERED_LIST;
    data->start = start;
    data->delim = c == '.' ? LEDRA_PERIOD_DELIM : LEDRA_PAREN_DELIM;
    data->bullet_byte = 0;
    data->tight = false;
    return i - pos;
  }
  return 0;
}

static bool S_start_list_item(start_state *st, int32_t p) {
  ledra_parser *parser = st->parser;
  ledra_list data;
  int32_t w = S_parse_list_marker(
      &parser->line, p, S_is_type(st->container, LEDRA_NODE_PARAGRAPH), &data);
  if (!w)
    return false;

  S_advance_to(parser, p + w);
  const ledra_line_position after_marker = parser->pos;

  int32_t i = 0;
  while (i <= MAX_MARKER_SPACES &&
         S_is_space_or_tab(S_peek_at(&parser->line, parser->pos.offset))) {
    S_advance_columns(parser, 1);
    ++i;
  }
  if (i >= 1 && i <= 4 &&
      !S_is_line_end_char(S_peek_at(&parser->line, parser->pos.offset))) {
    data.content_indent = w + i;
  } else {
    // Indented code, or nothing at all, after the marker: the item's
    // content starts one column after it.
    data.content_indent = w + 1;
    parser->pos = after_marker;
    if (i > 0)
      S_advance_columns(parser, 1);
  }
  data.marker_indent = parser->pos.indent;

  ledra_node *container = st->container;
  if (!S_is_type(container, LEDRA_NODE_LIST) ||
      container->variant.list.list_type != data.list_type ||
      container->variant.list.delim != data.delim ||
      container->variant.list.bullet_byte != data.bullet_byte) {
    container = add_child(parser, container, LEDRA_NODE_LIST, p + 1);
    container->variant.list = data;
  }
  container = add_child(parser, container, LEDRA_NODE_ITEM, p + 1);
  container->variant.list = data;
  st->container = container;
  return true;
}

static void S_start_indented_code(start_state *st) {
  ledra_parser *parser = st->parser;
  S_advance_columns(parser, CODE_INDENT);
  ledra_node *code = add_child(parser, st->container, LEDRA_NODE_CODE_BLOCK,
                               parser->pos.offset + 1);
  ledra_fence *data = &code->shape.code;
  data->fenced = 0;
  data->fence_byte = 0;
  data->fence_length = 0;
  data->fence_indent = 0;
  st->container = code;
}

using block_start_fn = bool (*)(start_state *st, int32_t p);

// How a block start stands to a paragraph that the line would otherwise
// continue, by its prefixes or lazily.
enum class paragraph_rule : uint8_t {
  interrupts, // may interrupt it
  // may interrupt it with a non-empty item only, and, when ordered, with
  // one that starts at 1 (the start itself applies this)
  interrupts_with_content,
  // never interrupts it: "- a" then "<br>" is one paragraph
  never,
  only, // applies to it alone: the underline that makes it a heading
};

struct block_start {
  const char *name;
  const char *first_bytes; // the bytes the start can begin with
  paragraph_rule after_paragraph;
  block_start_fn start;
};

// The block starts of a line that is not indented, in the order they are
// tried; the first that applies wins.
constexpr block_start S_block_starts[] = {
    {"block quote", ">", paragraph_rule::interrupts, S_start_block_quote},
    {"ATX heading", "#", paragraph_rule::interrupts, S_start_atx_heading},
    {"fenced code", "`~", paragraph_rule::interrupts, S_start_fenced_code},
    {"HTML block, kinds 1 to 6", "<", paragraph_rule::interrupts,
     S_start_html_block},
    {"setext heading underline", "=-", paragraph_rule::only,
     S_start_setext_heading},
    {"HTML block, kind 7", "<", paragraph_rule::never, S_start_html_block_7},
    {"thematic break", "*-_", paragraph_rule::interrupts,
     S_start_thematic_break},
    {"footnote definition", "[", paragraph_rule::interrupts,
     S_start_footnote_definition},
    {"list item", "*+-0123456789", paragraph_rule::interrupts_with_content,
     S_start_list_item},
};
constexpr int S_BLOCK_START_COUNT =
    sizeof(S_block_starts) / sizeof(S_block_starts[0]);
constexpr uint32_t S_FOOTNOTE_ROW = 1u << 7;
static_assert(S_block_starts[7].start == S_start_footnote_definition,
              "the footnote row's bit");

// For each byte, the rows (bit i: row i) that can begin with it.  A line
// whose first non-blank byte begins none (most lines of prose begin with a
// letter) skips the table without running a single scanner, and one that
// begins a few rows runs only theirs.
static constexpr auto S_starts_for_byte = [] {
  ledra::byte_table<uint16_t> rows{};
  for (int i = 0; i < S_BLOCK_START_COUNT; ++i)
    for (const char *c = S_block_starts[i].first_bytes; *c; ++c)
      rows.at[static_cast<unsigned char>(*c)] |= static_cast<uint16_t>(1u << i);
  return rows;
}();
static_assert(S_BLOCK_START_COUNT <= 16, "a row bit for each block start");
static_assert(S_starts_for_byte['>'] == 1 &&
                  S_starts_for_byte['7'] == 1u << 8 &&
                  S_starts_for_byte['-'] == (1u << 4 | 1u << 6 | 1u << 8) &&
                  S_starts_for_byte['a'] == 0 && S_starts_for_byte[' '] == 0,
              "rows by first byte");

// The rows (bit i: row i) of each way of standing to a paragraph.
static constexpr uint32_t S_rows_that(paragraph_rule how) {
  uint32_t rows = 0;
  for (int i = 0; i < S_BLOCK_START_COUNT; ++i)
    if (S_block_starts[i].after_paragraph == how)
      rows |= 1u << i;
  return rows;
}
constexpr uint32_t S_ROWS_NEVER = S_rows_that(paragraph_rule::never);
constexpr uint32_t S_ROWS_ONLY = S_rows_that(paragraph_rule::only);
static_assert(S_ROWS_NEVER == 1u << 5 && S_ROWS_ONLY == 1u << 4,
              "rows by their stand to a paragraph");

// The rows that do not apply where the start state stands: the
// paragraph-only rows away from a paragraph, the never-interrupting ones
// at a paragraph or where the line may continue one lazily.
static uint32_t S_rows_left_out(const start_state &st) {
  if (S_is_type(st.container, LEDRA_NODE_PARAGRAPH))
    return S_ROWS_NEVER;
  return S_ROWS_ONLY | (st.maybe_lazy ? S_ROWS_NEVER : 0);
}

// Calls row i's start directly rather than through the table's pointer,
// so that the small starts are inlined into the loop below; the cases
// follow the table, as the assertion checks.
static_assert(S_BLOCK_START_COUNT == 9 &&
                  S_block_starts[0].start == S_start_block_quote &&
                  S_block_starts[1].start == S_start_atx_heading &&
                  S_block_starts[2].start == S_start_fenced_code &&
                  S_block_starts[3].start == S_start_html_block &&
                  S_block_starts[4].start == S_start_setext_heading &&
                  S_block_starts[5].start == S_start_html_block_7 &&
                  S_block_starts[6].start == S_start_thematic_break &&
                  S_block_starts[7].start == S_start_footnote_definition &&
                  S_block_starts[8].start == S_start_list_item,
              "S_start_row calls the rows' starts in table order");
static inline bool S_start_row(int i, start_state *st, int32_t p) {
  switch (i) {
  case 0:
    return S_start_block_quote(st, p);
  case 1:
    return S_start_atx_heading(st, p);
  case 2:
    return S_start_fenced_code(st, p);
  case 3:
    return S_start_html_block(st, p);
  case 4:
    return S_start_setext_heading(st, p);
  case 5:
    return S_start_html_block_7(st, p);
  case 6:
    return S_start_thematic_break(st, p);
  case 7:
    return S_start_footnote_definition(st, p);
  default:
    return S_start_list_item(st, p);
  }
}

// Tries the rows that can begin with the byte at p and apply, in table
// order.  No start that fails changes the container, so what applies is
// decided once.
[[nodiscard]] static bool S_try_block_starts(start_state *st, int32_t p) {
  // The set bits only, lowest (first in the table) first.
  for (uint32_t rows = S_starts_for_byte[S_peek_at(&st->parser->line, p)] &
                       ~S_rows_left_out(*st);
       rows != 0; rows &= rows - 1) {
    if (S_start_row(__builtin_ctz(rows), st, p))
      return true;
  }
  return false;
}

static ledra_node *S_offer_to_extensions(ledra_parser *parser,
                                         ledra_node *container, bool indented) {
  for (ledra_syntax_extension *ext :
       ledra::extensions(parser->syntax_extensions)) {
    if (!ext->open_block)
      continue;
    ledra_node *node = ext->open_block(ext, indented ? 1 : 0, parser, container,
                                       parser->line.bytes, parser->line.length);
    if (node)
      return node;
  }
  return nullptr;
}

static ledra_node *S_open_new_blocks(ledra_parser *parser,
                                     ledra_node *container) {
  start_state st = {parser, container,
                    S_is_type(parser->current_block, LEDRA_NODE_PARAGRAPH), -1,
                    0};

  while (!S_is_type(st.container, LEDRA_NODE_CODE_BLOCK) &&
         !S_is_type(st.container, LEDRA_NODE_HTML_BLOCK)) {
    ledra::count_work(1);
    S_find_first_nonspace(parser);
    int32_t p = parser->pos.first_nonspace;
    bool indented = parser->pos.indent >= CODE_INDENT;

    bool started = false;
    if (!indented && S_starts_for_byte[S_peek_at(&parser->line, p)]) {
      started = S_try_block_starts(&st, p);
    } else if (S_is_type(st.container, LEDRA_NODE_LIST)) {
      started = S_start_list_item(&st, p);
    }

    if (!started) {
      if (indented && !st.maybe_lazy && !parser->pos.blank) {
        S_start_indented_code(&st);
      } else {
        ledra_node *node =
            S_offer_to_extensions(parser, st.container, indented);
        if (!node)
          break;
        st.container = node;
      }
    }
    if (!st.container)
      break;
    if (S_accepts_lines(st.container))
      break;
    st.maybe_lazy = false;
  }
  return st.container;
}

// ---------------------------------------------------------------------------
// Adding the text
// ---------------------------------------------------------------------------

// Drops the closing "#" run of an ATX heading (and the white space around
// it) by shortening the line itself.
static void S_chop_closing_sequence(ledra_strbuf *line) {
  ledra_strbuf_rtrim(line);
  int32_t end = line->length;
  if (end == 0 || line->bytes[end - 1] != '#')
    return;
  int32_t i = end - 1;
  while (i >= 0 && line->bytes[i] == '#')
    --i;
  if (i >= 0 && S_is_space_or_tab(line->bytes[i])) {
    ledra_strbuf_truncate(line, i);
    ledra_strbuf_rtrim(line);
  }
}

static bool S_keeps_blank_flag_off(const ledra_parser *parser,
                                   const ledra_node *node) {
  switch (node->type) {
  case LEDRA_NODE_BLOCK_QUOTE:
  case LEDRA_NODE_HEADING:
  case LEDRA_NODE_THEMATIC_BREAK:
    return true;
  case LEDRA_NODE_CODE_BLOCK:
    return node->shape.code.fenced != 0;
  case LEDRA_NODE_ITEM:
    return !node->first_child && node->start_line == parser->line_number;
  default:
    return false;
  }
}

// Records whether the line was blank on the blocks it reached: list
// tightness reads these flags.  Inlined: every line comes here, most with
// a known blank and a chain of one or two blocks.  ancestors_clear: the
// container's ancestors have the flag off already (an idle blank line
// before reached the same block).
LEDRA_ALWAYS_INLINE static void
S_mark_last_line_blank(ledra_parser *parser, ledra_node *container, bool blank,
                       bool ancestors_clear = false) {
  if (blank && container->last_child)
    S_set_flag(container->last_child, LEDRA_NODE_FLAG_LAST_LINE_BLANK, true);
  S_set_flag(container, LEDRA_NODE_FLAG_LAST_LINE_BLANK,
             blank && !S_keeps_blank_flag_off(parser, container));
  if (ancestors_clear)
    return;
  for (ledra_node *up = container->parent; up; up = up->parent) {
    ledra::count_work(1);
    S_set_flag(up, LEDRA_NODE_FLAG_LAST_LINE_BLANK, false);
  }
}

static constexpr scanner_fn S_html_block_ends[] = {
    nullptr,
    ledra::_scan_html_block_end_1,
    ledra::_scan_html_block_end_2,
    ledra::_scan_html_block_end_3,
    ledra::_scan_html_block_end_4,
    ledra::_scan_html_block_end_5,
};
static_assert(S_html_block_ends[3] == ledra::_scan_html_block_end_3,
              "end scanners are indexed by HTML block kind");

// Appends the line to an open code or HTML block; returns the block that
// stays open (the HTML block's parent when the line ended it).
static inline ledra_node *S_add_literal_line(ledra_parser *parser,
                                             ledra_node *block) {
  add_line(block, parser);
  if (S_is_type(block, LEDRA_NODE_HTML_BLOCK)) {
    // Every end pattern closes with ">": most lines of a comment or a
    // script hold none, and one search for it costs less than the scan.
    const ledra_strbuf *line = &parser->line;
    const int32_t from = parser->pos.first_nonspace;
    const int32_t rest = line->length - from;
    int32_t kind = block->shape.html_block_kind;
    if (kind >= 1 && kind <= 5 && rest > 0 &&
        memchr(line->bytes + from, '>', static_cast<size_t>(rest)) &&
        S_scan_line(parser, S_html_block_ends[kind], from))
      return finalize(parser, block);
  }
  return block;
}

static void S_add_text(ledra_parser *parser, ledra_node *container,
                       ledra_node *last_matched, bool ancestors_clear) {
  S_find_first_nonspace(parser);
  const bool blank = parser->pos.blank;
  S_mark_last_line_blank(parser, container, blank, ancestors_clear);

  ledra_node *current = parser->current_block;
  if (current != last_matched && container == last_matched && !blank &&
      S_is_type(current, LEDRA_NODE_PARAGRAPH)) {
    // Lazy continuation: the unmatched blocks stay open.  Like any
    // continuation line, it joins the paragraph without its indentation.
    S_advance_to(parser, parser->pos.first_nonspace);
    add_line(current, parser);
    return;
  }

  while (current && current != last_matched)
    current = finalize(parser, current);
  parser->current_block = current;

  switch (container->type) {
  case LEDRA_NODE_CODE_BLOCK:
  case LEDRA_NODE_HTML_BLOCK:
    container = S_add_literal_line(parser, container);
    break;
  default:
    if (blank)
      break;
    if (S_is_type(container, LEDRA_NODE_PARAGRAPH) ||
        S_is_type(container, LEDRA_NODE_HEADING)) {
      if (S_is_type(container, LEDRA_NODE_HEADING) &&
          !container->variant.heading.setext) {
        S_chop_closing_sequence(&parser->line);
        parser->pos.first_nonspace_from = S_FIND_AGAIN;
      }
      S_advance_to(parser, parser->pos.first_nonspace);
      add_line(container, parser);
    } else {
      ledra_node *para = add_child(parser, container, LEDRA_NODE_PARAGRAPH,
                                   parser->pos.first_nonspace + 1);
      if (para) {
        container = para;
        S_advance_to(parser, parser->pos.first_nonspace);
        add_line(container, parser);
      }
    }
    break;
  }
  parser->current_block = container;
}

// ---------------------------------------------------------------------------
// Line processing
// ---------------------------------------------------------------------------

// Nothing but spaces and tabs before the line feed that ends every line.
static bool S_is_blank_line(const ledra_strbuf *line) {
  for (int32_t i = 0; i < line->length - 1; ++i)
    if (!S_is_space_or_tab(line->bytes[i]))
      return false;
  return true;
}

// ledra_strbuf_clear without the call: the line is cleared twice a line.
static inline void S_clear_line(ledra_strbuf *line) {
  line->length = 0;
  if (line->capacity > 0)
    line->bytes[0] = 0;
}

// The block starts that can begin with the byte at p: the footnote row is
// left out when footnotes are off, so that a line opening with "[" (a link
// or a reference definition) needs no start at all.
static inline uint32_t S_start_rows_at(const ledra_parser *parser, int32_t p) {
  uint32_t rows = S_starts_for_byte[S_peek_at(&parser->line, p)];
  if (!(parser->options & LEDRA_OPT_FOOTNOTES))
    rows &= ~S_FOOTNOTE_ROW;
  return rows;
}

// A line for the code or HTML block that is the document's one open block
// (no block starts inside these): matched on its own and appended.
// Returns false, having changed nothing, when the block does not continue.
static bool S_continue_literal_block(ledra_parser *parser, ledra_node *block) {
  line_match match;
  if (!S_is_type(block, LEDRA_NODE_CODE_BLOCK))
    match = S_yes_if(S_match_html_block(parser, block));
  else if (block->shape.code.fenced)
    match = S_match_fenced_code(parser, block);
  else
    match = S_yes_if(S_match_indented_code(parser));
  switch (match) {
  case line_match::no:
    return false;
  case line_match::line_used:
    break;
  case line_match::yes:
    S_find_first_nonspace(parser);
    S_mark_last_line_blank(parser, block, parser->pos.blank);
    parser->current_block = S_add_literal_line(parser, block);
    break;
  }
  parser->idle_blank_lines = ledra_blank_continuation::changes;
  return true;
}

// Most lines find at most one block open below the document, the one that
// took the previous line: a blank line, a new paragraph after one, a
// paragraph's next line, a line of code or of an HTML block.  Those need
// none of the general walk: the open chain is known, and a line that no
// block start can open (its first non-blank byte begins no row, or, under
// a paragraph, it is indented) does exactly what the walk, the block starts
// and the text step would do with it, through the same helpers.  Returns
// false, having changed nothing but the kept first non-blank position, for
// every other line.  Extensions may match, open and place blocks
// themselves, so with any attached every line takes the general path.
static bool S_process_document_line(ledra_parser *parser) {
  if (parser->syntax_extensions)
    return false;
  ledra_node *root = parser->root;
  ledra_node *last = root->last_child;
  ledra_node *para = nullptr;    // the open paragraph the line may continue
  ledra_node *closing = nullptr; // the open block the line closes at least
  // Nothing of the line is consumed yet and nothing kept: walk at once.
  S_walk_to_first_nonspace(parser);
  if (last && (last->flags & LEDRA_NODE_FLAG_OPEN)) {
    if (parser->current_block != last)
      return false;
    switch (last->type) {
    case LEDRA_NODE_PARAGRAPH:
      para = last;
      break;
    case LEDRA_NODE_HEADING:
      closing = last;
      break;
    case LEDRA_NODE_CODE_BLOCK:
    case LEDRA_NODE_HTML_BLOCK:
      return S_continue_literal_block(parser, last);
    case LEDRA_NODE_THEMATIC_BREAK:
      // It takes blank lines and stays open until a line opens a block.
      if (!parser->pos.blank)
        return false;
      S_mark_last_line_blank(parser, last, true);
      parser->idle_blank_lines = ledra_blank_continuation::changes;
      return true;
    default:
      return false;
    }
  } else if (parser->current_block != root) {
    return false;
  }

  if (parser->pos.blank) {
    // The paragraph does not continue; the document takes the blank.
    S_mark_last_line_blank(parser, root, true);
    if (para || closing)
      parser->current_block = finalize(parser, para ? para : closing);
    // With nothing open, further blank lines change nothing.
    parser->idle_blank_lines = para || closing
                                   ? ledra_blank_continuation::changes
                                   : ledra_blank_continuation::any;
    parser->idle_blank_block = root;
    return true;
  }
  const bool indented = parser->pos.indent >= CODE_INDENT;
  const int32_t p = parser->pos.first_nonspace;
  if (para) {
    // An indented line cannot interrupt a paragraph: it continues it.
    if (!indented && S_start_rows_at(parser, p))
      return false;
    S_mark_last_line_blank(parser, para, false);
  } else {
    if (indented || S_start_rows_at(parser, p))
      return false;
    S_mark_last_line_blank(parser, root, false);
    if (closing)
      finalize(parser, closing);
    para = add_child(parser, root, LEDRA_NODE_PARAGRAPH, p + 1);
    parser->current_block = para;
  }
  S_advance_to(parser, p);
  add_line(para, parser);
  parser->idle_blank_lines = ledra_blank_continuation::changes;
  return true;
}

// Copies a line into the line buffer with the line feed that ends every
// line processed (the splitter has cut off its own line end), checking the
// room for both at once.
static inline void S_load_line(ledra_strbuf *line, const unsigned char *bytes,
                               int32_t length) {
  if (line->capacity <= length + 1)
    ledra_strbuf_grow(line, length + 1);
  unsigned char *to = line->bytes;
  // Most lines are short: up to 16 bytes they are moved as two overlapping
  // words (or halves of one, or single bytes), without a call.
  if (length > 16) {
    memcpy(to, bytes, static_cast<size_t>(length));
  } else if (length >= 8) {
    memcpy(to, bytes, 8);
    memcpy(to + length - 8, bytes + length - 8, 8);
  } else if (length >= 4) {
    memcpy(to, bytes, 4);
    memcpy(to + length - 4, bytes + length - 4, 4);
  } else {
    for (int32_t i = 0; i < length; ++i)
      to[i] = bytes[i];
  }
  line->bytes[length] = '\n';
  line->bytes[length + 1] = 0;
  line->length = length + 1;
}

static void S_process_line(ledra_parser *parser, const unsigned char *bytes,
                           int32_t length) {
  ledra_strbuf *line = &parser->line;

  ledra::count_work(static_cast<uint64_t>(length) + 1);
  if (parser->options & LEDRA_OPT_VALIDATE_UTF8) {
    S_clear_line(line);
    ledra_utf8proc_check(line, bytes, length);
    ledra_strbuf_append_byte(line, '\n');
  } else {
    S_load_line(line, bytes, length);
  }

  parser->pos.offset = 0;
  parser->pos.column = 0;
  parser->pos.first_nonspace_from = S_FIND_AGAIN;
  parser->pos.blank = false;
  parser->pos.partially_consumed_tab = false;
  if (parser->line_number == 0 && line->length >= 3 &&
      memcmp(line->bytes, "\xEF\xBB\xBF", 3) == 0)
    parser->pos.offset = 3;
  parser->line_number = ledra_lines_after(parser->line_number, 1);

  // Blank lines inside a deep list are matched by every open item, so a
  // run of them would cost the depth for each byte.  A blank line that
  // closed nothing, opened nothing and was continued by lists, items and
  // footnote definitions only leaves the state as the next blank line would
  // (the same blocks continue it and the same blank flags are set), so the
  // lines after it only count.  Extensions are offered every line that no
  // block start takes, so with any attached such a line still takes the
  // walk, but only as far as its spaces reach, and no blank flag above the
  // block it reaches is touched again.
  const bool idle =
      parser->idle_blank_lines != ledra_blank_continuation::changes &&
      (parser->idle_blank_lines == ledra_blank_continuation::any
           ? S_is_blank_line(line)
           : line->length == 1);
  if (idle && !parser->syntax_extensions) {
    parser->last_line_length = line->length - 1;
    S_clear_line(line);
    return;
  }

  if (!S_process_document_line(parser)) {
    ledra_blank_continuation blanks = ledra_blank_continuation::changes;
    bool settled = false;
    const int32_t line_number = parser->line_number;
    ledra_node *known = idle ? parser->idle_blank_block : nullptr;
    ledra_node *last_matched = S_match_open_blocks(parser, &blanks, known);
    if (last_matched) {
      ledra_node *before = parser->current_block;
      ledra_node *container = S_open_new_blocks(parser, last_matched);
      settled = container == last_matched && before == last_matched;
      // An extension that fed text reentrantly has already placed it.
      if (container && parser->current_block == before)
        S_add_text(parser, container, last_matched, container == known);
    }
    // Lines fed reentrantly may have changed any block.
    settled = settled && parser->line_number == line_number;
    parser->idle_blank_lines = settled && parser->pos.blank
                                   ? blanks
                                   : ledra_blank_continuation::changes;
    parser->idle_blank_block = last_matched;
  }

  int32_t len = line->length;
  if (len > 0 && line->bytes[len - 1] == '\n')
    --len;
  parser->last_line_length = len;
  S_clear_line(line);
}

// ---------------------------------------------------------------------------
// Feeding: bytes to lines
// ---------------------------------------------------------------------------

// The bytes that end a line (LF, CR) or are replaced in it (zero).
constexpr auto S_LINE_STOPS = [] {
  auto stops = ledra::byte_table_of<bool>("\n\r");
  stops.at[0] = true; // a C string cannot list it
  return stops;
}();
static_assert(S_LINE_STOPS['\n'] && S_LINE_STOPS['\r'] && S_LINE_STOPS[0] &&
                  !S_LINE_STOPS['a'],
              "line stops");

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
// The lanes of the sixteen bytes at p that hold a line stop.
static inline unsigned S_line_stop_lanes(const unsigned char *p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                   _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The first CR, LF or zero byte in [p, end), or end; begin is the start of
// the piece, which p never precedes.  The next search starts after the
// stop found, so each byte of a piece is read once (a final partial block
// is read as the sixteen bytes ending at end, the lanes before p masked
// off, when the piece is that long).
static const unsigned char *S_find_line_stop(const unsigned char *begin,
                                             const unsigned char *p,
                                             const unsigned char *end) {
  const unsigned char *from = p;
#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
  while (end - p >= 16) {
    if (unsigned lanes = S_line_stop_lanes(p)) {
      p += __builtin_ctz(lanes);
      ledra::count_work(static_cast<uint64_t>(p - from));
      return p;
    }
    p += 16;
  }
  if (p < end && end - begin >= 16) {
    const unsigned char *base = end - 16;
    const unsigned lanes =
        S_line_stop_lanes(base) & (0xFFFFu << static_cast<int>(p - base));
    p = lanes ? base + __builtin_ctz(lanes) : end;
    ledra::count_work(static_cast<uint64_t>(p - from));
    return p;
  }
#else
  (void)begin;
#endif
  while (p < end && !S_LINE_STOPS[*p])
    ++p;
  ledra::count_work(static_cast<uint64_t>(p - from));
  return p;
}

static void S_parser_feed(ledra_parser *parser, const unsigned char *buffer,
                          size_t len, bool final) {
  static constexpr unsigned char replacement[] = {0xEF, 0xBF, 0xBD};
  const unsigned char *end = buffer + len;

  // An empty piece says nothing about the line feed that may follow a
  // carriage return, so it leaves the flag alone: otherwise "a\r", "",
  // "\nb" would read as three lines where "a\r\nb" is two.
  if (len == 0)
    return;
  ledra::node_pool_scope nodes(&parser->nodes);
  if (parser->ended_with_cr && buffer[0] == '\n')
    ++buffer;
  parser->ended_with_cr = false;

  const unsigned char *begin = buffer;
  while (buffer < end) {
    const unsigned char *eol = S_find_line_stop(begin, buffer, end);
    // Most lines end in a line feed and have nothing pending.
    if (eol < end && *eol == '\n' && parser->pending.length == 0) {
      S_process_line(
          parser, buffer,
          S_checked_length(&parser->line, static_cast<size_t>(eol - buffer)));
      buffer = eol + 1;
      continue;
    }
    bool line_end = eol < end && *eol != 0;
    size_t scanned = static_cast<size_t>(eol - buffer);

    if (line_end || (eol == end && final)) {
      if (parser->pending.length > 0) {
        ledra_strbuf_append(&parser->pending, buffer,
                            S_checked_length(&parser->pending, scanned));
        S_process_line(parser, parser->pending.bytes, parser->pending.length);
        ledra_strbuf_clear(&parser->pending);
      } else {
        S_process_line(parser, buffer,
                       S_checked_length(&parser->line, scanned));
      }
    } else {
      ledra_strbuf_append(&parser->pending, buffer,
                          S_checked_length(&parser->pending, scanned));
      if (eol < end)
        ledra_strbuf_append(&parser->pending, replacement, 3);
    }

    buffer = eol;
    if (buffer < end) {
      if (*buffer == 0) {
        ++buffer;
      } else {
        if (*buffer == '\r') {
          ++buffer;
          if (buffer == end)
            parser->ended_with_cr = true;
        }
        if (buffer < end && *buffer == '\n')
          ++buffer;
      }
    }
  }
}

void ledra_parser_feed(ledra_parser *parser, const char *buffer, size_t len) {
  S_parser_feed(parser, reinterpret_cast<const unsigned char *>(buffer), len,
                false);
}

// Text fed here is processed as complete lines at once.  The line being
// processed when a hook calls this is kept aside meanwhile, so the hook's
// view of it (and the rest of its processing) is not disturbed.
void ledra_parser_feed_reentrant(ledra_parser *parser, const char *buffer,
                                 size_t len) {
  ledra_mem *mem = parser->allocator;
  ledra::scoped_buffer saved_pending(mem);
  ledra_strbuf_append(saved_pending.get(), parser->pending.bytes,
                      parser->pending.length);
  ledra_strbuf_clear(&parser->pending);

  ledra_strbuf saved_line = parser->line;
  const ledra_line_position saved_pos = parser->pos;
  parser->line = ledra_strbuf{mem, ledra_strbuf__initbuf, 0, 0};

  S_parser_feed(parser, reinterpret_cast<const unsigned char *>(buffer), len,
                true);

  ledra_strbuf_free(&parser->line);
  parser->line = saved_line;
  parser->pos = saved_pos;
  // As after any change of the position from outside, the next search for
  // the first non-blank byte starts afresh.
  parser->pos.first_nonspace_from = S_FIND_AGAIN;

  ledra_strbuf_set(&parser->pending, saved_pending->bytes,
                   saved_pending->length);
}

// ---------------------------------------------------------------------------
// Parser life cycle
// ---------------------------------------------------------------------------

void ledra_parser_reset(ledra_parser *parser) {
  ledra::node_pool_scope nodes(&parser->nodes);
  ledra_mem *mem = parser->allocator;
  int options = parser->options;
  ledra_llist *syntax_extensions = parser->syntax_extensions;
  ledra_llist *inline_extensions = parser->inline_extensions;

  if (parser->root)
    ledra_node_free(parser->root);
  if (parser->reference_map)
    ledra_map_free(parser->reference_map);
  if (parser->line.allocator)
    ledra_strbuf_free(&parser->line);
  if (parser->pending.allocator)
    ledra_strbuf_free(&parser->pending);
  ledra::node_pool_release(&parser->nodes);

  memset(parser, 0, sizeof(*parser));
  parser->allocator = mem;
  parser->nodes.mem = mem;
  parser->options = options;
  parser->syntax_extensions = syntax_extensions;
  parser->inline_extensions = inline_extensions;

  ledra_strbuf_init(mem, &parser->line, INITIAL_LINE_SIZE);
  parser->pending = ledra_strbuf{mem, ledra_strbuf__initbuf, 0, 0};

  parser->root = make_block(mem, LEDRA_NODE_DOCUMENT, 1, 1);
  parser->current_block = parser->root;
  parser->reference_map = ledra_reference_map_new(mem);
  ledra_inline_chars_init(&parser->inline_chars);
}

ledra_parser *ledra_parser_new_with_mem(int options, ledra_mem *mem) {
  auto *parser = static_cast<ledra_parser *>(
      ledra::mem_calloc(mem, 1, sizeof(ledra_parser)));
  parser->allocator = mem;
  parser->options = options;
  ledra_parser_reset(parser);
  return parser;
}

ledra_parser *ledra_parser_new(int options) {
  return ledra_parser_new_with_mem(options, &LEDRA_DEFAULT_MEM_ALLOCATOR);
}

void ledra_parser_free(ledra_parser *parser) {
  ledra_mem *mem = parser->allocator;
  if (parser->root)
    ledra_node_free(parser->root);
  if (parser->reference_map)
    ledra_map_free(parser->reference_map);
  ledra_strbuf_free(&parser->line);
  ledra_strbuf_free(&parser->pending);
  ledra_llist_free(mem, parser->syntax_extensions);
  ledra_llist_free(mem, parser->inline_extensions);
  ledra::node_pool_release(&parser->nodes);
  mem->free(parser);
}

void ledra_parser_set_backslash_ispunct_func(ledra_parser *parser,
                                             int (*func)(int c)) {
  parser->backslash_ispunct_func = func;
}

// ---------------------------------------------------------------------------
// Finishing passes
// ---------------------------------------------------------------------------

void ledra_manage_extensions_special_characters(ledra_parser *parser, int add) {
  for (ledra_syntax_extension *ext :
       ledra::extensions(parser->inline_extensions)) {
    for (unsigned char byte : ledra::special_chars(ext)) {
      if (add)
        ledra_inlines_add_special_character(&parser->inline_chars, byte,
                                            ext->emphasis);
      else
        ledra_inlines_remove_special_character(&parser->inline_chars, byte);
    }
  }
  ledra_inlines_offer_bytes(&parser->inline_chars, parser->inline_extensions,
                            add);
}

bool ledra::contains_inlines(ledra_node *node) {
  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->contains_inlines_func)
    return ext->contains_inlines_func(ext, node) != 0;
  return ledra::builtin_has_inline_content(node->type);
}

void ledra::parse_inlines_below(ledra_parser *parser, ledra_node *top) {
  ledra::node_pool_scope nodes(&parser->nodes);
  ledra_node *next = top;
  ledra_event_type ev = LEDRA_EVENT_ENTER;
  while (next) {
    ledra_node *node = next;
    const bool entering = ev == LEDRA_EVENT_ENTER;
    ledra::walk_next(top, next, ev);
    if (entering && ledra::contains_inlines(node)) {
      // The inline parser leaves the block's text runs merged.
      ledra_parse_inlines(parser, node, parser->reference_map, parser->options);
    }
  }
}

static void S_inline_pass(ledra_parser *parser) {
  ledra_manage_extensions_special_characters(parser, 1);
  ledra::parse_inlines_below(parser, parser->root);
  ledra_manage_extensions_special_characters(parser, 0);
}

bool ledra::finish_blocks(ledra_parser *parser) {
  if (!parser->root)
    return false;
  ledra::node_pool_scope nodes(&parser->nodes);

  if (parser->pending.length > 0) {
    S_process_line(parser, parser->pending.bytes, parser->pending.length);
    ledra_strbuf_clear(&parser->pending);
  }

  while (parser->current_block && parser->current_block != parser->root)
    parser->current_block = finalize(parser, parser->current_block);
  finalize(parser, parser->root);
  return true;
}

ledra_node *ledra_parser_finish(ledra_parser *parser) {
  if (!ledra::finish_blocks(parser))
    return nullptr;
  ledra::node_pool_scope nodes(&parser->nodes);

  S_inline_pass(parser);
  if (parser->options & LEDRA_OPT_FOOTNOTES)
    ledra::footnote_pass(parser->root, parser->allocator);
  // After the inline pass only the footnote pass can put text nodes side by
  // side: the inline parser merges what it and the inline hooks of
  // extensions leave adjacent in each block, so without footnotes the
  // document is merged already.
  if (parser->options & LEDRA_OPT_FOOTNOTES)
    ledra_consolidate_text_nodes(parser->root);

  ledra_strbuf_free(&parser->line);
  ledra_strbuf_free(&parser->pending);

  for (ledra_syntax_extension *ext :
       ledra::extensions(parser->syntax_extensions)) {
    if (!ext->postprocess_func)
      continue;
    ledra_node *processed = ext->postprocess_func(ext, parser, parser->root);
    if (processed)
      parser->root = processed;
  }

  ledra_node *document = parser->root;
  parser->root = nullptr;
  ledra_parser_reset(parser);
  return document;
}

// ---------------------------------------------------------------------------
// Whole-buffer and whole-stream entry points
// ---------------------------------------------------------------------------

void ledra::feed_document(ledra_parser *parser, const char *buffer,
                          size_t len) {
  S_parser_feed(parser, reinterpret_cast<const unsigned char *>(buffer), len,
                true);
}

ledra_node *ledra_parse_document_with_mem(const char *buffer, size_t len,
                                          int options, ledra_mem *mem) {
  ledra_parser *parser = ledra_parser_new_with_mem(options, mem);
  ledra::feed_document(parser, buffer, len);
  ledra_node *document = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  return document;
}

ledra_node *ledra_parse_document(const char *buffer, size_t len, int options) {
  return ledra_parse_document_with_mem(buffer, len, options,
                                       &LEDRA_DEFAULT_MEM_ALLOCATOR);
}

ledra_node *ledra_parse_file(FILE *f, int options) {
  unsigned char piece[FILE_PIECE_SIZE];
  ledra_parser *parser = ledra_parser_new(options);
  size_t n;
  while ((n = fread(piece, 1, sizeof(piece), f)) > 0) {
    bool final = n < sizeof(piece);
    S_parser_feed(parser, piece, n, final);
    if (final)
      break;
  }
  ledra_node *document = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  return document;
}

// ---------------------------------------------------------------------------
// Extensions and their view of the line state
// ---------------------------------------------------------------------------

int ledra_parser_attach_syntax_extension(ledra_parser *parser,
                                         ledra_syntax_extension *extension) {
  if (!parser || !extension)
    return 0;
  ledra_mem *mem = parser->allocator;
  parser->syntax_extensions =
      ledra_llist_append(mem, parser->syntax_extensions, extension);
  if (extension->match_inline || extension->insert_inline_from_delim)
    parser->inline_extensions =
        ledra_llist_append(mem, parser->inline_extensions, extension);
  return 1;
}

ledra_llist *ledra_parser_get_syntax_extensions(ledra_parser *parser) {
  return parser->syntax_extensions;
}

int ledra_parser_get_line_number(ledra_parser *parser) {
  return parser->line_number;
}

int ledra_parser_get_options(ledra_parser *parser) { return parser->options; }

int ledra_parser_get_offset(ledra_parser *parser) { return parser->pos.offset; }

int ledra_parser_get_column(ledra_parser *parser) { return parser->pos.column; }

int ledra_parser_get_first_nonspace(ledra_parser *parser) {
  return parser->pos.first_nonspace;
}

int ledra_parser_get_first_nonspace_column(ledra_parser *parser) {
  return parser->pos.first_nonspace_column;
}

int ledra_parser_get_indent(ledra_parser *parser) { return parser->pos.indent; }

int ledra_parser_is_blank(ledra_parser *parser) {
  return parser->pos.blank ? 1 : 0;
}

int ledra_parser_has_partially_consumed_tab(ledra_parser *parser) {
  return parser->pos.partially_consumed_tab ? 1 : 0;
}

int ledra_parser_get_last_line_length(ledra_parser *parser) {
  return parser->last_line_length;
}
