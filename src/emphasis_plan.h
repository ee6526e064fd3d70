// The CommonMark writer's emphasis planner: before the inline content of a
// block is written, it chooses the delimiter character of every emphasis
// and strong node, and the few text characters to write as numeric
// character references, so that the reader pairs the delimiters back into
// the same nodes.  emphasis_plan.cc explains the method.
#ifndef LEDRA_EMPHASIS_PLAN_H
#define LEDRA_EMPHASIS_PLAN_H

#include <stdint.h>

#include <type_traits>

#include "chunk.h"
#include "ledra.h"
#include "ledra_mem.h"

namespace ledra::emphasis {

// What the writer does at a node, besides writing it as it stands.
using marks_t = uint16_t;
enum : marks_t {
  REFERENCE_FIRST = 1, // text: its first character as a reference
  REFERENCE_LAST = 2,  // text: its last character as a reference
  BACKSLASH_BREAK = 4, // hard line break: a backslash, not two spaces
  // Text: the "*" or "_" it begins (ends) with are written unescaped into
  // the delimiter run before (after) it, but for the last (first) few of
  // them, which stay escaped: as many as escaped_first (escaped_last)
  // says.  A text of nothing but delimiters has one run, written into the
  // run beside it with either mark.
  UNESCAPED_FIRST = 8,
  UNESCAPED_LAST = 16,
};
inline int escaped_first(marks_t marks) { return (marks >> 5) & 3; }
inline int escaped_last(marks_t marks) { return (marks >> 7) & 3; }
inline marks_t with_escaped(marks_t marks, int first, int last) {
  return static_cast<marks_t>(marks | (first << 5) | (last << 7));
}

// The runs of one delimiter character, "*" or "_", that begin and end a
// text (the whole text when it holds nothing else: then *trailing is 0).
// Reference marks apply to the characters between them.
void delimiter_edges(const ledra_chunk &text, int32_t *leading,
                     int32_t *trailing);

// The first and the last code point of a text as the writer writes it (a
// bad sequence is U+FFFD), and its length in bytes.
int32_t first_char(const ledra_chunk &text, int32_t *length);
int32_t last_char(const ledra_chunk &text, int32_t *length);

// A growable array of plain records on the rendering's allocator.
template <typename T> class pod_array {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  explicit pod_array(ledra_mem *mem) : mem_(mem) {}
  ~pod_array() {
    if (items_)
      mem_->free(items_);
  }
  pod_array(const pod_array &) = delete;
  pod_array &operator=(const pod_array &) = delete;

  int32_t size() const { return size_; }
  T &operator[](int32_t i) { return items_[i]; }
  const T &operator[](int32_t i) const { return items_[i]; }
  T &back() { return items_[size_ - 1]; }
  void push(const T &item) {
    if (size_ == capacity_)
      grow();
    items_[size_++] = item;
  }
  void pop() { --size_; }
  void clear() { size_ = 0; }

private:
  void grow() {
    const int32_t capacity = capacity_ ? capacity_ * 2 : 16;
    items_ = static_cast<T *>(ledra::mem_realloc(
        mem_, items_, static_cast<size_t>(capacity) * sizeof(T)));
    capacity_ = capacity;
  }
  ledra_mem *mem_;
  T *items_ = nullptr;
  int32_t size_ = 0, capacity_ = 0;
};

// A byte for each node that has one: open addressing on the node's
// address.  Entries are never removed; a rendering adds one per emphasis
// node and per marked node, so the table stays linear in the tree.
class node_bytes {
public:
  explicit node_bytes(ledra_mem *mem) : mem_(mem) {}
  ~node_bytes();
  node_bytes(const node_bytes &) = delete;
  node_bytes &operator=(const node_bytes &) = delete;

  marks_t get(const ledra_node *node) const;
  void set(const ledra_node *node, marks_t value);

private:
  struct slot {
    const ledra_node *node;
    marks_t value;
  };
  int32_t find(const ledra_node *node) const;
  void grow();
  ledra_mem *mem_;
  slot *slots_ = nullptr;
  int32_t capacity_ = 0, used_ = 0;
};

// What a delimiter run sees on one side: the reader's flanking rules tell
// only white space, punctuation and everything else apart.
enum side : unsigned char { SIDE_SPACE, SIDE_PUNCT, SIDE_OTHER };

// One step of the stream that a scope's inline content is written as:
// the opening or closing delimiters of an emphasis node, something else
// that is written (a leaf), or an extension's delimiters, which the
// reader's flanking tests look through.
enum class atom_kind : unsigned char { leaf, open, close, see_through };

struct atom {
  atom_kind kind;
  side lead, trail; // a leaf's first and last character
  bool single;      // a text leaf of one character: lead and trail agree
  marks_t marks;    // the candidate's REFERENCE_* and UNESCAPED_*
  // A leaf for the run of "*" or "_" at an edge of a text: the character,
  // the mark that writes it unescaped into the run beside it (0 for a text
  // of delimiters only, which may go either way), and how many of them
  // the candidate keeps escaped.
  char delimiters;
  marks_t unescaped;
  unsigned char kept;
  ledra_node *text; // a leaf that is text, whose edges may be marked
  int32_t emphasis; // open, close: the emphasis node's index in the scope;
                    // a leaf of delimiters: their number
};

struct emphasis_node {
  ledra_node *node;
  int32_t open, close;  // atom indices
  unsigned char length; // 1 emphasis, 2 strong
  char c;               // the candidate's character
  // The check's: the runs its delimiters went into, and whether they
  // paired.
  int32_t open_run, close_run;
  bool paired;
};

// A delimiter run of the planned text, and one node's delimiters in it.
struct run {
  char c;
  bool can_open, can_close;
  int32_t length, left;   // all its delimiters, those not paired yet
  int32_t front, back;    // its parts not paired yet
  int32_t previous, next; // neighbours on the reader's stack, -1 for none
  int32_t first_atom, last_atom;
};

struct run_part {
  int32_t emphasis; // -1: text written unescaped, never to pair
  int32_t atom;     // the part's atom
  unsigned char length;
  bool closing;
};

// A way to choose the characters, tried in turn (emphasis_plan.cc).
enum class candidate : unsigned char {
  alternate,
  uniform,
  chains,
  strong_chains,
  split_chains
};
struct candidate_row {
  candidate kind;
  char c;
  bool unescaped;
  int kept; // of the delimiters written unescaped, how many stay escaped
  // Which runs take text of delimiters: those beginning with an opening,
  // those beginning or ending with a closing (a "\\*" of the source between
  // two runs must stay out of both).
  bool beside_opening, beside_closing;
};

class planner {
public:
  planner(ledra_mem *mem, int options);

  // Plans the inline content of container: a block holding inlines, or an
  // inline node rendered on its own.  Links and images inside are planned
  // as scopes of their own, as the reader pairs their delimiters among
  // themselves.
  void plan(ledra_node *container);

  // The character an emphasis or strong node is written with.
  char delimiter(const ledra_node *emphasis) const;
  // The REFERENCE_* and BACKSLASH_BREAK marks of a node.
  marks_t marks(const ledra_node *node) const { return marks_.get(node); }

private:
  void plan_scope(ledra_node *first, ledra_node *parent, bool single,
                  side edge);
  // The stream of a scope.
  void build(ledra_node *first, ledra_node *parent, bool single);
  bool enter(ledra_node *node);
  void leave(ledra_node *node);
  void add_leaf(ledra_node *node);
  void add_text(ledra_node *node);
  void add_leaf(side lead, side trail, ledra_node *text, bool single);
  void add_extension_edge(const ledra_syntax_extension *ext);
  // The sides a delimiter run at atoms [from, to] sees.
  side side_before(int32_t from) const;
  side side_after(int32_t to) const;
  // Candidates, and the check of a candidate.
  void clear_candidate();
  void uniform(const candidate_row &which);
  bool is_delimiter(const atom &a) const;
  char char_of(const atom &a) const;
  void alternate(char first, candidate kind);
  void unescape_leftovers(const candidate_row &which);
  void make(const candidate_row &which);
  void choose(int32_t e, char first, const int32_t *open_runs);
  bool fits(int32_t e, char c, const int32_t *open_runs) const;
  bool mark_sides(int32_t e);
  bool mark(int32_t atom_index, marks_t which);
  bool reads_back();
  enum class step : unsigned char { reads_back, better, worse };
  step check_change(int &budget, int32_t &best);
  bool repaired(int budget);
  bool flipped(int budget);
  bool searched();
  bool planned_window();
  bool planned_apart();
  void set_window(int32_t lo, int32_t hi, int32_t first_node, int32_t end_node);
  bool set_unescaped(int32_t atom_index, int32_t count);
  int32_t unescaped_count(const atom &a) const;
  void build_runs();
  void keep_candidate();

  int options_;
  side edge_; // what the current scope's text begins and ends beside
  node_bytes chars_, marks_;
  pod_array<atom> atoms_;
  pod_array<emphasis_node> nodes_;
  pod_array<int32_t> open_;        // emphasis nodes entered and not left
  pod_array<ledra_node *> scopes_; // links and images still to plan
  pod_array<run> runs_;
  pod_array<run_part> parts_;
  // Where the last check failed: the runs of the pair (or of the node) it
  // failed at, and how many pairs it had made by then.
  int32_t fail_run_[2] = {-1, -1};
  int32_t progress_ = 0;
  // The atoms [lo_, hi_) and emphasis nodes [first_node_, end_node_) that
  // candidates are made for: the scope, or a part of it; and the atoms
  // [check_lo_, hi_) and nodes [check_first_, end_node_) they are checked
  // on (a part with the one before it).
  int32_t lo_ = 0, hi_ = 0, first_node_ = 0, end_node_ = 0;
  int32_t check_lo_ = 0, check_first_ = 0;
};

} // namespace ledra::emphasis

#endif
