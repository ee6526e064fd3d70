// The inline parser: turns the text of a paragraph or heading into inline
// nodes.  The link components it reads (labels, destinations, titles) and
// the reference definitions are references.cc's.
//
// Phases of one subject:
//  1. The main loop dispatches on the byte at the current position.  Plain
//     text, breaks, escapes, entities, code spans, autolinks, raw HTML and
//     smart dashes become nodes at once; delimiter runs (* _ ' ") become
//     text nodes with an entry on the delimiter stack, opening brackets
//     text nodes with an entry on the bracket stack.
//  2. A closing bracket looks at the bracket stack: an inline link, a
//     reference link or a footnote reference wraps the nodes since its
//     opener, and the emphasis inside is paired right away.
//  3. At the end of the subject the remaining delimiters are paired into
//     emphasis (and smart quotes), and both stacks are emptied.
// Every node borrows its bytes from the block's content where it can.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "buffer.h"
#include "chunk.h"
#include "inline_hints.h"
#include "inlines.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"
#include "ledra_mem.h"
#include "map.h"
#include "node.h"
#include "parser.h"
#include "scanners.h"
#include "syntax_extension.h"
#include "utf8.h"
#include "work_count.h"

using ledra::_scan_at;
using ledra::is_eof;
using ledra::peek_at;
using ledra::peek_char;
using ledra::skip_line_end;
using ledra::skip_spaces;

// ---------------------------------------------------------------------------
// Limits and constant texts
// ---------------------------------------------------------------------------

constexpr char LEFT_DOUBLE_QUOTE[] = "\xE2\x80\x9C";
constexpr char RIGHT_DOUBLE_QUOTE[] = "\xE2\x80\x9D";
constexpr char LEFT_SINGLE_QUOTE[] = "\xE2\x80\x98";
constexpr char RIGHT_SINGLE_QUOTE[] = "\xE2\x80\x99";
constexpr char ELLIPSIS[] = "\xE2\x80\xA6";
constexpr char EM_DASH[] = "\xE2\x80\x94";
constexpr char EN_DASH[] = "\xE2\x80\x93";

// ---------------------------------------------------------------------------
// The subject
// ---------------------------------------------------------------------------

static inline int32_t S_column(const ledra_inline_parser *subj, int32_t pos) {
  return pos + 1 + subj->column_offset + subj->block_offset;
}

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

static ledra_node *S_make_node(ledra_inline_parser *subj, uint16_t type) {
  return ledra_node_new_with_mem(static_cast<ledra_node_type>(type),
                                 subj->allocator);
}

// A node holding text, positioned from subject position start to end.
static ledra_node *S_make_literal(ledra_inline_parser *subj, uint16_t type,
                                  int32_t start, int32_t end,
                                  ledra_chunk text) {
  ledra_node *node = S_make_node(subj, type);
  node->variant.literal = text;
  node->start_line = node->end_line = subj->line;
  node->start_column = S_column(subj, start);
  node->end_column = S_column(subj, end);
  return node;
}

static ledra_node *S_make_str(ledra_inline_parser *subj, int32_t start,
                              int32_t end, ledra_chunk text) {
  return S_make_literal(subj, LEDRA_NODE_TEXT, start, end, text);
}

static ledra_node *S_make_const(ledra_inline_parser *subj, int32_t start,
                                int32_t end, const char *text) {
  return S_make_str(subj, start, end, ledra_chunk_from_literal(text));
}

// Text that is length bytes of the input from offset from, positioned from
// subject position start to end.  A piece that directly continues the open
// text node at the block's end (its bytes follow that node's in the input)
// lengthens the node, and no node is made: null.  Otherwise the new node
// is the open text node.  Inlined into its few callers: it runs for nearly
// every text run, and the call cost as much as the lengthening.
LEDRA_ALWAYS_INLINE static ledra_node *S_input_text(ledra_inline_parser *subj,
                                                    int32_t start, int32_t end,
                                                    int32_t from,
                                                    int32_t length) {
  const unsigned char *bytes = subj->input.bytes + from;
  if (ledra_node *open = subj->open_text;
      open != nullptr && open == subj->block->last_child) {
    ledra_chunk *lit = &open->variant.literal;
    if (!lit->owned && lit->bytes + lit->length == bytes) {
      lit->length += length;
      open->end_column = S_column(subj, end);
      return nullptr;
    }
  }
  ledra_node *node = S_make_str(subj, start, end,
                                ledra_chunk_slice(&subj->input, from, length));
  if (subj->block != nullptr)
    subj->open_text = node;
  return node;
}

// One byte of the input at pos, as text.
static ledra_node *S_input_byte(ledra_inline_parser *subj, int32_t pos) {
  return S_input_text(subj, pos, pos, pos, 1);
}

static void S_set_const_literal(ledra_node *node, const char *text) {
  ledra_chunk_release(LEDRA_NODE_MEM(node), &node->variant.literal);
  node->variant.literal = ledra_chunk_from_literal(text);
}

// Moves the siblings after first, up to (not including) stop or to the
// end, into container.
static void S_move_siblings(ledra_node *first, ledra_node *stop,
                            ledra_node *container) {
  ledra_node *cur = first->next;
  while (cur && cur != stop) {
    ledra_node *next = cur->next;
    ledra::unlink_node(cur);
    ledra::link_last_child(container, cur);
    cur = next;
  }
}

// Code spans and raw HTML may span lines.  The L bytes starting x bytes
// before the match's end are searched for line feeds; nodes made after the
// construct then count their columns from the last line's start.
static void S_adjust_newlines(ledra_inline_parser *subj, ledra_node *node,
                              int32_t length, int32_t extra, int options) {
  if (!(options & LEDRA_OPT_SOURCEPOS))
    return;
  int32_t newlines = 0;
  int32_t since_newline = 0;
  const int32_t begin = subj->pos - length - extra;
  for (int32_t i = begin; i < begin + length; ++i) {
    if (subj->input.bytes[i] == '\n') {
      ++newlines;
      since_newline = 0;
    } else {
      ++since_newline;
    }
  }
  if (newlines > 0) {
    subj->line = ledra_lines_after(subj->line, newlines);
    node->end_line = ledra_lines_after(node->end_line, newlines);
    node->end_column = since_newline;
    subj->column_offset = since_newline + extra - subj->pos;
  }
}

// ---------------------------------------------------------------------------
// Text, breaks, escapes and entities
// ---------------------------------------------------------------------------

static ledra_node *S_handle_newline(ledra_parser *, ledra_inline_parser *subj,
                                    int) {
  const int32_t nlpos = subj->pos;
  skip_line_end(subj);
  subj->line = ledra_lines_after(subj->line, 1);
  subj->column_offset = -subj->pos;
  skip_spaces(subj);
  // Only two spaces make a hard break; a tab before the line end does not.
  const unsigned char *b = subj->input.bytes;
  if (nlpos >= 2 && b[nlpos - 1] == ' ' && b[nlpos - 2] == ' ')
    return S_make_node(subj, LEDRA_NODE_LINEBREAK);
  return S_make_node(subj, LEDRA_NODE_SOFTBREAK);
}

static ledra_node *S_handle_backslash(ledra_parser *parser,
                                      ledra_inline_parser *subj, int) {
  const int32_t start = subj->pos;
  subj->pos++;
  const unsigned char d = peek_char(subj);
  bool punct = false;
  if (!is_eof(subj)) {
    if (parser && parser->backslash_ispunct_func)
      punct = parser->backslash_ispunct_func(d) != 0;
    else
      punct = ledra::is_punct(static_cast<char>(d)) != 0;
  }
  if (punct) {
    subj->pos++;
    return S_input_text(subj, start, subj->pos - 1, subj->pos - 1, 1);
  }
  if (!is_eof(subj) && (d == '\r' || d == '\n')) {
    skip_line_end(subj);
    return S_make_node(subj, LEDRA_NODE_LINEBREAK);
  }
  return S_input_byte(subj, start);
}

static ledra_node *S_handle_entity(ledra_parser *, ledra_inline_parser *subj,
                                   int) {
  const int32_t start = subj->pos;
  subj->pos++;
  ledra::scoped_buffer ent(subj->allocator);
  const int32_t len = houdini_unescape_ent(
      ent.get(), subj->input.bytes + subj->pos, subj->input.length - subj->pos);
  if (len <= 0)
    return S_input_byte(subj, start);
  subj->pos += len;
  return S_make_str(subj, start, subj->pos - 1,
                    ledra_chunk_take_buffer(ent.get()));
}

// ---------------------------------------------------------------------------
// Code spans
// ---------------------------------------------------------------------------

// Looks from pos for a backtick run of exactly n bytes and returns the
// position behind it, or 0.  Every run met is recorded by length, so that
// once a search has reached the end of the subject, later openers are only
// searched for when a run of their length is known to lie ahead.
[[nodiscard]] static int32_t
S_scan_to_closing_backticks(ledra_inline_parser *subj, int32_t n) {
  if (n > LEDRA_MAXBACKTICKS)
    return 0;
  // Most subjects have no code span: the table is cleared on first use.
  if (!subj->backtick_table_set) {
    subj->backtick_table_set = true;
    for (int32_t &p : subj->backtick_positions)
      p = 0;
  }
  if (subj->backticks_scanned && subj->backtick_positions[n] <= subj->pos)
    return 0;
  const unsigned char *b = subj->input.bytes;
  const int32_t len = subj->input.length;
  int32_t i = subj->pos;
  for (;;) {
    const void *tick =
        i < len ? memchr(b + i, '`', static_cast<size_t>(len - i)) : nullptr;
    if (tick == nullptr) {
      subj->backticks_scanned = true;
      return 0;
    }
    const int32_t run_start =
        static_cast<int32_t>(static_cast<const unsigned char *>(tick) - b);
    i = run_start;
    while (i < len && b[i] == '`')
      ++i;
    const int32_t m = i - run_start;
    if (m <= LEDRA_MAXBACKTICKS)
      subj->backtick_positions[m] = run_start;
    if (m == n)
      return i;
  }
}

// The text of a code span: its content without white space at the ends,
// each inner run of white space one space.  Written into a block of the
// trimmed length, which the collapsing can only shorten.  Most spans hold
// no line end, tab or double space: up to the first one the bytes are
// copied as they stand.
static ledra_chunk S_code_span_content(ledra_mem *mem, ledra_chunk content) {
  ledra_chunk_trim(&content);
  const unsigned char *b = content.bytes;
  const int32_t len = content.length;
  auto *out = static_cast<unsigned char *>(
      ledra::mem_realloc(mem, nullptr, static_cast<size_t>(len) + 1));
  // Trimmed, the text ends in a byte that is no space, so a space always
  // has a byte after it.
  int32_t i = 0;
  for (;;) {
    // Eight bytes at a time while none is below "!" (white space is "\t",
    // "\n", "\r" and " "): x - 0x21 borrows into a byte's high bit only
    // where some byte is smaller.
    while (i + 8 <= len) {
      uint64_t x;
      memcpy(&x, b + i, 8);
      if (((x - 0x2121212121212121ULL) & ~x & 0x8080808080808080ULL) != 0)
        break;
      i += 8;
    }
    while (i < len && !ledra::is_space(b[i]))
      ++i;
    if (i < len && b[i] == ' ' && !ledra::is_space(b[i + 1])) {
      ++i;
      continue;
    }
    break;
  }
  if (i > 0)
    memcpy(out, b, static_cast<size_t>(i));
  int32_t w = i;
  bool space = false;
  for (; i < len; ++i) {
    const unsigned char c = b[i];
    if (ledra::is_space(c)) {
      if (!space)
        out[w++] = ' ';
      space = true;
    } else {
      out[w++] = c;
      space = false;
    }
  }
  out[w] = 0;
  return ledra_chunk{out, w, 1};
}

static ledra_node *S_handle_backticks(ledra_parser *, ledra_inline_parser *subj,
                                      int options) {
  const int32_t start = subj->pos;
  while (peek_char(subj) == '`')
    subj->pos++;
  const int32_t after_open = subj->pos;
  const int32_t n = after_open - start;
  const int32_t end = S_scan_to_closing_backticks(subj, n);
  if (end == 0) {
    subj->pos = after_open;
    return S_input_text(subj, after_open, after_open, start, n);
  }
  ledra_chunk content =
      ledra_chunk_slice(&subj->input, after_open, end - n - after_open);
  subj->pos = end;
  ledra_node *node =
      S_make_literal(subj, LEDRA_NODE_CODE, after_open, end - n - 1,
                     S_code_span_content(subj->allocator, content));
  S_adjust_newlines(subj, node, end - after_open, n, options);
  return node;
}

// ---------------------------------------------------------------------------
// Autolinks and raw HTML
// ---------------------------------------------------------------------------

static ledra_chunk S_clean_autolink(ledra_mem *mem, const ledra_chunk &url,
                                    bool email) {
  if (url.length == 0)
    return ledra_chunk_from_literal("");
  ledra_strbuf buf = {mem, ledra_strbuf__initbuf, 0, 0};
  if (email)
    ledra_strbuf_puts(&buf, "mailto:");
  houdini_unescape_html_f(&buf, url.bytes, url.length);
  return ledra_chunk_take_buffer(&buf);
}

// start: the "<"; length: the match behind it, with the closing ">".
static ledra_node *S_make_autolink(ledra_inline_parser *subj, int32_t start,
                                   int32_t length, bool email) {
  ledra_chunk url = ledra_chunk_slice(&subj->input, start + 1, length - 1);
  ledra_chunk_trim(&url);
  subj->pos = start + 1 + length;

  ledra_node *link = S_make_node(subj, LEDRA_NODE_LINK);
  link->variant.link.url = S_clean_autolink(subj->allocator, url, email);
  link->variant.link.title = ledra_chunk_from_literal("");
  link->start_line = link->end_line = subj->line;
  link->start_column = S_column(subj, start);
  link->end_column = S_column(subj, start + length);

  ledra::scoped_buffer unescaped(subj->allocator);
  ledra_chunk text = url;
  if (houdini_unescape_html(unescaped.get(), url.bytes, url.length))
    text = ledra_chunk_take_buffer(unescaped.get());
  ledra::link_last_child(link,
                         S_make_str(subj, start + 1, start + length - 1, text));
  return link;
}

// Scans whose body may hold any character but their terminator read on to
// the first malformed byte (or, for the liberal tag, line end) when they
// fail: every "<?" of "a <?<?<?..." and every title of "[a](b ([a](b (..."
// would scan to the end of the text.  A failed scan of one kind leaves how
// far it read; a later scan of the same kind that starts before that point
// is in the same state as the failed one once past its own opener (the
// opener's bytes are body bytes to the earlier scan), so it fails too, and
// is not run.  The one exception is a processing instruction whose opener
// "?" was the first of a run of "?" to the earlier scan: "<??>" can close
// right after the run.  Each byte is then read by at most one failed scan
// of each kind.
enum class open_ended_scan {
  raw_html_processing,
  raw_html_declaration,
  raw_html_cdata,
  raw_html_liberal,
  title_double_quoted,
  title_single_quoted,
  title_parenthesized,
  other, // not open-ended: never known to fail
};
static_assert(static_cast<size_t>(open_ended_scan::other) ==
              sizeof(ledra_inline_parser::scan_fails_before) / sizeof(int32_t));

// The slot of scan_fails_before that holds a kind (not other).
static constexpr int S_slot(open_ended_scan kind) {
  return static_cast<int>(kind);
}

// The kind of the tag whose "<" is just before pos, and where its body
// starts (-1 when the opener itself does not match).
static open_ended_scan S_raw_html_kind_at(const ledra_inline_parser *subj,
                                          int32_t pos, int32_t *body) {
  const ledra_chunk &in = subj->input;
  unsigned char c = peek_at(subj, pos);
  if (c == '?') {
    *body = pos + 1;
    return open_ended_scan::raw_html_processing;
  }
  if (c != '!')
    return open_ended_scan::other;
  if (in.length - pos >= 8 && memcmp(in.bytes + pos, "![CDATA[", 8) == 0) {
    *body = pos + 8;
    return open_ended_scan::raw_html_cdata;
  }
  int32_t i = pos + 1;
  while (peek_at(subj, i) >= 'A' && peek_at(subj, i) <= 'Z')
    ++i;
  if (i == pos + 1)
    return open_ended_scan::other;
  int32_t letters_end = i;
  // White space as HTML has it: form feed and vertical tab too.
  while (peek_at(subj, i) && strchr("\t\n\v\f\r ", peek_at(subj, i)))
    ++i;
  *body = i > letters_end ? i : -1;
  return open_ended_scan::raw_html_declaration;
}

[[nodiscard]] static bool S_known_to_fail(const ledra_inline_parser *subj,
                                          open_ended_scan kind, int32_t pos) {
  if (kind == open_ended_scan::other ||
      pos >= subj->scan_fails_before[S_slot(kind)])
    return false;
  if (kind != open_ended_scan::raw_html_processing)
    return true;
  int32_t i = pos + 1;
  while (peek_at(subj, i) == '?')
    ++i;
  ledra::count_work(static_cast<uint64_t>(i - pos));
  return peek_at(subj, i) != '>';
}

static void S_note_failure(ledra_inline_parser *subj, open_ended_scan kind,
                           int32_t body) {
  if (kind == open_ended_scan::other || body < 0)
    return;
  const ledra_chunk &in = subj->input;
  int32_t reach;
  if (kind == open_ended_scan::raw_html_liberal) {
    // The failed liberal scan read to its line's end or the first
    // malformed byte, and no further: so does this, since a look to the
    // end of the text would cost each line of a paragraph of unclosed
    // tags ("<a\n<a\n...") the rest of the paragraph.
    reach = body;
    for (int32_t n; reach < in.length && in.bytes[reach] != '\n'; reach += n) {
      n = ledra::utf8_sequence(in.bytes + reach, in.length - reach);
      if (n <= 0)
        break;
    }
    ledra::count_work(static_cast<uint64_t>(reach - body));
  } else {
    reach = body + _scan_at(ledra::_scan_wellformed, &subj->input, body);
  }
  subj->scan_fails_before[S_slot(kind)] = reach;
}

// The length of the raw HTML at pos (just after its "<"), or 0.
[[nodiscard]] static int32_t S_scan_raw_html(ledra_inline_parser *subj,
                                             int32_t pos, int options) {
  int32_t body = -1;
  open_ended_scan kind = S_raw_html_kind_at(subj, pos, &body);
  int32_t m = 0;
  if (!S_known_to_fail(subj, kind, pos)) {
    m = _scan_at(ledra::_scan_html_tag, &subj->input, pos);
    if (m == 0)
      S_note_failure(subj, kind, body);
  }
  if (m == 0 && (options & LEDRA_OPT_LIBERAL_HTML_TAG) &&
      !S_known_to_fail(subj, open_ended_scan::raw_html_liberal, pos)) {
    m = _scan_at(ledra::_scan_liberal_html_tag, &subj->input, pos);
    if (m == 0)
      S_note_failure(subj, open_ended_scan::raw_html_liberal, pos);
  }
  return m;
}

static ledra_node *
S_handle_pointy_brace(ledra_parser *, ledra_inline_parser *subj, int options) {
  const int32_t start = subj->pos;
  subj->pos++;
  int32_t m = _scan_at(ledra::_scan_autolink_uri, &subj->input, subj->pos);
  if (m > 0)
    return S_make_autolink(subj, start, m, false);
  m = _scan_at(ledra::_scan_autolink_email, &subj->input, subj->pos);
  if (m > 0)
    return S_make_autolink(subj, start, m, true);
  m = S_scan_raw_html(subj, subj->pos, options);
  if (m > 0) {
    ledra_node *node =
        S_make_literal(subj, LEDRA_NODE_HTML_INLINE, start, start + m,
                       ledra_chunk_slice(&subj->input, start, m + 1));
    subj->pos += m;
    S_adjust_newlines(subj, node, m, 1, options);
    return node;
  }
  return S_input_byte(subj, start);
}

// ---------------------------------------------------------------------------
// Smart dashes and ellipses
// ---------------------------------------------------------------------------

static ledra_node *S_handle_hyphen(ledra_parser *, ledra_inline_parser *subj,
                                   int options) {
  const bool smart = (options & LEDRA_OPT_SMART) != 0;
  const int32_t start = subj->pos;
  subj->pos++;
  if (!smart || peek_char(subj) != '-')
    return S_input_byte(subj, start);
  while (peek_char(subj) == '-')
    subj->pos++;
  const int32_t n = subj->pos - start;
  // Prefer em dashes, but never mix them with en dashes when the run can
  // be made of one kind only.
  int32_t em, en;
  if (n % 3 == 0) {
    em = n / 3;
    en = 0;
  } else if (n % 2 == 0) {
    em = 0;
    en = n / 2;
  } else if (n % 3 == 2) {
    em = (n - 2) / 3;
    en = 1;
  } else {
    em = (n - 4) / 3;
    en = 2;
  }
  ledra_strbuf buf = {subj->allocator, ledra_strbuf__initbuf, 0, 0};
  for (int32_t i = 0; i < em; ++i)
    ledra_strbuf_puts(&buf, EM_DASH);
  for (int32_t i = 0; i < en; ++i)
    ledra_strbuf_puts(&buf, EN_DASH);
  return S_make_str(subj, start, subj->pos - 1, ledra_chunk_take_buffer(&buf));
}

static ledra_node *S_handle_period(ledra_parser *, ledra_inline_parser *subj,
                                   int options) {
  const bool smart = (options & LEDRA_OPT_SMART) != 0;
  const int32_t start = subj->pos;
  subj->pos++;
  if (!smart || peek_char(subj) != '.')
    return S_input_byte(subj, start);
  subj->pos++;
  if (peek_char(subj) == '.') {
    subj->pos++;
    return S_make_const(subj, start, start + 2, ELLIPSIS);
  }
  return S_input_text(subj, start, start + 1, start, 2);
}

// ---------------------------------------------------------------------------
// Delimiter runs
// ---------------------------------------------------------------------------

static void S_bounds_forget(opener_bounds *bounds,
                            const ledra_delimiter *removed);

static void S_remove_delimiter(ledra_inline_parser *subj,
                               ledra_delimiter *delim) {
  if (delim == nullptr)
    return;
  if (subj->pairing_bounds != nullptr)
    S_bounds_forget(subj->pairing_bounds, delim);
  if (delim == subj->last_delimiter)
    subj->last_delimiter = delim->previous;
  if (delim->next)
    delim->next->previous = delim->previous;
  if (delim->previous)
    delim->previous->next = delim->next;
  subj->delimiters.give(delim);
}

static void S_push_delimiter(ledra_inline_parser *subj, unsigned char c,
                             bool can_open, bool can_close,
                             ledra_node *text_node) {
  ledra_delimiter *delim = subj->delimiters.take(subj->allocator);
  delim->delim_char = c;
  delim->can_open = can_open ? 1 : 0;
  delim->can_close = can_close ? 1 : 0;
  delim->text_node = text_node;
  delim->length = text_node->variant.literal.length;
  delim->previous = subj->last_delimiter;
  delim->next = nullptr;
  if (delim->previous)
    delim->previous->next = delim;
  subj->last_delimiter = delim;
}

// How a delimiter run sits between the characters around it.
struct run_sides {
  int32_t before; // the character before the run
  bool before_punct;
  bool after_punct;
  bool left_flanking;
  bool right_flanking;
};

// White space and punctuation as the flanking rules see them, as bits.
// The neighbours of a run are nearly always ASCII, answered by the byte
// table; Unicode's classes are looked up only for the others.
enum : uint8_t { S_FLANK_SPACE = 1, S_FLANK_PUNCT = 2 };

constexpr ledra::byte_table<uint8_t> S_make_flank_table() {
  ledra::byte_table<uint8_t> t{};
  for (int c = 0; c < 0x80; ++c) {
    const unsigned char k = ledra::ctype_class[static_cast<unsigned char>(c)];
    t.at[c] = (k == ledra::CLASS_SPACE || c == '\f') ? S_FLANK_SPACE
              : k == ledra::CLASS_PUNCT              ? S_FLANK_PUNCT
                                                     : 0;
  }
  return t;
}

constexpr ledra::byte_table<uint8_t> S_FLANK_CLASS = S_make_flank_table();
static_assert(S_FLANK_CLASS['\f'] == S_FLANK_SPACE &&
              S_FLANK_CLASS['\v'] == 0 && S_FLANK_CLASS['*'] == S_FLANK_PUNCT &&
              S_FLANK_CLASS['a'] == 0 && S_FLANK_CLASS[0xA0] == 0);

static inline uint8_t S_flank_class(int32_t c) {
  if (c < 0x80)
    return S_FLANK_CLASS[static_cast<unsigned char>(c)];
  return (ledra_utf8proc_is_space(c) ? S_FLANK_SPACE : 0) |
         (ledra_utf8proc_is_punctuation(c) ? S_FLANK_PUNCT : 0);
}

// Consumes up to max_count bytes c at pos and classifies the run by the
// characters around it.  Bytes marked in skip are looked through, and one
// at the subject's edge counts as a line end.
static inline int32_t S_scan_run(ledra_inline_parser *subj, unsigned char c,
                                 int32_t max_count, const bool *skip,
                                 run_sides *sides) {
  const unsigned char *b = subj->input.bytes;
  const int32_t len = subj->input.length;
  const int32_t start = subj->pos;
  int32_t before = '\n';
  int32_t after = '\n';

  if (start > 0) {
    int32_t p = start - 1;
    if (b[p] < 0x80 && !skip[b[p]]) {
      before = b[p];
    } else {
      while (p > 0 && ((b[p] >> 6) == 2 || skip[b[p]]))
        --p;
      if (ledra_utf8proc_iterate(b + p, start - p, &before) == -1 ||
          (before < 256 && skip[before]))
        before = '\n';
    }
  }

  const int32_t limit = max_count < len - start ? start + max_count : len;
  int32_t p = start;
  while (p < limit && b[p] == c)
    ++p;
  subj->pos = p;
  const int32_t n = p - start;

  while (p < len && skip[b[p]])
    ++p;
  if (p < len) {
    if (b[p] < 0x80)
      after = b[p];
    else if (ledra_utf8proc_iterate(b + p, len - p, &after) == -1 ||
             (after < 256 && skip[after]))
      after = '\n';
  }

  const uint8_t before_class = S_flank_class(before);
  const uint8_t after_class = S_flank_class(after);
  const bool before_space = (before_class & S_FLANK_SPACE) != 0;
  const bool after_space = (after_class & S_FLANK_SPACE) != 0;
  sides->before = before;
  sides->before_punct = (before_class & S_FLANK_PUNCT) != 0;
  sides->after_punct = (after_class & S_FLANK_PUNCT) != 0;
  sides->left_flanking = !after_space && (!sides->after_punct || before_space ||
                                          sides->before_punct);
  sides->right_flanking = !before_space && (!sides->before_punct ||
                                            after_space || sides->after_punct);
  return n;
}

// Scans the run at pos (one byte for quotes) and decides whether it can
// open and close: the flanking rules plus those of "_" and of quotes.
static int32_t S_scan_delims(ledra_inline_parser *subj, unsigned char c,
                             bool *can_open, bool *can_close) {
  const bool quote = c == '\'' || c == '"';
  run_sides sides;
  const int32_t n =
      S_scan_run(subj, c, quote ? 1 : INT32_MAX, subj->chars->skip, &sides);
  if (c == '_') {
    *can_open =
        sides.left_flanking && (!sides.right_flanking || sides.before_punct);
    *can_close =
        sides.right_flanking && (!sides.left_flanking || sides.after_punct);
  } else if (quote) {
    *can_open = sides.left_flanking && !sides.right_flanking &&
                sides.before != ']' && sides.before != ')';
    *can_close = sides.right_flanking;
  } else {
    *can_open = sides.left_flanking;
    *can_close = sides.right_flanking;
  }
  return n;
}

static ledra_node *S_handle_delim(ledra_parser *, ledra_inline_parser *subj,
                                  int options) {
  const unsigned char c = peek_char(subj);
  const bool smart = (options & LEDRA_OPT_SMART) != 0;
  const int32_t start = subj->pos;
  bool can_open = false;
  bool can_close = false;
  const int32_t n = S_scan_delims(subj, c, &can_open, &can_close);
  const bool quote = c == '\'' || c == '"';

  const bool pushed = (can_open || can_close) && (!quote || smart);
  ledra_chunk text;
  if (smart && c == '\'')
    text = ledra_chunk_from_literal(RIGHT_SINGLE_QUOTE);
  else if (smart && c == '"')
    text = ledra_chunk_from_literal(can_close ? RIGHT_DOUBLE_QUOTE
                                              : LEFT_DOUBLE_QUOTE);
  else if (!pushed)
    // A run that can neither open nor close is plain text.
    return S_input_text(subj, start, subj->pos - 1, start, n);
  else
    text = ledra_chunk_slice(&subj->input, start, n);
  ledra_node *node = S_make_str(subj, start, subj->pos - 1, text);
  if (pushed)
    S_push_delimiter(subj, c, can_open, can_close, node);
  return node;
}

// ---------------------------------------------------------------------------
// Emphasis
// ---------------------------------------------------------------------------

// The first inline extension that claims c as a special character.
static ledra_syntax_extension *S_extension_for_char(ledra_parser *parser,
                                                    unsigned char c) {
  if (parser == nullptr)
    return nullptr;
  for (ledra_syntax_extension *ext :
       ledra::extensions(parser->inline_extensions))
    for (unsigned char claimed : ledra::special_chars(ext))
      if (claimed == c)
        return ext;
  return nullptr;
}

// A smart quote of the usual shape: a single straight quote makes a text
// node of 3 bytes (the curly quote).
static constexpr int32_t SMART_QUOTE_LENGTH = 3;

static bool S_is_plain_quote(const ledra_delimiter *d) {
  return d->length == SMART_QUOTE_LENGTH;
}

// Smart quotes never remove the delimiters between a pair, so a quote
// closer's search could walk past every opener of other characters, again
// for each closer.  The pass therefore remembers, per quote character, the
// nearest plain opener (one that can open and not close, of the usual
// length) below the walk.  Whenever that may be wrong (a delimiter of
// another shape, a removal it cannot follow, an extension hook) it is
// forgotten and the next closer searches the stack as usual.
class quote_cache {
public:
  // Whether the cache answers the search of closer: a plain closer that
  // cannot open, while the cache is known.
  bool answers(const ledra_delimiter *closer) const {
    return known_ && !closer->can_open && S_is_plain_quote(closer);
  }
  // The nearest plain opener, or null for none (valid when it answers).
  ledra_delimiter *opener() const { return opener_; }
  // The walk passed an opener that cannot close; only a plain one is known
  // to be the nearest for the closers after it.
  void passed_opener(ledra_delimiter *d) {
    opener_ = d;
    known_ = S_is_plain_quote(d);
  }
  // opener is now the nearest plain opener (null: there is none).
  void remember(ledra_delimiter *opener) {
    opener_ = opener;
    known_ = true;
  }
  void forget() { known_ = false; }
  void forget_if(const ledra_delimiter *removed) {
    if (opener_ == removed)
      known_ = false;
  }

private:
  ledra_delimiter *opener_ = nullptr;
  bool known_ = true;
};

struct quote_caches {
  quote_cache single_quote;
  quote_cache double_quote;

  quote_cache *for_char(unsigned char c) {
    return c == '"' ? &double_quote : &single_quote;
  }
  void forget() {
    single_quote.forget();
    double_quote.forget();
  }
  void forget_if(const ledra_delimiter *removed) {
    single_quote.forget_if(removed);
    double_quote.forget_if(removed);
  }
};

// Below a cell's entry no opener for such a closer exists, because an
// earlier search from above already failed; it keeps runs of unmatched
// closers linear.  The row is the closer's length modulo 3, plus 3 when it
// can also open: the rule of three binds only closers that can open, so a
// failed search by one of those says nothing to a closer that cannot open
// (in "**foo*bar****" the "*" finds no opener, yet the final run still
// closes the "**").  A character's cells are set on its first closer only,
// so a subject with a few delimiters does not pay for filling the table.
class opener_bounds {
public:
  explicit opener_bounds(ledra_delimiter *stack_bottom)
      : stack_bottom_(stack_bottom) {}

  // The cell bounding the search of closer.  Characters above 127 have
  // none: their searches simply run down to the stack bottom.
  ledra_delimiter **cell_for(const ledra_delimiter *closer) {
    const unsigned char c = closer->delim_char;
    if (c >= 128)
      return nullptr;
    const uint64_t bit = uint64_t{1} << (c & 63);
    uint64_t &set = set_[c >> 6];
    if (!(set & bit)) {
      set |= bit;
      chars_[chars_set_++] = c;
      for (auto &row : cells_)
        row[c] = stack_bottom_;
    }
    const uint32_t row =
        static_cast<uint32_t>(closer->length) % 3 + (closer->can_open ? 3 : 0);
    return &cells_[row][c];
  }

  // Called before removed leaves the stack.  A pair takes out every
  // delimiter between its opener and its closer, and an extension's hook may
  // take out any; a cell left pointing at one of them would never be met
  // again, and every later search of its kind would run down to the stack
  // bottom (quadratic in the number of closers).  Everything at or below
  // removed was searched already, so the one below it bounds the same.
  // Costs six comparisons per character in use.
  void forget(const ledra_delimiter *removed) {
    for (int32_t i = 0; i < chars_set_; i++)
      for (auto &row : cells_)
        if (row[chars_[i]] == removed)
          row[chars_[i]] = removed->previous;
  }

private:
  ledra_delimiter *stack_bottom_;
  ledra_delimiter *cells_[6][128];
  uint64_t set_[2] = {}; // which characters' cells are set, one bit each
  unsigned char chars_[128];
  int32_t chars_set_ = 0;
};

static void S_bounds_forget(opener_bounds *bounds,
                            const ledra_delimiter *removed) {
  bounds->forget(removed);
}

// The nearest opener below closer, above bound, that closer may pair with;
// null when there is none.
[[nodiscard]] static ledra_delimiter *
S_find_opener(const ledra_delimiter *closer,
              const ledra_delimiter *stack_bottom,
              const ledra_delimiter *bound) {
  const unsigned char c = closer->delim_char;
  for (ledra_delimiter *opener = closer->previous;
       opener != nullptr && opener != stack_bottom && opener != bound;
       opener = opener->previous) {
    if (opener->can_open && opener->delim_char == c) {
      // A run that can both open and close does not pair with one whose
      // length makes the sum a multiple of 3 (CommonMark rule 9).
      const bool both_ways = closer->can_open || opener->can_close;
      if (!both_ways || (opener->length + closer->length) % 3 != 0)
        return opener;
    }
    ledra::count_work(1);
  }
  return nullptr;
}

// Wraps the nodes between a matched opener and closer into emphasis and
// returns the closer to look at next.
static ledra_delimiter *S_insert_emph(ledra_inline_parser *subj,
                                      ledra_delimiter *opener,
                                      ledra_delimiter *closer,
                                      quote_caches *quotes) {
  ledra_node *opener_text = opener->text_node;
  ledra_node *closer_text = closer->text_node;
  int32_t opener_left = opener_text->variant.literal.length;
  int32_t closer_left = closer_text->variant.literal.length;
  const int32_t use = (opener_left >= 2 && closer_left >= 2) ? 2 : 1;

  // All characters of a run are equal, so using some only shortens it.
  opener_left -= use;
  closer_left -= use;
  opener_text->variant.literal.length = opener_left;
  closer_text->variant.literal.length = closer_left;

  ledra_delimiter *delim = closer->previous;
  while (delim != nullptr && delim != opener) {
    ledra_delimiter *below = delim->previous;
    quotes->forget_if(delim);
    S_remove_delimiter(subj, delim);
    delim = below;
  }

  ledra_node *emph =
      S_make_node(subj, use == 1 ? LEDRA_NODE_EMPH : LEDRA_NODE_STRONG);
  S_move_siblings(opener_text, closer_text, emph);
  ledra::link_after(opener_text, emph);
  emph->start_line = emph->end_line = subj->line;
  emph->start_column = opener_text->start_column;
  emph->end_column = closer_text->end_column;

  if (opener_left == 0) {
    ledra_node_free(opener_text);
    S_remove_delimiter(subj, opener);
  }
  if (closer_left == 0) {
    ledra_node_free(closer_text);
    ledra_delimiter *next = closer->next;
    S_remove_delimiter(subj, closer);
    return next;
  }
  return closer;
}

// Curls a quote closer and its opener (null: none) and returns the closer
// to look at next.  from_cache: the opener came from the cache.
static ledra_delimiter *S_resolve_quote(ledra_inline_parser *subj,
                                        ledra_delimiter *opener,
                                        ledra_delimiter *closer,
                                        quote_cache *cache, bool from_cache) {
  const bool is_double = closer->delim_char == '"';
  const bool closer_opens = closer->can_open != 0;
  const bool closer_plain = !closer_opens && S_is_plain_quote(closer);
  S_set_const_literal(closer->text_node,
                      is_double ? RIGHT_DOUBLE_QUOTE : RIGHT_SINGLE_QUOTE);
  if (opener)
    S_set_const_literal(opener->text_node,
                        is_double ? LEFT_DOUBLE_QUOTE : LEFT_SINGLE_QUOTE);
  ledra_delimiter *next = closer->next;
  // The opener stays for later closers.  A matched closer that cannot open
  // will never be looked at again; left on the stack, a long run of
  // closers after one opener would make every search walk past all of
  // them (quadratic in the number of quotes).
  if (opener && !closer_opens)
    S_remove_delimiter(subj, closer);
  if (closer_opens)
    cache->forget();
  else if (opener && !from_cache && closer_plain && !opener->can_close &&
           S_is_plain_quote(opener))
    cache->remember(opener);
  return next;
}

// Hands a closer and its opener to the extension that claims their
// character; paired is cleared when the extension does not pair them.
// Returns the closer to look at next.
static ledra_delimiter *
S_pair_by_extension(ledra_syntax_extension *extension, ledra_parser *parser,
                    ledra_inline_parser *subj, ledra_delimiter *opener,
                    ledra_delimiter *closer, quote_caches *quotes,
                    bool *paired) {
  if (opener == nullptr || extension->insert_inline_from_delim == nullptr) {
    *paired = false;
    return closer->next;
  }
  // The hook may remove any delimiter and resume anywhere, and leave text
  // nodes side by side.
  quotes->forget();
  subj->texts_adjacent = true;
  return extension->insert_inline_from_delim(extension, parser, subj, opener,
                                             closer);
}

// After the search from closer found no opener: later searches of closers
// of its kind stop where this one started, and a closer that cannot open is
// dropped.
static void S_note_unpaired(ledra_inline_parser *subj, ledra_delimiter *closer,
                            ledra_delimiter **bound_cell, quote_cache *cache) {
  if (bound_cell)
    *bound_cell = closer->previous;
  // Plain quote closers are bounded by the row-0 cell just set: no opener
  // below it can be found any more.
  if (cache && !closer->can_open &&
      static_cast<uint32_t>(closer->length) % 3 == 0)
    cache->remember(nullptr);
  // A closer that cannot open will never be used: drop it now.
  if (!closer->can_open)
    S_remove_delimiter(subj, closer);
}

// Pairs the delimiters above stack_bottom, of which there is at least one,
// then removes them all.
static void S_pair_delimiters(ledra_parser *parser, ledra_inline_parser *subj,
                              ledra_delimiter *stack_bottom) {
  opener_bounds bounds(stack_bottom);
  opener_bounds *outer_bounds = subj->pairing_bounds;
  subj->pairing_bounds = &bounds;
  quote_caches quotes;
  // Without inline extensions no character is claimed: the per-closer
  // search of their lists is skipped.
  const bool extended = parser != nullptr && parser->inline_extensions;

  ledra_delimiter *closer = subj->last_delimiter;
  while (closer != nullptr && closer->previous != stack_bottom)
    closer = closer->previous;

  while (closer != nullptr) {
    const unsigned char c = closer->delim_char;
    ledra_syntax_extension *extension =
        extended ? S_extension_for_char(parser, c) : nullptr;
    const bool quote = extension == nullptr && (c == '\'' || c == '"');
    quote_cache *cache = quote ? quotes.for_char(c) : nullptr;
    if (!closer->can_close) {
      if (cache && closer->can_open)
        cache->passed_opener(closer);
      closer = closer->next;
      continue;
    }

    ledra_delimiter **bound_cell = bounds.cell_for(closer);
    const bool from_cache = cache && cache->answers(closer);
    ledra_delimiter *opener =
        from_cache ? cache->opener()
                   : S_find_opener(closer, stack_bottom,
                                   bound_cell ? *bound_cell : stack_bottom);
    bool paired = opener != nullptr;

    ledra_delimiter *searched = closer;
    if (extension)
      closer = S_pair_by_extension(extension, parser, subj, opener, closer,
                                   &quotes, &paired);
    else if (c == '*' || c == '_')
      closer =
          opener ? S_insert_emph(subj, opener, closer, &quotes) : closer->next;
    else if (quote)
      closer = S_resolve_quote(subj, opener, closer, cache, from_cache);
    else
      closer = closer->next;

    if (!paired)
      S_note_unpaired(subj, searched, bound_cell, cache);
  }

  subj->pairing_bounds = outer_bounds;
  while (subj->last_delimiter != nullptr &&
         subj->last_delimiter != stack_bottom)
    S_remove_delimiter(subj, subj->last_delimiter);
}

// Pairs the delimiters above stack_bottom (null: the whole stack), then
// removes them all.  Most calls (every paragraph, every link) have nothing
// to pair: they cost one comparison, and no table is set up.
static inline void S_process_emphasis(ledra_parser *parser,
                                      ledra_inline_parser *subj,
                                      ledra_delimiter *stack_bottom) {
  if (subj->last_delimiter != stack_bottom)
    S_pair_delimiters(parser, subj, stack_bottom);
}

// ---------------------------------------------------------------------------
// Brackets: links, images, footnote references
// ---------------------------------------------------------------------------

static void S_push_bracket(ledra_inline_parser *subj, bool image,
                           ledra_node *text_node) {
  ledra_bracket *b = subj->brackets.take(subj->allocator);
  if (subj->last_bracket)
    subj->last_bracket->bracket_after = true;
  b->previous = subj->last_bracket;
  b->previous_delimiter = subj->last_delimiter;
  b->text_node = text_node;
  b->position = subj->pos;
  b->fragments = subj->fragments;
  b->image = image;
  b->active = true;
  b->bracket_after = false;
  subj->last_bracket = b;
  subj->active_openers[image ? 1 : 0]++;
}

static void S_pop_bracket(ledra_inline_parser *subj) {
  ledra_bracket *b = subj->last_bracket;
  if (b == nullptr)
    return;
  subj->last_bracket = b->previous;
  if (b->active)
    subj->active_openers[b->image ? 1 : 0]--;
  subj->brackets.give(b);
}

static ledra_node *S_handle_open_bracket(ledra_parser *,
                                         ledra_inline_parser *subj, int) {
  subj->pos++;
  ledra_node *node =
      S_make_str(subj, subj->pos - 1, subj->pos - 1,
                 ledra_chunk_slice(&subj->input, subj->pos - 1, 1));
  S_push_bracket(subj, false, node);
  return node;
}

static ledra_node *S_handle_bang(ledra_parser *, ledra_inline_parser *subj,
                                 int) {
  const int32_t start = subj->pos;
  subj->pos++;
  // "![^" stays "!" and a link opener, so that a footnote reference
  // right after an exclamation mark is still found.
  if (peek_char(subj) == '[' && peek_at(subj, subj->pos + 1) != '^') {
    subj->pos++;
    ledra_node *node = S_make_str(subj, start, start + 1,
                                  ledra_chunk_slice(&subj->input, start, 2));
    S_push_bracket(subj, true, node);
    return node;
  }
  return S_input_byte(subj, start);
}

// The length of the link title at pos, or 0.
[[nodiscard]] static int32_t S_scan_title(ledra_inline_parser *subj,
                                          int32_t pos) {
  open_ended_scan kind;
  switch (peek_at(subj, pos)) {
  case '"':
    kind = open_ended_scan::title_double_quoted;
    break;
  case '\'':
    kind = open_ended_scan::title_single_quoted;
    break;
  case '(':
    kind = open_ended_scan::title_parenthesized;
    break;
  default:
    return 0;
  }
  if (S_known_to_fail(subj, kind, pos))
    return 0;
  int32_t m = _scan_at(ledra::_scan_link_title, &subj->input, pos);
  if (m == 0)
    S_note_failure(subj, kind, pos + 1);
  return m;
}

// An inline link after "](": destination, optional title, ")".
// On success pos is behind the ")" and url and title are set.
[[nodiscard]] static bool S_inline_link(ledra_inline_parser *subj,
                                        int32_t after, ledra_chunk *url,
                                        ledra_chunk *title) {
  ledra_chunk *input = &subj->input;
  const int32_t dest =
      after + 1 + _scan_at(ledra::_scan_spacechars, input, after + 1);
  ledra_chunk raw_url = {nullptr, 0, 0};
  const int32_t n = ledra::scan_link_destination(input, dest, &raw_url);
  if (n < 0)
    return false;
  const int32_t end_url = dest + n;
  const int32_t start_title =
      end_url + _scan_at(ledra::_scan_spacechars, input, end_url);
  // A title must be separated from the destination by white space.
  const int32_t end_title = start_title == end_url
                                ? start_title
                                : start_title + S_scan_title(subj, start_title);
  const int32_t end_all =
      end_title + _scan_at(ledra::_scan_spacechars, input, end_title);
  if (peek_at(subj, end_all) != ')')
    return false;
  subj->pos = end_all + 1;
  *url = ledra_clean_url(subj->allocator, &raw_url);
  ledra_chunk raw_title =
      ledra_chunk_slice(input, start_title, end_title - start_title);
  *title = ledra_clean_title(subj->allocator, &raw_title);
  return true;
}

// A footnote reference "[^label]": the bracket holds exactly one text node
// starting with a caret.  Returns false, changing nothing, otherwise.
[[nodiscard]] static bool S_footnote_reference(ledra_parser *parser,
                                               ledra_inline_parser *subj,
                                               ledra_bracket *opener,
                                               int32_t after) {
  // The label is one text run: a single construct read between the
  // brackets (runs of several pieces of text are one node already).
  ledra_node *label_node = opener->text_node->next;
  if (subj->fragments != opener->fragments + 2 || label_node == nullptr ||
      label_node->type != LEDRA_NODE_TEXT || label_node->next != nullptr)
    return false;
  const ledra_chunk &lit = label_node->variant.literal;
  if (lit.length < 2 || lit.bytes[0] != '^')
    return false;

  subj->pos = after;
  // The label node, perhaps the open text, is freed below.
  subj->open_text = nullptr;
  ledra_node *fnref = S_make_node(subj, LEDRA_NODE_FOOTNOTE_REFERENCE);
  ledra_chunk label = ledra_chunk_slice(&lit, 1, lit.length - 1);
  // The label's text node is freed below; only input bytes may be borrowed.
  fnref->variant.literal =
      lit.owned ? ledra_chunk_clone(subj->allocator, &label) : label;
  fnref->start_line = fnref->end_line = subj->line;
  fnref->start_column = opener->text_node->start_column;
  fnref->end_column = S_column(subj, subj->pos - 1);
  ledra::link_before(opener->text_node, fnref);
  ledra_node_free(label_node);
  ledra_node_free(opener->text_node);
  S_process_emphasis(parser, subj, opener->previous_delimiter);
  S_pop_bracket(subj);
  return true;
}

// A reference link after the brackets from opener to close: full ("[t][l]"),
// collapsed ("[t][]") or shortcut ("[t]").  On success url and title are
// the definition's and pos is behind the link.
[[nodiscard]] static bool S_reference_link(ledra_inline_parser *subj,
                                           const ledra_bracket *opener,
                                           int32_t close, int32_t after,
                                           ledra_chunk *url,
                                           ledra_chunk *title) {
  subj->pos = after;
  ledra_chunk label = {nullptr, 0, 0};
  bool have_label = ledra::link_label(subj, &label);
  if (!have_label)
    subj->pos = after;
  // Shortcut and collapsed forms use the bracket text itself, unless
  // another bracket opened inside it (the text is then no label).
  if ((!have_label || label.length == 0) && !opener->bracket_after) {
    label = ledra_chunk_slice(&subj->input, opener->position,
                              close - opener->position);
    have_label = true;
  }
  ledra_map_entry *entry =
      have_label ? ledra_map_lookup(subj->reference_map, &label) : nullptr;
  if (entry == nullptr)
    return false;
  auto *ref = reinterpret_cast<ledra_reference *>(entry);
  // An empty destination or title stays empty, as an inline link's does:
  // no block is made for it.
  if (ref->url.length > 0)
    *url = ledra_chunk_clone(subj->allocator, &ref->url);
  if (ref->title.length > 0)
    *title = ledra_chunk_clone(subj->allocator, &ref->title);
  return true;
}

// Links cannot contain links: once a link is made, the link openers around
// it can no longer make links (images may still hold links).  The walk
// stops at the first opener already inactive, below which all are.
static void S_deactivate_link_openers(ledra_inline_parser *subj) {
  for (ledra_bracket *b = subj->last_bracket; b; b = b->previous) {
    ledra::count_work(1);
    if (b->image)
      continue;
    if (!b->active)
      break;
    b->active = false;
    subj->active_openers[0]--;
  }
}

static ledra_node *S_handle_close_bracket(ledra_parser *parser,
                                          ledra_inline_parser *subj, int) {
  const int32_t close = subj->pos;
  subj->pos++;
  const int32_t after = subj->pos;

  ledra_bracket *opener = subj->last_bracket;
  if (opener == nullptr)
    return S_input_byte(subj, close);
  if (!opener->active) {
    S_pop_bracket(subj);
    return S_input_byte(subj, close);
  }
  const bool is_image = opener->image;

  ledra_chunk url = {nullptr, 0, 0};
  ledra_chunk title = {nullptr, 0, 0};
  bool matched =
      peek_char(subj) == '(' && S_inline_link(subj, after, &url, &title);

  if (!matched)
    matched = S_reference_link(subj, opener, close, after, &url, &title);

  if (!matched) {
    if (parser && (parser->options & LEDRA_OPT_FOOTNOTES) &&
        S_footnote_reference(parser, subj, opener, after))
      return nullptr;
    S_pop_bracket(subj);
    subj->pos = after;
    return S_input_byte(subj, close);
  }

  // The nodes since the opener move into the link, the open text with them.
  subj->open_text = nullptr;
  ledra_node *link =
      S_make_node(subj, is_image ? LEDRA_NODE_IMAGE : LEDRA_NODE_LINK);
  link->variant.link.url = url;
  link->variant.link.title = title;
  link->start_line = link->end_line = subj->line;
  link->start_column = opener->text_node->start_column;
  link->end_column = S_column(subj, subj->pos - 1);
  ledra::link_before(opener->text_node, link);
  S_move_siblings(opener->text_node, nullptr, link);
  ledra_node_free(opener->text_node);

  S_process_emphasis(parser, subj, opener->previous_delimiter);
  S_pop_bracket(subj);
  if (!is_image)
    S_deactivate_link_openers(subj);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Dispatch: the constructs by first byte, and the text runs between them
// ---------------------------------------------------------------------------

using inline_handler = ledra_node *(*)(ledra_parser *parser,
                                       ledra_inline_parser *subj, int options);

// When a rule's byte ends a text run, so that the rule gets to see it.
enum class text_end : uint8_t {
  always,
  when_smart, // only with smart punctuation: otherwise the byte is text,
              // though a run that starts with it still goes to the rule
};

struct inline_rule {
  unsigned char byte;
  text_end ends_text;
  inline_handler handle;
};

constexpr inline_rule S_inline_rules[] = {
    {'\n', text_end::always, S_handle_newline},
    {'\r', text_end::always, S_handle_newline},
    {'`', text_end::always, S_handle_backticks},
    {'\\', text_end::always, S_handle_backslash},
    {'&', text_end::always, S_handle_entity},
    {'<', text_end::always, S_handle_pointy_brace},
    {'*', text_end::always, S_handle_delim},
    {'_', text_end::always, S_handle_delim},
    {'\'', text_end::when_smart, S_handle_delim},
    {'"', text_end::when_smart, S_handle_delim},
    {'-', text_end::when_smart, S_handle_hyphen},
    {'.', text_end::when_smart, S_handle_period},
    {'[', text_end::always, S_handle_open_bracket},
    {'!', text_end::always, S_handle_bang},
    {']', text_end::always, S_handle_close_bracket},
};

// The rule of each byte; null for bytes that start a text run (or an
// inline extension's construct).
static constexpr auto S_HANDLERS = [] {
  ledra::byte_table<inline_handler> handlers{};
  for (const inline_rule &rule : S_inline_rules)
    handlers.at[rule.byte] = rule.handle;
  return handlers;
}();

static constexpr ledra::byte_table<bool> S_bytes_ending_text(text_end when) {
  ledra::byte_table<bool> table{};
  for (const inline_rule &rule : S_inline_rules)
    if (rule.ends_text == when)
      table.at[rule.byte] = true;
  return table;
}

// Bytes that end a text run.  A parser's inline extensions add theirs to
// the parser's own copy for the time of a document's inline pass.
static constexpr ledra::byte_table<bool> BUILTIN_SPECIAL_CHARS =
    S_bytes_ending_text(text_end::always);
// The tables of a subject parsed without a parser: built-in marks only.
static constexpr ledra_inline_chars BUILTIN_CHARS = [] {
  ledra_inline_chars chars{};
  for (int c = 0; c < 256; ++c) {
    chars.special[c] = BUILTIN_SPECIAL_CHARS.at[c];
    chars.offered[c] = ~uint32_t{0};
  }
  return chars;
}();
// Bytes that also end a text run when smart punctuation is on.
static constexpr ledra::byte_table<bool> SMART_PUNCT_CHARS =
    S_bytes_ending_text(text_end::when_smart);

static_assert(BUILTIN_SPECIAL_CHARS.count(true) == 11);
static_assert(BUILTIN_SPECIAL_CHARS['`']);
static_assert(!BUILTIN_SPECIAL_CHARS['-']);
static_assert(BUILTIN_CHARS.special[static_cast<unsigned char>('*')] &&
              !BUILTIN_CHARS.skip[static_cast<unsigned char>('*')]);
static_assert(SMART_PUNCT_CHARS.count(true) == 4);
static_assert(SMART_PUNCT_CHARS['.'] && !SMART_PUNCT_CHARS['*']);

void ledra_inline_chars_init(ledra_inline_chars *chars) {
  *chars = BUILTIN_CHARS;
}

void ledra_inlines_add_special_character(ledra_inline_chars *chars,
                                         unsigned char c, bool emphasis) {
  if (!chars->special[c])
    chars->added_specials++;
  chars->special[c] = true;
  if (emphasis)
    chars->skip[c] = true;
}

void ledra_inlines_remove_special_character(ledra_inline_chars *chars,
                                            unsigned char c) {
  if (chars->special[c] && !BUILTIN_CHARS.special[c])
    chars->added_specials--;
  chars->special[c] = BUILTIN_CHARS.special[c];
  chars->skip[c] = BUILTIN_CHARS.skip[c];
}

void ledra_inlines_offer_bytes(ledra_inline_chars *chars,
                               ledra_llist *extensions, int offer) {
  int count = 0;
  for (ledra_llist *cell = extensions; cell; cell = cell->next)
    ++count;
  // Past OFFER_BITS extensions every byte goes to all of them.
  offer = offer && count <= OFFER_BITS;
  for (uint32_t &bits : chars->offered)
    bits = offer ? 0 : ~uint32_t{0};
  chars->offer_count = offer ? count : 0;
  if (!offer)
    return;
  int i = 0;
  for (ledra_syntax_extension *ext : ledra::extensions(extensions)) {
    chars->offered_to[i] = ext;
    const uint32_t bit = uint32_t{1} << i++;
    if (!ext->special_inline_chars) {
      for (uint32_t &bits : chars->offered)
        bits |= bit;
      continue;
    }
    for (unsigned char byte : ledra::special_chars(ext))
      chars->offered[byte] |= bit;
  }
}

void ledra::init_subject(ledra_inline_parser *subj, ledra_mem *mem,
                         const ledra_inline_chars *chars,
                         const ledra_chunk &input, int32_t line,
                         int32_t block_offset, ledra_map *refmap) {
  subj->allocator = mem;
  subj->chars = chars ? chars : &BUILTIN_CHARS;
  subj->input = input;
  subj->line = line;
  subj->pos = 0;
  subj->block_offset = block_offset;
  subj->column_offset = 0;
  subj->reference_map = refmap;
  subj->block = nullptr;
  subj->open_text = nullptr;
  subj->fragments = 0;
  subj->texts_adjacent = false;
  subj->last_delimiter = nullptr;
  subj->pairing_bounds = nullptr;
  subj->last_bracket = nullptr;
  subj->delimiters.init();
  subj->brackets.init();
  subj->active_openers[0] = subj->active_openers[1] = 0;
  subj->backtick_table_set = false;
  subj->backticks_scanned = false;
  for (int32_t &p : subj->scan_fails_before)
    p = 0;
}

#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
// The built-in bytes that end a text run, as the vector scan tests them:
// eight single bytes and the range "[" to "]".
constexpr unsigned char TEXT_STOPS[] = {'\n', '\r', '`', '&',
                                        '<',  '*',  '_', '!'};
constexpr unsigned char TEXT_STOP_RANGE_FIRST = '[';
constexpr unsigned char TEXT_STOP_RANGE_LAST = ']';

constexpr bool S_text_stops_match() {
  for (int c = 0; c < 256; ++c) {
    bool stop = c >= TEXT_STOP_RANGE_FIRST && c <= TEXT_STOP_RANGE_LAST;
    for (unsigned char s : TEXT_STOPS)
      stop = stop || c == s;
    if (stop != BUILTIN_SPECIAL_CHARS.at[c])
      return false;
  }
  return true;
}
static_assert(S_text_stops_match(),
              "the vector scan stops at exactly the built-in special bytes");

// A mask of the lanes of the sixteen bytes at p that end a text run.
static inline unsigned S_text_stop_lanes(const unsigned char *p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
  hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('`')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
  hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('*'))));
  hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('!'))));
  hit = _mm_or_si128(hit, ledra::bytes_in_range(v, TEXT_STOP_RANGE_FIRST,
                                                TEXT_STOP_RANGE_LAST));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// End of the text run that starts at pos: the next byte (after pos itself)
// that some construct may start at.
static int32_t S_find_special_char(const ledra_inline_parser *subj,
                                   int options) {
  const unsigned char *b = subj->input.bytes;
  const int32_t len = subj->input.length;
  int32_t n = subj->pos + 1;
  const bool *special = subj->chars->special;
  // Smart punctuation, which needs a second table, gets a loop of its own.
  if (options & LEDRA_OPT_SMART) {
    while (n < len && !special[b[n]] && !SMART_PUNCT_CHARS[b[n]])
      ++n;
    return n;
  }
  // Most runs are short: their first four bytes are tested by table.
  if (n + 4 <= len) {
    if (special[b[n]] | special[b[n + 1]] | special[b[n + 2]] |
        special[b[n + 3]]) {
      while (!special[b[n]])
        ++n;
      return n;
    }
    n += 4;
  }
#if defined(__SSE2__) && !defined(LEDRA_PORTABLE_SCAN)
  // Without extension bytes the stops are the built-in set, found sixteen
  // bytes at a time; a subject of at least sixteen bytes has its last
  // block read as the one ending at len, the lanes already passed masked
  // off.
  if (subj->chars->added_specials == 0 && len >= 16)
    return ledra::find_marked(b, n, len, S_text_stop_lanes);
#endif
  while (n + 4 <= len && !(special[b[n]] | special[b[n + 1]] |
                           special[b[n + 2]] | special[b[n + 3]]))
    n += 4;
  while (n < len && !special[b[n]])
    ++n;
  return n;
}

static ledra_node *S_handle_text(ledra_inline_parser *subj, int options) {
  const int32_t start = subj->pos;
  const int32_t end = S_find_special_char(subj, options);
  ledra_chunk text = ledra_chunk_slice(&subj->input, start, end - start);
  subj->pos = end;
  // Spaces before a line end belong to no node (two of them make the
  // break a hard one).
  const unsigned char stop = peek_at(subj, end);
  if (end < subj->input.length && (stop == '\n' || stop == '\r'))
    ledra_chunk_trim_right(&text);
  return S_input_text(subj, start, end - 1, start, text.length);
}

// ---------------------------------------------------------------------------
// Main loop
// ---------------------------------------------------------------------------

// Offers the byte to the inline extensions; the first node made wins.
static ledra_node *S_try_extensions(ledra_parser *parser, ledra_node *parent,
                                    unsigned char c,
                                    ledra_inline_parser *subj) {
  if (parser == nullptr)
    return nullptr;
  // Only the extensions the byte is offered to are asked: most bytes that
  // begin a text run, none.
  const uint32_t offered = subj->chars->offered[c];
  if (offered == 0)
    return nullptr;
  ledra_node *open = subj->open_text;
  const auto ask = [&](ledra_syntax_extension *ext) -> ledra_node * {
    if (ext->match_inline == nullptr)
      return nullptr;
    // A hook that makes a node may change or free the block's last nodes.
    subj->open_text = nullptr;
    return ext->match_inline(ext, parser, parent, c, subj);
  };
  if (subj->chars->offer_count > 0) {
    // The extensions of the byte's bits, in their order in the list.
    for (uint32_t bits = offered; bits != 0; bits &= bits - 1)
      if (ledra_node *node = ask(subj->chars->offered_to[__builtin_ctz(bits)]))
        return node;
  } else {
    for (ledra_syntax_extension *ext :
         ledra::extensions(parser->inline_extensions))
      if (ledra_node *node = ask(ext))
        return node;
  }
  // One that turns the byte down leaves them as they were: the text run
  // that starts at the byte may still lengthen the open text node (an
  // extension's special letters would otherwise split the text of a
  // paragraph into a node per letter).
  subj->open_text = open;
  return nullptr;
}

// Handles the construct at pos; false at a zero byte.
static bool S_parse_inline(ledra_parser *parser, ledra_inline_parser *subj,
                           ledra_node *parent, int options) {
  const unsigned char c = peek_char(subj);
  if (c == 0)
    return false;
  subj->fragments++;
  ledra_node *node;
  if (inline_handler handle = S_HANDLERS[c]) {
    node = handle(parser, subj, options);
  } else {
    const int32_t start = subj->pos;
    node = S_try_extensions(parser, parent, c, subj);
    if (node == nullptr) {
      node = S_handle_text(subj, options);
    } else {
      // A hook that makes a node may have changed the nodes before it in
      // ways the loop does not see.
      subj->texts_adjacent = true;
      if (subj->pos == start)
        subj->pos++; // a hook that consumed nothing must not stall the loop
    }
  }
  if (node) {
    ledra_node *last = parent->last_child;
    if (node->type == LEDRA_NODE_TEXT && last && last->type == LEDRA_NODE_TEXT)
      subj->texts_adjacent = true;
    // Only the node just made as open text may be lengthened later.
    if (node != subj->open_text)
      subj->open_text = nullptr;
    ledra::link_last_child(parent, node);
  }
  return true;
}

// Joins the text nodes from first on (at least two) into first.  Pieces
// that lie side by side in the input stay a borrowed slice of it; any
// other run is copied once into a buffer of its exact length.
static void S_merge_run(ledra_node *first) {
  ledra_mem *mem = LEDRA_NODE_MEM(first);
  ledra_chunk *lit = &first->variant.literal;
  bool contiguous = !lit->owned;
  const unsigned char *end = lit->bytes + lit->length;
  int64_t total = lit->length;
  ledra_node *stop = first->next;
  for (; stop && stop->type == LEDRA_NODE_TEXT; stop = stop->next) {
    const ledra_chunk &piece = stop->variant.literal;
    // A run longer than a chunk can hold goes on in the next node.
    if (total + piece.length >= INT32_MAX)
      break;
    if (piece.owned || piece.bytes != end)
      contiguous = false;
    end = piece.bytes + piece.length;
    total += piece.length;
  }
  if (contiguous) {
    lit->length = static_cast<int32_t>(total);
  } else {
    auto *bytes = static_cast<unsigned char *>(
        ledra::mem_calloc(mem, static_cast<size_t>(total) + 1, 1));
    size_t at = 0;
    for (ledra_node *n = first; n != stop; n = n->next) {
      const ledra_chunk &piece = n->variant.literal;
      if (piece.length > 0)
        memcpy(bytes + at, piece.bytes, static_cast<size_t>(piece.length));
      at += static_cast<size_t>(piece.length);
    }
    ledra_chunk_release(mem, lit);
    *lit = {bytes, static_cast<int32_t>(total), 1};
  }
  while (first->next != stop) {
    first->end_column = first->next->end_column;
    ledra_node_free(first->next);
  }
}

// Merges every run of adjacent text nodes under block, the children of
// emphasis and links included, walking without recursion.
static void S_merge_adjacent_texts(ledra_node *block) {
  ledra_node *node = block->first_child;
  while (node != nullptr) {
    if (node->type == LEDRA_NODE_TEXT && node->next &&
        node->next->type == LEDRA_NODE_TEXT)
      S_merge_run(node);
    if (node->first_child) {
      node = node->first_child;
      continue;
    }
    while (node != block && node->next == nullptr)
      node = node->parent;
    node = node == block ? nullptr : node->next;
  }
}

void ledra_parse_inlines(ledra_parser *parser, ledra_node *parent,
                         ledra_map *refmap, int options) {
  ledra_mem *mem = parser ? parser->allocator : LEDRA_NODE_MEM(parent);
  ledra_chunk content = ledra::node_text(parent);
  // Trailing white space is never part of the inline content (and so
  // makes no hard break at the end of a paragraph).
  ledra_chunk_trim_right(&content);

  ledra_inline_parser subj;
  ledra::init_subject(&subj, mem, parser ? &parser->inline_chars : nullptr,
                      content, parent->start_line,
                      parent->start_column + parent->shape.internal_offset - 1,
                      refmap);
  subj.block = parent;

  while (!is_eof(&subj) && S_parse_inline(parser, &subj, parent, options)) {
    ledra::count_work(1);
  }

  S_process_emphasis(parser, &subj, nullptr);
  while (subj.last_delimiter)
    S_remove_delimiter(&subj, subj.last_delimiter);
  while (subj.last_bracket)
    S_pop_bracket(&subj);
  subj.delimiters.release(mem);
  subj.brackets.release(mem);
  if (subj.texts_adjacent)
    S_merge_adjacent_texts(parent);
}

// ---------------------------------------------------------------------------
// The subject as inline extensions see it
// ---------------------------------------------------------------------------

unsigned char ledra_inline_parser_peek_char(ledra_inline_parser *parser) {
  return peek_char(parser);
}

// Bounded like every other read of the subject: a hook's stray position
// reads as the end of the text.
unsigned char ledra_inline_parser_peek_at(ledra_inline_parser *parser,
                                          int32_t pos) {
  return peek_at(parser, pos);
}

int ledra_inline_parser_is_eof(ledra_inline_parser *parser) {
  return is_eof(parser) ? 1 : 0;
}

void ledra_inline_parser_advance_offset(ledra_inline_parser *parser) {
  parser->pos++;
}

int32_t ledra_inline_parser_get_offset(ledra_inline_parser *parser) {
  return parser->pos;
}

// The main loop and the scanners index the text by pos; a position outside
// it would have them read outside the block's buffer.  A hook that moves
// over line ends (a formula over lines) leaves the line and column of the
// position right, for its nodes and for the ones made after them.
void ledra_inline_parser_set_offset(ledra_inline_parser *parser,
                                    int32_t offset) {
  if (offset < 0)
    offset = 0;
  if (offset > parser->input.length)
    offset = parser->input.length;
  const unsigned char *bytes = parser->input.bytes;
  const int32_t low = offset < parser->pos ? offset : parser->pos;
  const int32_t high = offset < parser->pos ? parser->pos : offset;
  int32_t newlines = 0;
  for (const unsigned char *p = bytes + low, *end = bytes + high;
       (p = static_cast<const unsigned char *>(
            memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr;
       ++p)
    ++newlines;
  if (newlines > 0) {
    parser->line = offset > parser->pos
                       ? ledra_lines_after(parser->line, newlines)
                       : parser->line - newlines;
    // Columns count from the byte after the last line end before offset.
    int32_t line_start = offset;
    while (line_start > 0 && bytes[line_start - 1] != '\n')
      --line_start;
    parser->column_offset = -line_start;
  }
  parser->pos = offset;
}

int32_t ledra_inline_parser_get_column(ledra_inline_parser *parser) {
  return S_column(parser, parser->pos);
}

int32_t ledra_inline_parser_get_line(ledra_inline_parser *parser) {
  return parser->line;
}

ledra_chunk *ledra_inline_parser_get_chunk(ledra_inline_parser *parser) {
  return &parser->input;
}

// The copy goes to the hook's own code, which frees it with free(): it is
// not parser memory, so it comes from malloc and not the parser's allocator.
char *ledra_inline_parser_take_while(ledra_inline_parser *parser,
                                     int (*pred)(int c)) {
  const int32_t start = parser->pos;
  unsigned char c;
  while ((c = peek_char(parser)) != 0 && pred(c))
    parser->pos++;
  const auto len = static_cast<size_t>(parser->pos - start);
  auto *copy = static_cast<char *>(malloc(len + 1));
  if (copy == nullptr)
    return nullptr;
  if (len > 0)
    memcpy(copy, parser->input.bytes + start, len);
  copy[len] = 0;
  return copy;
}

ledra_node *ledra_inline_parser_make_text(ledra_inline_parser *parser,
                                          int32_t offset, int32_t length) {
  if (offset < 0 || length < 0 || offset > parser->input.length - length)
    return nullptr;
  return S_make_str(parser, offset, offset + length - 1,
                    ledra_chunk_slice(&parser->input, offset, length));
}

void ledra_inline_parser_push_delimiter(ledra_inline_parser *parser,
                                        unsigned char c, int can_open,
                                        int can_close, ledra_node *inl_text) {
  S_push_delimiter(parser, c, can_open != 0, can_close != 0, inl_text);
}

void ledra_inline_parser_remove_delimiter(ledra_inline_parser *parser,
                                          ledra_delimiter *delim) {
  S_remove_delimiter(parser, delim);
}

ledra_delimiter *
ledra_inline_parser_get_last_delimiter(ledra_inline_parser *parser) {
  return parser->last_delimiter;
}

// The plain flanking rules: no skip characters, no "_" or quote rules; the
// extension derives its own opening and closing from the four answers.
int ledra_inline_parser_scan_delimiters(ledra_inline_parser *parser,
                                        int max_delims, unsigned char c,
                                        int *left_flanking, int *right_flanking,
                                        int *punct_before, int *punct_after) {
  run_sides sides;
  const int32_t limit = max_delims < 0 ? 0 : max_delims;
  const int32_t n = S_scan_run(parser, c, limit < INT32_MAX ? limit + 1 : limit,
                               BUILTIN_CHARS.skip, &sides);
  *punct_before = sides.before_punct ? 1 : 0;
  *punct_after = sides.after_punct ? 1 : 0;
  *left_flanking = n > 0 && sides.left_flanking ? 1 : 0;
  *right_flanking = n > 0 && sides.right_flanking ? 1 : 0;
  return n;
}

int ledra_inline_parser_in_bracket(ledra_inline_parser *parser, int image) {
  return parser->active_openers[image ? 1 : 0] > 0 ? 1 : 0;
}

// Only lengths change, but an owned text also gets its terminator moved:
// the literal getter hands owned bytes out as a C string.
static void S_shorten_text(ledra_chunk *text, int32_t length) {
  text->length = length;
  if (text->owned && text->bytes)
    text->bytes[length] = 0;
}

void ledra_node_unput(ledra_node *node, int n) {
  if (node == nullptr || n <= 0)
    return;
  for (ledra_node *child = node->last_child;
       child && child->type == LEDRA_NODE_TEXT && n > 0;
       child = child->previous) {
    ledra_chunk *text = &child->variant.literal;
    if (text->length >= n) {
      S_shorten_text(text, text->length - n);
      return;
    }
    n -= text->length;
    S_shorten_text(text, 0);
  }
}
