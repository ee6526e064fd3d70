// CommonMark writer: turns a tree back into Markdown text that parses to
// the same tree.  Block markers and the line prefix of containers are
// managed here; outc backslash-escapes every character that would be read
// as syntax where it lands.  Built on the text renderer engine.
#include <stdio.h>
#include <string.h>

#include "buffer.h"
#include "commonmark.h"
#include "emphasis_plan.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"
#include "node.h"
#include "render.h"
#include "scanners.h"
#include "syntax_extension.h"

namespace {

// Per-rendering state.
struct cm_state {
  int options;
  bool allow_wrap;
  // Soft line breaks are written as line breaks (outside ATX headings).
  // Joining lines would change what the reader makes of them when the
  // liberal raw HTML pattern is on: it reads from a "<" to the last ">" of
  // the line, so a tag's line joined with a later one holding a ">" (even
  // escaped) becomes one longer tag.  Wrapping, which only splits lines,
  // stays allowed.
  bool keep_lines;
  bool in_atx_heading;
  // The last block written is raw HTML that a blank line would not end,
  // and the output's length after it: until more is written, blank lines
  // are line breaks (see S_html_runs_on).
  bool html_tail;
  int32_t html_tail_length;
  // The node just written is raw HTML at the start of a paragraph's line.
  bool html_opens_line;
  // Where to look for a line end since the last raw inline HTML, or -1
  // (see S_html_on_line).
  int32_t html_scan;
  // Raw inline HTML was written in the current block.
  bool html_in_block;
  ledra_list_markers markers;
  // The characters of delimiter runs, chosen for each block before its
  // inline content is written.
  ledra::emphasis::planner *plan;
  bool planned_root; // the first event has been seen
};

cm_state *S_cm(ledra_renderer *r) {
  return static_cast<cm_state *>(ledra_render_data(r));
}

// Bytes that must not begin a line made by wrapping: they were written
// for the middle of a line, and at a line start would open a block (list
// marker, heading, quote, fence, setext underline, HTML block, a table's
// delimiter row) or change the indentation.  Wrapping uses the next
// eligible space instead.
constexpr ledra_byte_set S_make_unsafe_starts() {
  ledra_byte_set s{};
  for (const char *p = "0123456789-+=~<>#*_`|: \t"; *p; ++p)
    s.has[static_cast<unsigned char>(*p)] = true;
  return s;
}
constexpr ledra_byte_set UNSAFE_STARTS = S_make_unsafe_starts();
static_assert(UNSAFE_STARTS.has[0x2D] && UNSAFE_STARTS.has[0x37] &&
              !UNSAFE_STARTS.has[0x61] && !UNSAFE_STARTS.has[0x5C]);

bool S_ends_with_space(ledra_renderer *r) {
  const ledra_strbuf *b = r->buffer;
  return b->length > 0 &&
         (b->bytes[b->length - 1] == ' ' || b->bytes[b->length - 1] == '\t');
}

bool S_follows_digit(ledra_renderer *r) {
  const ledra_strbuf *b = r->buffer;
  return b->length > 0 && ledra::is_digit(b->bytes[b->length - 1]);
}

// The characters a backslash protects wherever they stand, by mode.
// "|", "~" and "$" mean nothing to a CommonMark reader, but a reader with
// tables would split a line at its pipes (and a text line read with the
// next one as a table's header), one with strikethrough would pair
// tildes, and one with math would read dollars as formulas.  The escapes
// read back as the same text in both.  A title may span lines, and a line
// of it could be a table's header or delimiter row.
constexpr char NORMAL_ESCAPED[] = "!#$*<>[\\]_`|~";
constexpr char TITLE_ESCAPED[] = "\"<>\\`|";
constexpr char URL_ESCAPED[] = "<>()\\` ";

// "&" before a letter or "#" would start an entity reference, in text as
// in link destinations and titles.
bool S_starts_entity(int32_t c, unsigned char nextc) {
  return c == '&' && (ledra::is_alpha(nextc) || nextc == '#');
}

// A hyphen, plus or equals sign at the start of a line could begin a list
// item or a setext underline, and "1." or "1)" a list item.
bool S_starts_marker(ledra_renderer *r, int32_t c, unsigned char nextc) {
  if (!r->begin_content)
    return false;
  if ((c == '-' || c == '+' || c == '=') && !S_follows_digit(r))
    return true;
  return (c == '.' || c == ')') && S_follows_digit(r) &&
         (nextc == 0 || ledra::is_space(nextc));
}

bool S_needs_escape(ledra_renderer *r, ledra_escaping escape, int32_t c,
                    unsigned char nextc) {
  switch (escape) {
  case LEDRA_ESCAPE_NORMAL: {
    if (strchr(NORMAL_ESCAPED, c) || S_starts_entity(c, nextc))
      return true;
    const bool smart = S_cm(r)->options & LEDRA_OPT_SMART;
    // With smart punctuation the reader would curl quotes and join
    // hyphens and full stops that the text holds as they are.
    if (smart && (c == '"' || c == '\''))
      return true;
    if (smart && (c == '-' || c == '.') && nextc == c)
      return true;
    return S_starts_marker(r, c, nextc);
  }
  case LEDRA_ESCAPE_URL:
    return c < 0x20 || c == 0x7F || strchr(URL_ESCAPED, c) ||
           S_starts_entity(c, nextc);
  case LEDRA_ESCAPE_TITLE:
    // A title may span lines, and each later line is read as a line of
    // the paragraph first: one that begins like a block (a list item, a
    // heading, a fence, a quote, a thematic break, a setext underline)
    // would interrupt it.
    if (strchr(TITLE_ESCAPED, c) || S_starts_entity(c, nextc))
      return true;
    return (r->begin_content && strchr("#~*_", c)) ||
           S_starts_marker(r, c, nextc);
  default:
    return false;
  }
}

void S_outc(ledra_renderer *r, ledra_node *, ledra_escaping escape, int32_t c,
            unsigned char nextc) {
  // A byte order mark that begins the output would be dropped by the
  // reader as the mark of the encoding.
  if (c == 0xFEFF && r->buffer->length == 0) {
    ledra_render_ascii(r, "&#xFEFF;");
    return;
  }
  if (c > 127 || escape == LEDRA_ESCAPE_LITERAL || c == 0 ||
      !S_needs_escape(r, escape, c, nextc)) {
    ledra_render_code_point(r, c);
    return;
  }
  if (escape == LEDRA_ESCAPE_URL && (c <= 0x20 || c == 0x7F)) {
    // A link destination cannot hold white space or control characters
    // even escaped; the percent form means the same to the reader.
    char hex[12];
    snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned>(c));
    ledra_render_ascii(r, hex);
    return;
  }
  // The liberal raw HTML pattern reads from a "<" to the last ">" of the
  // line, escaped or not: a raw tag earlier on the line would take it in.
  // A reference is the same character to the reader, and no ">".
  if (c == '>' && (S_cm(r)->options & LEDRA_OPT_LIBERAL_HTML_TAG)) {
    ledra_render_ascii(r, "&gt;");
    return;
  }
  ledra_render_ascii(r, "\\");
  ledra_render_code_point(r, c);
}

void S_lit(ledra_renderer *r, ledra_node *node, const char *s) {
  ledra_render_lit(r, node, s);
}

void S_repeat(ledra_renderer *r, ledra_node *node, char c, int32_t n) {
  const char s[2] = {c, 0};
  for (int32_t i = 0; i < n; ++i)
    S_lit(r, node, s);
}

// The length of the longest run of byte c in the chunk.
int32_t S_longest_run(const ledra_chunk &text, unsigned char c) {
  int32_t longest = 0, run = 0;
  for (int32_t i = 0; i < text.length; ++i) {
    run = text.bytes[i] == c ? run + 1 : 0;
    if (run > longest)
      longest = run;
  }
  return longest;
}

bool S_first_in_item(ledra_node *node) {
  return !node->previous && node->parent &&
         node->parent->type == LEDRA_NODE_ITEM;
}

// An info string reads backslash escapes and entity references, so a
// backslash or "&" it holds is written escaped.
void S_info(ledra_renderer *r, ledra_node *node, const ledra_chunk &info) {
  int32_t start = 0;
  for (int32_t i = 0; i < info.length; ++i) {
    if (info.bytes[i] != '\\' && info.bytes[i] != '&')
      continue;
    ledra_render_out(r, node, info.bytes + start, i - start, false,
                     LEDRA_ESCAPE_LITERAL);
    S_lit(r, node, "\\");
    start = i;
  }
  ledra_render_out(r, node, info.bytes + start, info.length - start, false,
                   LEDRA_ESCAPE_LITERAL);
}

// The literal of a code or HTML block, up to its last line end: the
// breaks asked for after the block are written by the engine, which puts
// the prefix of a block quote on a blank line.  Written as text, the line
// end would be taken for the end of the line already, and the blank line
// after it, written bare, would end the quote.  A literal that ends with
// blank lines of its own (raw HTML that ran to the end of its container)
// is written whole, since nothing written after it would bring them back.
bool S_ends_blank(const ledra_chunk &text);

void S_block_literal(ledra_renderer *r, ledra_node *node, ledra_chunk text) {
  if (text.length > 0 && text.bytes[text.length - 1] == '\n' &&
      !S_ends_blank(text))
    --text.length;
  ledra_render_out(r, node, text, false, LEDRA_ESCAPE_LITERAL);
}

void S_code_block(ledra_renderer *r, ledra_node *node) {
  const ledra_chunk &info = node->variant.code.fence_info;
  const ledra_chunk &code = node->variant.code.literal;
  const bool first_in_item = S_first_in_item(node);
  if (!first_in_item)
    r->blankline(r);
  // The indented form needs a blank line before it (it cannot interrupt a
  // paragraph, after a list it would continue the last item, and after
  // code it would join that block across the blank line) and code
  // whose first and last lines are not blank.
  const bool after_list =
      node->previous && (node->previous->type == LEDRA_NODE_LIST ||
                         node->previous->type == LEDRA_NODE_CODE_BLOCK);
  if (info.length == 0 && code.length > 2 && !ledra::is_space(code.bytes[0]) &&
      !(ledra::is_space(code.bytes[code.length - 1]) &&
        ledra::is_space(code.bytes[code.length - 2])) &&
      !first_in_item && !after_list && !r->in_tight_list_item) {
    S_lit(r, node, "    ");
    ledra_strbuf_puts(r->prefix, "    ");
    S_block_literal(r, node, code);
    ledra_strbuf_truncate(r->prefix, r->prefix->length - 4);
    r->blankline(r);
    return;
  }
  // Backtick fences cannot carry an info string holding a backtick.
  const unsigned char fence =
      memchr(info.bytes, '`', static_cast<size_t>(info.length)) ? '~' : '`';
  int32_t fence_length = S_longest_run(code, fence) + 1;
  if (fence_length < 3)
    fence_length = 3;
  S_repeat(r, node, static_cast<char>(fence), fence_length);
  S_lit(r, node, " ");
  S_info(r, node, info);
  r->cr(r);
  ledra_render_out(r, node, code, false, LEDRA_ESCAPE_LITERAL);
  r->cr(r);
  S_repeat(r, node, static_cast<char>(fence), fence_length);
  r->blankline(r);
}

// Whether raw inline HTML was written earlier on the current line.  The
// output after the HTML is looked through once: later calls start where
// the last one stopped.
bool S_html_on_line(cm_state *st, const ledra_strbuf *out) {
  if (st->html_scan < 0)
    return false;
  if (memchr(out->bytes + st->html_scan, '\n',
             static_cast<size_t>(out->length - st->html_scan))) {
    st->html_scan = -1;
    return false;
  }
  st->html_scan = out->length;
  return true;
}

// Under the liberal raw HTML pattern a tag reads to the last ">" of its
// line: a code span after raw HTML on the line (holding a ">", or before
// one later on the line) goes on a line of its own.  The reader drops a
// line end right after the opening backticks and reads one between words
// as a space; an ATX heading has one line only.
bool S_code_on_own_line(ledra_renderer *r) {
  cm_state *st = S_cm(r);
  if (!(st->options & LEDRA_OPT_LIBERAL_HTML_TAG) || st->in_atx_heading)
    return false;
  return S_html_on_line(st, r->buffer);
}

// Whether a line may begin at byte i of a code span's text and still
// continue the paragraph.  "#" begins a heading only when white space or
// the line's end follows its run, "<" an HTML block only of the kinds
// that may interrupt a paragraph, and ":" a table's delimiter row only
// before "-", ":", "|" or white space.
bool S_safe_line_start(const ledra_chunk &code, int32_t i) {
  if (code.bytes[i] == ':')
    return i + 1 < code.length && !strchr("-:| \t", code.bytes[i + 1]);
  if (code.bytes[i] == '<') {
    ledra_chunk probe = code;
    return ledra::_scan_at(&ledra::_scan_html_block_start, &probe, i) == 0;
  }
  if (code.bytes[i] != '#')
    return !UNSAFE_STARTS.has[code.bytes[i]];
  while (i < code.length && code.bytes[i] == '#')
    ++i;
  return i < code.length && code.bytes[i] != ' ' && code.bytes[i] != '\t';
}

// The text of a code span, on a line of its own where it must be.  Only a
// byte that is safe at a line start may begin the new line (it must still
// continue the paragraph).
void S_code_span_text(ledra_renderer *r, ledra_node *node,
                      const ledra_chunk &code, bool allow_wrap, bool own_line) {
  if (!own_line) {
    ledra_render_out(r, node, code, allow_wrap, LEDRA_ESCAPE_LITERAL);
    return;
  }
  const unsigned char newline[] = "\n";
  if (S_safe_line_start(code, 0)) {
    ledra_render_out(r, node, newline, 1, false, LEDRA_ESCAPE_LITERAL);
    ledra_render_out(r, node, code, false, LEDRA_ESCAPE_LITERAL);
    return;
  }
  int32_t start = 0;
  for (int32_t i = 0; i + 1 < code.length; ++i) {
    if (code.bytes[i] != ' ' || !S_safe_line_start(code, i + 1))
      continue;
    ledra_render_out(r, node, code.bytes + start, i - start, false,
                     LEDRA_ESCAPE_LITERAL);
    ledra_render_out(r, node, newline, 1, false, LEDRA_ESCAPE_LITERAL);
    start = i + 1;
  }
  ledra_render_out(r, node, code.bytes + start, code.length - start, false,
                   LEDRA_ESCAPE_LITERAL);
}

void S_code_span(ledra_renderer *r, ledra_node *node, bool allow_wrap) {
  const ledra_chunk &code = node->variant.literal;
  // The fence is the shortest run of backticks that the code does not
  // contain; runs longer than 31 cannot be the shortest free one.
  uint32_t used = 1;
  int32_t run = 0;
  for (int32_t i = 0; i <= code.length; ++i) {
    if (i < code.length && code.bytes[i] == '`') {
      ++run;
      continue;
    }
    if (run > 0 && run < 32)
      used |= 1u << run;
    run = 0;
  }
  int32_t ticks = 1;
  while (ticks < 32 && (used & (1u << ticks)))
    ++ticks;
  // Three backticks or more at the start of a line open a code fence
  // when no backtick follows on the line: the span's own closing ones must
  // stay on its first line.
  if (ticks >= 3 && (r->begin_line || r->need_cr > 0))
    allow_wrap = false;
  S_repeat(r, node, '`', ticks);
  const bool own_line = S_code_on_own_line(r);
  if (code.length == 0) {
    S_lit(r, node, own_line ? "\n" : "  ");
  } else {
    if (code.bytes[0] == '`')
      S_lit(r, node, " ");
    S_code_span_text(r, node, code, allow_wrap, own_line);
    if (code.bytes[code.length - 1] == '`')
      S_lit(r, node, " ");
  }
  S_repeat(r, node, '`', ticks);
}

// A link can be written as an autolink when its only child is text equal
// to the URL (without "mailto:") and that text, read back between angle
// brackets, is an autolink to the same URL: no entity or character the
// autolink grammar refuses.
bool S_is_autolink(ledra_node *node, bool *email) {
  ledra_chunk *url = &node->variant.link.url;
  if (url->length == 0 || node->variant.link.title.length != 0 ||
      ledra::_scan_at(&ledra::_scan_scheme, url, 0) == 0 ||
      !ledra_render_link_text_is_url(node, email))
    return false;
  const ledra_chunk &label = node->first_child->variant.literal;
  if (memchr(label.bytes, '&', static_cast<size_t>(label.length)))
    return false;
  // The scanners want the text after "<", up to and with ">".
  ledra_strbuf probe = {LEDRA_NODE_MEM(node), ledra_strbuf__initbuf, 0, 0};
  ledra_strbuf_put(&probe, label.bytes, label.length);
  ledra_strbuf_putc(&probe, '>');
  ledra_chunk c = {probe.bytes, probe.length, 0};
  const int32_t m = ledra::_scan_at(*email ? &ledra::_scan_autolink_email
                                           : &ledra::_scan_autolink_uri,
                                    &c, 0);
  ledra_strbuf_free(&probe);
  return m == label.length + 1;
}

void S_link_tail(ledra_renderer *r, ledra_node *node, bool allow_wrap) {
  S_lit(r, node, "](");
  ledra_render_out(r, node, node->variant.link.url, false, LEDRA_ESCAPE_URL);
  const ledra_chunk &title = node->variant.link.title;
  if (title.length > 0) {
    const unsigned char quote[] = " \"";
    ledra_render_out(r, node, quote, 2, allow_wrap, LEDRA_ESCAPE_LITERAL);
    ledra_render_out(r, node, title, false, LEDRA_ESCAPE_TITLE);
    S_lit(r, node, "\"");
  }
  S_lit(r, node, ")");
}

void S_reference(ledra_renderer *r, ledra_node *node, int32_t c) {
  char ref[16];
  snprintf(ref, sizeof ref, "&#%d;", static_cast<int>(c));
  S_lit(r, node, ref);
}

// Bytes of text that S_text_middle looks at: line ends, and those that may
// begin an extended autolink of a reader that has them.
constexpr ledra_byte_set S_make_text_stops() {
  ledra_byte_set s{};
  for (const char *p = "\n\r@:."; *p; ++p)
    s.has[static_cast<unsigned char>(*p)] = true;
  return s;
}
constexpr ledra_byte_set TEXT_STOPS = S_make_text_stops();

// Whether the bytes before end spell word (lower-case letters), in either
// case.
bool S_ends_with_word(const ledra_chunk &text, int32_t end, const char *word) {
  const int32_t n = static_cast<int32_t>(strlen(word));
  if (end < n)
    return false;
  for (int32_t k = 0; k < n; ++k)
    if ((text.bytes[end - n + k] | 0x20) != word[k])
      return false;
  return true;
}

// A reader with extended autolinks links an e-mail address at its "@", a
// URL at the ":" after its scheme and a "www." link at its ".", in the
// text as written, and refuses a candidate for what it ends with (an
// address whose domain ends in "_", say).  A backslash the writer puts in
// front of "_" or "*" further on ends the candidate there instead, which
// it may then accept.  So where the rest of the word holds a byte the
// writer escapes, the byte that would begin the link is escaped too; text
// that is written as it stands reads back as it did.  The search for the
// escaped byte is shared by the triggers before it, so a text costs one
// pass.
class autolink_guard {
public:
  // text is the whole text, whose "*" and "_" at its edges count too.
  // open_start (open_end): something is written right before (after) the
  // text on its line.
  autolink_guard(const ledra_chunk &text, bool smart, bool open_start,
                 bool open_end)
      : text_(text), smart_(smart), open_start_(open_start),
        open_end_(open_end) {}

  // Whether the byte at pointer at in the text needs the backslash: it
  // would begin a link, and its word (to white space or "<") holds a byte
  // the writer escapes.  Each word is looked through once.
  bool needs_escape(const unsigned char *at) {
    const ledra_chunk &text = text_;
    const int32_t i = static_cast<int32_t>(at - text.bytes);
    if (!S_is_trigger(text, i))
      return false;
    if (i >= word_end_) {
      int32_t start = i;
      while (start > word_end_ && !S_ends_word(text.bytes[start - 1]))
        --start;
      int32_t end = i + 1;
      while (end < text.length && !S_ends_word(text.bytes[end]))
        ++end;
      // A word at an edge of the text goes on with what is written
      // beside it (a delimiter run, say), which may cut it short as well.
      // A "<" that ends it is written escaped, and the candidate takes
      // in the backslash.
      escaped_ = (start == 0 && open_start_) ||
                 (end == text.length && open_end_) ||
                 (end < text.length && text.bytes[end] == '<');
      for (int32_t j = start; j < end && !escaped_; ++j)
        escaped_ = j != i && S_escaped(text, j);
      word_end_ = end;
    }
    return escaped_;
  }

private:
  static bool S_is_trigger(const ledra_chunk &text, int32_t i) {
    switch (text.bytes[i]) {
    case '@':
      return true;
    case ':':
      return S_ends_with_word(text, i, "http") ||
             S_ends_with_word(text, i, "https") ||
             S_ends_with_word(text, i, "ftp") ||
             S_ends_with_word(text, i, "mailto") ||
             S_ends_with_word(text, i, "xmpp");
    case '.':
      return S_ends_with_word(text, i, "www");
    default:
      return false;
    }
  }
  static bool S_ends_word(unsigned char c) {
    return ledra::is_space(c) || c == '<';
  }
  // Whether the writer puts a backslash (or a reference) in front of the
  // byte at j of text.
  bool S_escaped(const ledra_chunk &text, int32_t j) const {
    const unsigned char c = text.bytes[j];
    const unsigned char next = j + 1 < text.length ? text.bytes[j + 1] : 0;
    if (strchr(NORMAL_ESCAPED, c) || S_starts_entity(c, next))
      return true;
    // With smart punctuation the text's curly quotes and dashes were
    // straight ones and hyphens in the source.
    return smart_ && (c == '"' || c == '\'' || c >= 0x80 ||
                      ((c == '-' || c == '.') && next == c));
  }
  const ledra_chunk &text_;
  bool smart_, open_start_, open_end_;
  int32_t word_end_ = 0;
  bool escaped_ = false;
};

// Whether something other than white space is written right beside text
// on its line: the neighbour, or past the first or last child of an inline
// container that container's delimiters.  A line break writes white space
// (a hard one its two spaces, unless the plan asks for the backslash).  A
// link's brackets end a candidate as the text's ends do.
bool S_writes_beside(ledra_renderer *r, const ledra_node *text,
                     const ledra_node *neighbour) {
  if (!neighbour)
    return text->parent && !ledra_node_type_is_block(text->parent->type) &&
           text->parent->type != LEDRA_NODE_LINK &&
           text->parent->type != LEDRA_NODE_IMAGE;
  if (neighbour->type == LEDRA_NODE_SOFTBREAK)
    return false;
  if (neighbour->type == LEDRA_NODE_LINEBREAK)
    return S_cm(r)->plan->marks(neighbour) & ledra::emphasis::BACKSLASH_BREAK;
  return true;
}

// Text between the runs of delimiter characters it may begin and end
// with; a line feed or carriage return in it (from an entity reference)
// is written as a numeric reference, since written as it stands it would
// end the line and read back as a line break.  The emphasis plan may ask
// for its first or last character as a reference.
void S_text_middle(ledra_renderer *r, ledra_node *node, ledra_chunk text,
                   ledra::emphasis::marks_t mark, bool allow_wrap) {
  // In a link's text too: the reader links a candidate there first, and
  // gives it back as the text it read, backslashes and all, once the
  // brackets make a link.
  autolink_guard guard(node->variant.literal,
                       S_cm(r)->options & LEDRA_OPT_SMART,
                       S_writes_beside(r, node, node->previous),
                       S_writes_beside(r, node, node->next));
  int32_t n;
  if ((mark & ledra::emphasis::REFERENCE_FIRST) && text.length > 0) {
    S_reference(r, node, ledra::emphasis::first_char(text, &n));
    text.bytes += n;
    text.length -= n;
  }
  int32_t last = -1;
  if ((mark & ledra::emphasis::REFERENCE_LAST) && text.length > 0) {
    last = ledra::emphasis::last_char(text, &n);
    text.length -= n;
  }
  int32_t start = 0;
  for (int32_t i = 0; i <= text.length; ++i) {
    const unsigned char c = i < text.length ? text.bytes[i] : 0;
    if (i < text.length && !TEXT_STOPS.has[c])
      continue;
    const bool line_end = c == '\n' || c == '\r';
    if (i < text.length && !line_end && !guard.needs_escape(text.bytes + i))
      continue;
    ledra_render_out(r, node, text.bytes + start, i - start, allow_wrap,
                     LEDRA_ESCAPE_NORMAL);
    if (i == text.length)
      break;
    if (line_end) {
      S_lit(r, node, c == '\n' ? "&#10;" : "&#13;");
    } else {
      // The byte is written as it stands after the backslash: escaped
      // again (a "." before another with smart punctuation), the
      // backslash itself would read back as text.
      S_lit(r, node, "\\");
      ledra_render_out(r, node, text.bytes + i, 1, false, LEDRA_ESCAPE_LITERAL);
    }
    start = i + 1;
  }
  if (last >= 0)
    S_reference(r, node, last);
}

// Text.  The "*" or "_" it begins or ends with are escaped, unless the
// emphasis plan writes them into the delimiter runs beside them.  With
// keep_first, a line is not broken at its first space.
void S_text(ledra_renderer *r, ledra_node *node, bool allow_wrap,
            bool keep_first) {
  namespace em = ledra::emphasis;
  ledra_chunk text = node->variant.literal;
  const em::marks_t mark = S_cm(r)->plan->marks(node);
  if (keep_first && text.length > 0 && text.bytes[0] == ' ' &&
      !(mark & em::REFERENCE_FIRST)) {
    ledra_render_out(r, node, text.bytes, 1, false, LEDRA_ESCAPE_LITERAL);
    text.bytes += 1;
    text.length -= 1;
  }
  int32_t leading, trailing;
  em::delimiter_edges(text, &leading, &trailing);
  auto delimiters = [&](int32_t at, int32_t count, bool unescaped) {
    if (count > 0)
      ledra_render_out(r, node, text.bytes + at, count,
                       allow_wrap && !unescaped,
                       unescaped ? LEDRA_ESCAPE_LITERAL : LEDRA_ESCAPE_NORMAL);
  };
  // The delimiters next to a run go into it; the few kept escaped are
  // those further from it.
  if (leading == text.length && (mark & em::UNESCAPED_LAST)) {
    const int32_t kept = em::escaped_last(mark);
    delimiters(0, kept, false);
    delimiters(kept, leading - kept, true);
    return;
  }
  if (mark & em::UNESCAPED_FIRST) {
    const int32_t kept = em::escaped_first(mark);
    delimiters(0, leading - kept, true);
    delimiters(leading - kept, kept, false);
  } else {
    delimiters(0, leading, false);
  }
  const ledra_chunk middle = {text.bytes + leading,
                              text.length - leading - trailing, 0};
  S_text_middle(r, node, middle, mark, allow_wrap);
  if (mark & em::UNESCAPED_LAST) {
    const int32_t kept = em::escaped_last(mark);
    delimiters(text.length - trailing, kept, false);
    delimiters(text.length - trailing + kept, trailing - kept, true);
  } else {
    delimiters(text.length - trailing, trailing, false);
  }
}

// The delimiters of emphasis and strong nodes, in the character the plan
// chose for them.
void S_emphasis(ledra_renderer *r, ledra_node *node) {
  S_repeat(r, node, S_cm(r)->plan->delimiter(node),
           node->type == LEDRA_NODE_STRONG ? 2 : 1);
}

// A hard line break after white space in its two-space form would let the
// reader strip that space together with the marker, and where the line
// holds nothing yet it would make a blank line, which ends the paragraph.
// The plan also asks for the backslash where a delimiter run before the
// break must see punctuation.
bool S_backslash_break(ledra_renderer *r, const ledra_node *node) {
  return (S_cm(r)->plan->marks(node) & ledra::emphasis::BACKSLASH_BREAK) ||
         S_ends_with_space(r) || r->begin_line || r->need_cr > 0 ||
         (!node->previous && node->parent &&
          !ledra_node_type_is_block(node->parent->type));
}

// Raw inline HTML that spans lines: the reader drops the white space at
// the start of each of its later lines, so they are indented by four
// columns, which keeps a line such as ">" or "- x" from starting a block.
void S_html_inline(ledra_renderer *r, ledra_node *node) {
  const ledra_chunk &html = node->variant.literal;
  int32_t start = 0;
  for (int32_t i = 0; i < html.length; ++i) {
    if (html.bytes[i] != '\n')
      continue;
    ledra_render_out(r, node, html.bytes + start, i + 1 - start, false,
                     LEDRA_ESCAPE_LITERAL);
    S_lit(r, node, "    ");
    start = i + 1;
  }
  ledra_render_out(r, node, html.bytes + start, html.length - start, false,
                   LEDRA_ESCAPE_LITERAL);
}

bool S_ends_blank(const ledra_chunk &text) {
  return text.length >= 2 && text.bytes[text.length - 1] == '\n' &&
         text.bytes[text.length - 2] == '\n';
}

// Whether the block after an HTML block follows it on the next line, with
// no blank line between.  An HTML block of the kinds that only an end
// marker closes (not a blank line), last in a list item or footnote: a
// blank line after it, still inside the item, would become part of the
// block; the reader ended it with the item.  And one whose literal ends
// with blank lines already (it ran to the end of its container): another
// one would join them.
bool S_html_runs_on(ledra_node *node) {
  ledra_chunk html = node->variant.literal;
  if (S_ends_blank(html))
    return true;
  ledra_node *parent = node->parent;
  if (node->next || !parent ||
      (parent->type != LEDRA_NODE_ITEM &&
       parent->type != LEDRA_NODE_FOOTNOTE_DEFINITION))
    return false;
  // The block keeps the spaces its first line had in front of the tag.
  int32_t start = 0;
  while (start < html.length && html.bytes[start] == ' ')
    ++start;
  const int32_t kind =
      ledra::_scan_at(&ledra::_scan_html_block_start, &html, start);
  return kind >= 1 && kind <= 5;
}

// An extension's leaf whose text spans lines (a formula over two lines of
// a setext heading), which its hook writes as it stands.
bool S_leaf_text_has_line_end(const ledra_node *n) {
  const ledra_extension_node &ext = n->variant.ext;
  return ledra::node_type_is_extension(n->type) && !n->first_child &&
         ext.text_length > 0 &&
         memchr(ext.text, '\n', static_cast<size_t>(ext.text_length));
}

// A heading whose text holds a line break that will be written as one can
// only take the setext form; every other heading the one-line form.
bool S_setext(ledra_renderer *r, ledra_node *heading, int options) {
  if (heading->variant.heading.level > 2)
    return false;
  const bool soft_is_break =
      (options & LEDRA_OPT_HARDBREAKS) || S_cm(r)->keep_lines;
  ledra_node *n = heading->first_child;
  while (n) {
    if (n->type == LEDRA_NODE_LINEBREAK ||
        (n->type == LEDRA_NODE_SOFTBREAK && soft_is_break) ||
        (n->type == LEDRA_NODE_HTML_INLINE &&
         memchr(n->variant.literal.bytes, '\n',
                static_cast<size_t>(n->variant.literal.length))) ||
        S_leaf_text_has_line_end(n))
      return true;
    if (n->first_child) {
      n = n->first_child;
      continue;
    }
    while (n != heading && !n->next)
      n = n->parent;
    n = n == heading ? nullptr : n->next;
  }
  return false;
}

// The delimiters of a block's inline content are planned when the block
// is entered, before any of it is written; an inline node rendered on its
// own is planned as it comes.
void S_plan_emphasis(ledra_renderer *r, ledra_node *node, bool entering) {
  cm_state *st = S_cm(r);
  const bool first_event = !st->planned_root;
  st->planned_root = true;
  if (!entering)
    return;
  if (ledra_node_type_is_block(node->type)) {
    if (node->first_child && !ledra_node_type_is_block(node->first_child->type))
      st->plan->plan(node);
  } else if (first_event) {
    st->plan->plan(node);
  }
}

// A paragraph whose first line would be a tag alone, which begins an HTML
// block where a paragraph begins (it cannot interrupt one): the reader
// made a paragraph of it after a link reference definition.  The writer
// puts an unused definition before it, as it spells every link inline.
bool S_opens_with_tag_line(const ledra_node *paragraph) {
  const ledra_node *first = paragraph->first_child;
  if (!first || first->type != LEDRA_NODE_HTML_INLINE ||
      (first->next && first->next->type != LEDRA_NODE_SOFTBREAK &&
       first->next->type != LEDRA_NODE_LINEBREAK))
    return false;
  // A tag that goes on to the next line is not whole on its first one.
  const ledra_chunk &html = first->variant.literal;
  if (memchr(html.bytes, '\n', static_cast<size_t>(html.length)) ||
      memchr(html.bytes, '\r', static_cast<size_t>(html.length)))
    return false;
  ledra_strbuf line = {LEDRA_NODE_MEM(paragraph), ledra_strbuf__initbuf, 0, 0};
  ledra_strbuf_put(&line, html.bytes, html.length);
  ledra_strbuf_putc(&line, '\n');
  ledra_chunk probe = {line.bytes, line.length, 0};
  const bool block =
      ledra::_scan_at(&ledra::_scan_html_block_start_7, &probe, 0) != 0;
  ledra_strbuf_free(&line);
  return block;
}

// A list item, built-in or written by an extension's hook.
int S_item_marker(ledra_renderer *r, ledra_node *item, bool entering) {
  return ledra_commonmark_item(r, item, entering, &S_cm(r)->markers);
}

// Raw HTML that runs on ended with the item around it, and a blank line
// after it would still be in the item and join the HTML: until the next
// block is written, whoever writes it, the blank lines asked for before it
// (by the item's and list's exits, by the block itself) are line breaks,
// as in a tight list item.
void S_after_html_tail(ledra_renderer *r) {
  cm_state *st = S_cm(r);
  if (!st->html_tail)
    return;
  if (r->buffer->length == st->html_tail_length)
    r->in_tight_list_item = 1;
  else
    st->html_tail = false;
}

int S_render_node(ledra_renderer *r, ledra_node *node, ledra_event_type ev,
                  int options) {
  cm_state *st = S_cm(r);
  const bool entering = ev == LEDRA_EVENT_ENTER;
  const bool allow_wrap = st->allow_wrap;
  ledra_commonmark_tight_state(r, node, entering);
  S_after_html_tail(r);
  S_plan_emphasis(r, node, entering);
  const bool after_opening_html = st->html_opens_line;
  st->html_opens_line = false;
  if (ledra_node_type_is_block(node->type))
    st->html_in_block = false;

  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->commonmark_render_func) {
    // Right after an item's marker a blank line would be the item's second
    // blank line, which ends it: a block that asks for one there gets a
    // line break.
    void (*const blankline)(ledra_renderer *) = r->blankline;
    if (entering && S_first_in_item(node))
      r->blankline = r->cr;
    ext->commonmark_render_func(ext, r, node, ev, options);
    r->blankline = blankline;
    return 1;
  }

  switch (node->type) {
  case LEDRA_NODE_BLOCK_QUOTE:
    if (entering) {
      S_lit(r, node, "> ");
      r->begin_content = 1;
      ledra_strbuf_puts(r->prefix, "> ");
    } else {
      ledra_strbuf_truncate(r->prefix, r->prefix->length - 2);
      r->blankline(r);
    }
    break;
  case LEDRA_NODE_LIST:
    // A block after the list stands apart from it (a tight item's rule
    // makes that a line break where it must): an empty last item asks for
    // no blank line of its own.
    if (entering) {
      ledra_list_markers_enter(&st->markers, node);
    } else {
      ledra_list_markers_exit(&st->markers, node);
      r->blankline(r);
    }
    break;
  case LEDRA_NODE_ITEM: {
    S_item_marker(r, node, entering);
    // An empty item cannot interrupt a paragraph: right after one (in a
    // tight item, where no blank line comes between) its marker would
    // read as a setext underline or as text.  The first item of a list
    // after a paragraph gets an unused reference definition, which reads
    // back as nothing.
    ledra_node *list = node->parent;
    if (entering && !node->first_child && !node->previous && list &&
        list->previous && list->previous->type == LEDRA_NODE_PARAGRAPH)
      S_lit(r, node, "[//]: #");
    break;
  }
  case LEDRA_NODE_CODE_BLOCK:
    S_code_block(r, node);
    break;
  case LEDRA_NODE_HTML_BLOCK:
    // On the marker's line the spaces an HTML block begins with would be
    // taken for the marker's; on the next line they stay the block's.  The
    // next line's indentation is the marker's width, which is where the
    // reader puts the content of an item whose first line is blank for a
    // bullet; "1.  " is one column wider than that, so an ordered item
    // keeps the block on its marker's line and loses those spaces (a tree
    // the writer does not yet spell).
    if (!S_first_in_item(node))
      r->blankline(r);
    else if (node->variant.literal.length > 0 &&
             ledra::is_space(node->variant.literal.bytes[0]) &&
             node->parent->parent &&
             node->parent->parent->type == LEDRA_NODE_LIST &&
             node->parent->parent->variant.list.list_type == LEDRA_BULLET_LIST)
      r->cr(r);
    S_block_literal(r, node, node->variant.literal);
    st->html_tail = S_html_runs_on(node);
    st->html_tail_length = r->buffer->length;
    if (st->html_tail)
      r->cr(r);
    else
      r->blankline(r);
    break;
  case LEDRA_NODE_CUSTOM_BLOCK:
    if (!entering || !S_first_in_item(node))
      r->blankline(r);
    ledra_render_custom(r, node, entering);
    r->blankline(r);
    break;
  case LEDRA_NODE_PARAGRAPH:
    if (entering && S_opens_with_tag_line(node)) {
      S_lit(r, node, "[//]: #");
      r->cr(r);
    }
    ledra_render_set_lazy(r, entering);
    if (!entering)
      r->blankline(r);
    break;
  case LEDRA_NODE_HEADING:
    // The setext form is decided on entering and again on exiting, from
    // the same children.  Its lines are not wrapped either: a wrapped
    // heading would read back with line breaks it did not have.
    if (S_setext(r, node, options)) {
      if (entering) {
        r->begin_content = 1;
        r->no_linebreaks = r->width > 0;
      } else {
        r->no_linebreaks = 0;
        r->cr(r);
        S_lit(r, node, node->variant.heading.level == 1 ? "===" : "---");
        r->blankline(r);
      }
    } else if (entering) {
      S_repeat(r, node, '#', node->variant.heading.level);
      S_lit(r, node, " ");
      r->begin_content = 1;
      r->no_linebreaks = 1;
      st->in_atx_heading = true;
    } else {
      r->no_linebreaks = 0;
      st->in_atx_heading = false;
      r->blankline(r);
    }
    break;
  case LEDRA_NODE_THEMATIC_BREAK:
    // Right under a list marker, or after a paragraph of a tight item
    // (where no blank line separates them), hyphens would make a setext
    // underline or a thematic break of the marker's line.
    if (!S_first_in_item(node))
      r->blankline(r);
    S_lit(r, node,
          S_first_in_item(node) || r->in_tight_list_item ? "_____" : "-----");
    r->blankline(r);
    break;
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
    if (entering) {
      char n[32];
      r->footnote_ix += 1;
      snprintf(n, sizeof(n), "[^%u]:\n", static_cast<unsigned>(r->footnote_ix));
      S_lit(r, node, n);
      ledra_strbuf_puts(r->prefix, "    ");
    } else {
      ledra_strbuf_truncate(r->prefix, r->prefix->length - 4);
    }
    break;
  case LEDRA_NODE_TEXT:
    S_text(r, node, allow_wrap, after_opening_html);
    break;
  case LEDRA_NODE_SOFTBREAK:
    if (options & LEDRA_OPT_HARDBREAKS) {
      S_lit(r, node, "  ");
      r->cr(r);
    } else if (st->keep_lines && !st->in_atx_heading) {
      r->cr(r);
    } else {
      const unsigned char space[] = " ";
      ledra_render_out(r, node, space, 1, allow_wrap && !after_opening_html,
                       LEDRA_ESCAPE_LITERAL);
    }
    break;
  case LEDRA_NODE_LINEBREAK:
    // After a space the two-space form would let the reader strip that
    // space together with the marker; the backslash form keeps it.
    // Where the line holds nothing yet, the two spaces would make it a
    // blank line, which ends the paragraph.
    // Right after an opening delimiter run, white space would keep the run
    // from opening.
    if (!(options & LEDRA_OPT_HARDBREAKS))
      S_lit(r, node, S_backslash_break(r, node) ? "\\" : "  ");
    r->cr(r);
    break;
  case LEDRA_NODE_CODE:
    S_code_span(r, node, allow_wrap);
    break;
  case LEDRA_NODE_HTML_INLINE:
    // On a line of its own within a paragraph, raw HTML such as "<div>"
    // would start an HTML block; indented by four columns the line can
    // only continue the paragraph, which drops the indentation again.
    if (r->need_cr > 0 && node->previous &&
        (node->previous->type == LEDRA_NODE_SOFTBREAK ||
         node->previous->type == LEDRA_NODE_LINEBREAK)) {
      S_lit(r, node, "    ");
    } else if (r->need_cr > 0 || r->begin_line ||
               (!node->previous && node->parent &&
                ledra_node_type_is_block(node->parent->type))) {
      // Raw HTML that begins a paragraph is no HTML block because more
      // follows on its line: no line may be broken right after it.
      st->html_opens_line = true;
    }
    S_html_inline(r, node);
    st->html_scan = r->buffer->length;
    st->html_in_block = true;
    break;
  case LEDRA_NODE_CUSTOM_INLINE:
    ledra_render_custom(r, node, entering);
    break;
  case LEDRA_NODE_EMPH:
  case LEDRA_NODE_STRONG:
    S_emphasis(r, node);
    break;
  case LEDRA_NODE_LINK: {
    // Children are written only for the bracket form, so leaving is its
    // tail.
    if (!entering) {
      S_link_tail(r, node, false);
      break;
    }
    bool email = false;
    // Under the liberal raw HTML pattern a tag earlier on the line would
    // read on to the autolink's ">": the bracket form has none.  Whether
    // the tag ends up on the same line depends on where lines wrap, which
    // the text read back has as line breaks, so any raw HTML earlier in
    // the block counts.
    if (S_is_autolink(node, &email) &&
        !((st->options & LEDRA_OPT_LIBERAL_HTML_TAG) && st->html_in_block)) {
      S_lit(r, node, "<");
      const ledra_chunk &label = node->first_child->variant.literal;
      ledra_render_out(r, node, label, false, LEDRA_ESCAPE_LITERAL);
      S_lit(r, node, ">");
      return 0;
    }
    S_lit(r, node, "[");
    break;
  }
  case LEDRA_NODE_IMAGE:
    if (entering) {
      S_lit(r, node, "![");
    } else {
      S_link_tail(r, node, allow_wrap);
    }
    break;
  case LEDRA_NODE_FOOTNOTE_REFERENCE:
    if (entering) {
      S_lit(r, node, "[^");
      ledra_render_out(r, node, node->variant.literal, false,
                       LEDRA_ESCAPE_LITERAL);
      S_lit(r, node, "]");
    }
    break;
  default:
    break;
  }
  return 1;
}

// What outc writes unchanged in the middle of a line's content, mode by
// mode: all but the characters above, "&" (an entity reference when a
// letter or "#" follows) and with smart punctuation quotes, hyphens and
// full stops (S_needs_escape).
constexpr ledra_byte_set S_URL_PLAIN = [] {
  ledra_byte_set s =
      ledra_without(ledra_without(ledra_text_bytes(true), URL_ESCAPED), "&");
  for (int b = 0; b < 0x20; ++b)
    s.has[b] = false;
  s.has[0x7F] = false;
  return s;
}();
constexpr ledra_byte_set S_NORMAL_PLAIN =
    ledra_without(ledra_without(ledra_text_bytes(true), NORMAL_ESCAPED), "&");
constexpr ledra_byte_set S_TITLE_PLAIN =
    ledra_without(ledra_without(ledra_text_bytes(true), TITLE_ESCAPED), "&");
constexpr ledra_run_bytes S_RUNS =
    ledra_make_run_bytes(S_NORMAL_PLAIN, S_TITLE_PLAIN, S_URL_PLAIN);
constexpr ledra_run_bytes S_SMART_RUNS = ledra_make_run_bytes(
    ledra_without(S_NORMAL_PLAIN, "\"'-."), S_TITLE_PLAIN, S_URL_PLAIN);
static_assert(S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL]['-'] == RUN_ASCII &&
              S_SMART_RUNS.mode[0][LEDRA_ESCAPE_NORMAL]['-'] == 0 &&
              S_RUNS.mode[0][LEDRA_ESCAPE_URL]['\t'] == 0 &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL]['\t'] == RUN_ASCII);

constexpr ledra_text_format COMMONMARK = {S_outc, S_render_node, &UNSAFE_STARTS,
                                          0,      S_item_marker, &S_RUNS};
constexpr ledra_text_format COMMONMARK_SMART = {
    S_outc, S_render_node, &UNSAFE_STARTS, 0, S_item_marker, &S_SMART_RUNS};

} // namespace

// The state of an inline node is that of its block, set at the block's
// enter event and unchanged since (a block holding inlines holds no
// blocks), so only block events compute it; walking up from every inline
// would cost the inline nesting depth per node.
void ledra_commonmark_tight_state(ledra_renderer *renderer, ledra_node *node,
                                  bool entering) {
  if (!ledra_node_type_is_block(node->type))
    return;
  if (node->type == LEDRA_NODE_ITEM && !node->previous && entering)
    return;
  auto tight_item = [](ledra_node *n) {
    return n && n->type == LEDRA_NODE_ITEM && n->parent &&
           n->parent->type == LEDRA_NODE_LIST && n->parent->variant.list.tight;
  };
  renderer->in_tight_list_item = tight_item(node) || tight_item(node->parent);
}

namespace {

struct list_mark {
  ledra_node *list;
  int32_t next; // number of the next item
  char c;       // marker character
};

list_mark *S_top_mark(ledra_list_markers *m) {
  if (m->stack.length < static_cast<int32_t>(sizeof(list_mark)))
    return nullptr;
  return reinterpret_cast<list_mark *>(m->stack.bytes + m->stack.length -
                                       sizeof(list_mark));
}

} // namespace

void ledra_list_markers_init(ledra_list_markers *markers, ledra_mem *mem,
                             bool alternate) {
  *markers = {{mem, ledra_strbuf__initbuf, 0, 0}, nullptr, 0, alternate};
}

void ledra_list_markers_free(ledra_list_markers *markers) {
  ledra_strbuf_free(&markers->stack);
}

void ledra_list_markers_enter(ledra_list_markers *markers, ledra_node *list) {
  const bool bullet = list->variant.list.list_type == LEDRA_BULLET_LIST;
  char c = bullet                                          ? '-'
           : list->variant.list.delim == LEDRA_PAREN_DELIM ? ')'
                                                           : '.';
  ledra_node *prev = list->previous;
  if (markers->alternate && prev && prev == markers->last_list &&
      prev->variant.list.list_type == list->variant.list.list_type &&
      markers->last_char == c)
    c = bullet ? '*' : c == '.' ? ')' : '.';
  // A bullet list that opens an item shares the item's marker line, and
  // three equal bullets there ("- - -") would read as a thematic break:
  // it takes the other bullet than its parent's.
  list_mark *outer = S_top_mark(markers);
  if (markers->alternate && bullet && !prev && list->parent &&
      list->parent->type == LEDRA_NODE_ITEM && outer &&
      outer->list == list->parent->parent && outer->c == c)
    c = c == '-' ? '*' : '-';
  list_mark mark = {list, list->variant.list.start, c};
  ledra_strbuf_put(&markers->stack, reinterpret_cast<unsigned char *>(&mark),
                   static_cast<int32_t>(sizeof mark));
}

void ledra_list_markers_exit(ledra_list_markers *markers, ledra_node *list) {
  list_mark *top = S_top_mark(markers);
  if (!top || top->list != list)
    return;
  markers->last_list = list;
  markers->last_char = top->c;
  ledra_strbuf_truncate(&markers->stack,
                        markers->stack.length -
                            static_cast<int32_t>(sizeof(list_mark)));
}

int32_t ledra_list_markers_number(ledra_list_markers *markers, ledra_node *item,
                                  bool entering) {
  list_mark *top = S_top_mark(markers);
  if (!top || top->list != item->parent)
    return 1;
  if (entering)
    top->next += 1;
  return top->next - 1;
}

int ledra_list_markers_item(ledra_list_markers *markers, ledra_node *item,
                            bool entering, char buffer[24]) {
  list_mark *top = S_top_mark(markers);
  // An item outside a list (an edited tree) is written as a bullet.
  if (!top || top->list != item->parent)
    return snprintf(buffer, 24, "  - ");
  if (top->list->variant.list.list_type == LEDRA_BULLET_LIST) {
    // A list that begins its item is written on the item's marker line,
    // where the two spaces in front of the bullet would count as the
    // outer item's indentation and push its content column past the
    // prefix that its later lines get.  Every item of such a list leaves
    // them out, so that its bullets stay in one column, and so do the
    // later lists of that item: two columns in, a bullet would continue
    // the first list's last item, whose content begins there.
    ledra_node *list = top->list;
    const bool opens_item = list->parent &&
                            list->parent->type == LEDRA_NODE_ITEM &&
                            list->parent->first_child &&
                            list->parent->first_child->type == LEDRA_NODE_LIST;
    return snprintf(buffer, 24, opens_item ? "%c " : "  %c ", top->c);
  }
  const int32_t number = ledra_list_markers_number(markers, item, entering);
  return snprintf(buffer, 24, "%d%c%s", number, top->c,
                  number < 10 ? "  " : " ");
}

int ledra_commonmark_item(ledra_renderer *renderer, ledra_node *item,
                          bool entering, ledra_list_markers *markers) {
  char marker[24];
  const int width = ledra_list_markers_item(markers, item, entering, marker);
  if (entering) {
    ledra_render_lit(renderer, item, marker);
    renderer->begin_content = 1;
    for (int i = 0; i < width; ++i)
      ledra_strbuf_putc(renderer->prefix, ' ');
  } else {
    ledra_strbuf_truncate(renderer->prefix, renderer->prefix->length - width);
    // Items of a loose list stand apart by a blank line even when nothing
    // in them asks for one (an empty item), or the list reads back tight.
    ledra_node *list = item->parent;
    if (list && list->type == LEDRA_NODE_LIST && !list->variant.list.tight)
      renderer->blankline(renderer);
    else
      renderer->cr(renderer);
  }
  return width;
}

char *ledra_render_commonmark_with_mem(ledra_node *root, int options, int width,
                                       ledra_mem *mem) {
  if (options & LEDRA_OPT_HARDBREAKS)
    width = 0;
  cm_state st;
  st.options = options;
  st.allow_wrap =
      width > 0 && !(options & (LEDRA_OPT_NOBREAKS | LEDRA_OPT_HARDBREAKS));
  st.keep_lines = !(options & LEDRA_OPT_NOBREAKS) &&
                  (width == 0 || (options & LEDRA_OPT_LIBERAL_HTML_TAG));
  st.in_atx_heading = false;
  st.html_tail = false;
  st.html_tail_length = 0;
  st.html_opens_line = false;
  st.html_scan = -1;
  st.html_in_block = false;
  ledra_list_markers_init(&st.markers, mem, true);
  ledra::emphasis::planner plan(mem, options);
  st.plan = &plan;
  st.planned_root = false;
  char *result = ledra_render(
      mem, root, options, width,
      options & LEDRA_OPT_SMART ? COMMONMARK_SMART : COMMONMARK, &st);
  ledra_list_markers_free(&st.markers);
  return result;
}

char *ledra_render_commonmark(ledra_node *root, int options, int width) {
  return ledra_render_commonmark_with_mem(root, options, width,
                                          ledra_render_mem(root));
}
