// The line-oriented text renderer shared by the CommonMark, LaTeX, man and
// plain-text writers, and the few helpers every renderer shares (which
// allocator a result comes from, how a source position is written).
#ifndef LEDRA_RENDER_H
#define LEDRA_RENDER_H

#include <string.h>

#include "chunk.h"
#include "ledra.h"
#include "ledra_ctype.h"
#include "ledra_extension.h"

// Called for every iterator event; returns non-zero to go on into the
// node's children, 0 to skip them and the node's exit event.
using ledra_render_node_func = int (*)(ledra_renderer *renderer,
                                       ledra_node *node, ledra_event_type ev,
                                       int options);
using ledra_outc_func = void (*)(ledra_renderer *renderer, ledra_node *node,
                                 ledra_escaping escape, int32_t c,
                                 unsigned char nextc);

// A set of bytes, as a compile-time table.
struct ledra_byte_set {
  bool has[256];
};

// Bytes that begin a UTF-8 sequence of two to four bytes.
constexpr bool ledra_is_utf8_lead(int b) { return b >= 0xC2 && b <= 0xF4; }

// The bytes of ordinary text: every ASCII byte but the zero byte, and with
// utf8 the lead bytes, standing for the (valid) sequences they begin.
constexpr ledra_byte_set ledra_text_bytes(bool utf8) {
  ledra_byte_set s{};
  for (int b = 1; b < 256; ++b)
    s.has[b] = b < 0x80 || (utf8 && ledra_is_utf8_lead(b));
  return s;
}

// set without the bytes of chars.
constexpr ledra_byte_set ledra_without(ledra_byte_set set, const char *chars) {
  for (const char *p = chars; *p; ++p)
    set.has[static_cast<unsigned char>(*p)] = false;
  return set;
}

// The bytes the engine writes in one step, a run at a time, instead of a
// code point at a time through outc: per escaping mode, with wrapping off
// ([0]) and on ([1]), each byte maps to RUN_ASCII (written as it is, one
// column), RUN_LEAD (a lead byte: the valid sequence it begins is written
// as it is, one column), RUN_REPLACED + 2k (written as the k-th
// replacement text, a column per byte) or 0 (not in a run); RUN_ASCII is
// the only odd kind, so that one AND tests eight bytes for it.  Runs never
// begin a line nor start while begin_content holds (outc escapes differently
// there), and never hold a line feed, a zero byte, a byte that is no UTF-8
// lead, or with wrapping a space: those take the engine's way a character at a
// time.
enum : uint8_t { RUN_ASCII = 1, RUN_LEAD = 2, RUN_REPLACED = 4 };
constexpr int RUN_MAX_REPLACEMENTS = 64;
struct ledra_run_bytes {
  ledra::byte_table<uint8_t> mode[2][4];
  const char *text[RUN_MAX_REPLACEMENTS];
  int32_t length[RUN_MAX_REPLACEMENTS];
  int count;
};

// An ASCII byte that outc writes as the same ASCII text wherever it stands
// in the middle of a line, in the modes of the mask (RUN_IN_NORMAL ...).
struct ledra_run_replacement {
  unsigned char byte;
  unsigned modes;
  const char *text;
};
constexpr unsigned RUN_IN_NORMAL = 1u << LEDRA_ESCAPE_NORMAL;
constexpr unsigned RUN_IN_TITLE = 1u << LEDRA_ESCAPE_TITLE;
constexpr unsigned RUN_IN_URL = 1u << LEDRA_ESCAPE_URL;
constexpr unsigned RUN_IN_ALL = RUN_IN_NORMAL | RUN_IN_TITLE | RUN_IN_URL;

// The run tables of a format from the bytes its outc writes unchanged, one
// column each, in the middle of a line, in each mode but LITERAL (which
// writes everything unchanged), and the bytes it replaces by fixed texts.
constexpr ledra_run_bytes
ledra_make_run_bytes(const ledra_byte_set &normal, const ledra_byte_set &title,
                     const ledra_byte_set &url,
                     const ledra_run_replacement *replaced = nullptr,
                     int replaced_count = 0) {
  ledra_run_bytes runs{};
  const ledra_byte_set literal = ledra_text_bytes(true);
  const ledra_byte_set *given[4] = {&literal, &normal, &title, &url};
  for (int wrap = 0; wrap < 2; ++wrap)
    for (int mode = 0; mode < 4; ++mode)
      for (int b = 0; b < 256; ++b) {
        uint8_t kind = b < 0x80 ? RUN_ASCII : RUN_LEAD;
        if (!given[mode]->has[b] || b == 0 || b == '\n' ||
            (b >= 0x80 && !ledra_is_utf8_lead(b)) || (wrap && b == ' '))
          kind = 0;
        runs.mode[wrap][mode].at[b] = kind;
      }
  for (int k = 0; k < replaced_count && k < RUN_MAX_REPLACEMENTS; ++k) {
    const ledra_run_replacement &row = replaced[k];
    runs.text[k] = row.text;
    int32_t n = 0;
    while (row.text[n])
      ++n;
    runs.length[k] = n;
    runs.count = k + 1;
    // Bytes the engine itself handles, and the wrapping's space, stay out.
    const bool engine_byte =
        row.byte == 0 || row.byte == '\n' || row.byte >= 0x80;
    for (int wrap = 0; wrap < 2; ++wrap)
      for (int mode = 1; mode < 4; ++mode)
        if ((row.modes >> mode) & 1 && !engine_byte &&
            !(wrap && row.byte == ' '))
          runs.mode[wrap][mode].at[row.byte] =
              static_cast<uint8_t>(RUN_REPLACED + 2 * k);
  }
  return runs;
}

template <size_t N>
constexpr ledra_run_bytes
ledra_make_run_bytes(const ledra_byte_set &normal, const ledra_byte_set &title,
                     const ledra_byte_set &url,
                     const ledra_run_replacement (&replaced)[N]) {
  static_assert(N <= RUN_MAX_REPLACEMENTS);
  return ledra_make_run_bytes(normal, title, url, replaced,
                              static_cast<int>(N));
}

// What a format adds to the engine.
struct ledra_text_format {
  ledra_outc_func outc;
  ledra_render_node_func render_node;
  // Bytes a line may not begin with when wrapping breaks the line in front
  // of them: they were escaped for the middle of a line and would mean
  // something else at its start (a list marker, a roff request).  May be
  // null.
  const ledra_byte_set *unsafe_line_starts;
  // At most this many bytes of the prefix are written on each line (0: no
  // limit), for formats where deep indentation carries no meaning and would
  // otherwise make the output grow with depth times lines.
  int32_t max_prefix;
  // Writes a list item's marker on entering and closes the item on
  // exiting, returning the marker's width: what ledra_renderer_item_marker
  // hands extension hooks.  Null in formats without such markers.
  int (*item_marker)(ledra_renderer *renderer, ledra_node *item,
                     bool entering) = nullptr;
  // What may be written a run at a time; null: every character goes
  // through outc.
  const ledra_run_bytes *runs = nullptr;
  // The same for a run that would begin a line or a line's content, where
  // outc may escape differently; null: such runs wait until the line has
  // begun.  Text written LITERAL never goes through outc, so its runs
  // begin anywhere.
  const ledra_run_bytes *line_start_runs = nullptr;
};

#ifdef LEDRA_TEST_HOOKS
namespace ledra {
// Test builds only: false makes the engine write every character through
// outc, for tests that compare the runs with that way.
inline bool render_runs = true;
} // namespace ledra
#endif

// Renders root with the format; the result belongs to the caller and is
// freed with mem.  data is the format's own state for this rendering,
// handed back by ledra_render_data.
char *ledra_render(ledra_mem *mem, ledra_node *root, int options, int width,
                   const ledra_text_format &format, void *data = nullptr);
void *ledra_render_data(ledra_renderer *renderer);

// Writes the subtrees of node's children where the output stands, through
// the format's node renderer, as the walk would write them in their place:
// for text that belongs elsewhere in the tree, such as a footnote written
// at its reference.
void ledra_render_children(ledra_renderer *renderer, ledra_node *node);

// Appends ASCII text unchanged, counting its bytes as columns.  For the
// escape sequences that outc functions write.
void ledra_render_ascii(ledra_renderer *renderer, const char *text);
// Appends one code point as UTF-8, counting one column.
void ledra_render_code_point(ledra_renderer *renderer, int32_t c);
// The out operation on a byte range (no NUL needed).
void ledra_render_out(ledra_renderer *renderer, ledra_node *node,
                      const unsigned char *text, int32_t len, bool wrap,
                      ledra_escaping escape);

inline void ledra_render_out(ledra_renderer *renderer, ledra_node *node,
                             const ledra_chunk &text, bool wrap,
                             ledra_escaping escape) {
  ledra_render_out(renderer, node, text.bytes, text.length, wrap, escape);
}

// Literal text without wrapping: markers, commands, requests.
inline void ledra_render_lit(ledra_renderer *renderer, ledra_node *node,
                             const char *text) {
  ledra_render_out(
      renderer, node, reinterpret_cast<const unsigned char *>(text),
      static_cast<int32_t>(strlen(text)), false, LEDRA_ESCAPE_LITERAL);
}

// Writes a soft line break: the format's hard break (hard_break) under
// LEDRA_OPT_HARDBREAKS; a line end where the text keeps its lines (no
// width, no LEDRA_OPT_NOBREAKS, not in a heading of a format that joins
// them); otherwise a space, at which wrapping may break the line.
void ledra_render_softbreak(ledra_renderer *renderer, ledra_node *node,
                            int options, bool allow_wrap,
                            ledra_escaping space_escape,
                            void (*hard_break)(ledra_renderer *renderer,
                                               ledra_node *node));

// Writes the on_enter (entering) or on_exit text of a custom block or
// inline, unchanged.
void ledra_render_custom(ledra_renderer *renderer, ledra_node *node,
                         bool entering);
// The same for a custom block, on lines of its own.
void ledra_render_custom_block(ledra_renderer *renderer, ledra_node *node,
                               bool entering);

// Marks the lines that follow, up to the call with false, as continuation
// lines of one paragraph.  Under a deep prefix they are written without it
// (CommonMark's lazy continuation lines), which keeps the output linear in
// the input however deep the paragraph is nested.
void ledra_render_set_lazy(ledra_renderer *renderer, bool lazy);

// Writes a footnote reference as its visible mark: "[", the reference's
// literal (the note's number), "]", escaped as text.
void ledra_render_footnote_mark(ledra_renderer *renderer, ledra_node *ref);

// Writes the mark of the next footnote definition, "[1]" for the first,
// into buffer, counting it in renderer->footnote_ix; returns the mark's
// length.  The definitions follow the text in the order of their numbers,
// so the n-th written is note n.
int ledra_render_footnote_number(ledra_renderer *renderer, char buffer[16]);

// Whether the link's only child is text equal to its URL, or for an e-mail
// link (URL beginning "mailto:", *email set) to the URL after that.
bool ledra_render_link_text_is_url(ledra_node *link, bool *email);

// The allocator a renderer uses when none is given: the root's own, or the
// default one for a null root.
ledra_mem *ledra_render_mem(ledra_node *root);

// Appends ` attribute="startline:startcol-endline:endcol"`.
void ledra_render_sourcepos(ledra_strbuf *out, ledra_node *node,
                            const char *attribute);

#endif
