// LaTeX writer: maps the tree to a fragment of LaTeX (sectioning commands,
// quote, itemize, enumerate and verbatim environments, hyperref links),
// and escapes the characters LaTeX treats specially.  Built on the text
// renderer engine.
#include <stdio.h>
#include <string.h>

#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"
#include "node.h"
#include "render.h"
#include "scanners.h"
#include "syntax_extension.h"
#include "work_count.h"

namespace {

// How a character is written outside LITERAL mode, unless it stands as it
// is.  normal_only: so written in NORMAL mode only; in a URL it stands as
// it is.
struct latex_char {
  int32_t c;
  const char *text;
  bool normal_only;
};

constexpr latex_char S_LATEX_CHARS[] = {
    {'{', "\\{", false},
    {'}', "\\}", false},
    {'#', "\\#", false},
    {'%', "\\%", false},
    {'&', "\\&", false},
    {'$', "\\$", true},
    {'_', "\\_", true},
    {'~', "\\textasciitilde{}", true},
    {'^', "\\^{}", false},
    {'|', "\\textbar{}", false},
    {'<', "\\textless{}", false},
    {'>', "\\textgreater{}", false},
    {'[', "{[}", false},
    {']', "{]}", false},
    {'"', "\\textquotedbl{}", false},
    {'\'', "\\textquotesingle{}", false},
    {0xA0, "~", false},
    {0x2026, "\\ldots{}", false},
    {0x2018, "`", true},
    {0x2019, "'", true},
    {0x201C, "``", true},
    {0x201D, "''", true},
    {0x2014, "---", true},
    {0x2013, "--", true},
};

// A backslash: a path separator in a URL, a character elsewhere.
constexpr char BACKSLASH[] = "\\textbackslash{}";
constexpr char BACKSLASH_IN_URL[] = "/";

// The rows of the ASCII characters by byte, for the per-character lookup.
constexpr auto S_ASCII_ROWS = [] {
  ledra::byte_table<const latex_char *> rows{};
  for (const latex_char &row : S_LATEX_CHARS)
    if (row.c < 0x80)
      rows.at[row.c] = &row;
  return rows;
}();
static_assert(S_ASCII_ROWS['{'] != nullptr && S_ASCII_ROWS['a'] == nullptr);

const latex_char *S_row_of(int32_t c) {
  if (c >= 0 && c < 0x80)
    return S_ASCII_ROWS[static_cast<unsigned char>(c)];
  for (const latex_char &row : S_LATEX_CHARS)
    if (row.c == c)
      return &row;
  return nullptr;
}

// Writes the LaTeX form of a code point outside LITERAL mode; returns
// false for characters written as they are.
bool S_special(ledra_renderer *r, ledra_escaping escape, int32_t c,
               unsigned char nextc) {
  const char *s = nullptr;
  if (c == '-') {
    // "--" and "---" are ligatures in LaTeX: keep the hyphens apart.
    s = nextc == '-' ? "-{}" : nullptr;
  } else if (c == '\\') {
    s = escape == LEDRA_ESCAPE_URL ? BACKSLASH_IN_URL : BACKSLASH;
  } else if (const latex_char *row = S_row_of(c)) {
    if (!row->normal_only || escape == LEDRA_ESCAPE_NORMAL)
      s = row->text;
  }
  if (!s)
    return false;
  ledra_render_ascii(r, s);
  return true;
}

void S_outc(ledra_renderer *r, ledra_node *, ledra_escaping escape, int32_t c,
            unsigned char nextc) {
  if (escape == LEDRA_ESCAPE_LITERAL || !S_special(r, escape, c, nextc))
    ledra_render_code_point(r, c);
}

void S_lit(ledra_renderer *r, ledra_node *node, const char *s) {
  ledra_render_lit(r, node, s);
}

// The body of a verbatim environment.  The environment ends at the first
// "\\end{verbatim}" in it, and whatever follows would be read as LaTeX:
// a code block could run commands in the reader's document.  Each such
// occurrence is written instead as a closed environment, the words in
// \\texttt with their specials escaped, and a new environment.
constexpr char VERBATIM_END[] = "\\end{verbatim}";
constexpr int32_t VERBATIM_END_LEN = sizeof VERBATIM_END - 1;

void S_verbatim_body(ledra_renderer *r, ledra_node *node,
                     const ledra_chunk &code) {
  const unsigned char *p = code.bytes;
  const unsigned char *end = code.bytes + code.length;
  while (p < end) {
    const unsigned char *hit = p;
    while ((hit = static_cast<const unsigned char *>(
                memchr(hit, '\\', static_cast<size_t>(end - hit)))) &&
           (end - hit < VERBATIM_END_LEN ||
            memcmp(hit, VERBATIM_END, VERBATIM_END_LEN) != 0))
      hit++;
    if (!hit) {
      ledra_render_out(r, node, p, static_cast<int32_t>(end - p), false,
                       LEDRA_ESCAPE_LITERAL);
      return;
    }
    ledra_render_out(r, node, p, static_cast<int32_t>(hit - p), false,
                     LEDRA_ESCAPE_LITERAL);
    r->cr(r);
    S_lit(r, node, "\\end{verbatim}");
    r->cr(r);
    S_lit(r, node, "\\texttt{\\textbackslash{}end\\{verbatim\\}}");
    r->cr(r);
    S_lit(r, node, "\\begin{verbatim}");
    r->cr(r);
    // The new environment already starts a line: the line end that
    // closed the words' own line is not written twice.
    p = hit + VERBATIM_END_LEN;
    if (p < end && *p == '\n')
      p++;
  }
}

bool S_allow_wrap(ledra_renderer *r, int options) {
  return r->width > 0 && !(options & LEDRA_OPT_NOBREAKS);
}

void S_linebreak(ledra_renderer *r, ledra_node *node) {
  S_lit(r, node, "\\\\");
  r->cr(r);
}

// The counter of an ordered list that does not start at 1 is set to one
// less than the start, as \item steps it before use; only the four
// levels LaTeX's enumerate knows get a counter.  The walk up stops past
// the fourth ordered list, so that a deep nest of them does not cost each
// list its depth.
void S_list_start(ledra_renderer *r, ledra_node *node) {
  const ledra_list &list = node->variant.list;
  if (list.list_type != LEDRA_ORDERED_LIST || list.start == 1)
    return;
  int level = 0;
  for (ledra_node *n = node; n && level <= 4; n = n->parent) {
    ledra::count_work(1);
    if (n->type == LEDRA_NODE_LIST &&
        n->variant.list.list_type == LEDRA_ORDERED_LIST)
      ++level;
  }
  static constexpr const char *ROMAN[] = {"i", "ii", "iii", "iv"};
  if (level < 1 || level > 4)
    return;
  char n[24];
  snprintf(n, sizeof(n), "%d", list.start - 1);
  S_lit(r, node, "\\setcounter{enum");
  S_lit(r, node, ROMAN[level - 1]);
  S_lit(r, node, "}{");
  S_lit(r, node, n);
  S_lit(r, node, "}");
  r->cr(r);
}

enum class link_kind { internal, none, normal, url_autolink, email_autolink };

link_kind S_link_kind(ledra_node *node) {
  ledra_chunk *url = &node->variant.link.url;
  if (url->length > 0 && url->bytes[0] == '#')
    return link_kind::internal;
  if (url->length == 0 || ledra::_scan_at(&ledra::_scan_scheme, url, 0) == 0)
    return link_kind::none;
  if (node->variant.link.title.length > 0)
    return link_kind::normal;
  if (!node->first_child)
    return link_kind::none;
  bool email;
  if (!ledra_render_link_text_is_url(node, &email))
    return link_kind::normal;
  return email ? link_kind::email_autolink : link_kind::url_autolink;
}

// Writes open, the URL bytes escaped as a URL, then close.
void S_url(ledra_renderer *r, ledra_node *node, const char *open,
           const unsigned char *url, int32_t length, const char *close) {
  S_lit(r, node, open);
  ledra_render_out(r, node, url, length, false, LEDRA_ESCAPE_URL);
  S_lit(r, node, close);
}

// Returns 0 to skip the link's text (a URL autolink writes the URL only).
int S_link(ledra_renderer *r, ledra_node *node) {
  const ledra_chunk &url = node->variant.link.url;
  switch (S_link_kind(node)) {
  case link_kind::internal:
    S_url(r, node, "\\protect\\hyperlink{", url.bytes + 1, url.length - 1,
          "}{");
    return 1;
  case link_kind::none:
    S_lit(r, node, "{");
    return 1;
  case link_kind::normal:
    S_url(r, node, "\\href{", url.bytes, url.length, "}{");
    return 1;
  case link_kind::email_autolink:
    S_url(r, node, "\\href{", url.bytes, url.length, "}\\nolinkurl{");
    return 1;
  case link_kind::url_autolink:
    S_url(r, node, "\\url{", url.bytes, url.length, "}");
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Footnotes
// ---------------------------------------------------------------------------
//
// A note is written where it is first referenced, as \footnote[n]{...},
// and later references write its mark alone, \footnotemark[n]; n is the
// tree's number for the note, so the marks agree however the notes are
// reached.  Where \footnote cannot stand (in the text of another note, in
// a heading, which is a moving argument, in a link's text, in the nodes of
// an extension, such as a table's cells, where tabular drops footnotes),
// the reference writes \footnotemark[n] and the note waits, to be written
// as \footnotetext[n]{...} after the block that holds the reference.  Each
// note is written once, so the output stays proportional to the tree.

struct latex_state {
  // The document's footnote definitions: the n-th is note n.
  ledra_strbuf notes;
  // One byte per note: 1 once it is written or waiting.
  ledra_strbuf taken;
  // The numbers of the notes waiting for \footnotetext, first come first.
  ledra_strbuf waiting;
  int32_t waiting_from; // the next one to write
  // How many places that do not take \footnote the walk is in.
  int restricted;
  // How many notes are being written (a code block in one is no verbatim).
  int in_note;
};

latex_state *S_st(ledra_renderer *r) {
  return static_cast<latex_state *>(ledra_render_data(r));
}

int32_t S_note_count(const latex_state *st) {
  return st->notes.length / static_cast<int32_t>(sizeof(ledra_node *));
}

ledra_node *S_note(const latex_state *st, int32_t number) {
  ledra_node *note;
  memcpy(&note, st->notes.bytes + (number - 1) * sizeof(ledra_node *),
         sizeof note);
  return note;
}

// The definitions the references of root's tree can name: those of the
// document above root.
void S_collect_notes(latex_state *st, ledra_node *root) {
  ledra_node *doc = root;
  while (doc && doc->parent)
    doc = doc->parent;
  for (ledra_node *n = doc ? doc->first_child : nullptr; n; n = n->next)
    if (n->type == LEDRA_NODE_FOOTNOTE_DEFINITION) {
      ledra_strbuf_put(&st->notes, reinterpret_cast<const unsigned char *>(&n),
                       static_cast<int32_t>(sizeof n));
      ledra_strbuf_putc(&st->taken, 0);
    }
}

// The note a reference names: its literal is the note's number once the
// footnote pass has run; 0 for any other literal.
int32_t S_note_number(const latex_state *st, const ledra_chunk &literal) {
  int64_t n = 0;
  for (int32_t i = 0; i < literal.length; ++i) {
    if (!ledra::is_digit(literal.bytes[i]) || n > S_note_count(st))
      return 0;
    n = 10 * n + (literal.bytes[i] - '0');
  }
  return n >= 1 && n <= S_note_count(st) ? static_cast<int32_t>(n) : 0;
}

void S_note_command(ledra_renderer *r, ledra_node *node, const char *command,
                    int32_t number) {
  char text[48];
  snprintf(text, sizeof text, "\\%s[%d]", command, static_cast<int>(number));
  S_lit(r, node, text);
}

// Writes "{", the note's blocks and "}".
void S_note_text(ledra_renderer *r, latex_state *st, ledra_node *note) {
  S_lit(r, note, "{");
  ++st->restricted;
  ++st->in_note;
  ledra_render_children(r, note);
  --st->in_note;
  --st->restricted;
  // The blank line its last paragraph asks for would end the note with an
  // empty paragraph.
  r->need_cr = 0;
  S_lit(r, note, "}");
}

void S_footnote_reference(ledra_renderer *r, latex_state *st, ledra_node *ref) {
  const int32_t number = S_note_number(st, ref->variant.literal);
  if (number == 0) {
    // No note of this document: the label stays visible.
    ledra_render_footnote_mark(r, ref);
    return;
  }
  unsigned char &taken = st->taken.bytes[number - 1];
  if (!taken && st->restricted == 0) {
    taken = 1;
    S_note_command(r, ref, "footnote", number);
    S_note_text(r, st, S_note(st, number));
    return;
  }
  // A heading's text is a moving argument, where \footnotemark breaks
  // unless protected, and strikethrough's \sout takes its argument apart
  // word by word unless the mark is one box.
  S_lit(r, ref, "\\mbox{\\protect");
  S_note_command(r, ref, "footnotemark", number);
  S_lit(r, ref, "}");
  if (!taken) {
    taken = 1;
    ledra_strbuf_put(&st->waiting,
                     reinterpret_cast<const unsigned char *>(&number),
                     static_cast<int32_t>(sizeof number));
  }
}

// After a block, outside every place that does not take \footnote: the
// notes that wait, and those their text makes wait in turn.
void S_write_waiting(ledra_renderer *r, latex_state *st, ledra_node *node) {
  while (st->waiting_from < st->waiting.length) {
    int32_t number;
    memcpy(&number, st->waiting.bytes + st->waiting_from, sizeof number);
    st->waiting_from += static_cast<int32_t>(sizeof number);
    r->cr(r);
    S_note_command(r, node, "footnotetext", number);
    S_note_text(r, st, S_note(st, number));
    r->blankline(r);
  }
  ledra_strbuf_clear(&st->waiting);
  st->waiting_from = 0;
}

// A code block in a note: verbatim cannot stand in a command's argument,
// so each line is a line of \texttt, its spaces kept as ties.
void S_code_in_note(ledra_renderer *r, ledra_node *node,
                    const ledra_chunk &code) {
  r->cr(r);
  S_lit(r, node, "\\par\\noindent");
  r->cr(r);
  int32_t start = 0;
  while (start < code.length) {
    const auto *end = static_cast<const unsigned char *>(memchr(
        code.bytes + start, '\n', static_cast<size_t>(code.length - start)));
    const int32_t stop =
        end ? static_cast<int32_t>(end - code.bytes) : code.length;
    if (start > 0) {
      S_lit(r, node, "\\\\");
      r->cr(r);
    }
    S_lit(r, node, "\\mbox{}\\texttt{");
    int32_t word = start;
    for (int32_t i = start; i <= stop; ++i) {
      if (i < stop && code.bytes[i] != ' ')
        continue;
      ledra_render_out(r, node, code.bytes + word, i - word, false,
                       LEDRA_ESCAPE_NORMAL);
      if (i < stop)
        S_lit(r, node, "~");
      word = i + 1;
    }
    S_lit(r, node, "}");
    start = stop + 1;
  }
  r->cr(r);
  S_lit(r, node, "\\par");
  r->blankline(r);
}

int S_render_built_in(ledra_renderer *r, latex_state *st, ledra_node *node,
                      ledra_event_type ev, int options);

int S_render_node(ledra_renderer *r, ledra_node *node, ledra_event_type ev,
                  int options) {
  latex_state *st = S_st(r);
  const bool entering = ev == LEDRA_EVENT_ENTER;
  ledra_syntax_extension *ext = ledra::node_extension(node);
  // An extension's container (a table, a cell) takes no \footnote.
  const bool restricts = ext && !ledra_node_is_leaf(node);
  if (restricts && entering)
    ++st->restricted;
  int go_on = 1;
  if (ext && ext->latex_render_func)
    ext->latex_render_func(ext, r, node, ev, options);
  else
    go_on = S_render_built_in(r, st, node, ev, options);
  if (restricts && !entering)
    --st->restricted;
  if (!entering && st->restricted == 0 && st->waiting.length > 0 &&
      ledra_node_type_is_block(node->type))
    S_write_waiting(r, st, node);
  return go_on;
}

int S_render_built_in(ledra_renderer *r, latex_state *st, ledra_node *node,
                      ledra_event_type ev, int options) {
  const bool entering = ev == LEDRA_EVENT_ENTER;
  const bool allow_wrap = S_allow_wrap(r, options);

  switch (node->type) {
  case LEDRA_NODE_BLOCK_QUOTE:
    if (entering) {
      S_lit(r, node, "\\begin{quote}");
      r->cr(r);
    } else {
      S_lit(r, node, "\\end{quote}");
      r->blankline(r);
    }
    break;
  case LEDRA_NODE_LIST: {
    const char *env = node->variant.list.list_type == LEDRA_ORDERED_LIST
                          ? "enumerate"
                          : "itemize";
    S_lit(r, node, entering ? "\\begin{" : "\\end{");
    S_lit(r, node, env);
    S_lit(r, node, "}");
    if (entering) {
      r->cr(r);
      S_list_start(r, node);
    } else {
      r->blankline(r);
    }
    break;
  }
  case LEDRA_NODE_ITEM:
    if (entering)
      S_lit(r, node, "\\item ");
    else
      r->cr(r);
    break;
  case LEDRA_NODE_CODE_BLOCK:
    if (st->in_note > 0) {
      S_code_in_note(r, node, node->variant.code.literal);
      break;
    }
    r->cr(r);
    S_lit(r, node, "\\begin{verbatim}");
    r->cr(r);
    S_verbatim_body(r, node, node->variant.code.literal);
    r->cr(r);
    S_lit(r, node, "\\end{verbatim}");
    r->blankline(r);
    break;
  case LEDRA_NODE_CUSTOM_BLOCK:
    ledra_render_custom_block(r, node, entering);
    break;
  case LEDRA_NODE_PARAGRAPH:
    if (!entering)
      r->blankline(r);
    break;
  case LEDRA_NODE_HEADING:
    if (entering) {
      static constexpr const char *COMMANDS[] = {
          "\\section", "\\subsection", "\\subsubsection", "\\paragraph",
          "\\subparagraph"};
      const int level = node->variant.heading.level;
      // A sectioning command inside a quote or a list item is a LaTeX
      // error; such a heading becomes a bold line of its own.
      const bool top =
          !node->parent || node->parent->type == LEDRA_NODE_DOCUMENT;
      if (!top)
        S_lit(r, node, "\\textbf");
      else if (level >= 1 && level <= 5)
        S_lit(r, node, COMMANDS[level - 1]);
      S_lit(r, node, "{");
      ++st->restricted;
    } else {
      --st->restricted;
      S_lit(r, node, "}");
      r->blankline(r);
    }
    break;
  case LEDRA_NODE_THEMATIC_BREAK:
    r->blankline(r);
    S_lit(r, node,
          "\\begin{center}\\rule{0.5\\linewidth}{0.4pt}"
          "\\end{center}");
    r->blankline(r);
    break;
  case LEDRA_NODE_TEXT:
    ledra_render_out(r, node, node->variant.literal, allow_wrap,
                     LEDRA_ESCAPE_NORMAL);
    break;
  case LEDRA_NODE_SOFTBREAK:
    ledra_render_softbreak(r, node, options, allow_wrap, LEDRA_ESCAPE_NORMAL,
                           S_linebreak);
    break;
  case LEDRA_NODE_LINEBREAK:
    S_linebreak(r, node);
    break;
  case LEDRA_NODE_CODE:
    S_lit(r, node, "\\texttt{");
    ledra_render_out(r, node, node->variant.literal, false,
                     LEDRA_ESCAPE_NORMAL);
    S_lit(r, node, "}");
    break;
  case LEDRA_NODE_CUSTOM_INLINE:
    ledra_render_custom(r, node, entering);
    break;
  case LEDRA_NODE_EMPH:
    S_lit(r, node, entering ? "\\emph{" : "}");
    break;
  case LEDRA_NODE_STRONG:
    S_lit(r, node, entering ? "\\textbf{" : "}");
    break;
  case LEDRA_NODE_LINK:
    if (entering) {
      const int go_on = S_link(r, node);
      st->restricted += go_on;
      return go_on;
    }
    --st->restricted;
    S_lit(r, node, "}");
    break;
  case LEDRA_NODE_FOOTNOTE_REFERENCE:
    if (entering)
      S_footnote_reference(r, st, node);
    break;
  case LEDRA_NODE_FOOTNOTE_DEFINITION:
    // Written at its first reference; unreferenced, not at all.
    return 0;
  case LEDRA_NODE_IMAGE:
    if (entering) {
      S_lit(r, node, "\\protect\\includegraphics{");
      ledra_render_out(r, node, node->variant.link.url, false,
                       LEDRA_ESCAPE_URL);
      S_lit(r, node, "}");
      return 0;
    }
    break;
  default:
    break;
  }
  return 1;
}

// What outc writes unchanged: everything but the characters of the table
// above, the hyphen and the backslash.  No-break space and the punctuation
// above U+2000 begin with 0xC2 and 0xE2; other sequences with those lead
// bytes take the way through outc too.
constexpr ledra_byte_set S_URL_PLAIN =
    ledra_without(ledra_text_bytes(true), "{}#%&^|<>[]\"'-\\\xC2\xE2");
constexpr ledra_byte_set S_NORMAL_PLAIN = ledra_without(S_URL_PLAIN, "$_~");

// The ASCII rows of the table, and the backslash, as the engine writes
// them inside runs: the same texts S_special writes.  Only the hyphen,
// which looks at the next byte, takes outc's way.
constexpr auto S_REPLACED = [] {
  struct {
    ledra_run_replacement row[RUN_MAX_REPLACEMENTS];
    int count;
  } r{};
  for (const latex_char &c : S_LATEX_CHARS)
    if (c.c < 0x80)
      r.row[r.count++] = {static_cast<unsigned char>(c.c),
                          c.normal_only ? RUN_IN_NORMAL : RUN_IN_ALL, c.text};
  r.row[r.count++] = {'\\', RUN_IN_NORMAL | RUN_IN_TITLE, BACKSLASH};
  r.row[r.count++] = {'\\', RUN_IN_URL, BACKSLASH_IN_URL};
  return r;
}();
constexpr ledra_run_bytes S_RUNS = ledra_make_run_bytes(
    S_NORMAL_PLAIN, S_URL_PLAIN, S_URL_PLAIN, S_REPLACED.row, S_REPLACED.count);
static_assert(S_RUNS.mode[0][LEDRA_ESCAPE_URL]['_'] == RUN_ASCII &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL]['_'] >= RUN_REPLACED &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL]['-'] == 0 &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL]['a'] == RUN_ASCII &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL][0xD0] == RUN_LEAD &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL][0xE2] == 0 &&
              S_RUNS.mode[1][LEDRA_ESCAPE_NORMAL][' '] == 0);

// outc looks neither at the line start nor at the content start.
constexpr ledra_text_format LATEX = {S_outc,  S_render_node, nullptr, 0,
                                     nullptr, &S_RUNS,       &S_RUNS};

} // namespace

char *ledra_render_latex_with_mem(ledra_node *root, int options, int width,
                                  ledra_mem *mem) {
  latex_state st = {};
  st.notes = {mem, ledra_strbuf__initbuf, 0, 0};
  st.taken = {mem, ledra_strbuf__initbuf, 0, 0};
  st.waiting = {mem, ledra_strbuf__initbuf, 0, 0};
  S_collect_notes(&st, root);
  char *result = ledra_render(mem, root, options, width, LATEX, &st);
  ledra_strbuf_free(&st.notes);
  ledra_strbuf_free(&st.taken);
  ledra_strbuf_free(&st.waiting);
  return result;
}

char *ledra_render_latex(ledra_node *root, int options, int width) {
  return ledra_render_latex_with_mem(root, options, width,
                                     ledra_render_mem(root));
}
