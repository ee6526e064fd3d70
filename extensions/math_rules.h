// The syntax of inline math, apart from any tree: where a formula that
// opens at a "$" ends, and what its TeX is.  Tested alone, like the other
// syntax rules.
//
//   $...$     inline: the "$" is followed by a character that is not white
//             space, the closing "$" follows one that is not white space
//             and is not followed by a digit («$5 and $6» stays text); on
//             one line.
//   $$...$$   display, over any number of lines of a paragraph.
//   $`...`$   inline, written as a code span between dollars, for TeX that
//             holds dollars or spaces at its ends.
// A backslash escapes the character after it, so «\$» never closes; the
// TeX keeps the backslash.  A formula in dollars holds no backtick: code
// spans take precedence, as over every inline but raw HTML and autolinks.
// A run of three or more dollars is text.
#ifndef LEDRA_EXTENSIONS_MATH_RULES_H
#define LEDRA_EXTENSIONS_MATH_RULES_H

#include <stdint.h>

namespace ledra::extensions {

enum class math_form : uint8_t {
  dollar,         // $...$
  display_dollar, // $$...$$
  code,           // $`...`$
};

struct math_span {
  math_form form;
  int32_t end;        // offset just past the closing delimiter
  int32_t tex_start;  // the TeX, between the delimiters (for the code form,
  int32_t tex_length; // before the code span's space is stripped)
};

// What the scans of one subject have learnt, so that no byte is scanned
// again from every later "$": a scan that fails stops at a byte (a
// backtick, a line end, the end) that every later opener before it would
// stop at too.  Start each subject with a fresh one (reset).
struct math_memo {
  int32_t inline_fails_before;  // a "$" before this offset opens nothing
  int32_t display_fails_before; // nor a "$$"
  // Code spans: as the inline parser finds them, the last offset at which
  // a run of backticks of each length was seen by a forward scan, and
  // whether a scan has reached the end.
  static constexpr int32_t kMaxTicks = 32;
  int32_t last_ticks[kMaxTicks + 1];
  int32_t ticks_scanned_to;
  void reset();
};

// The formula opening at the "$" at pos in text[0, length), or false.
// Leading "$" runs are the caller's: pos is the first of its run.
bool scan_math(const unsigned char *text, int32_t length, int32_t pos,
               math_memo *memo, math_span *out);

// The TeX of a code-form span as a code span holds it: line ends read as
// spaces, and one space stripped from each end when both ends have one
// (and it is not all spaces).  Writes at most tex_length bytes to out and
// returns the number written.
int32_t code_form_tex(const unsigned char *tex, int32_t tex_length,
                      unsigned char *out);

// The number of "$" at pos.
int32_t dollar_run(const unsigned char *text, int32_t length, int32_t pos);

} // namespace ledra::extensions

#endif
