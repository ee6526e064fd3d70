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
    s = escape == LEDRA_ESCAPE_URL ? "/" : "\\textbackslash{}";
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
// levels LaTeX's enumerate knows get a counter.
void S_list_start(ledra_renderer *r, ledra_node *node) {
  const ledra_list &list = node->variant.list;
  if (list.list_type != LEDRA_ORDERED_LIST || list.start == 1)
    return;
  int level = 0;
  for (ledra_node *n = node; n; n = n->parent)
    if (n->type == LEDRA_NODE_LIST &&
        n->variant.list.list_type == LEDRA_ORDERED_LIST)
      ++level;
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

int S_render_node(ledra_renderer *r, ledra_node *node, ledra_event_type ev,
                  int options) {
  const bool entering = ev == LEDRA_EVENT_ENTER;
  const bool allow_wrap = S_allow_wrap(r, options);

  ledra_syntax_extension *ext = ledra::node_extension(node);
  if (ext && ext->latex_render_func) {
    ext->latex_render_func(ext, r, node, ev, options);
    return 1;
  }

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
    } else {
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
    if (entering)
      return S_link(r, node);
    S_lit(r, node, "}");
    break;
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
constexpr ledra_run_bytes S_RUNS =
    ledra_make_run_bytes(S_NORMAL_PLAIN, S_URL_PLAIN, S_URL_PLAIN);
static_assert(S_RUNS.mode[0][LEDRA_ESCAPE_URL]['_'] == RUN_ASCII &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL]['_'] == 0 &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL]['a'] == RUN_ASCII &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL][0xD0] == RUN_LEAD &&
              S_RUNS.mode[0][LEDRA_ESCAPE_NORMAL][0xE2] == 0 &&
              S_RUNS.mode[1][LEDRA_ESCAPE_NORMAL][' '] == 0);

constexpr ledra_text_format LATEX = {S_outc, S_render_node, nullptr,
                                     0,      nullptr,       &S_RUNS};

} // namespace

char *ledra_render_latex_with_mem(ledra_node *root, int options, int width,
                                  ledra_mem *mem) {
  return ledra_render(mem, root, options, width, LATEX);
}

char *ledra_render_latex(ledra_node *root, int options, int width) {
  return ledra_render_latex_with_mem(root, options, width,
                                     ledra_render_mem(root));
}
