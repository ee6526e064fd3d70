// The inline parser: its working record (the subject), the bracket stack,
// and the entry points used by the block parser.
#ifndef LEDRA_INLINES_H
#define LEDRA_INLINES_H

#include <stdint.h>

#include "checks.h"
#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_mem.h"

struct ledra_map;

// Code span openers longer than this are never matched, so a text full of
// long backtick runs cannot make the closer search quadratic.
constexpr int32_t LEDRA_MAXBACKTICKS = 80;

struct ledra_bracket {
  ledra_bracket *previous;
  ledra_delimiter *previous_delimiter;
  ledra_node *text_node;
  int32_t position;
  // The subject's fragment count when the bracket opened: a footnote
  // label is the one text fragment that follows it.
  uint32_t fragments;
  bool image;
  bool active;
  bool bracket_after;
};

namespace ledra {

// The delimiter or bracket records of one subject.  The first ones come
// from a small array inside the pool, further ones from the allocator;
// freed records wait on a list (linked through previous) to be reused, and
// those from the allocator are given back when the subject is done.  A
// paragraph's stacks then cost no allocation at all, and a long one's only
// as many as it ever holds at once.  Records on the spare list are poisoned
// for AddressSanitizer until taken again.
template <typename T, int N> struct record_pool {
  T local[N];
  int32_t local_used;
  bool heap_spares; // a record not from local went on the spare list
  T *spare;
#ifdef LEDRA_DEBUG_CHECKS
  int32_t out; // records taken and not given back
#endif

  void init() {
    local_used = 0;
    heap_spares = false;
    spare = nullptr;
#ifdef LEDRA_DEBUG_CHECKS
    out = 0;
#endif
  }
  // A record with every field zero.
  T *take(ledra_mem *mem) {
#ifdef LEDRA_DEBUG_CHECKS
    ++out;
#endif
    T *r;
    if (spare != nullptr) {
      r = spare;
      LEDRA_UNPOISON(r, sizeof(T));
      spare = r->previous;
    } else if (local_used < N) {
      r = &local[local_used++];
    } else {
      return static_cast<T *>(mem_calloc(mem, 1, sizeof(T)));
    }
    *r = T{};
    return r;
  }
  bool is_local(const T *r) const {
    const auto at = reinterpret_cast<uintptr_t>(r);
    return at >= reinterpret_cast<uintptr_t>(&local[0]) &&
           at <= reinterpret_cast<uintptr_t>(&local[N - 1]);
  }
  // Takes back a record of this pool, or one an extension made with the
  // subject's allocator.
  void give(T *r) {
#ifdef LEDRA_DEBUG_CHECKS
    --out;
#endif
    if (!is_local(r))
      heap_spares = true;
    r->previous = spare;
    spare = r;
    LEDRA_POISON(r, sizeof(T));
  }
  // Frees the spare records from the allocator; every record taken must
  // have been given back.
  void release(ledra_mem *mem) {
#ifdef LEDRA_DEBUG_CHECKS
    LEDRA_CHECK(out <= 0, "records are returned before their pool is released");
#endif
    // The usual subject used only local records: nothing to walk.
    while (heap_spares && spare != nullptr) {
      T *r = spare;
      LEDRA_UNPOISON(r, sizeof(T));
      spare = r->previous;
      if (!is_local(r))
        mem->free(r);
    }
    spare = nullptr;
    heap_spares = false;
    // The pool may live on a stack frame that is about to go.
    LEDRA_UNPOISON(local, sizeof(local));
    local_used = 0;
  }
};

} // namespace ledra

// Inline extensions that bytes can be offered to one by one (the bits of a
// word).
constexpr int OFFER_BITS = 32;

// The bytes that end a text run (special) and the extension delimiter bytes
// that flanking tests look through (skip).  Every parser holds its own
// pair, so marking an inline extension's characters for one document never
// changes what other parsers, perhaps on other threads, see.
struct ledra_inline_chars {
  bool special[256];
  bool skip[256];
  // How many bytes are special beyond the built-in ones: while none are,
  // text runs may be scanned for the built-in set many bytes at a time.
  int32_t added_specials;
  // The inline extensions each byte is offered to, by their places in the
  // parser's inline_extensions (bit i for the i-th).  All bits are set but
  // while a document's inline pass has the extensions' bytes marked, and
  // for parsers of more than OFFER_BITS inline extensions.
  uint32_t offered[256];
  // While bytes are offered by bit: the extension of each bit, so that a
  // byte visits only the extensions it is offered to (offer_count of them
  // in all; 0 when every byte goes to every extension).
  int32_t offer_count;
  ledra_syntax_extension *offered_to[OFFER_BITS];
};

class opener_bounds;

struct ledra_inline_parser {
  ledra_mem *allocator;
  const ledra_inline_chars *chars;
  ledra_chunk input;
  int32_t line;
  int32_t pos;
  int32_t block_offset;
  int32_t column_offset;
  ledra_map *reference_map;
  // The block whose inline nodes are being made (null when the subject
  // only reads link components), and the text node at its end that the
  // next adjacent run of input bytes extends instead of making a node.
  ledra_node *block;
  ledra_node *open_text;
  // Constructs read so far, one per turn of the main loop.
  uint32_t fragments;
  // Whether two text nodes may stand side by side once the subject is
  // parsed, so that they have to be merged.
  bool texts_adjacent;
  ledra_delimiter *last_delimiter;
  // While delimiters are paired: the lower bounds of the opener searches,
  // told of every delimiter removed so that none of them is left pointing
  // at a record given back to the pool.
  opener_bounds *pairing_bounds;
  ledra_bracket *last_bracket;
  ledra::record_pool<ledra_delimiter, 16> delimiters;
  ledra::record_pool<ledra_bracket, 8> brackets;
  int32_t active_openers[2]; // active link [0] and image [1] brackets
  int32_t backtick_positions[LEDRA_MAXBACKTICKS + 1];
  bool backtick_table_set;
  bool backticks_scanned;
  // Per kind of scan that reads on to a terminator (four kinds of raw
  // HTML, three of link titles): the position before which a scan of that
  // kind is known to fail.
  int32_t scan_fails_before[7];
};

namespace ledra {

// Starts a subject on input; null chars means the built-in marks only.
void init_subject(ledra_inline_parser *subj, ledra_mem *mem,
                  const ledra_inline_chars *chars, const ledra_chunk &input,
                  int32_t line, int32_t block_offset, ledra_map *refmap);

inline bool is_eof(const ledra_inline_parser *subj) {
  return subj->pos >= subj->input.length;
}

// The byte at pos, or 0 outside the input.
inline unsigned char peek_at(const ledra_inline_parser *subj, int32_t pos) {
  return pos >= 0 && pos < subj->input.length ? subj->input.bytes[pos] : 0;
}

inline unsigned char peek_char(const ledra_inline_parser *subj) {
  return peek_at(subj, subj->pos);
}

inline void skip_spaces(ledra_inline_parser *subj) {
  unsigned char c;
  while ((c = peek_char(subj)) == ' ' || c == '\t')
    subj->pos++;
}

// Consumes one line end (CR, LF or CR LF); true when one was there.
inline bool skip_line_end(ledra_inline_parser *subj) {
  bool seen = false;
  if (peek_char(subj) == '\r') {
    subj->pos++;
    seen = true;
  }
  if (peek_char(subj) == '\n') {
    subj->pos++;
    seen = true;
  }
  return seen;
}

// Link components, read by links and by reference definitions alike
// (references.cc).
//
// Reads a bracketed link label at the subject's position into label
// (trimmed, escapes kept); on failure the position is left alone.
[[nodiscard]] bool link_label(ledra_inline_parser *subj, ledra_chunk *label);
// A link destination at offset: sets output and returns the bytes it
// occupies in the input, or -1.
[[nodiscard]] int32_t scan_link_destination(const ledra_chunk *input,
                                            int32_t offset,
                                            ledra_chunk *output);

} // namespace ledra

// Parses the content of parent and appends the inline nodes to it.
void ledra_parse_inlines(ledra_parser *parser, ledra_node *parent,
                         ledra_map *refmap, int options);

// Reads one link reference definition at the start of input into refmap.
// Returns the bytes it occupies (with its line end), or 0.
[[nodiscard]] int32_t ledra_parse_reference_inline(ledra_mem *mem,
                                                   ledra_chunk *input,
                                                   ledra_map *refmap);

namespace ledra {
// Appends src with its backslash escapes and character references decoded
// (destinations, titles and info strings).
void decode_escapes_and_references(ledra_strbuf *dest, const unsigned char *src,
                                   int32_t size);
} // namespace ledra

// Owned cleaned link destination or title (the empty chunk for nothing).
ledra_chunk ledra_clean_url(ledra_mem *mem, ledra_chunk *url);
ledra_chunk ledra_clean_title(ledra_mem *mem, ledra_chunk *title);

// Sets the tables to the built-in marks.
void ledra_inline_chars_init(ledra_inline_chars *chars);
// Marks c as special (and, with emphasis, as a skip character).
void ledra_inlines_add_special_character(ledra_inline_chars *chars,
                                         unsigned char c, bool emphasis);
// Gives c back its built-in marks: an extension that claimed a character
// the parser itself handles leaves it handled.
void ledra_inlines_remove_special_character(ledra_inline_chars *chars,
                                            unsigned char c);
// Offers each byte only to the inline extensions that claim it, and to
// those that claim no byte (offer non-zero), or every byte to all of them
// again (offer 0).  extensions: the parser's inline_extensions.
void ledra_inlines_offer_bytes(ledra_inline_chars *chars,
                               ledra_llist *extensions, int offer);

#endif
