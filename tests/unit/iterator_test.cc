// The tree walk and the whole-tree services: event order for containers and
// leaves, walks of inner subtrees, resets, changing the tree during a walk,
// merging runs of text nodes, and making borrowed strings owned.
#include <gtest/gtest.h>

#include <string>

#include "chunk.h"
#include "iterator.h"
#include "ledra.h"
#include "node.h"
#include "test_support.h"

namespace {

using test_support::counting;

// Builds small trees by hand, with no parser, and checks what the iterator and the whole-tree
// services make of them. Nodes come from a counting allocator through make and text, and the count
// of live blocks taken before a test must be reached again after it, so a test has to free each
// root it builds. Where the order of steps matters, walk turns a traversal into a string of "+"
// for enter and "-" for exit, which is compared whole. Other tests drive the iterator themselves,
// to reset it or to alter the tree between two steps.
class Iter : public ::testing::Test {
protected:
  void SetUp() override { live_before = counting::live; }
  void TearDown() override {
    EXPECT_EQ(counting::live, live_before) << "blocks leaked";
    EXPECT_EQ(counting::bad_frees, 0);
  }
  // Without a parent the node stays loose, and the caller must insert it or free it, or the leak
  // check in TearDown fails. Freeing a root takes its descendants along, so attached nodes need no
  // free of their own.
  ledra_node *make(ledra_node_type type, ledra_node *parent = nullptr) {
    ledra_node *n = ledra_node_new_with_mem(type, counting::mem());
    if (parent) {
      EXPECT_EQ(ledra_node_append_child(parent, n), 1);
    }
    return n;
  }
  ledra_node *text(const char *s, ledra_node *parent) {
    ledra_node *n = make(LEDRA_NODE_TEXT, parent);
    ledra_node_set_literal(n, s);
    return n;
  }
  long live_before = 0;
};

// "enter document, ..." for every step up to and including the first
// done, plus one more call to show that done repeats.
std::string walk(ledra_node *root) {
  // A new iterator stands before its first step: the root is known, but the event is none and
  // there is no current node until the first call of next.
  ledra_iter *iter = ledra_iter_new(root);
  EXPECT_EQ(ledra_iter_get_root(iter), root);
  EXPECT_EQ(ledra_iter_get_event_type(iter), LEDRA_EVENT_NONE);
  EXPECT_EQ(ledra_iter_get_node(iter), nullptr);
  std::string out;
  for (;;) {
    ledra_event_type ev = ledra_iter_next(iter);
    EXPECT_EQ(ledra_iter_get_event_type(iter), ev);
    // Done has no node, so the loop must leave here, before the type string of the current node is
    // read below.
    if (ev == LEDRA_EVENT_DONE) {
      EXPECT_EQ(ledra_iter_get_node(iter), nullptr);
      break;
    }
    out += ev == LEDRA_EVENT_ENTER ? "+" : "-";
    out += ledra_node_get_type_string(ledra_iter_get_node(iter));
    out += " ";
  }
  EXPECT_EQ(ledra_iter_next(iter), LEDRA_EVENT_DONE);
  ledra_iter_free(iter);
  return out + "done";
}

TEST_F(Iter, ContainersGiveTwoEventsAndLeavesOne) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *para = make(LEDRA_NODE_PARAGRAPH, doc);
  // A container without children still gives both events, as the empty paragraph shows.
  EXPECT_EQ(walk(doc), "+document +paragraph -paragraph -document done");

  ledra_node *emph = make(LEDRA_NODE_EMPH, para);
  text("a", emph);
  make(LEDRA_NODE_SOFTBREAK, para);
  make(LEDRA_NODE_LINEBREAK, para);
  make(LEDRA_NODE_CODE, para);
  make(LEDRA_NODE_HTML_INLINE, para);
  // The footnote reference and the custom inline are walked as containers, so each has an exit
  // even with no children, unlike the code and HTML leaves before them.
  make(LEDRA_NODE_FOOTNOTE_REFERENCE, para);
  make(LEDRA_NODE_CUSTOM_INLINE, para);
  ledra_node *list = make(LEDRA_NODE_LIST, doc);
  ledra_node *item = make(LEDRA_NODE_ITEM, list);
  make(LEDRA_NODE_CODE_BLOCK, item);
  make(LEDRA_NODE_HTML_BLOCK, doc);
  make(LEDRA_NODE_THEMATIC_BREAK, doc);
  // A type value that the library has no name for still gets an enter and an exit, and its type
  // string reads "<unknown>".
  make(static_cast<ledra_node_type>(0x8123), doc);
  EXPECT_EQ(walk(doc), "+document +paragraph +emph +text -emph +softbreak "
                       "+linebreak +code +html_inline +footnote_reference "
                       "-footnote_reference "
                       "+custom_inline -custom_inline -paragraph +list +item "
                       "+code_block -item -list +html_block +thematic_break "
                       "+<unknown> -<unknown> -document done");
  ledra_node_free(doc);

  ledra_node *lone = make(LEDRA_NODE_TEXT);
  EXPECT_EQ(walk(lone), "+text done");
  ledra_node_free(lone);
  EXPECT_EQ(ledra_iter_new(nullptr), nullptr);
}

TEST_F(Iter, WalkOfAnInnerNodeStaysInsideIt) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  make(LEDRA_NODE_PARAGRAPH, doc);
  ledra_node *quote = make(LEDRA_NODE_BLOCK_QUOTE, doc);
  make(LEDRA_NODE_PARAGRAPH, quote);
  make(LEDRA_NODE_THEMATIC_BREAK, doc);
  // The quote has a sibling after it in the document, yet the walk must end at the quote's own
  // exit.
  EXPECT_EQ(walk(quote),
            "+block_quote +paragraph -paragraph -block_quote done");
  ledra_node *rule = ledra_node_last_child(doc);
  EXPECT_EQ(walk(rule), "+thematic_break done");
  ledra_node_free(doc);
}

TEST_F(Iter, ResetContinuesFromTheGivenStep) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *quote = make(LEDRA_NODE_BLOCK_QUOTE, doc);
  make(LEDRA_NODE_PARAGRAPH, quote);
  ledra_node *last = make(LEDRA_NODE_PARAGRAPH, doc);
  ledra_iter *iter = ledra_iter_new(doc);

  // The first pair is the step to reset to, the second the step that the following call of next
  // must give.
  struct {
    ledra_node *node;
    ledra_event_type event;
    ledra_node *then_node;
    ledra_event_type then_event;
  } cases[] = {
      // Exit of a container: on to its next sibling, skipping its children.
      {quote, LEDRA_EVENT_EXIT, last, LEDRA_EVENT_ENTER},
      // Exit of a last child: on to the parent's exit.
      {last, LEDRA_EVENT_EXIT, doc, LEDRA_EVENT_EXIT},
      // Enter of a container: into its children.
      {quote, LEDRA_EVENT_ENTER, quote->first_child, LEDRA_EVENT_ENTER},
      // The none event moves on like an exit.
      {quote, LEDRA_EVENT_NONE, last, LEDRA_EVENT_ENTER},
      {doc, LEDRA_EVENT_EXIT, nullptr, LEDRA_EVENT_DONE},
  };
  for (const auto &c : cases) {
    // Reset makes the given step the current one, not the coming one: node and event read back at
    // once, and next then moves past it. One iterator serves all the cases, so each reset also has
    // to replace whatever state the case before left.
    ledra_iter_reset(iter, c.node, c.event);
    EXPECT_EQ(ledra_iter_get_node(iter), c.node);
    EXPECT_EQ(ledra_iter_get_event_type(iter), c.event);
    EXPECT_EQ(ledra_iter_next(iter), c.then_event);
    EXPECT_EQ(ledra_iter_get_node(iter), c.then_node);
  }
  ledra_iter_free(iter);
  ledra_node_free(doc);
}

// At an exit event, or at a leaf's enter event, the current node may be
// freed and nodes inserted after it are not visited.
TEST_F(Iter, TreeMayChangeAtTheCurrentNode) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *para = make(LEDRA_NODE_PARAGRAPH, doc);
  text("a", para);
  make(LEDRA_NODE_SOFTBREAK, para);
  text("b", para);
  ledra_node *quote = make(LEDRA_NODE_BLOCK_QUOTE, doc);
  make(LEDRA_NODE_PARAGRAPH, quote);
  make(LEDRA_NODE_THEMATIC_BREAK, doc);

  std::string seen;
  ledra_iter *iter = ledra_iter_new(doc);
  ledra_event_type ev;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *n = ledra_iter_get_node(iter);
    seen += (ev == LEDRA_EVENT_ENTER ? "+" : "-");
    // The type string is taken before the branches below, which may free n.
    seen += ledra_node_get_type_string(n);
    seen += " ";
    // The softbreak is a leaf, so its enter is its last event. The quote must wait for its exit:
    // at its enter the coming step is its own child, which would be freed with it.
    if (n->type == LEDRA_NODE_SOFTBREAK ||
        (n->type == LEDRA_NODE_BLOCK_QUOTE && ev == LEDRA_EVENT_EXIT)) {
      ledra_node_free(n);
    } else if (n->type == LEDRA_NODE_TEXT) {
      // The new linebreak becomes the next sibling of the text, but the iterator already holds its
      // coming step. After "a" it goes to the softbreak, and after "b" to the paragraph's exit.
      ledra_node_insert_after(n, make(LEDRA_NODE_LINEBREAK));
    } else if (n->type == LEDRA_NODE_THEMATIC_BREAK) {
      ledra_node_insert_after(n, make(LEDRA_NODE_PARAGRAPH));
    }
  }
  ledra_iter_free(iter);
  EXPECT_EQ(seen, "+document +paragraph +text +softbreak +text -paragraph "
                  "+block_quote +paragraph -paragraph -block_quote "
                  "+thematic_break -document ");
  // A fresh walk shows the tree as changed: the softbreak and the quote are gone, and the inserted
  // nodes appear.
  EXPECT_EQ(walk(doc), "+document +paragraph +text +linebreak +text "
                       "+linebreak -paragraph +thematic_break +paragraph "
                       "-paragraph -document done");
  ledra_node_free(doc);
}

TEST_F(Iter, ConsolidateMergesRunsOfTextOnly) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *para = make(LEDRA_NODE_PARAGRAPH, doc);
  const char source[] = "a-borrowed-c";
  ledra_node *a = text("a", para);
  a->end_column = 1;
  // A borrowed middle piece: its bytes are copied, not freed.
  ledra_node *b = make(LEDRA_NODE_TEXT, para);
  ledra_chunk whole = ledra_chunk_from_literal(source);
  // Ten bytes from offset 1 are "-borrowed-", so the three pieces join to 1 + 10 + 1 = 12 bytes,
  // the length checked below.
  b->variant.literal = ledra_chunk_slice(&whole, 1, 10);
  b->end_column = 11;
  ledra_node *c = text("c", para);
  // A line unlike that of the first node, so that taking it over in the merge would show.
  c->end_line = 9;
  c->end_column = 12;
  ledra_node *emph = make(LEDRA_NODE_EMPH, para);
  text("x", emph);
  text("y", emph);
  ledra_node *lone = text("z", para);
  ledra_node *para2 = make(LEDRA_NODE_PARAGRAPH, doc);
  text("p", para2);
  make(LEDRA_NODE_TEXT, para2); // empty literal
  text("r", para2);

  ledra_consolidate_text_nodes(doc);
  // The first node of a run survives and takes in the rest. The nodes of b and c are gone after
  // the call, so those pointers must not be used again.
  ASSERT_EQ(ledra_node_first_child(para), a);
  EXPECT_STREQ(ledra_node_get_literal(a), "a-borrowed-c");
  EXPECT_EQ(a->variant.literal.length, 12);
  EXPECT_EQ(ledra_node_get_end_column(a), 12);
  EXPECT_EQ(ledra_node_get_end_line(a), 0); // only the column is taken
  EXPECT_EQ(ledra_node_next(a), emph);
  // The emphasis between them keeps "z" out of the run before it, while the two texts inside the
  // emphasis form a run of their own.
  EXPECT_EQ(ledra_node_next(emph), lone);
  EXPECT_EQ(ledra_node_last_child(para), lone);
  EXPECT_STREQ(ledra_node_get_literal(ledra_node_first_child(emph)), "xy");
  EXPECT_EQ(ledra_node_first_child(emph), ledra_node_last_child(emph));
  // The empty node between "p" and "r" neither breaks the run nor adds to it.
  EXPECT_STREQ(ledra_node_get_literal(ledra_node_first_child(para2)), "pr");
  EXPECT_EQ(ledra_node_first_child(para2), ledra_node_last_child(para2));
  EXPECT_EQ(ledra_node_check(doc, nullptr), 0);

  // A text node as the root leaves its siblings outside the walk alone.
  ledra_consolidate_text_nodes(ledra_node_first_child(para2));
  ledra_node *t2 = text("more", para2);
  // Now the root has a text sibling that would merge in a walk from the paragraph. It stays,
  // because it lies outside the subtree being walked.
  ledra_consolidate_text_nodes(ledra_node_first_child(para2));
  EXPECT_EQ(ledra_node_last_child(para2), t2);
  ledra_consolidate_text_nodes(nullptr);
  ledra_node_free(doc);
}

// A text node parsed out of a paragraph borrows the paragraph's content;
// once owned it survives the paragraph.
TEST_F(Iter, OwnCopiesBorrowedStrings) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *source = make(LEDRA_NODE_PARAGRAPH, doc);
  ledra_node *target = make(LEDRA_NODE_PARAGRAPH, doc);
  ledra_node_set_string_content(source, "hello [there](/u \"t\") `c`");
  // Points into the paragraph's own buffer, so chunks made from it are good only while that
  // paragraph lives. Offsets count from the "h" of "hello": 6 is "[", 14 starts "/u", 18 is "t"
  // and 23 is "c".
  unsigned char *raw = source->variant.lines.content.bytes;
  auto borrow = [&](int pos, int len) {
    ledra_chunk c = {raw + pos, len, 0};
    return c;
  };
  ledra_node *t = make(LEDRA_NODE_TEXT, target);
  t->variant.literal = borrow(0, 5);
  ledra_node *link = make(LEDRA_NODE_LINK, target);
  link->variant.link.url = borrow(14, 2);
  link->variant.link.title = borrow(18, 1);
  ledra_node *code = make(LEDRA_NODE_CODE, target);
  code->variant.literal = borrow(23, 1);
  ledra_node *custom = make(LEDRA_NODE_CUSTOM_INLINE, target);
  custom->variant.custom.on_enter = borrow(6, 1);
  ledra_node *owned = text("mine", target);
  // Kept to show that a string the node already owns is not copied a second time.
  const unsigned char *owned_bytes = owned->variant.literal.bytes;

  ledra_node_own(doc);
  // The paragraph must go after the copying and before the checks, so that a string still borrowed
  // would be read from freed memory.
  ledra_node_free(source); // the sanitizer build catches stale reads
  EXPECT_STREQ(ledra_node_get_literal(t), "hello");
  EXPECT_STREQ(ledra_node_get_url(link), "/u");
  EXPECT_STREQ(ledra_node_get_title(link), "t");
  EXPECT_STREQ(ledra_node_get_literal(code), "c");
  EXPECT_STREQ(ledra_node_get_on_enter(custom), "[");
  // This string was never set, and it reads as empty rather than null.
  EXPECT_STREQ(ledra_node_get_on_exit(custom), "");
  EXPECT_EQ(owned->variant.literal.bytes, owned_bytes); // left alone
  ledra_node_own(nullptr);
  ledra_node_free(doc);
}

// A recursive walk would overflow the default stack at this depth.
TEST_F(Iter, DeepTreeIsWalkedWithoutRecursion) {
  const int kDepth = 100000;
  // Built from the inside out: cur is the root of the loose tree so far, and each new quote wraps
  // it.
  ledra_node *cur = make(LEDRA_NODE_PARAGRAPH);
  text("deep", cur);
  for (int i = 0; i < kDepth; ++i) {
    ledra_node *quote = make(LEDRA_NODE_BLOCK_QUOTE);
    EXPECT_EQ(ledra_node_append_child(quote, cur), 1);
    cur = quote;
  }
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ASSERT_EQ(ledra_node_append_child(doc, cur), 1);
  long enters = 0, exits = 0;
  ledra_iter *iter = ledra_iter_new(doc);
  ledra_event_type ev;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE)
    ++(ev == LEDRA_EVENT_ENTER ? enters : exits);
  ledra_iter_free(iter);
  // The document, the quotes, the paragraph and the text are entered, which makes 100000 + 3. The
  // text is a leaf without an exit, hence one fewer below.
  EXPECT_EQ(enters, kDepth + 3);
  EXPECT_EQ(exits, kDepth + 2);
  // Merging, owning and freeing have to cope with the same depth as the plain walk.
  ledra_consolidate_text_nodes(doc);
  ledra_node_own(doc);
  ledra_node_free(doc);
}

} // namespace
