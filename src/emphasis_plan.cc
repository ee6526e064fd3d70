// The emphasis planner of the CommonMark writer.
//
// What it plans.  An emphasis node is written as a delimiter run before
// its content and one after it, "*" or "_", one of them for emphasis and
// two for strong emphasis.  The tree says nothing about the character, and
// the reader does not pair delimiters by nesting: it pairs runs of equal
// characters by the rules of its delimiter pass.  So before a block's
// inline content is written, the planner picks the character of every
// emphasis node in it, and where no choice reads back it turns a character
// beside a run into a numeric character reference (the same text to the
// reader, but punctuation to the flanking rules).  It also decides the
// form of hard line breaks, whose backslash is punctuation beside a run.
//
// Why it is hard.  The rules the reader applies, each of which a plan has
// to get past:
//  - Delimiters written side by side form one run: "*" closing one node and
//    "*" opening the next read as "**".  (The characters of one run pair
//    two at a time from the inside, so sometimes that is what is wanted:
//    "***a***" is emphasis around strong emphasis.)
//  - A run can open only if left-flanking and close only if right-flanking,
//    which depends on whether white space, punctuation or anything else is
//    beside it; "_" moreover cannot open or close inside a word.
//  - A run that can both open and close (between two punctuation
//    characters, say, or between two runs) is tried as a closer first, and
//    pairs with the nearest opener of its character below it on the stack.
//  - Rule of three: a run that can both open and close does not pair with
//    one whose length makes the sum a multiple of three.  Plans for long
//    chains rely on it to keep a run from pairing.
//  - The delimiters in a link's text pair among themselves.
//
// The method: candidates and a check.  The inline content of a scope (a
// block, or the text of a link) is first turned into a stream of atoms:
// the opening and closing delimiters of each emphasis node, the runs of
// "*" or "_" that texts begin or end with, and for everything else written
// only what a run beside it would see (white space, punctuation or other).
// A candidate assigns a character to every emphasis node and may mark
// references and unescaped delimiters in texts; the check builds the runs
// the candidate would write and runs the reader's own pairing pass over
// them, with the reader's bound on its searches so that it stays linear,
// and accepts the candidate only if every node's closing delimiters pair
// with its own opening ones, as emphasis or strong as the node is.  The
// candidates, in order:
//  1. alternate: node by node, a character that differs from every run it
//     touches (runs side by side), opens and closes where it lands
//     (flanking), and, opening where it can also close, finds no open run
//     of its character to pair with (nearest opener, rule of three);
//     failing that, white space inside the runs and letters outside them
//     become references (flanking again).  Reads best, and covers what
//     people write.
//  2. one character for all, "*" and then "_": runs that touch merge, which
//     is how long chains of nested emphasis are written ("*****a*****");
//     alternating would leave runs between runs, which can both open and
//     close, for the rule of three to keep apart, and that gives out after
//     a few levels.
//  3. the same, with the "*" or "_" that a text begins or ends with written
//     unescaped into the run beside it: what the reader left of a run it
//     did not use up (the "*" of "***a**", before the strong emphasis)
//     counts for the run's length in the rule of three and for what the
//     run sees beside it, so escaping it changes how the run pairs.  The
//     source may have had some of them escaped ("\*" is no part of a run),
//     so variants keep the last one or two escaped (the rule of three
//     looks at the length modulo 3), or take such text only into runs that
//     open, or only into runs that close; and where the check fails
//     because a pair would use such text, that text is escaped again and
//     the check repeated, a bounded number of times.
//  4. chains: node by node as in 1, but a node whose opening touches its
//     parent's takes the parent's character, so that their runs merge,
//     with the leftovers of 3: a chain written as one run ("***") with
//     emphasis further in written apart.
//     Variants merge only strong emphasis (the reader pairs a run two at a
//     time from the inside, so only a run's outermost node can be
//     emphasis), and stop a run short of a multiple of three where it
//     would lie between punctuation.
//  5. alternate starting with "_".
// When none of them reads back, a few (FLIPPED) are tried again with the
// character of one node changed at a time, among the nodes whose
// delimiters are in the runs where the check failed or beside them,
// keeping each change that lets the check pair more before it fails; and
// in a scope of a few nodes every choice of characters is tried.  Failing
// all that, each node outside any other is planned on its own the same
// way (different parts of a block may need different candidates).
// Each candidate and its check cost time linear in the scope, and there
// are a constant number of checks (CANDIDATES, with REPAIR_CHECKS and
// FLIP_CHECKS), so a block costs a constant times its size whatever its
// nesting; most blocks stop at the first.  When no candidate reads back (trees
// the reader cannot make, such as emphasis with no content, or shapes no
// candidate covers yet), the first one is written.
#include "emphasis_plan.h"

#include <string.h>

#include "ledra_ctype.h"
#include "ledra_mem.h"
#include "node.h"
#include "syntax_extension.h"
#include "utf8.h"
#include "work_count.h"

namespace ledra::emphasis {

// ---------------------------------------------------------------------------
// Containers
// ---------------------------------------------------------------------------

node_bytes::~node_bytes() {
  if (slots_)
    mem_->free(slots_);
}

int32_t node_bytes::find(const ledra_node *node) const {
  // Fibonacci hashing of the address; nodes are at least 8-byte aligned.
  const uint64_t h =
      (reinterpret_cast<uintptr_t>(node) >> 3) * 0x9E3779B97F4A7C15ull;
  const int32_t mask = capacity_ - 1;
  int32_t i = static_cast<int32_t>(h >> 40) & mask;
  while (slots_[i].node && slots_[i].node != node)
    i = (i + 1) & mask;
  return i;
}

marks_t node_bytes::get(const ledra_node *node) const {
  if (used_ == 0)
    return 0;
  return slots_[find(node)].value;
}

void node_bytes::set(const ledra_node *node, marks_t value) {
  if (2 * (used_ + 1) > capacity_)
    grow();
  slot &s = slots_[find(node)];
  if (!s.node) {
    s.node = node;
    ++used_;
  }
  s.value = value;
}

void node_bytes::grow() {
  slot *old = slots_;
  const int32_t old_capacity = capacity_;
  capacity_ = capacity_ ? capacity_ * 2 : 64;
  slots_ = static_cast<slot *>(
      ledra::mem_calloc(mem_, static_cast<size_t>(capacity_), sizeof(slot)));
  for (int32_t i = 0; i < old_capacity; ++i)
    if (old[i].node)
      slots_[find(old[i].node)] = old[i];
  if (old)
    mem_->free(old);
}

// ---------------------------------------------------------------------------
// Characters and sides
// ---------------------------------------------------------------------------

int32_t first_char(const ledra_chunk &text, int32_t *length) {
  const int32_t n = ledra::utf8_sequence(text.bytes, text.length);
  int32_t c = 0xFFFD;
  if (n > 0)
    ledra_utf8proc_iterate(text.bytes, n, &c);
  *length = n > 0 ? n : -n;
  return c;
}

void delimiter_edges(const ledra_chunk &text, int32_t *leading,
                     int32_t *trailing) {
  *leading = *trailing = 0;
  if (text.length == 0)
    return;
  const unsigned char first = text.bytes[0], last = text.bytes[text.length - 1];
  if (first == '*' || first == '_')
    while (*leading < text.length && text.bytes[*leading] == first)
      ++*leading;
  if ((last == '*' || last == '_') && *leading < text.length)
    while (*trailing < text.length - *leading &&
           text.bytes[text.length - 1 - *trailing] == last)
      ++*trailing;
}

int32_t last_char(const ledra_chunk &text, int32_t *length) {
  const unsigned char *bytes = text.bytes;
  const int32_t len = text.length;
  int32_t p = len - 1;
  while (p > 0 && len - p < 4 && (bytes[p] >> 6) == 2)
    --p;
  int32_t c = 0xFFFD;
  if (ledra::utf8_sequence(bytes + p, len - p) == len - p)
    ledra_utf8proc_iterate(bytes + p, len - p, &c);
  else
    p = len - 1;
  *length = len - p;
  return c;
}

namespace {

// The reader's classes: its ASCII table, and Unicode's white space and
// punctuation above it.
side S_side_of(int32_t c) {
  if (c >= 0 && c < 0x80) {
    const unsigned char k = ledra::ctype_class[static_cast<unsigned char>(c)];
    if (k == ledra::CLASS_SPACE || c == '\f')
      return SIDE_SPACE;
    return k == ledra::CLASS_PUNCT ? SIDE_PUNCT : SIDE_OTHER;
  }
  if (ledra_utf8proc_is_space(c))
    return SIDE_SPACE;
  return ledra_utf8proc_is_punctuation(c) ? SIDE_PUNCT : SIDE_OTHER;
}

// A line end in text is written as a reference, so it is punctuation.
side S_text_side(int32_t c) {
  return c == '\n' || c == '\r' ? SIDE_PUNCT : S_side_of(c);
}

struct flanks {
  bool open, close;
};

// What the reader makes of a run of c between these sides: the flanking
// rules, and those of "_", which neither opens nor closes inside a word.
flanks S_flanks(char c, side before, side after) {
  const bool left =
      after != SIDE_SPACE && (after != SIDE_PUNCT || before != SIDE_OTHER);
  const bool right =
      before != SIDE_SPACE && (before != SIDE_PUNCT || after != SIDE_OTHER);
  if (c == '_')
    return {left && (!right || before == SIDE_PUNCT),
            right && (!left || after == SIDE_PUNCT)};
  return {left, right};
}

bool S_is_emphasis(const ledra_node *node) {
  return (node->type == LEDRA_NODE_EMPH || node->type == LEDRA_NODE_STRONG) &&
         !ledra::node_extension(node);
}

bool S_is_delimiter(const atom &a) {
  return a.kind == atom_kind::open || a.kind == atom_kind::close;
}

int S_char_index(char c) { return c == '_' ? 1 : 0; }

char S_other(char c) { return c == '*' ? '_' : '*'; }

} // namespace

// ---------------------------------------------------------------------------
// The stream of a scope
// ---------------------------------------------------------------------------

planner::planner(ledra_mem *mem, int options)
    : options_(options), edge_(SIDE_SPACE), chars_(mem), marks_(mem),
      atoms_(mem), nodes_(mem), open_(mem), scopes_(mem), runs_(mem),
      parts_(mem) {}

char planner::delimiter(const ledra_node *emphasis) const {
  const unsigned char c = chars_.get(emphasis);
  return c ? static_cast<char>(c) : '*';
}

void planner::add_leaf(side lead, side trail, ledra_node *text, bool single) {
  atoms_.push({atom_kind::leaf, lead, trail, single, 0, 0, 0, 0, text, -1});
}

void planner::add_leaf(ledra_node *node) {
  switch (node->type) {
  case LEDRA_NODE_TEXT:
    add_text(node);
    return;
  case LEDRA_NODE_HTML_INLINE: {
    const ledra_chunk &t = node->variant.literal;
    if (t.length == 0)
      return;
    int32_t n;
    add_leaf(S_side_of(first_char(t, &n)), S_side_of(last_char(t, &n)), nullptr,
             false);
    return;
  }
  case LEDRA_NODE_SOFTBREAK:
    add_leaf(SIDE_SPACE, SIDE_SPACE, nullptr, false);
    return;
  case LEDRA_NODE_LINEBREAK: {
    // The two-space form after white space would let the reader strip
    // that space with the marker, and where the line holds nothing yet it
    // would make a blank line; first in an inline container, white space
    // would keep the run before it from opening.  The backslash is
    // punctuation to a run before it.
    if (options_ & LEDRA_OPT_HARDBREAKS) {
      add_leaf(SIDE_SPACE, SIDE_SPACE, nullptr, false);
      return;
    }
    const bool after_space = atoms_.size() > 0 &&
                             atoms_.back().kind == atom_kind::leaf &&
                             atoms_.back().trail == SIDE_SPACE;
    const bool first_inline = !node->previous && node->parent &&
                              !ledra_node_type_is_block(node->parent->type);
    const bool backslash = atoms_.size() == 0 || after_space || first_inline;
    if (backslash)
      marks_.set(node, BACKSLASH_BREAK);
    add_leaf(backslash ? SIDE_PUNCT : SIDE_SPACE, SIDE_SPACE, nullptr, false);
    return;
  }
  case LEDRA_NODE_CODE:
  case LEDRA_NODE_FOOTNOTE_REFERENCE:
    add_leaf(SIDE_PUNCT, SIDE_PUNCT, nullptr, false);
    return;
  default:
    // Unknown writers count as letters: the cautious answer for "_".
    add_leaf(SIDE_OTHER, SIDE_OTHER, nullptr, false);
    return;
  }
}

// A text, as up to three leaves: the run of "*" or "_" it begins with,
// what follows, and the run it ends with.  The runs are what the reader
// left of delimiter runs it did not use up ("*" before "**a**" from
// "***a**"), which a candidate may write back into the runs beside them.
void planner::add_text(ledra_node *node) {
  const ledra_chunk &text = node->variant.literal;
  int32_t leading, trailing;
  delimiter_edges(text, &leading, &trailing);
  auto add_run = [&](int32_t at, int32_t count, marks_t unescaped) {
    if (count == 0)
      return;
    add_leaf(SIDE_PUNCT, SIDE_PUNCT, node, count == 1);
    atom &a = atoms_.back();
    a.delimiters = static_cast<char>(text.bytes[at]);
    a.unescaped = unescaped;
    a.emphasis = count;
  };
  add_run(0, leading, leading == text.length ? 0 : UNESCAPED_FIRST);
  const ledra_chunk middle = {text.bytes + leading,
                              text.length - leading - trailing, 0};
  if (middle.length > 0) {
    int32_t n, m;
    const side lead = S_text_side(first_char(middle, &n));
    const side trail = S_text_side(last_char(middle, &m));
    add_leaf(lead, trail, node, n == middle.length);
  }
  add_run(text.length - trailing, trailing, UNESCAPED_LAST);
}

// What an extension's node writes before and after its content.  One
// whose characters the reader's flanking tests look through writes them
// there ("==" of a mark, say).  Otherwise a node of an extension with
// special characters is taken to be written between them, as
// strikethrough's tildes are, punctuation to the runs beside it when the
// first of them is; any other counts as letters, the cautious answer for
// "_".
void planner::add_extension_edge(const ledra_syntax_extension *ext) {
  if (ext->emphasis) {
    atoms_.push({atom_kind::see_through, SIDE_OTHER, SIDE_OTHER, false, 0, 0, 0,
                 0, nullptr, -1});
    return;
  }
  side edge = SIDE_OTHER;
  for (unsigned char c : ledra::special_chars(ext)) {
    if (c < 0x80 && S_side_of(c) == SIDE_PUNCT)
      edge = SIDE_PUNCT;
    break;
  }
  add_leaf(edge, edge, nullptr, false);
}

// Adds what is written on entering node; returns whether its children are
// part of the same scope.
bool planner::enter(ledra_node *node) {
  if (S_is_emphasis(node)) {
    const int32_t e = nodes_.size();
    nodes_.push(
        {node, atoms_.size(), -1,
         static_cast<unsigned char>(node->type == LEDRA_NODE_STRONG ? 2 : 1),
         '*', -1, -1, false});
    atoms_.push({atom_kind::open, SIDE_PUNCT, SIDE_PUNCT, false, 0, 0, 0, 0,
                 nullptr, e});
    open_.push(e);
    return true;
  }
  if (node->type == LEDRA_NODE_LINK || node->type == LEDRA_NODE_IMAGE) {
    // "[", "![" or "<" before, ")" or ">" after; the text is a scope.
    add_leaf(SIDE_PUNCT, SIDE_PUNCT, nullptr, false);
    if (node->first_child)
      scopes_.push(node);
    return false;
  }
  if (ledra_syntax_extension *ext = ledra::node_extension(node)) {
    add_extension_edge(ext);
    return true;
  }
  if (node->type == LEDRA_NODE_CUSTOM_INLINE) {
    const ledra_chunk &t = node->variant.custom.on_enter;
    int32_t n;
    if (t.length > 0)
      add_leaf(S_side_of(first_char(t, &n)), S_side_of(last_char(t, &n)),
               nullptr, false);
    return true;
  }
  add_leaf(node);
  return false;
}

void planner::leave(ledra_node *node) {
  if (S_is_emphasis(node)) {
    const int32_t e = open_.back();
    open_.pop();
    nodes_[e].close = atoms_.size();
    atoms_.push({atom_kind::close, SIDE_PUNCT, SIDE_PUNCT, false, 0, 0, 0, 0,
                 nullptr, e});
  } else if (ledra_syntax_extension *ext = ledra::node_extension(node)) {
    add_extension_edge(ext);
  } else if (node->type == LEDRA_NODE_CUSTOM_INLINE) {
    const ledra_chunk &t = node->variant.custom.on_exit;
    int32_t n;
    if (t.length > 0)
      add_leaf(S_side_of(first_char(t, &n)), S_side_of(last_char(t, &n)),
               nullptr, false);
  }
}

// Walks first and, unless single, its following siblings, with the
// descendants that belong to the scope; parent is their parent.  A loop,
// not recursion: nesting may be as deep as the input is long.
void planner::build(ledra_node *first, ledra_node *parent, bool single) {
  atoms_.clear();
  nodes_.clear();
  open_.clear();
  ledra_node *node = first;
  while (node) {
    ledra::count_work(1);
    const bool inside = enter(node);
    if (inside && node->first_child) {
      node = node->first_child;
      continue;
    }
    if (inside)
      leave(node);
    // node is done: leave the containers it ends, then go on with the
    // next sibling.
    for (;;) {
      if (single && node == first) {
        node = nullptr;
        break;
      }
      if (node->parent == parent || node->next) {
        node = node->next;
        break;
      }
      node = node->parent;
      leave(node);
    }
  }
}

// Whether a run's first (last) atom is text of delimiters written into it
// whose escaped ones stand before (after) it.
bool S_kept_before(const atom &a) {
  return a.delimiters && a.kept > 0 && (a.marks & UNESCAPED_LAST);
}
bool S_kept_after(const atom &a) {
  return a.delimiters && a.kept > 0 && (a.marks & UNESCAPED_FIRST);
}

side planner::side_before(int32_t from) const {
  if (S_kept_before(atoms_[from]))
    return SIDE_PUNCT;
  int32_t k = from - 1;
  while (k >= 0 && atoms_[k].kind == atom_kind::see_through)
    --k;
  if (k < 0)
    return edge_;
  const atom &a = atoms_[k];
  if (a.kind != atom_kind::leaf || a.delimiters)
    return SIDE_PUNCT;
  if ((a.marks & REFERENCE_LAST) || (a.single && (a.marks & REFERENCE_FIRST)))
    return SIDE_PUNCT;
  return a.trail;
}

side planner::side_after(int32_t to) const {
  if (S_kept_after(atoms_[to]))
    return SIDE_PUNCT;
  int32_t k = to + 1;
  while (k < atoms_.size() && atoms_[k].kind == atom_kind::see_through)
    ++k;
  if (k >= atoms_.size())
    return edge_;
  const atom &a = atoms_[k];
  if (a.kind != atom_kind::leaf || a.delimiters)
    return SIDE_PUNCT;
  if ((a.marks & REFERENCE_FIRST) || (a.single && (a.marks & REFERENCE_LAST)))
    return SIDE_PUNCT;
  return a.lead;
}

// ---------------------------------------------------------------------------
// Candidates
// ---------------------------------------------------------------------------

void planner::clear_candidate() {
  for (int32_t i = lo_; i < hi_; ++i) {
    atoms_[i].marks = 0;
    atoms_[i].kept = 0;
  }
}

bool planner::is_delimiter(const atom &a) const {
  return S_is_delimiter(a) ||
         (a.delimiters && (a.marks & (UNESCAPED_FIRST | UNESCAPED_LAST)));
}

char planner::char_of(const atom &a) const {
  return S_is_delimiter(a) ? nodes_[a.emphasis].c : a.delimiters;
}

// One character for every node.  With unescaped, text of that character
// right beside a run is written into it, as the source had it: what the
// reader left of a run ("*" before "**a**" from "***a**"), where escaping
// it would change the run's length and what it sees beside it.  Up to
// kept of them stay escaped, on the far side: the source may have had a
// "\\*" there, and the rule of three asks for the run's length modulo 3.
void planner::uniform(const candidate_row &which) {
  clear_candidate();
  for (int32_t e = first_node_; e < end_node_; ++e)
    nodes_[e].c = which.c;
}

// Text of delimiters right beside a run of its character is written into
// the run, as the source had it: what the reader left of a run ("*"
// before "**a**" from "***a**"), where escaping it would change the run's
// length and what it sees beside it.  Up to which.kept of them stay
// escaped, on the far side: the source may have had a "\\*" there, and
// the rule of three asks for the run's length modulo 3.
void planner::unescape_leftovers(const candidate_row &which) {
  for (int32_t i = lo_; i < hi_; ++i) {
    atom &a = atoms_[i];
    if (!a.delimiters)
      continue;
    // Text of delimiters alone between two runs joins the one of its
    // character, the later one if both are.
    const bool run_before = i > 0 && S_is_delimiter(atoms_[i - 1]) &&
                            nodes_[atoms_[i - 1].emphasis].c == a.delimiters;
    const bool run_after = i + 1 < atoms_.size() &&
                           S_is_delimiter(atoms_[i + 1]) &&
                           nodes_[atoms_[i + 1].emphasis].c == a.delimiters;
    marks_t flag = a.unescaped;
    if (!flag)
      flag = run_after ? UNESCAPED_LAST : UNESCAPED_FIRST;
    if ((flag == UNESCAPED_FIRST && !run_before) ||
        (flag == UNESCAPED_LAST && !run_after))
      continue;
    const atom &beside = atoms_[flag == UNESCAPED_LAST ? i + 1 : i - 1];
    if (!(beside.kind == atom_kind::open ? which.beside_opening
                                         : which.beside_closing))
      continue;
    a.marks = flag;
    a.kept = static_cast<unsigned char>(
        which.kept < a.emphasis ? which.kept : a.emphasis - 1);
  }
}

// Whether c suits node e where it stands, with the emphasis around it
// already chosen: open_runs counts those open around it by character and
// length modulo 3.
bool planner::fits(int32_t e, char c, const int32_t *open_runs) const {
  const emphasis_node &n = nodes_[e];
  // Runs that touch would merge and pair anew.  Those before the opening
  // (the parent's opening, a sibling's closing) and those after the
  // closing that close around it are chosen already; the nodes that come
  // later avoid this one.
  const atom *before = n.open > 0 ? &atoms_[n.open - 1] : nullptr;
  if (before && S_is_delimiter(*before) && nodes_[before->emphasis].c == c)
    return false;
  const atom *after =
      n.close + 1 < atoms_.size() ? &atoms_[n.close + 1] : nullptr;
  if (after && after->kind == atom_kind::close &&
      nodes_[after->emphasis].c == c)
    return false;
  const flanks o = S_flanks(c, side_before(n.open), side_after(n.open));
  const flanks cl = S_flanks(c, side_before(n.close), side_after(n.close));
  if (!o.open || !cl.close)
    return false;
  // An opening run that can also close is tried as a closer first, and
  // pairs with an open run of its character unless the rule of three
  // keeps them apart.
  if (o.close) {
    const int32_t *counts = open_runs + 3 * S_char_index(c);
    for (int r = 0; r < 3; ++r)
      if (counts[r] > 0 && (r + n.length) % 3 != 0)
        return false;
  }
  return true;
}

bool planner::mark(int32_t atom_index, marks_t which) {
  if (atom_index < 0 || atom_index >= atoms_.size())
    return false;
  atom &a = atoms_[atom_index];
  if (a.kind != atom_kind::leaf || !a.text || (a.marks & which))
    return false;
  a.marks |= which;
  return true;
}

// Where neither character fits, a side that keeps a run from opening or
// closing becomes a reference: white space just inside the runs (a run
// next to it neither opens nor closes on that side) and a letter just
// outside them (which, beside a run next to punctuation, would make it
// open or close on the wrong side, or both).
bool planner::mark_sides(int32_t e) {
  const emphasis_node &n = nodes_[e];
  bool changed = false;
  const side inner_lead = side_after(n.open);
  const side inner_trail = side_before(n.close);
  if (inner_lead == SIDE_SPACE)
    changed |= mark(n.open + 1, REFERENCE_FIRST);
  if (inner_trail == SIDE_SPACE)
    changed |= mark(n.close - 1, REFERENCE_LAST);
  if (side_before(n.open) == SIDE_OTHER && inner_lead != SIDE_SPACE)
    changed |= mark(n.open - 1, REFERENCE_LAST);
  if (side_after(n.close) == SIDE_OTHER && inner_trail != SIDE_SPACE)
    changed |= mark(n.close + 1, REFERENCE_FIRST);
  return changed;
}

void planner::choose(int32_t e, char first, const int32_t *open_runs) {
  emphasis_node &n = nodes_[e];
  for (int attempt = 0; attempt < 2; ++attempt) {
    const char order[2] = {first, S_other(first)};
    for (char c : order)
      if (fits(e, c, open_runs)) {
        n.c = c;
        return;
      }
    if (!mark_sides(e))
      break;
  }
  // Nothing reads back as written: keep the runs apart at least.
  const atom *before = n.open > 0 ? &atoms_[n.open - 1] : nullptr;
  const bool first_touches =
      before && S_is_delimiter(*before) && nodes_[before->emphasis].c == first;
  n.c = first_touches ? S_other(first) : first;
}

// Node by node in the order written.  With chains, a node whose opening
// comes right after its parent's takes the parent's character, so that
// their runs merge (the source's "***" for emphasis around emphasis
// around text, say); the others choose.  With strong chains only strong
// emphasis merges: the reader pairs a run two at a time from the inside,
// so in a run that pairs whole only its outermost node can be emphasis
// ("**_____a_____**" for strong around emphasis around a chain of
// strong).  With split chains, moreover, a run stops short of a length
// that is a multiple of three: between punctuation (after an escaped
// "\_", say) it could close too, and the rule of three would keep it from
// its closing run of the same length ("\_____**%**____", not
// "\_______%______").
void planner::alternate(char first, candidate kind) {
  clear_candidate();
  int32_t open_runs[6] = {};
  int32_t run_length = 0; // of the opening run that atom i - 1 ends
  for (int32_t i = lo_; i < hi_; ++i) {
    const atom &a = atoms_[i];
    if (a.kind == atom_kind::open) {
      const int length = nodes_[a.emphasis].length;
      const bool after_open = i > 0 && atoms_[i - 1].kind == atom_kind::open;
      if (!after_open)
        run_length = 0;
      const bool merges =
          after_open && (kind == candidate::chains ||
                         (kind == candidate::strong_chains && length == 2) ||
                         (kind == candidate::split_chains && length == 2 &&
                          (run_length + length) % 3 != 0));
      if (merges) {
        nodes_[a.emphasis].c = nodes_[atoms_[i - 1].emphasis].c;
        run_length += length;
      } else {
        choose(a.emphasis, first, open_runs);
        run_length = length;
      }
      const emphasis_node &n = nodes_[a.emphasis];
      ++open_runs[3 * S_char_index(n.c) + n.length % 3];
    } else if (a.kind == atom_kind::close) {
      const emphasis_node &n = nodes_[a.emphasis];
      --open_runs[3 * S_char_index(n.c) + n.length % 3];
    }
  }
}

// ---------------------------------------------------------------------------
// The check: the reader's pairing pass over the candidate's runs
// ---------------------------------------------------------------------------

// The runs the candidate writes: delimiters of one character side by side
// form one run, whose parts are the nodes' delimiters in the order written
// (the closing ones of the nodes that end there, then the opening ones of
// those that begin).
void planner::build_runs() {
  runs_.clear();
  parts_.clear();
  int32_t start = -1;
  for (int32_t i = check_lo_; i < hi_; ++i) {
    const atom &a = atoms_[i];
    if (!is_delimiter(a)) {
      start = -1;
      continue;
    }
    const char c = char_of(a);
    // The escaped delimiters of a text stand between it and the run
    // before it.
    if (S_kept_before(a))
      start = -1;
    if (start < 0) {
      start = i;
      const int32_t index = runs_.size();
      runs_.push({c, false, false, 0, 0, parts_.size(), parts_.size(),
                  index - 1, -1, i, i});
      if (index > 0)
        runs_[index - 1].next = index;
    }
    run &r = runs_.back();
    r.last_atom = i;
    if (S_is_delimiter(a)) {
      emphasis_node &n = nodes_[a.emphasis];
      (a.kind == atom_kind::close ? n.close_run : n.open_run) =
          runs_.size() - 1;
      parts_.push({a.emphasis, i, n.length, a.kind == atom_kind::close});
      r.length += n.length;
    } else {
      parts_.push({-1, i, 0, false});
      r.length += a.emphasis - a.kept;
    }
    r.left = r.length;
    r.back += 1;
    const bool last = i + 1 >= hi_ || !is_delimiter(atoms_[i + 1]) ||
                      char_of(atoms_[i + 1]) != c || S_kept_after(a) ||
                      S_kept_before(atoms_[i + 1]);
    if (last) {
      const flanks f = S_flanks(c, side_before(start), side_after(i));
      r.can_open = f.open;
      r.can_close = f.close;
      start = -1;
    }
  }
}

namespace {

// The reader's stack of runs, linked through the runs themselves.
struct run_stack {
  pod_array<run> &runs;
  void remove(int32_t i) {
    run &r = runs[i];
    if (r.previous >= 0)
      runs[r.previous].next = r.next;
    if (r.next >= 0)
      runs[r.next].previous = r.previous;
  }
};

} // namespace

// Runs the reader's pairing pass over the candidate's runs: each closer,
// from the first, pairs with the nearest opener of its character below it
// that the rule of three allows, two delimiters at a time while both runs
// hold two; the runs between a pair are dropped, and a closer that finds
// no opener is dropped unless it can open.  Like the reader, it remembers
// per kind of closer where a search failed, so later searches of that kind
// stop there and the pass stays linear.  The candidate reads back when
// every pair joins the opening and closing delimiters of one node, as many
// as the node has, and every node is paired.
bool planner::reads_back() {
  build_runs();
  for (int32_t e = check_first_; e < end_node_; ++e)
    nodes_[e].paired = false;
  auto fail = [&](int32_t a, int32_t b, int32_t made) {
    fail_run_[0] = a;
    fail_run_[1] = b;
    progress_ = made;
    return false;
  };
  run_stack stack{runs_};
  int32_t bound[2][6];
  for (auto &row : bound)
    for (int32_t &cell : row)
      cell = -1;
  int32_t paired = 0;
  int32_t closer = runs_.size() > 0 ? 0 : -1;
  while (closer >= 0) {
    run &cr = runs_[closer];
    if (!cr.can_close) {
      closer = cr.next;
      continue;
    }
    int32_t &cell =
        bound[S_char_index(cr.c)][cr.length % 3 + (cr.can_open ? 3 : 0)];
    int32_t opener = -1;
    for (int32_t o = cr.previous; o >= 0 && o != cell; o = runs_[o].previous) {
      ledra::count_work(1);
      const run &op = runs_[o];
      if (!op.can_open || op.c != cr.c)
        continue;
      const bool both_ways = cr.can_open || op.can_close;
      if (!both_ways || (op.length + cr.length) % 3 != 0) {
        opener = o;
        break;
      }
    }
    if (opener < 0) {
      cell = cr.previous;
      const int32_t next = cr.next;
      if (!cr.can_open)
        stack.remove(closer);
      closer = next;
      continue;
    }
    run &op = runs_[opener];
    const int32_t use = op.left >= 2 && cr.left >= 2 ? 2 : 1;
    if (op.back <= op.front || cr.front >= cr.back)
      return fail(opener, closer, paired);
    const run_part &opening = parts_[op.back - 1];
    const run_part &closing = parts_[cr.front];
    if (opening.emphasis < 0 || opening.closing || !closing.closing ||
        opening.emphasis != closing.emphasis || opening.length != use)
      return fail(opener, closer, paired);
    nodes_[opening.emphasis].paired = true;
    op.back -= 1;
    op.left -= use;
    cr.front += 1;
    cr.left -= use;
    ++paired;
    for (int32_t d = cr.previous; d != opener && d >= 0;) {
      const int32_t below = runs_[d].previous;
      stack.remove(d);
      d = below;
    }
    if (op.left == 0)
      stack.remove(opener);
    if (cr.left == 0) {
      const int32_t next = cr.next;
      stack.remove(closer);
      closer = next;
    }
  }
  for (int32_t e = check_first_; e < end_node_; ++e)
    if (!nodes_[e].paired)
      return fail(nodes_[e].open_run, nodes_[e].close_run, paired);
  return true;
}

int32_t planner::unescaped_count(const atom &a) const {
  return (a.marks & (UNESCAPED_FIRST | UNESCAPED_LAST)) ? a.emphasis - a.kept
                                                        : 0;
}

// Writes count of the delimiters of a text leaf unescaped into the run of
// their character beside it (0: none); false where the leaf cannot join
// one that way.
bool planner::set_unescaped(int32_t i, int32_t count) {
  atom &a = atoms_[i];
  if (!a.delimiters || count < 0 || count > a.emphasis ||
      (count > 0 && a.emphasis - count > 3))
    return false;
  const bool run_after = i + 1 < atoms_.size() &&
                         S_is_delimiter(atoms_[i + 1]) &&
                         nodes_[atoms_[i + 1].emphasis].c == a.delimiters;
  const bool run_before = i > 0 && S_is_delimiter(atoms_[i - 1]) &&
                          nodes_[atoms_[i - 1].emphasis].c == a.delimiters;
  marks_t flag = a.unescaped;
  if (!flag)
    flag = run_after ? UNESCAPED_LAST : UNESCAPED_FIRST;
  if (count > 0 && !(flag == UNESCAPED_LAST ? run_after : run_before))
    return false;
  a.marks = count > 0 ? flag : 0;
  a.kept = static_cast<unsigned char>(count > 0 ? a.emphasis - count : 0);
  return true;
}

// One step of a repair: the check of a changed candidate, which reads
// back, or pairs more before it fails than the best so far (then the new
// best), or not.
planner::step planner::check_change(int &budget, int32_t &best) {
  --budget;
  if (reads_back())
    return step::reads_back;
  if (progress_ <= best)
    return step::worse;
  best = progress_;
  return step::better;
}

// A candidate that writes text of delimiters into runs may have got the
// number wrong for some runs: the source may have had some of them
// escaped ("\\*" is no part of a run), and which length of a run the rule
// of three needed modulo 3 the tree does not say.  So where the check
// fails, the texts of delimiters at the edges of the two runs it failed at
// are tried with other numbers written unescaped (none, all, all but one
// or two), one change at a time, keeping a change that lets the check
// pair more before it fails.  budget bounds the checks, so a scope costs a
// constant number of them.
bool planner::repaired(int budget) {
  if (reads_back())
    return true;
  int32_t best = progress_;
  while (budget > 0) {
    int32_t edges[8];
    int n = 0;
    for (int32_t r : fail_run_) {
      if (r < 0)
        continue;
      const int32_t around[4] = {runs_[r].first_atom - 1, runs_[r].first_atom,
                                 runs_[r].last_atom, runs_[r].last_atom + 1};
      for (int32_t k : around)
        if (k >= 0 && k < atoms_.size() && atoms_[k].delimiters &&
            (n == 0 || edges[n - 1] != k))
          edges[n++] = k;
    }
    bool improved = false;
    for (int t = 0; t < n && !improved && budget > 0; ++t) {
      const int32_t k = edges[t];
      const marks_t marks = atoms_[k].marks;
      const unsigned char kept = atoms_[k].kept;
      const int32_t now = unescaped_count(atoms_[k]);
      const int32_t count = atoms_[k].emphasis;
      const int32_t tries[4] = {0, count, count - 1, count - 2};
      for (int32_t want : tries) {
        if (want == now || !set_unescaped(k, want))
          continue;
        const step result = check_change(budget, best);
        if (result == step::reads_back)
          return true;
        if (result == step::better) {
          improved = true;
          break;
        }
        atoms_[k].marks = marks;
        atoms_[k].kept = kept;
        if (budget == 0)
          break;
      }
    }
    if (!improved)
      return false;
  }
  return false;
}

// Where a candidate fails the check, the character of one node whose
// delimiters are in the two runs it failed at or in the runs beside them
// is changed, one node at a time, keeping a change that lets the check
// pair more before it fails; budget bounds the checks.
bool planner::flipped(int budget) {
  if (reads_back())
    return true;
  int32_t best = progress_;
  while (budget > 0) {
    constexpr int kMost = 12;
    int32_t nodes[kMost];
    int n = 0;
    for (int t = 0; t < 6; ++t) {
      const int32_t failed = fail_run_[t % 2];
      const int32_t r = failed + (t < 2 ? 0 : t < 4 ? -1 : 1);
      if (failed < 0 || r < 0 || r >= runs_.size())
        continue;
      for (int32_t k = runs_[r].first_atom;
           k <= runs_[r].last_atom && n < kMost; ++k) {
        if (!S_is_delimiter(atoms_[k]))
          continue;
        const int32_t e = atoms_[k].emphasis;
        bool seen = false;
        for (int j = 0; j < n; ++j)
          seen = seen || nodes[j] == e;
        if (!seen)
          nodes[n++] = e;
      }
    }
    bool improved = false;
    for (int t = 0; t < n && budget > 0; ++t) {
      emphasis_node &node = nodes_[nodes[t]];
      node.c = S_other(node.c);
      const step result = check_change(budget, best);
      if (result == step::reads_back)
        return true;
      if (result == step::better) {
        improved = true;
        break;
      }
      node.c = S_other(node.c);
    }
    if (!improved)
      return false;
  }
  return false;
}

// The scopes whose every choice of characters is tried.
constexpr int32_t SEARCH_NODES = 8;
constexpr int32_t SEARCH_ATOMS = 64;

// A scope of a few nodes in a short stream is small enough to try every
// choice of characters, with and without text of delimiters written into
// the runs beside it: the check then finds a spelling wherever one of
// these is, and the bound on the search is a constant.
bool planner::searched() {
  const int32_t count = end_node_ - first_node_;
  if (count > SEARCH_NODES || hi_ - check_lo_ > SEARCH_ATOMS)
    return false;
  constexpr candidate_row leftovers = {
      candidate::uniform, '*', true, 0, true, true};
  for (int unescaped = 0; unescaped < 2; ++unescaped)
    for (uint32_t bits = 0; bits < (1u << count); ++bits) {
      clear_candidate();
      for (int32_t e = 0; e < count; ++e)
        nodes_[first_node_ + e].c = (bits >> e) & 1 ? '_' : '*';
      if (unescaped)
        unescape_leftovers(leftovers);
      if (reads_back())
        return true;
    }
  return false;
}

void planner::keep_candidate() {
  for (int32_t e = 0; e < nodes_.size(); ++e)
    chars_.set(nodes_[e].node, static_cast<unsigned char>(nodes_[e].c));
  for (int32_t i = 0; i < atoms_.size(); ++i) {
    const atom &a = atoms_[i];
    if (!a.marks)
      continue;
    const bool first = a.marks & UNESCAPED_FIRST;
    const bool last = a.marks & UNESCAPED_LAST;
    marks_.set(a.text, with_escaped(marks_.get(a.text) | a.marks,
                                    first ? a.kept : 0, last ? a.kept : 0));
  }
}

// The candidates, in the order they are tried (see the overview).
constexpr candidate_row S_uniform(char c, int kept, bool opening,
                                  bool closing) {
  return {candidate::uniform, c, true, kept, opening, closing};
}
constexpr candidate_row CANDIDATES[] = {
    {candidate::alternate, '*', false, 0, false, false},
    {candidate::uniform, '*', false, 0, false, false},
    {candidate::uniform, '_', false, 0, false, false},
    S_uniform('*', 0, true, true),
    S_uniform('_', 0, true, true),
    S_uniform('*', 0, true, false),
    S_uniform('*', 0, false, true),
    S_uniform('_', 0, true, false),
    S_uniform('_', 0, false, true),
    S_uniform('*', 1, true, true),
    S_uniform('*', 2, true, true),
    S_uniform('_', 1, true, true),
    S_uniform('_', 2, true, true),
    {candidate::chains, '*', true, 0, true, true},
    {candidate::chains, '_', true, 0, true, true},
    {candidate::strong_chains, '*', true, 0, true, true},
    {candidate::strong_chains, '_', true, 0, true, true},
    {candidate::split_chains, '*', true, 0, true, true},
    {candidate::split_chains, '_', true, 0, true, true},
    {candidate::alternate, '*', true, 0, true, true},
    {candidate::alternate, '_', false, 0, false, false},
};
// The checks one candidate's repair may make.
constexpr int REPAIR_CHECKS = 24;
// The candidates whose characters are changed where they fail, when no
// candidate reads back as it is, and the checks each may make.
constexpr int FLIPPED[] = {0, 20, 13, 3};
constexpr int FLIP_BASES = sizeof FLIPPED / sizeof FLIPPED[0];
constexpr int FLIP_CHECKS = 16;

void planner::make(const candidate_row &which) {
  if (which.kind == candidate::uniform)
    uniform(which);
  else
    alternate(which.c, which.kind);
  if (which.unescaped)
    unescape_leftovers(which);
}

// Tries the candidates on the window; false when none reads back there.
bool planner::planned_window() {
  for (const candidate_row &which : CANDIDATES) {
    make(which);
    if (which.unescaped ? repaired(REPAIR_CHECKS) : reads_back())
      return true;
  }
  for (int base = 0; base < FLIP_BASES; ++base) {
    make(CANDIDATES[FLIPPED[base]]);
    if (flipped(FLIP_CHECKS))
      return true;
  }
  return searched();
}

void planner::set_window(int32_t lo, int32_t hi, int32_t first_node,
                         int32_t end_node) {
  lo_ = check_lo_ = lo;
  hi_ = hi;
  first_node_ = check_first_ = first_node;
  end_node_ = end_node;
}

// Where nothing reads back for the whole scope, each emphasis node outside
// any other (with the text of delimiters beside it) is planned on its own:
// the runs of one pair only with each other where the plan reads back, so
// different parts of a block may need different candidates (a long chain
// written as one run, its neighbour alternating).  Each is checked
// together with the one before it, whose plan is kept: what the reader
// leaves of that one's runs may pair with this one's.  The whole is
// checked again.
bool planner::planned_apart() {
  const int32_t atoms = atoms_.size(), nodes = nodes_.size();
  bool whole_read = true;
  int32_t before_lo = 0, before_first = 0;
  for (int32_t e = 0; e < nodes;) {
    int32_t end = e + 1;
    while (end < nodes && nodes_[end].open < nodes_[e].close)
      ++end;
    int32_t lo = nodes_[e].open, hi = nodes_[e].close + 1;
    if (lo > 0 && atoms_[lo - 1].delimiters)
      --lo;
    if (hi < atoms && atoms_[hi].delimiters)
      ++hi;
    set_window(lo, hi, e, end);
    check_lo_ = before_lo < lo ? before_lo : lo;
    check_first_ = before_first;
    if (!planned_window()) {
      make(CANDIDATES[0]);
      whole_read = false;
    }
    before_lo = lo;
    before_first = e;
    e = end;
  }
  set_window(0, atoms, 0, nodes);
  return whole_read && reads_back();
}

void planner::plan_scope(ledra_node *first, ledra_node *parent, bool single,
                         side edge) {
  edge_ = edge;
  build(first, parent, single);
  if (nodes_.size() == 0)
    return;
  set_window(0, atoms_.size(), 0, nodes_.size());
  // No plan reads back (the tree may be one that no text makes, such as
  // emphasis without content, or emphasis right inside emphasis and
  // right around a link, whose every form begins and ends with
  // punctuation, so that the runs on both sides can also close and pair
  // with the outer one): the first candidate is written, or
  // where the scope holds several nodes outside any other, each of them
  // planned apart.
  if (!planned_window()) {
    make(CANDIDATES[0]);
    if (nodes_[nodes_.size() - 1].open > nodes_[0].close)
      planned_apart();
  }
  keep_candidate();
}

void planner::plan(ledra_node *container) {
  scopes_.clear();
  if (ledra_node_type_is_block(container->type))
    plan_scope(container->first_child, container, false, SIDE_SPACE);
  else
    plan_scope(container, container->parent, true, SIDE_SPACE);
  // The text of a link or image, between "[" and "]".
  while (scopes_.size() > 0) {
    ledra_node *link = scopes_.back();
    scopes_.pop();
    plan_scope(link->first_child, link, false, SIDE_PUNCT);
  }
}

} // namespace ledra::emphasis
