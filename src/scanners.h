// Fixed byte automata for the regular parts of the syntax.  Each scanner
// looks at the bytes from one position on and returns 0 for no match, or
// the length of the longest match (or a kind code).  They are always run
// through _scan_at, which confines the scan to one chunk.
#ifndef LEDRA_SCANNERS_H
#define LEDRA_SCANNERS_H

#include <stdint.h>

#include "ledra.h"

namespace ledra {

using scanner_fn = int32_t (*)(const unsigned char *p);

// Runs scanner on c->bytes + offset with a zero byte written just past the
// chunk for the duration of the call (the byte at c->bytes[c->length] must
// exist and be writable; it is restored).  Inline, because the block parser
// calls it for every block start it tries on every line.
inline int32_t _scan_at(scanner_fn scanner, ledra_chunk *c, int32_t offset) {
  // A negative offset would make the scanner read in front of the chunk.
  if (c->bytes == nullptr || offset < 0 || offset > c->length)
    return 0;
  // The zero byte just past the chunk stops the automaton at the chunk's
  // end even when the chunk borrows from a longer buffer.
  unsigned char *end = c->bytes + c->length;
  unsigned char saved = *end;
  *end = 0;
  int32_t res = scanner(c->bytes + offset);
  c->bytes[c->length] = saved;
  return res;
}

// Block-level patterns.
int32_t _scan_spacechars(const unsigned char *p);
int32_t _scan_thematic_break(const unsigned char *p);
int32_t _scan_atx_heading_start(const unsigned char *p);
int32_t _scan_setext_heading_line(const unsigned char *p);
int32_t _scan_open_code_fence(const unsigned char *p);
int32_t _scan_close_code_fence(const unsigned char *p);
int32_t _scan_html_block_start(const unsigned char *p);
int32_t _scan_html_block_start_7(const unsigned char *p);
int32_t _scan_html_block_end_1(const unsigned char *p);
int32_t _scan_html_block_end_2(const unsigned char *p);
int32_t _scan_html_block_end_3(const unsigned char *p);
int32_t _scan_html_block_end_4(const unsigned char *p);
int32_t _scan_html_block_end_5(const unsigned char *p);
int32_t _scan_footnote_definition(const unsigned char *p);

// Inline-level patterns.
int32_t _scan_scheme(const unsigned char *p);
int32_t _scan_autolink_uri(const unsigned char *p);
int32_t _scan_autolink_email(const unsigned char *p);
int32_t _scan_html_tag(const unsigned char *p);
int32_t _scan_liberal_html_tag(const unsigned char *p);
// Length of the well-formed UTF-8 without NUL from p: the point where any
// pattern over "any character" stops at the latest.
int32_t _scan_wellformed(const unsigned char *p);
int32_t _scan_link_title(const unsigned char *p);
int32_t _scan_dangerous_url(const unsigned char *p);

} // namespace ledra

#endif
