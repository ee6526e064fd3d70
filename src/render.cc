// The text renderer engine behind the CommonMark, LaTeX, man and plain-text
// writers: one iterator walk hands every event to the format's node
// renderer, and the out operation below turns text into lines, writing
// pending line breaks lazily, repeating the line prefix of the open
// containers, escaping per code point through the format's outc, and
// wrapping at spaces once a line grows past the target width.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <type_traits>

#include "buffer.h"
#include "iterator.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"
#include "node.h"
#include "render.h"
#include "syntax_extension.h"
#include "utf8.h"

namespace {

// Paragraph continuation lines under a prefix longer than this are written
// without it.  A paragraph's lazy lines cost nothing in the input, so
// repeating a prefix of depth d on each of them would make d nested block
// quotes and n lazy lines (d + 2n bytes) render as d * n bytes.
constexpr int32_t LAZY_PREFIX_MIN = 32;

// The record handed to the format and its hooks comes first, so that a
// ledra_renderer pointer leads back to the whole state.
struct render_state {
  ledra_renderer r;
  const ledra_text_format *format;
  void *data;
  // The node of the current iterator event, and the containers on its path
  // that carry an extension (innermost last), so that finding the escape
  // hook for a node costs no walk up the tree.
  ledra_node *current;
  ledra_strbuf extension_stack;
  int options;
  // The tables of the bytes that text written with a setting of out may
  // hold in a run, in the middle of a line and at its start, by wrapping
  // and escaping mode; null when every character has to go through outc.
  struct run_tables {
    const ledra_run_bytes *mid, *start;
    const ledra::byte_table<uint8_t> *mid_table, *start_table;
    // With wrapping, the middle of a line's table with the space among the
    // plain bytes, for stretches that end before the width (S_put_line);
    // null when the format writes the space otherwise.
    const ledra::byte_table<uint8_t> *line_table;
  } runs[2][4];
  // The breakable space before last_breakable on the same line: where a
  // line is broken instead when the text after last_breakable turns out
  // not to be safe at a line start.
  int32_t previous_breakable;
  bool lazy;       // inside a paragraph that allows lazy continuation lines
  bool lazy_armed; // its first line has been started
};
static_assert(std::is_standard_layout_v<render_state>);
static_assert(offsetof(render_state, r) == 0);

render_state *S_state(ledra_renderer *renderer) {
  return reinterpret_cast<render_state *>(renderer);
}

void S_push(ledra_strbuf *stack, ledra_node *node) {
  ledra_strbuf_put(stack, reinterpret_cast<const unsigned char *>(&node),
                   static_cast<int32_t>(sizeof node));
}

void S_pop(ledra_strbuf *stack) {
  ledra_strbuf_truncate(stack, stack->length -
                                   static_cast<int32_t>(sizeof(ledra_node *)));
}

ledra_node *S_top(const ledra_strbuf *stack) {
  if (stack->length == 0)
    return nullptr;
  ledra_node *node;
  memcpy(&node, stack->bytes + stack->length - sizeof node, sizeof node);
  return node;
}

// The extension whose escape hook applies to text of node: that of the
// nearest node, node itself first, that carries an extension.
ledra_syntax_extension *S_escape_extension(render_state *st, ledra_node *node) {
  ledra_node *carrier = nullptr;
  if (!node) {
    return nullptr;
  } else if (ledra::node_extension(node)) {
    carrier = node;
  } else if (node == st->current) {
    carrier = S_top(&st->extension_stack);
  } else {
    for (ledra_node *n = node->parent; n && !carrier; n = n->parent)
      if (ledra::node_extension(n))
        carrier = n;
  }
  if (!carrier)
    return nullptr;
  ledra_syntax_extension *ext = ledra::node_extension(carrier);
  return ext->commonmark_escape_func ? ext : nullptr;
}

// The number of prefix bytes to write at the start of a line.
int32_t S_prefix_length(render_state *st) {
  int32_t n = st->r.prefix->length;
  if (st->lazy && st->lazy_armed && n > LAZY_PREFIX_MIN)
    return 0;
  if (st->format->max_prefix > 0 && n > st->format->max_prefix)
    n = st->format->max_prefix;
  return n;
}

void S_put_prefix(render_state *st) {
  int32_t n = st->r.prefix->length > 0 ? S_prefix_length(st) : 0;
  if (n > 0)
    ledra_strbuf_append(st->r.buffer, st->r.prefix->bytes, n);
  st->r.column = n;
}

void S_forget_breaks(render_state *st) {
  st->r.last_breakable = 0;
  st->previous_breakable = 0;
}

// Whether a line may be broken at the space at position at, now that the
// byte after it is written: not before a digit, which could begin a list
// marker, nor before a byte the format keeps from a line start.
bool S_safe_break(const render_state *st, int32_t at, int32_t length) {
  const ledra_strbuf *buf = st->r.buffer;
  // Past the output's limit writes are dropped, so a position remembered
  // from the text being written may lie beyond what the buffer holds.
  if (at <= 0 || at + 1 >= length || at + 1 >= buf->length)
    return false;
  const unsigned char next = buf->bytes[at + 1];
  const ledra_byte_set *unsafe = st->format->unsafe_line_starts;
  return !ledra::is_digit(next) && next != ' ' &&
         !(unsafe && unsafe->has[next]);
}

bool S_safe_break(const render_state *st, int32_t at) {
  return S_safe_break(st, at, st->r.buffer->length);
}

// Breaks the line at the remembered space: the space becomes a line break
// followed by the prefix, and what was written after it moves along.
void S_wrap(render_state *st) {
  ledra_renderer *r = &st->r;
  ledra_strbuf *buf = r->buffer;
  int32_t at = r->last_breakable;
  // Right after the space nothing tells yet what would begin the new
  // line; the break waits for the next character.
  if (at == buf->length - 1)
    return;
  if (!S_safe_break(st, at)) {
    at = st->previous_breakable;
    if (!S_safe_break(st, at)) {
      S_forget_breaks(st);
      return;
    }
  }
  S_forget_breaks(st);
  const int32_t tail = buf->length - at - 1;
  const int32_t plen = S_prefix_length(st);
  // The space is replaced by "\n" and the prefix is inserted after it.
  ledra_strbuf_grow(buf, buf->length + plen + 1);
  if (buf->capacity <= buf->length + plen)
    return; // past the output's limit: the rendering fails
  memmove(buf->bytes + at + 1 + plen, buf->bytes + at + 1,
          static_cast<size_t>(tail) + 1);
  buf->bytes[at] = '\n';
  memcpy(buf->bytes + at + 1, r->prefix->bytes, static_cast<size_t>(plen));
  buf->length += plen;
  // The column counts characters, as the text written after the break
  // was counted when it was written: counting its bytes would make a line
  // of multibyte characters wrap sooner than the same line started anew.
  int32_t tail_columns = 0;
  for (int32_t i = buf->length - tail; i < buf->length; ++i)
    tail_columns += (buf->bytes[i] & 0xC0) != 0x80;
  r->column = plen + tail_columns;
  r->begin_line = 0;
  r->begin_content = 0;
}

// Writes the pending line breaks.  Breaks the output already ends with
// count against the request, and nothing is written at its very start.
void S_put_breaks(render_state *st) {
  ledra_renderer *r = &st->r;
  if (r->need_cr <= 0)
    return;
  ledra_strbuf *buf = r->buffer;
  if (r->in_tight_list_item && r->need_cr > 1)
    r->need_cr = 1;
  int32_t k = buf->length - 1;
  while (r->need_cr > 0) {
    if (k < 0 || buf->bytes[k] == '\n') {
      --k;
    } else {
      ledra_strbuf_append_byte(buf, '\n');
      if (r->need_cr > 1)
        ledra_strbuf_append(buf, r->prefix->bytes, S_prefix_length(st));
    }
    r->column = 0;
    r->begin_line = 1;
    r->begin_content = 1;
    S_forget_breaks(st);
    r->need_cr -= 1;
  }
}

void S_cr(ledra_renderer *renderer) {
  if (renderer->need_cr < 1)
    renderer->need_cr = 1;
}

void S_blankline(ledra_renderer *renderer) {
  if (renderer->need_cr < 2)
    renderer->need_cr = 2;
}

void S_out(ledra_renderer *renderer, ledra_node *node, const char *text,
           int wrap, ledra_escaping escape) {
  if (!text)
    return;
  ledra_render_out(renderer, node,
                   reinterpret_cast<const unsigned char *>(text),
                   static_cast<int32_t>(strlen(text)), wrap != 0, escape);
}

} // namespace

void ledra_render_ascii(ledra_renderer *renderer, const char *text) {
  const auto len = static_cast<int32_t>(strlen(text));
  ledra_strbuf_append(renderer->buffer,
                      reinterpret_cast<const unsigned char *>(text), len);
  renderer->column += len;
}

void ledra_render_code_point(ledra_renderer *renderer, int32_t c) {
  if (c >= 0 && c < 0x80)
    ledra_strbuf_append_byte(renderer->buffer, static_cast<unsigned char>(c));
  else
    ledra_utf8proc_encode_char(c, renderer->buffer);
  renderer->column += 1;
}

namespace {

using run_tables = render_state::run_tables;

run_tables S_run_tables(const ledra_text_format &format, bool wrap,
                        ledra_escaping escape) {
  run_tables t = {nullptr, nullptr, nullptr, nullptr, nullptr};
#ifdef LEDRA_TEST_HOOKS
  if (!ledra::render_runs)
    return t;
#endif
  if (!format.runs)
    return t;
  t.mid = format.runs;
  t.start = escape == LEDRA_ESCAPE_LITERAL ? t.mid : format.line_start_runs;
  t.mid_table = &t.mid->mode[wrap ? 1 : 0][escape];
  if (t.start)
    t.start_table = &t.start->mode[wrap ? 1 : 0][escape];
  if (wrap && t.mid->mode[0][escape][' '] == RUN_ASCII)
    t.line_table = &t.mid->mode[0][escape];
  return t;
}

// Whether text can be copied as it stands: ASCII, neither a zero byte nor
// a line end.
bool S_plain_ascii(const unsigned char *text, int32_t len) {
  for (int32_t k = 0; k < len; ++k)
    if (text[k] == 0 || text[k] >= 0x80 || text[k] == '\n')
      return false;
  return true;
}

// Whether the eight bytes at p are all RUN_ASCII, the only odd kind.
inline bool S_eight_ascii(const ledra::byte_table<uint8_t> &run,
                          const unsigned char *p) {
  return (run[p[0]] & run[p[1]] & run[p[2]] & run[p[3]] & run[p[4]] &
          run[p[5]] & run[p[6]] & run[p[7]] & RUN_ASCII) != 0;
}

// Copies n <= 16 bytes.  Words between spaces are short, and a call to
// copy a few bytes costs more than the copy: two moves that may overlap
// cover them, reading and writing nothing outside the n bytes.
inline void S_copy_short(unsigned char *to, const unsigned char *from,
                         int32_t n) {
  if (n >= 8) {
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + n - 8, 8);
    memcpy(to, &head, 8);
    memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    memcpy(&head, from, 4);
    memcpy(&tail, from + n - 4, 4);
    memcpy(to, &head, 4);
    memcpy(to + n - 4, &tail, 4);
  } else {
    for (int32_t k = 0; k < n; ++k)
      to[k] = from[k];
  }
}

[[gnu::always_inline]] inline void
S_append(ledra_strbuf *buf, const unsigned char *bytes, int32_t n) {
  if (n <= 16 && buf->capacity - buf->length > n) {
    S_copy_short(buf->bytes + buf->length, bytes, n);
    buf->length += n;
    buf->bytes[buf->length] = 0;
  } else {
    ledra_strbuf_append(buf, bytes, n);
  }
}

// Writes the longest run of bytes the table holds from text[i] on, and
// returns where it ends.  The text between two characters that need the
// engine's attention costs a copy per stretch of plain bytes and one per
// replaced byte, not a call per character.
[[gnu::always_inline]] inline int32_t
S_put_run(ledra_renderer *r, const ledra_run_bytes &runs,
          const ledra::byte_table<uint8_t> &run, const unsigned char *text,
          int32_t i, int32_t len) {
  ledra_strbuf *buf = r->buffer;
  int32_t start = i;        // of the plain bytes not written yet
  int32_t continuation = 0; // bytes of theirs that count no column
  while (i < len) {
    while (len - i >= 8 && S_eight_ascii(run, text + i))
      i += 8;
    while (i < len && run[text[i]] == RUN_ASCII)
      ++i;
    if (i >= len)
      break;
    const uint8_t kind = run[text[i]];
    if (kind == RUN_LEAD) {
      const int32_t n = ledra::utf8_sequence(text + i, len - i);
      if (n <= 0)
        break;
      i += n;
      continuation += n - 1;
    } else if (kind >= RUN_REPLACED) {
      S_append(buf, text + start, i - start);
      const int k = (kind - RUN_REPLACED) / 2;
      S_append(buf, reinterpret_cast<const unsigned char *>(runs.text[k]),
               runs.length[k]);
      r->column += i - start - continuation + runs.length[k];
      continuation = 0;
      start = ++i;
    } else {
      break;
    }
  }
  S_append(buf, text + start, i - start);
  r->column += i - start - continuation;
  return i;
}

// Decodes the character at text[i] into c and returns its length in bytes.
// A bad sequence stands for one replacement character; the rest of the
// text is still written.
int32_t S_decode(const unsigned char *text, int32_t i, int32_t len,
                 int32_t *c) {
  const unsigned char b = text[i];
  if (b >= 0x01 && b < 0x80) {
    *c = b;
    return 1;
  }
  const int32_t n = ledra::utf8_sequence(text + i, len - i);
  if (n > 0) {
    ledra_utf8proc_iterate(text + i, n, c);
    return n;
  }
  *c = 0xFFFD;
  return -n;
}

// The position of the first character at or after i that the escape hook
// asks a backslash for; len when there is none.
int32_t S_next_escape(ledra_syntax_extension *hook, ledra_node *node,
                      const unsigned char *text, int32_t i, int32_t len) {
  while (i < len) {
    int32_t c;
    const int32_t n = S_decode(text, i, len, &c);
    if (hook->commonmark_escape_func(hook, node, c))
      return i;
    i += n;
  }
  return len;
}

// After a run that began a line: the line has begun, and its content has
// begun unless the run held nothing but digits.
void S_began_line(ledra_renderer *r, const unsigned char *run, int32_t n) {
  r->begin_line = 0;
  for (int32_t k = 0; k < n && r->begin_content; ++k)
    r->begin_content = ledra::is_digit(run[k]);
}

// Whether a single space between these bytes may become a line break.
bool S_may_break_between(unsigned char before, unsigned char after) {
  return before != ' ' && before != '\t' && !ledra::is_digit(after);
}

// Takes the space at buffer position pos as the place to break the line,
// the bytes before it written.  What follows a space written last in a
// call was not known when it was taken; the earlier space is kept as the
// fallback only if what follows it turned out safe, so that where the text
// was split into calls does not change where lines break.
void S_take_breakable(render_state *st, int32_t pos) {
  ledra_renderer *r = &st->r;
  if (S_safe_break(st, r->last_breakable, pos + 1))
    st->previous_breakable = r->last_breakable;
  r->last_breakable = pos;
}

// Writes the spaces at text[i] on (a run of them) where wrapping may break
// the line, and returns where they end.  A line start drops them.
int32_t S_put_spaces(render_state *st, const unsigned char *text, int32_t i,
                     int32_t len) {
  ledra_renderer *r = &st->r;
  ledra_strbuf *buf = r->buffer;
  if (r->begin_line)
    return i + 1;
  int32_t run = 1;
  while (i + run < len && text[i + run] == ' ')
    ++run;
  const int32_t pos = buf->length;
  for (int32_t k = 0; k < run; ++k)
    ledra_strbuf_append_byte(buf, ' ');
  r->column += run;
  r->begin_content = 0;
  // Only a single space can turn into a line break: a break stands for
  // one space when the text is read back, so a longer run stays whole.  A
  // space in front of a digit is no break either, since a digit at a line
  // start can become a list marker.  Nor is a space after a tab: the tab
  // would end the line, and the reader drops white space at a line end.
  // A run of spaces may also be split over calls, so the byte before
  // counts too.
  const unsigned char before = pos > 0 ? buf->bytes[pos - 1] : 0;
  const unsigned char after = i + run < len ? text[i + run] : 0;
  if (run == 1 && S_may_break_between(before, after))
    S_take_breakable(st, pos);
  return i + run;
}

// Writes plain ASCII from text[i] on, single spaces between words
// included, as long as the line stays within the width, and returns where
// it stops: never at a space, so that the spaces a stretch ends with take
// S_put_spaces, which sees what follows them.  Inside the stretch every
// space is followed by its next byte, so the breaks it offers are known
// when it is written; no break can come, since the line does not pass the
// width.
int32_t S_put_line(render_state *st, const ledra::byte_table<uint8_t> &run,
                   const unsigned char *text, int32_t i, int32_t len) {
  ledra_renderer *r = &st->r;
  if (r->width > 0) {
    const int32_t room = r->width - r->column;
    if (room <= 0)
      return i;
    if (len - i > room)
      len = i + room;
  }
  int32_t end = i;
  while (len - end >= 8 && S_eight_ascii(run, text + end))
    end += 8;
  while (end < len && run[text[end]] == RUN_ASCII)
    ++end;
  while (end > i && text[end - 1] == ' ')
    --end;
  if (end == i)
    return i;
  ledra_strbuf *buf = r->buffer;
  const int32_t base = buf->length - i; // buffer position of text[k]
  S_append(buf, text + i, end - i);
  r->column += end - i;
  // Taking the stretch's breakable spaces one by one, as S_put_spaces
  // would, leaves the last of them as last_breakable and, as the earlier
  // one, the nearest before it that is safe (whether a space is safe
  // depends only on the byte after it), or else what taking the first of
  // them leaves there: so the search goes back from the end.
  int32_t last = -1;
  for (int32_t k = end - 2; k > i; --k) {
    if (text[k] != ' ' || text[k + 1] == ' ' ||
        !S_may_break_between(text[k - 1], text[k + 1]))
      continue;
    if (last < 0) {
      last = k;
    } else if (S_safe_break(st, base + k)) {
      st->previous_breakable = base + k;
      r->last_breakable = base + last;
      return end;
    }
  }
  if (last >= 0)
    S_take_breakable(st, base + last);
  return end;
}

void S_wrap_if_long(render_state *st) {
  const ledra_renderer *r = &st->r;
  if (r->width > 0 && r->column > r->width && !r->begin_line &&
      r->last_breakable > 0)
    S_wrap(st);
}

} // namespace

void ledra_render_out(ledra_renderer *renderer, ledra_node *node,
                      const unsigned char *text, int32_t len, bool wrap,
                      ledra_escaping escape) {
  render_state *st = S_state(renderer);
  ledra_renderer *r = renderer;
  ledra_strbuf *buf = r->buffer;
  ledra_syntax_extension *hook = S_escape_extension(st, node);
  wrap = wrap && !r->no_linebreaks;
  S_put_breaks(st);
  // Markers, commands and requests are short literal text, written in the
  // middle of a line: copied as they stand.
  if (escape == LEDRA_ESCAPE_LITERAL && !wrap && !hook && !r->begin_line &&
      !r->begin_content && len <= 16 && S_plain_ascii(text, len)) {
    S_append(buf, text, len);
    r->column += len;
    if (st->lazy && len > 0)
      st->lazy_armed = true;
    S_wrap_if_long(st);
    return;
  }
  static constexpr run_tables NO_RUNS = {nullptr, nullptr, nullptr, nullptr,
                                         nullptr};
  const run_tables &runs =
      escape >= LEDRA_ESCAPE_LITERAL && escape <= LEDRA_ESCAPE_URL
          ? st->runs[wrap ? 1 : 0][escape]
          : NO_RUNS;

  // With an escape hook, the text up to the next character it escapes is
  // written as if there were none: asking the hook about each character
  // first costs a call, where writing it a character at a time costs the
  // whole way through outc.  escape_at is that character's position (len:
  // none), stale once the writing has passed it.
  int32_t escape_at = hook ? -1 : len;
  int32_t i = 0;
  while (i < len) {
    if (escape_at < i)
      escape_at = S_next_escape(hook, node, text, i, len);

    // Spaces dropped at a line start leave begin_line set; the column
    // tells whether the prefix is already there.
    if (r->begin_line && r->column == 0)
      S_put_prefix(st);

    // outc may escape differently at the start of a line's content, so
    // runs there take the table for it.
    const bool at_start = r->begin_line || r->begin_content;
    const ledra_run_bytes *run = at_start ? runs.start : runs.mid;
    if (run && i < escape_at) {
      int32_t end = i;
      if (wrap && text[i] == ' ' && !at_start) {
        // Where lines may break, no run holds a space.
        end = S_put_spaces(st, text, i, len);
      } else {
        if (runs.line_table && !at_start)
          end = S_put_line(st, *runs.line_table, text, i, escape_at);
        if (end == i)
          end =
              S_put_run(r, *run, at_start ? *runs.start_table : *runs.mid_table,
                        text, i, escape_at);
        if (end > i) {
          st->lazy_armed = st->lazy;
          if (at_start)
            S_began_line(r, text + i, end - i);
        }
      }
      if (end > i) {
        i = end;
        S_wrap_if_long(st);
        continue;
      }
    }

    int32_t c;
    int32_t n = S_decode(text, i, len, &c);
    // A character the hook escaped is written as it is after the
    // backslash: the format's own escape would double it.
    const bool hook_escaped = i == escape_at;
    if (hook_escaped)
      ledra_strbuf_append_byte(buf, '\\');
    const unsigned char nextc = i + n < len ? text[i + n] : 0;

    if (c == ' ' && wrap) {
      n = S_put_spaces(st, text, i, len) - i;
    } else if (c == '\n') {
      ledra_strbuf_append_byte(buf, '\n');
      r->column = 0;
      r->begin_line = 1;
      r->begin_content = 1;
      S_forget_breaks(st);
    } else {
      if (escape == LEDRA_ESCAPE_LITERAL || hook_escaped)
        ledra_render_code_point(r, c);
      else
        r->outc(r, node, escape, c, nextc);
      r->begin_line = 0;
      r->begin_content = r->begin_content && ledra::is_digit(c & 0xFF);
      // The paragraph's first line has begun: every later line, those
      // that wrapping makes in this same call included, is lazy.
      st->lazy_armed = st->lazy;
    }

    S_wrap_if_long(st);
    i += n;
  }
  if (st->lazy && len > 0)
    st->lazy_armed = true;
}

void ledra_render_softbreak(ledra_renderer *renderer, ledra_node *node,
                            int options, bool allow_wrap,
                            ledra_escaping space_escape,
                            void (*hard_break)(ledra_renderer *renderer,
                                               ledra_node *node)) {
  if (options & LEDRA_OPT_HARDBREAKS) {
    hard_break(renderer, node);
  } else if (!renderer->no_linebreaks && renderer->width == 0 &&
             !(options & LEDRA_OPT_NOBREAKS)) {
    renderer->cr(renderer);
  } else {
    static constexpr unsigned char space[] = " ";
    ledra_render_out(renderer, node, space, 1, allow_wrap, space_escape);
  }
}

void ledra_render_custom(ledra_renderer *renderer, ledra_node *node,
                         bool entering) {
  ledra_render_out(renderer, node,
                   entering ? node->variant.custom.on_enter
                            : node->variant.custom.on_exit,
                   false, LEDRA_ESCAPE_LITERAL);
}

void ledra_render_custom_block(ledra_renderer *renderer, ledra_node *node,
                               bool entering) {
  renderer->cr(renderer);
  ledra_render_custom(renderer, node, entering);
  renderer->cr(renderer);
}

void *ledra_render_data(ledra_renderer *renderer) {
  return S_state(renderer)->data;
}

void ledra_render_set_lazy(ledra_renderer *renderer, bool lazy) {
  render_state *st = S_state(renderer);
  st->lazy = lazy;
  st->lazy_armed = false;
}

int ledra_renderer_item_marker(ledra_renderer *renderer, ledra_node *item,
                               ledra_event_type ev_type) {
  if (!renderer || !item)
    return 0;
  const ledra_text_format *format = S_state(renderer)->format;
  if (!format->item_marker)
    return 0;
  return format->item_marker(renderer, item, ev_type == LEDRA_EVENT_ENTER);
}

namespace {

// Hands every event of the walk of root to the format's node renderer.
void S_walk(render_state *st, ledra_node *root) {
  ledra_node *node = root;
  ledra_event_type ev = LEDRA_EVENT_ENTER;
  while (node) {
    // The step is taken before the node is handled, as the iterator's
    // is: a renderer may merge the text nodes below a link it enters.
    ledra_node *here = node;
    const ledra_event_type here_ev = ev;
    ledra::walk_next(root, node, ev);
    st->current = here;
    const bool container_enter =
        here_ev == LEDRA_EVENT_ENTER && !ledra_node_is_leaf(here);
    if (container_enter && ledra::node_extension(here))
      S_push(&st->extension_stack, here);
    const int go_on =
        st->format->render_node(&st->r, here, here_ev, st->options);
    // Skipping a node also skips its exit event, so its entry goes now.
    if (ledra::node_extension(here) &&
        (here_ev == LEDRA_EVENT_EXIT || (container_enter && !go_on)))
      S_pop(&st->extension_stack);
    if (container_enter && !go_on) {
      node = here;
      ev = LEDRA_EVENT_EXIT;
      ledra::walk_next(root, node, ev);
    }
  }
}

} // namespace

void ledra_render_children(ledra_renderer *renderer, ledra_node *node) {
  render_state *st = S_state(renderer);
  ledra_node *current = st->current;
  // The children have their own ancestors: the containers that lead to
  // the node being written now are not theirs.
  ledra_strbuf outer = st->extension_stack;
  st->extension_stack = {outer.allocator, ledra_strbuf__initbuf, 0, 0};
  for (ledra_node *child = node->first_child; child; child = child->next)
    S_walk(st, child);
  ledra_strbuf_free(&st->extension_stack);
  st->extension_stack = outer;
  st->current = current;
}

char *ledra_render(ledra_mem *mem, ledra_node *root, int options, int width,
                   const ledra_text_format &format, void *data) {
  ledra_strbuf output = {mem, ledra_strbuf__initbuf, 0, 0};
  ledra::output_guard guard(&output);
  ledra_strbuf prefix = {mem, ledra_strbuf__initbuf, 0, 0};
  render_state st = {};
  st.r = {mem, &output, &prefix, 0,           width, 0,           0,     1,
          1,   0,       0,       format.outc, S_cr,  S_blankline, S_out, 0};
  st.format = &format;
  st.data = data;
  st.options = options;
  st.extension_stack = {mem, ledra_strbuf__initbuf, 0, 0};
  for (int wrap = 0; wrap < 2; ++wrap)
    for (int escape = LEDRA_ESCAPE_LITERAL; escape <= LEDRA_ESCAPE_URL;
         ++escape)
      st.runs[wrap][escape] =
          S_run_tables(format, wrap, static_cast<ledra_escaping>(escape));

  if (root)
    S_walk(&st, root);

  if (output.length == 0 || output.bytes[output.length - 1] != '\n')
    ledra_strbuf_append_byte(&output, '\n');
  ledra_strbuf_free(&prefix);
  ledra_strbuf_free(&st.extension_stack);
  return guard.take();
}

void ledra_render_footnote_mark(ledra_renderer *renderer, ledra_node *ref) {
  static constexpr unsigned char open[] = "[";
  static constexpr unsigned char close[] = "]";
  ledra_render_out(renderer, ref, open, 1, false, LEDRA_ESCAPE_NORMAL);
  ledra_render_out(renderer, ref, ref->variant.literal, false,
                   LEDRA_ESCAPE_NORMAL);
  ledra_render_out(renderer, ref, close, 1, false, LEDRA_ESCAPE_NORMAL);
}

int ledra_render_footnote_number(ledra_renderer *renderer, char buffer[16]) {
  renderer->footnote_ix += 1;
  return snprintf(buffer, 16, "[%u]", renderer->footnote_ix);
}

bool ledra_render_link_text_is_url(ledra_node *link, bool *email) {
  const ledra_chunk &url = link->variant.link.url;
  ledra_node *text = link->first_child;
  *email = url.length > 7 && memcmp(url.bytes, "mailto:", 7) == 0;
  if (!text || text->next || text->type != LEDRA_NODE_TEXT)
    return false;
  const ledra_chunk &label = text->variant.literal;
  const int32_t skip = *email ? 7 : 0;
  return label.length == url.length - skip &&
         memcmp(label.bytes, url.bytes + skip,
                static_cast<size_t>(label.length)) == 0;
}

ledra_mem *ledra_render_mem(ledra_node *root) {
  return root ? LEDRA_NODE_MEM(root) : ledra_get_default_mem_allocator();
}

void ledra_render_sourcepos(ledra_strbuf *out, ledra_node *node,
                            const char *attribute) {
  char buffer[100];
  snprintf(buffer, sizeof(buffer), " %s=\"%d:%d-%d:%d\"", attribute,
           node->start_line, node->start_column, node->end_line,
           node->end_column);
  ledra_strbuf_puts(out, buffer);
}
