// The node model and tree editing: type names, defaults, which accessors
// serve which types, string ownership, type changes, containment, every
// editing operation's refusals and links, the link checker, and freeing
// (everything released, no recursion on deep trees).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "chunk.h"
#include "inlines.h"
#include "ledra.h"
#include "node.h"
#include "test_support.h"

namespace {

using test_support::counting;

class Node : public ::testing::Test {
protected:
  void SetUp() override { live_before = counting::live; }
  void TearDown() override {
    EXPECT_EQ(counting::live, live_before) << "blocks leaked";
    EXPECT_EQ(counting::bad_frees, 0);
  }
  ledra_node *make(ledra_node_type type) {
    return ledra_node_new_with_mem(type, counting::mem());
  }
  long live_before = 0;
};

// Links of a child list, checked in both directions.
void expect_children(ledra_node *parent,
                     const std::vector<ledra_node *> &kids) {
  ledra_node *prev = nullptr;
  ledra_node *cur = ledra_node_first_child(parent);
  for (ledra_node *kid : kids) {
    ASSERT_EQ(cur, kid);
    EXPECT_EQ(ledra_node_parent(cur), parent);
    EXPECT_EQ(ledra_node_previous(cur), prev);
    prev = cur;
    cur = ledra_node_next(cur);
  }
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(ledra_node_last_child(parent), prev);
}

TEST_F(Node, TypeStrings) {
  struct {
    int type;
    const char *name;
  } cases[] = {
      {LEDRA_NODE_NONE, "none"},
      {LEDRA_NODE_DOCUMENT, "document"},
      {LEDRA_NODE_BLOCK_QUOTE, "block_quote"},
      {LEDRA_NODE_LIST, "list"},
      {LEDRA_NODE_ITEM, "item"},
      {LEDRA_NODE_CODE_BLOCK, "code_block"},
      {LEDRA_NODE_HTML_BLOCK, "html_block"},
      {LEDRA_NODE_CUSTOM_BLOCK, "custom_block"},
      {LEDRA_NODE_PARAGRAPH, "paragraph"},
      {LEDRA_NODE_HEADING, "heading"},
      {LEDRA_NODE_THEMATIC_BREAK, "thematic_break"},
      {LEDRA_NODE_FOOTNOTE_DEFINITION, "footnote_definition"},
      {LEDRA_NODE_TEXT, "text"},
      {LEDRA_NODE_SOFTBREAK, "softbreak"},
      {LEDRA_NODE_LINEBREAK, "linebreak"},
      {LEDRA_NODE_CODE, "code"},
      {LEDRA_NODE_HTML_INLINE, "html_inline"},
      {LEDRA_NODE_CUSTOM_INLINE, "custom_inline"},
      {LEDRA_NODE_EMPH, "emph"},
      {LEDRA_NODE_STRONG, "strong"},
      {LEDRA_NODE_LINK, "link"},
      {LEDRA_NODE_IMAGE, "image"},
      {LEDRA_NODE_FOOTNOTE_REFERENCE, "footnote_reference"},
      {0x800C, "<unknown>"},
      {0xC0FF, "<unknown>"},
      {0x0001, "<unknown>"},
      {0x4001, "<unknown>"},
  };
  for (const auto &c : cases) {
    ledra_node *n = make(static_cast<ledra_node_type>(c.type));
    EXPECT_EQ(ledra_node_get_type(n), c.type);
    EXPECT_STREQ(ledra_node_get_type_string(n), c.name) << std::hex << c.type;
    ledra_node_free(n);
  }
  EXPECT_STREQ(ledra_node_get_type_string(nullptr), "NONE");
  EXPECT_EQ(ledra_node_get_type(nullptr), LEDRA_NODE_NONE);
}

TEST_F(Node, NewNodesHaveDefaultsAndNoLinks) {
  ledra_node *list = make(LEDRA_NODE_LIST);
  EXPECT_EQ(ledra_node_get_list_type(list), LEDRA_BULLET_LIST);
  EXPECT_EQ(ledra_node_get_list_start(list), 0);
  EXPECT_EQ(ledra_node_get_list_tight(list), 0);
  EXPECT_EQ(ledra_node_get_list_delim(list), LEDRA_NO_DELIM);
  ledra_node *heading = make(LEDRA_NODE_HEADING);
  EXPECT_EQ(ledra_node_get_heading_level(heading), 1);
  for (ledra_node *n : {list, heading}) {
    EXPECT_EQ(ledra_node_parent(n), nullptr);
    EXPECT_EQ(ledra_node_first_child(n), nullptr);
    EXPECT_EQ(ledra_node_get_start_line(n), 0);
    EXPECT_EQ(ledra_node_get_end_column(n), 0);
    EXPECT_STREQ(ledra_node_get_string_content(n), "");
    EXPECT_EQ(n->flags, 0);
  }
  // Content starts empty without an allocation.
  EXPECT_EQ(counting::live, live_before + 2);
  ledra_node_free(list);
  ledra_node_free(heading);
}

// Each string accessor against every built-in type: only the documented
// types accept it, and they give back what was set.
TEST_F(Node, StringAccessorsServeTheirTypesOnly) {
  using getter = const char *(*)(ledra_node *);
  using setter = int (*)(ledra_node *, const char *);
  struct accessor {
    const char *name;
    getter get;
    setter set;
    std::vector<int> types;
  } accessors[] = {
      {"literal",
       ledra_node_get_literal,
       ledra_node_set_literal,
       {LEDRA_NODE_CODE_BLOCK, LEDRA_NODE_HTML_BLOCK, LEDRA_NODE_TEXT,
        LEDRA_NODE_CODE, LEDRA_NODE_HTML_INLINE,
        LEDRA_NODE_FOOTNOTE_REFERENCE}},
      {"fence_info",
       ledra_node_get_fence_info,
       ledra_node_set_fence_info,
       {LEDRA_NODE_CODE_BLOCK}},
      {"url",
       ledra_node_get_url,
       ledra_node_set_url,
       {LEDRA_NODE_LINK, LEDRA_NODE_IMAGE}},
      {"title",
       ledra_node_get_title,
       ledra_node_set_title,
       {LEDRA_NODE_LINK, LEDRA_NODE_IMAGE}},
      {"on_enter",
       ledra_node_get_on_enter,
       ledra_node_set_on_enter,
       {LEDRA_NODE_CUSTOM_BLOCK, LEDRA_NODE_CUSTOM_INLINE}},
      {"on_exit",
       ledra_node_get_on_exit,
       ledra_node_set_on_exit,
       {LEDRA_NODE_CUSTOM_BLOCK, LEDRA_NODE_CUSTOM_INLINE}},
  };
  for (const auto &a : accessors) {
    EXPECT_EQ(a.get(nullptr), nullptr) << a.name;
    EXPECT_EQ(a.set(nullptr, "x"), 0) << a.name;
    for (int t = 0; t <= 0xB; ++t) {
      for (int cls : {LEDRA_NODE_TYPE_BLOCK, LEDRA_NODE_TYPE_INLINE}) {
        int type = t == 0 ? 0 : (cls | t);
        bool served = false;
        for (int ok : a.types)
          served = served || ok == type;
        ledra_node *n = make(static_cast<ledra_node_type>(type));
        EXPECT_EQ(a.set(n, "va\"lue"), served ? 1 : 0)
            << a.name << " " << std::hex << type;
        if (served) {
          EXPECT_STREQ(a.get(n), "va\"lue") << a.name;
          // The second setter call replaces (and frees) the first copy.
          EXPECT_EQ(a.set(n, "second"), 1);
          EXPECT_STREQ(a.get(n), "second");
        } else {
          EXPECT_EQ(a.get(n), nullptr) << a.name << " " << std::hex << type;
        }
        ledra_node_free(n);
      }
    }
  }
}

TEST_F(Node, LiteralSetterCopiesAndNullClears) {
  ledra_node *n = make(LEDRA_NODE_TEXT);
  char source[] = "abc";
  ASSERT_EQ(ledra_node_set_literal(n, source), 1);
  source[0] = 'X';
  EXPECT_STREQ(ledra_node_get_literal(n), "abc");
  // Setting a node's own string again: the copy is taken before the old
  // bytes are freed.
  ASSERT_EQ(ledra_node_set_literal(n, ledra_node_get_literal(n)), 1);
  EXPECT_STREQ(ledra_node_get_literal(n), "abc");
  ASSERT_EQ(ledra_node_set_literal(n, nullptr), 1);
  EXPECT_EQ(n->variant.literal.length, 0);
  EXPECT_STREQ(ledra_node_get_literal(n), "");
  ledra_node_free(n);
}

TEST_F(Node, BorrowedLiteralIsCopiedOnceByTheGetter) {
  const char source[] = "borrowed text";
  ledra_node *n = make(LEDRA_NODE_TEXT);
  // Borrow the first eight bytes only: the copy must stop there.
  n->variant.literal = ledra_chunk_from_literal(source);
  n->variant.literal.length = 8;
  const char *first = ledra_node_get_literal(n);
  EXPECT_NE(first, source);
  EXPECT_STREQ(first, "borrowed");
  EXPECT_EQ(n->variant.literal.owned, 1);
  EXPECT_EQ(ledra_node_get_literal(n), first);
  ledra_node_free(n); // the copy is released with the node
}

TEST_F(Node, StringContent) {
  ledra_node *n = make(LEDRA_NODE_PARAGRAPH);
  EXPECT_EQ(ledra_node_set_string_content(n, "raw *text*"), 1);
  EXPECT_STREQ(ledra_node_get_string_content(n), "raw *text*");
  EXPECT_EQ(ledra_node_set_string_content(n, nullptr), 1);
  EXPECT_STREQ(ledra_node_get_string_content(n), "");
  ledra_node_free(n);
}

// A node's raw text stays with it whatever its type becomes, beside the
// strings of each type, which start empty.  Clearing the text of a type
// that keeps none costs nothing.
TEST_F(Node, StringContentSurvivesTypeChanges) {
  ledra_node *custom = make(LEDRA_NODE_CUSTOM_BLOCK);
  ledra_node *n = make(LEDRA_NODE_PARAGRAPH);
  ASSERT_EQ(ledra_node_append_child(custom, n), 1);
  ASSERT_EQ(ledra_node_set_string_content(n, "raw *text*"), 1);
  for (ledra_node_type type :
       {LEDRA_NODE_LINK, LEDRA_NODE_HEADING, LEDRA_NODE_CODE_BLOCK,
        LEDRA_NODE_LIST, LEDRA_NODE_PARAGRAPH, LEDRA_NODE_TEXT,
        LEDRA_NODE_HEADING, LEDRA_NODE_CUSTOM_INLINE}) {
    ASSERT_EQ(ledra_node_set_type(n, type), 1);
    const char *name = ledra_node_get_type_string(n);
    EXPECT_STREQ(ledra_node_get_string_content(n), "raw *text*") << name;
    if (type == LEDRA_NODE_LINK) {
      EXPECT_STREQ(ledra_node_get_url(n), "");
      ASSERT_EQ(ledra_node_set_url(n, "/u"), 1);
    } else if (type == LEDRA_NODE_CODE_BLOCK) {
      EXPECT_STREQ(ledra_node_get_literal(n), "");
      ASSERT_EQ(ledra_node_set_literal(n, "x\n"), 1);
    } else if (type == LEDRA_NODE_TEXT) {
      ASSERT_EQ(ledra_node_set_literal(n, "t"), 1);
    }
  }
  EXPECT_EQ(ledra_node_set_string_content(n, "other"), 1);
  EXPECT_STREQ(ledra_node_get_string_content(n), "other");

  ledra_node *text = make(LEDRA_NODE_TEXT);
  long bare = counting::live;
  EXPECT_EQ(ledra_node_set_string_content(text, ""), 1);
  EXPECT_EQ(ledra_node_set_string_content(text, nullptr), 1);
  EXPECT_EQ(ledra_node_set_user_data(text, nullptr), 1);
  EXPECT_EQ(counting::live, bare);
  EXPECT_STREQ(ledra_node_get_string_content(text), "");
  ledra_node_free(text);
  ledra_node_free(custom);
}

// An extension's node keeps its text and its extension; both follow it
// into built-in types, those with lines and those without, and back.
TEST_F(Node, ExtensionNodesKeepTextAndExtensionAcrossTypes) {
  const ledra_node_type cell = ledra_syntax_extension_add_node(0);
  ASSERT_NE(cell, LEDRA_NODE_NONE);
  ledra_syntax_extension *ext = ledra_syntax_extension_new("cells");
  ledra_node *custom = make(LEDRA_NODE_CUSTOM_BLOCK);
  ledra_node *n = make(cell);
  ASSERT_EQ(ledra_node_append_child(custom, n), 1);
  EXPECT_STREQ(ledra_node_get_string_content(n), "");
  ASSERT_EQ(ledra_node_set_syntax_extension(n, ext), 1);
  ASSERT_EQ(ledra_node_set_string_content(n, "a | b"), 1);
  for (ledra_node_type type : {LEDRA_NODE_PARAGRAPH, cell, LEDRA_NODE_LIST,
                               cell, LEDRA_NODE_TEXT, LEDRA_NODE_HEADING}) {
    ASSERT_EQ(ledra_node_set_type(n, type), 1);
    EXPECT_STREQ(ledra_node_get_string_content(n), "a | b") << type;
    EXPECT_EQ(ledra_node_get_syntax_extension(n), ext) << type;
  }
  ASSERT_EQ(ledra_node_set_syntax_extension(n, nullptr), 1);
  EXPECT_EQ(ledra_node_get_syntax_extension(n), nullptr);
  ledra_node_free(custom);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
}

TEST_F(Node, NumericSettersRefuseBadValuesAndWrongTypes) {
  ledra_node *h = make(LEDRA_NODE_HEADING);
  ledra_node *list = make(LEDRA_NODE_LIST);
  ledra_node *item = make(LEDRA_NODE_ITEM);
  ledra_node *para = make(LEDRA_NODE_PARAGRAPH);

  struct {
    int (*set)(ledra_node *, int);
    ledra_node *node;
    int value;
    int result;
  } cases[] = {
      {ledra_node_set_heading_level, h, 6, 1},
      {ledra_node_set_heading_level, h, 0, 0},
      {ledra_node_set_heading_level, h, 7, 0},
      {ledra_node_set_heading_level, para, 2, 0},
      {ledra_node_set_list_start, list, 7, 1},
      {ledra_node_set_list_start, list, -1, 0},
      {ledra_node_set_list_start, item, 3, 0},
      {ledra_node_set_list_tight, item, 1, 0},
      {ledra_node_set_list_start, nullptr, 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.set(c.node, c.value), c.result) << c.value;
  EXPECT_EQ(ledra_node_get_heading_level(h), 6);
  EXPECT_EQ(ledra_node_get_list_start(list), 7);
  EXPECT_EQ(ledra_node_get_heading_level(para), 0);
  EXPECT_EQ(ledra_node_get_list_start(item), 0);

  // Enumerated settings accept exactly 1 and 2.
  for (int v : {0, 3, -1})
    EXPECT_EQ(ledra_node_set_list_type(list, static_cast<ledra_list_type>(v)),
              0);
  EXPECT_EQ(ledra_node_set_list_type(list, LEDRA_ORDERED_LIST), 1);
  EXPECT_EQ(ledra_node_get_list_type(list), LEDRA_ORDERED_LIST);
  for (int v : {0, 3})
    EXPECT_EQ(ledra_node_set_list_delim(list, static_cast<ledra_delim_type>(v)),
              0);
  EXPECT_EQ(ledra_node_set_list_delim(list, LEDRA_PAREN_DELIM), 1);
  EXPECT_EQ(ledra_node_get_list_delim(list), LEDRA_PAREN_DELIM);
  EXPECT_EQ(ledra_node_get_list_type(item), LEDRA_NO_LIST);

  // Only 1 makes a list tight; 2 is accepted and makes it loose.
  EXPECT_EQ(ledra_node_set_list_tight(list, 1), 1);
  EXPECT_EQ(ledra_node_get_list_tight(list), 1);
  EXPECT_EQ(ledra_node_set_list_tight(list, 2), 1);
  EXPECT_EQ(ledra_node_get_list_tight(list), 0);

  for (ledra_node *n : {h, list, item, para})
    ledra_node_free(n);
}

TEST_F(Node, PositionSettersRefuseNegativesAndKeepTheOtherEnd) {
  ledra_node *text = make(LEDRA_NODE_TEXT);
  struct {
    int (*set)(ledra_node *, int, int);
    ledra_node *node;
    int line, column, result;
  } cases[] = {
      {ledra_node_set_start_position, text, 3, 5, 1},
      {ledra_node_set_end_position, text, 4, 2, 1},
      {ledra_node_set_start_position, text, -1, 1, 0},
      {ledra_node_set_start_position, text, 1, -1, 0},
      {ledra_node_set_end_position, text, -1, 9, 0},
      {ledra_node_set_end_position, text, 9, -1, 0},
      {ledra_node_set_start_position, nullptr, 1, 1, 0},
      {ledra_node_set_end_position, nullptr, 1, 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.set(c.node, c.line, c.column), c.result)
        << c.line << ":" << c.column;
  EXPECT_EQ(ledra_node_get_start_line(text), 3);
  EXPECT_EQ(ledra_node_get_start_column(text), 5);
  EXPECT_EQ(ledra_node_get_end_line(text), 4);
  EXPECT_EQ(ledra_node_get_end_column(text), 2);
  // 0 and 0 take the position away again.
  EXPECT_EQ(ledra_node_set_start_position(text, 0, 0), 1);
  EXPECT_EQ(ledra_node_get_start_line(text), 0);
  EXPECT_EQ(ledra_node_get_end_line(text), 4);
  ledra_node_free(text);
}

TEST_F(Node, FencedStoresBytes) {
  ledra_node *code = make(LEDRA_NODE_CODE_BLOCK);
  ASSERT_EQ(ledra_node_set_fenced(code, 1, 300, 2, '~'), 1);
  int length = -1, offset = -1;
  char ch = 0;
  EXPECT_EQ(ledra_node_get_fenced(code, &length, &offset, &ch), 1);
  EXPECT_EQ(length, 300 & 0xFF); // one byte, no range check
  EXPECT_EQ(offset, 2);
  EXPECT_EQ(ch, '~');

  ledra_node *para = make(LEDRA_NODE_PARAGRAPH);
  EXPECT_EQ(ledra_node_set_fenced(para, 1, 3, 0, '`'), 0);
  length = offset = -1;
  ch = 'z';
  EXPECT_EQ(ledra_node_get_fenced(para, &length, &offset, &ch), 0);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(offset, -1);
  EXPECT_EQ(ch, 'z');
  ledra_node_free(code);
  ledra_node_free(para);
}

TEST_F(Node, NullNodeGettersAndSetters) {
  EXPECT_EQ(ledra_node_set_user_data(nullptr, this), 0);
  EXPECT_EQ(ledra_node_get_user_data(nullptr), nullptr);
  EXPECT_EQ(ledra_node_set_syntax_extension(nullptr, nullptr), 0);
  EXPECT_EQ(ledra_node_get_syntax_extension(nullptr), nullptr);
  EXPECT_EQ(ledra_node_next(nullptr), nullptr);
  EXPECT_EQ(ledra_node_last_child(nullptr), nullptr);
  EXPECT_EQ(ledra_node_get_start_column(nullptr), 0);
  EXPECT_EQ(ledra_node_get_heading_level(nullptr), 0);
  EXPECT_EQ(ledra_node_get_list_tight(nullptr), 0);
  EXPECT_EQ(ledra_node_set_list_tight(nullptr, 1), 0);
  EXPECT_EQ(ledra_node_get_fenced(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ledra_node_can_contain_type(nullptr, LEDRA_NODE_TEXT), 0);
}

TEST_F(Node, CanContainType) {
  const int kExtBlock = 0x8100, kExtInline = 0xC100;
  struct {
    int parent;
    int child;
    bool ok;
  } cases[] = {
      {LEDRA_NODE_DOCUMENT, LEDRA_NODE_PARAGRAPH, true},
      {LEDRA_NODE_DOCUMENT, LEDRA_NODE_ITEM, false},
      {LEDRA_NODE_DOCUMENT, LEDRA_NODE_DOCUMENT, false},
      {LEDRA_NODE_DOCUMENT, LEDRA_NODE_TEXT, false},
      {LEDRA_NODE_DOCUMENT, kExtBlock, true},
      {LEDRA_NODE_BLOCK_QUOTE, LEDRA_NODE_LIST, true},
      {LEDRA_NODE_ITEM, LEDRA_NODE_FOOTNOTE_DEFINITION, true},
      {LEDRA_NODE_FOOTNOTE_DEFINITION, LEDRA_NODE_ITEM, false},
      {LEDRA_NODE_LIST, LEDRA_NODE_ITEM, true},
      {LEDRA_NODE_LIST, LEDRA_NODE_PARAGRAPH, false},
      {LEDRA_NODE_CUSTOM_BLOCK, LEDRA_NODE_TEXT, true},
      {LEDRA_NODE_CUSTOM_BLOCK, LEDRA_NODE_ITEM, true},
      {LEDRA_NODE_CUSTOM_BLOCK, LEDRA_NODE_NONE, true},
      {LEDRA_NODE_CUSTOM_BLOCK, LEDRA_NODE_DOCUMENT, false},
      {LEDRA_NODE_PARAGRAPH, LEDRA_NODE_TEXT, true},
      {LEDRA_NODE_HEADING, kExtInline, true},
      {LEDRA_NODE_HEADING, LEDRA_NODE_PARAGRAPH, false},
      {LEDRA_NODE_EMPH, LEDRA_NODE_STRONG, true},
      {LEDRA_NODE_LINK, LEDRA_NODE_IMAGE, true},
      {LEDRA_NODE_CUSTOM_INLINE, LEDRA_NODE_FOOTNOTE_REFERENCE, true},
      {LEDRA_NODE_IMAGE, LEDRA_NODE_BLOCK_QUOTE, false},
      {LEDRA_NODE_CODE_BLOCK, LEDRA_NODE_TEXT, false},
      {LEDRA_NODE_HTML_BLOCK, LEDRA_NODE_TEXT, false},
      {LEDRA_NODE_THEMATIC_BREAK, LEDRA_NODE_TEXT, false},
      {LEDRA_NODE_TEXT, LEDRA_NODE_TEXT, false},
      {LEDRA_NODE_CODE, LEDRA_NODE_TEXT, false},
      {LEDRA_NODE_FOOTNOTE_REFERENCE, LEDRA_NODE_TEXT, false},
      {LEDRA_NODE_NONE, LEDRA_NODE_TEXT, false},
      {kExtBlock, LEDRA_NODE_PARAGRAPH, false},
      {kExtInline, LEDRA_NODE_TEXT, false},
  };
  for (const auto &c : cases) {
    ledra_node *n = make(static_cast<ledra_node_type>(c.parent));
    EXPECT_EQ(ledra_node_can_contain_type(
                  n, static_cast<ledra_node_type>(c.child)) != 0,
              c.ok)
        << std::hex << c.parent << " <- " << c.child;
    ledra_node_free(n);
  }
}

TEST_F(Node, SetTypeNeedsAParentThatTakesTheNewType) {
  ledra_node *lone = make(LEDRA_NODE_PARAGRAPH);
  EXPECT_EQ(ledra_node_set_type(lone, LEDRA_NODE_HEADING), 0);
  EXPECT_EQ(ledra_node_set_type(lone, LEDRA_NODE_PARAGRAPH), 1);
  EXPECT_EQ(ledra_node_get_type(lone), LEDRA_NODE_PARAGRAPH);
  EXPECT_EQ(ledra_node_set_type(nullptr, LEDRA_NODE_TEXT), 0);
  ledra_node_free(lone);

  ledra_node *para = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *text = make(LEDRA_NODE_TEXT);
  ASSERT_EQ(ledra_node_append_child(para, text), 1);
  ASSERT_EQ(ledra_node_set_literal(text, "words"), 1);
  long with_literal = counting::live;

  EXPECT_EQ(ledra_node_set_type(text, LEDRA_NODE_PARAGRAPH), 0);
  EXPECT_EQ(ledra_node_get_type(text), LEDRA_NODE_TEXT);
  EXPECT_STREQ(ledra_node_get_literal(text), "words");
  EXPECT_EQ(counting::live, with_literal);

  EXPECT_EQ(ledra_node_set_type(text, LEDRA_NODE_EMPH), 1);
  EXPECT_EQ(ledra_node_get_type(text), LEDRA_NODE_EMPH);
  EXPECT_EQ(counting::live, with_literal - 1); // the literal was freed
  EXPECT_EQ(ledra_node_get_literal(text), nullptr);
  ledra_node_free(para);
}

// A list's numbers must not turn into string pointers when a parent that
// takes anything lets it become a link.
TEST_F(Node, SetTypeFromNumbersToStringsStartsWithEmptyStrings) {
  ledra_node *custom = make(LEDRA_NODE_CUSTOM_BLOCK);
  ledra_node *list = make(LEDRA_NODE_LIST);
  ASSERT_EQ(ledra_node_append_child(custom, list), 1);
  ASSERT_EQ(ledra_node_set_list_start(list, 12), 1);
  ASSERT_EQ(ledra_node_set_list_delim(list, LEDRA_PAREN_DELIM), 1);
  ASSERT_EQ(ledra_node_set_type(list, LEDRA_NODE_LINK), 1);
  EXPECT_STREQ(ledra_node_get_url(list), "");
  EXPECT_STREQ(ledra_node_get_title(list), "");
  ASSERT_EQ(ledra_node_set_type(list, LEDRA_NODE_CODE_BLOCK), 1);
  EXPECT_STREQ(ledra_node_get_literal(list), "");
  EXPECT_STREQ(ledra_node_get_fence_info(list), "");
  ledra_node_free(custom);
}

TEST_F(Node, InsertBeforeAndAfterAtTheEnds) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *a = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *b = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *c = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *d = make(LEDRA_NODE_PARAGRAPH);
  ASSERT_EQ(ledra_node_append_child(doc, b), 1);
  ASSERT_EQ(ledra_node_insert_before(b, a), 1);
  expect_children(doc, {a, b});
  ASSERT_EQ(ledra_node_insert_after(b, d), 1);
  expect_children(doc, {a, b, d});
  ASSERT_EQ(ledra_node_insert_after(b, c), 1);
  expect_children(doc, {a, b, c, d});
  // Moving within the same parent: the node is detached first.
  ASSERT_EQ(ledra_node_insert_before(b, c), 1);
  expect_children(doc, {a, c, b, d});
  ASSERT_EQ(ledra_node_insert_after(d, a), 1);
  expect_children(doc, {c, b, d, a});
  ASSERT_EQ(ledra_node_insert_before(c, a), 1);
  expect_children(doc, {a, c, b, d});
  ASSERT_EQ(ledra_node_prepend_child(doc, d), 1);
  expect_children(doc, {d, a, c, b});
  ASSERT_EQ(ledra_node_append_child(doc, d), 1);
  expect_children(doc, {a, c, b, d});
  EXPECT_EQ(ledra_node_check(doc, nullptr), 0);
  ledra_node_free(doc);
}

TEST_F(Node, MovingANodeDetachesItFromItsOldPlace) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *list = make(LEDRA_NODE_LIST);
  ledra_node *quote = make(LEDRA_NODE_BLOCK_QUOTE);
  ledra_node *i1 = make(LEDRA_NODE_ITEM);
  ledra_node *i2 = make(LEDRA_NODE_ITEM);
  ledra_node *p = make(LEDRA_NODE_PARAGRAPH);
  ASSERT_EQ(ledra_node_append_child(doc, list), 1);
  ASSERT_EQ(ledra_node_append_child(doc, quote), 1);
  ASSERT_EQ(ledra_node_append_child(list, i1), 1);
  ASSERT_EQ(ledra_node_append_child(list, i2), 1);
  ASSERT_EQ(ledra_node_append_child(list, i1), 1);
  expect_children(list, {i2, i1});
  ASSERT_EQ(ledra_node_append_child(i1, p), 1);
  ASSERT_EQ(ledra_node_prepend_child(quote, p), 1);
  expect_children(i1, {});
  expect_children(quote, {p});
  // A whole subtree moves with its root.
  ASSERT_EQ(ledra_node_append_child(quote, list), 1);
  expect_children(doc, {quote});
  expect_children(quote, {p, list});
  expect_children(list, {i2, i1});
  EXPECT_EQ(ledra_node_check(doc, nullptr), 0);
  ledra_node_free(doc);
}

TEST_F(Node, EditingRefusalsChangeNothing) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *quote = make(LEDRA_NODE_BLOCK_QUOTE);
  ledra_node *inner = make(LEDRA_NODE_BLOCK_QUOTE);
  ledra_node *list = make(LEDRA_NODE_LIST);
  ledra_node *para = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *text = make(LEDRA_NODE_TEXT);
  ledra_node *foreign = ledra_node_new(LEDRA_NODE_PARAGRAPH);
  ledra_node *lone = make(LEDRA_NODE_PARAGRAPH);
  ASSERT_EQ(ledra_node_append_child(doc, quote), 1);
  ASSERT_EQ(ledra_node_append_child(quote, inner), 1);
  ASSERT_EQ(ledra_node_append_child(inner, list), 1);
  ASSERT_EQ(ledra_node_append_child(doc, para), 1);
  ASSERT_EQ(ledra_node_append_child(para, text), 1);

  struct {
    const char *what;
    int result;
  } cases[] = {
      {"append to itself", ledra_node_append_child(quote, quote)},
      {"append ancestor", ledra_node_append_child(inner, quote)},
      {"prepend root", ledra_node_prepend_child(list, doc)},
      {"paragraph into list", ledra_node_append_child(list, lone)},
      {"other allocator", ledra_node_append_child(doc, foreign)},
      {"null child", ledra_node_append_child(doc, nullptr)},
      {"null parent", ledra_node_prepend_child(nullptr, lone)},
      {"before parentless", ledra_node_insert_before(doc, lone)},
      {"after parentless", ledra_node_insert_after(lone, para)},
      {"before, null", ledra_node_insert_before(para, nullptr)},
      {"after, wrong type", ledra_node_insert_after(text, lone)},
      {"sibling is parent", ledra_node_insert_after(inner, quote)},
      {"sibling is ancestor", ledra_node_insert_before(list, quote)},
      {"sibling other allocator", ledra_node_insert_before(para, foreign)},
      {"replace parentless", ledra_node_replace(lone, para)},
      {"replace, wrong type", ledra_node_replace(text, lone)},
      {"before itself", ledra_node_insert_before(para, para)},
      {"after itself", ledra_node_insert_after(quote, quote)},
      {"replace by itself", ledra_node_replace(inner, inner)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.result, 0) << c.what;
  expect_children(doc, {quote, para});
  expect_children(quote, {inner});
  expect_children(inner, {list});
  expect_children(para, {text});
  EXPECT_EQ(ledra_node_parent(lone), nullptr);
  EXPECT_EQ(ledra_node_check(doc, nullptr), 0);

  // An item does go into a list.
  ledra_node *item = make(LEDRA_NODE_ITEM);
  EXPECT_EQ(ledra_node_append_child(list, item), 1);
  ledra_node_free(doc);
  ledra_node_free(foreign);
  ledra_node_free(lone);
}

TEST_F(Node, ReplaceAndUnlinkLeaveTheOldNodeDetachedWithItsChildren) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *a = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *b = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *c = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *text = make(LEDRA_NODE_TEXT);
  ledra_node *h = make(LEDRA_NODE_HEADING);
  for (ledra_node *n : {a, b, c})
    ASSERT_EQ(ledra_node_append_child(doc, n), 1);
  ASSERT_EQ(ledra_node_append_child(b, text), 1);

  ASSERT_EQ(ledra_node_replace(b, h), 1);
  expect_children(doc, {a, h, c});
  EXPECT_EQ(ledra_node_parent(b), nullptr);
  EXPECT_EQ(ledra_node_next(b), nullptr);
  EXPECT_EQ(ledra_node_previous(b), nullptr);
  expect_children(b, {text});

  // Replacing by a node already in the tree moves it.
  ASSERT_EQ(ledra_node_replace(a, c), 1);
  expect_children(doc, {c, h});
  ledra_node_unlink(h);
  expect_children(doc, {c});
  EXPECT_EQ(ledra_node_parent(h), nullptr);
  EXPECT_EQ(ledra_node_previous(h), nullptr);
  ledra_node_unlink(h); // a second unlink is harmless
  for (ledra_node *n : {doc, a, b, h})
    ledra_node_free(n);
}

// A parsed text borrows from its paragraph; an unlinked one must not.
TEST_F(Node, UnlinkedInlineNodeOutlivesItsParagraph) {
  const char md[] = "hello `code` *world*\n";
  ledra_node *doc = ledra_parse_document(md, sizeof md - 1, 0);
  ledra_node *para = ledra_node_first_child(doc);
  ledra_node *text = ledra_node_first_child(para);
  ledra_node *emph = ledra_node_last_child(para);
  ASSERT_EQ(ledra_node_get_type(emph), LEDRA_NODE_EMPH);
  ledra_node_unlink(text);
  ledra_node_unlink(emph);
  ledra_node_free(doc);
  EXPECT_STREQ("hello ", ledra_node_get_literal(text));
  EXPECT_STREQ("world", ledra_node_get_literal(ledra_node_first_child(emph)));
  ledra_node_free(text);
  ledra_node_free(emph);
}

// Every kind of parsed inline node, placed by each placement call under the
// paragraph of another document, takes copies of the texts it borrowed:
// freeing its old document first leaves it valid (the sanitizer build sees
// any read of freed text) and it renders as before.
TEST_F(Node, PlacedInlineNodeOutlivesItsOldDocument) {
  const char md[] = "a *e* `c` <b> [x](u \"t\") ![y](v \"w\") _f_\n";
  using place_fn = int (*)(ledra_node *, ledra_node *);
  struct placement {
    const char *name;
    place_fn place;
    bool beside; // placed next to the paragraph's child, not under it
  };
  const placement placements[] = {
      {"append_child", ledra_node_append_child, false},
      {"prepend_child", ledra_node_prepend_child, false},
      {"insert_before", ledra_node_insert_before, true},
      {"insert_after", ledra_node_insert_after, true},
      {"replace", ledra_node_replace, true},
  };
  for (const placement &how : placements) {
    for (int index = 0;; ++index) {
      ledra_node *doc = ledra_parse_document(md, sizeof md - 1, 0);
      ledra_node *node = ledra_node_first_child(ledra_node_first_child(doc));
      for (int i = 0; node && i < index; ++i)
        node = ledra_node_next(node);
      if (!node) {
        ledra_node_free(doc);
        break;
      }
      SCOPED_TRACE(std::string(how.name) + " of " +
                   ledra_node_get_type_string(node));
      char *before = ledra_render_html(node, 0, nullptr);
      ledra_node *other = ledra_parse_document("z\n", 2, 0);
      ledra_node *para = ledra_node_first_child(other);
      ledra_node *z = ledra_node_first_child(para);
      ASSERT_EQ(how.place(how.beside ? z : para, node), 1);
      ledra_node_free(doc);
      ledra_iter *iter = ledra_iter_new(node);
      for (ledra_event_type ev;
           (ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE;) {
        ledra_chunk *strings[2];
        int n = ledra_node_payload_strings(ledra_iter_get_node(iter), strings);
        for (int i = 0; i < n; ++i)
          EXPECT_TRUE(strings[i]->owned || strings[i]->length == 0);
      }
      ledra_iter_free(iter);
      char *after = ledra_render_html(node, 0, nullptr);
      EXPECT_STREQ(before, after);
      free(before);
      free(after);
      if (how.place == ledra_node_replace)
        ledra_node_free(z);
      ledra_node_free(other);
    }
  }
}

// A move within the paragraph borrows on: nothing is copied.
TEST_F(Node, InlineNodeMovedWithinItsParagraphKeepsBorrowing) {
  const char md[] = "a *e* b\n";
  ledra_node *doc = ledra_parse_document(md, sizeof md - 1, 0);
  ledra_node *para = ledra_node_first_child(doc);
  ledra_node *a = ledra_node_first_child(para);
  ledra_node *emph = ledra_node_next(a);
  ASSERT_EQ(ledra_node_get_type(emph), LEDRA_NODE_EMPH);
  ASSERT_FALSE(a->variant.literal.owned);
  ASSERT_EQ(ledra_node_append_child(emph, a), 1);
  EXPECT_FALSE(a->variant.literal.owned);
  ASSERT_EQ(ledra_node_insert_after(emph, a), 1);
  EXPECT_FALSE(a->variant.literal.owned);
  ledra_node_free(doc);
}

// Code spans own their text: a code node placed in another tree stays valid
// after its paragraph is freed, without ledra_node_own.
TEST_F(Node, MovedCodeSpanOutlivesItsParagraph) {
  const char md[] = "a `code` b\n";
  ledra_node *doc = ledra_parse_document(md, sizeof md - 1, 0);
  ledra_node *code =
      ledra_node_next(ledra_node_first_child(ledra_node_first_child(doc)));
  ASSERT_EQ(ledra_node_get_type(code), LEDRA_NODE_CODE);
  ledra_node *other = ledra_node_new(LEDRA_NODE_PARAGRAPH);
  ASSERT_EQ(ledra_node_append_child(other, code), 1);
  ledra_node_free(doc);
  EXPECT_STREQ("code", ledra_node_get_literal(code));
  ledra_node_free(other);
}

// Borrowed string contents: a holder node keeps the texts of its parts in
// one block (its extension payload, released by the extension's hook), and
// each part borrows its own.  A part that leaves the holder, or whose text
// or type changes, takes copies for itself and for the inline nodes parsed
// from its text, so it outlives the holder (the sanitizer build sees any
// read of the freed block); a part that stays borrows on.
class BorrowedText : public Node {
protected:
  void SetUp() override {
    Node::SetUp();
    if (part_type == LEDRA_NODE_NONE) {
      holder_type = ledra_syntax_extension_add_node(0);
      part_type = ledra_syntax_extension_add_node(0);
    }
    ext = ledra_syntax_extension_new("holder");
    ledra_syntax_extension_set_opaque_free_func(
        ext, [](ledra_syntax_extension *, ledra_mem *mem, ledra_node *node) {
          char *block = static_cast<char *>(ledra_node_get_opaque(node));
          memset(block, 'X', kBlock.size());
          mem->free(block);
        });
    ledra_syntax_extension_set_can_contain_func(
        ext, [](ledra_syntax_extension *, ledra_node *, ledra_node_type) {
          return 1;
        });
  }
  void TearDown() override {
    ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
    Node::TearDown();
  }
  // A document holding a holder whose two parts borrow "a *b*" and "c";
  // each part's text parsed for inlines.
  ledra_node *holder() {
    ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
    ledra_node *holder = make(holder_type);
    EXPECT_EQ(ledra_node_append_child(doc, holder), 1);
    ledra_node_set_syntax_extension(holder, ext);
    ledra_mem *mem = ledra_node_get_mem(holder);
    auto *block = static_cast<char *>(mem->calloc(1, kBlock.size()));
    memcpy(block, kBlock.data(), kBlock.size());
    EXPECT_EQ(ledra_node_set_opaque(holder, block), 1);
    const char *text = block;
    for (int i = 0; i < 2; ++i) {
      ledra_node *part = make(part_type);
      EXPECT_EQ(ledra_node_append_child(holder, part), 1);
      int length = static_cast<int>(strlen(text));
      EXPECT_EQ(ledra_node_borrow_string_content(part, text, length), 1);
      EXPECT_EQ(ledra_node_get_string_content(part), text);
      EXPECT_EQ(ledra_node_get_string_content_length(part), length);
      ledra_parse_inlines(nullptr, part, nullptr, 0);
      text += length + 1;
    }
    return doc;
  }
  // The HTML of the node's children.
  static std::string html(ledra_node *node) {
    std::string out;
    for (ledra_node *c = ledra_node_first_child(node); c;
         c = ledra_node_next(c))
      out += test_support::take_string(ledra_render_html_with_mem(
          c, 0, nullptr, ledra_get_default_mem_allocator()));
    return out;
  }
  static inline const std::string kBlock{"a *b*\0c", 8};
  static inline ledra_node_type holder_type = LEDRA_NODE_NONE;
  static inline ledra_node_type part_type = LEDRA_NODE_NONE;
  ledra_syntax_extension *ext = nullptr;
};

TEST_F(BorrowedText, PartsThatLeaveTheirHolderTakeCopies) {
  struct way {
    const char *name;
    // Takes the part out of the holder's keeping; returns the node to free
    // once the holder's document is gone.
    ledra_node *(*leave)(ledra_node *part, ledra_node *holder);
  };
  const way ways[] = {
      {"unlink",
       [](ledra_node *part, ledra_node *) {
         ledra_node_unlink(part);
         return part;
       }},
      {"placed in another holder",
       [](ledra_node *part, ledra_node *holder) {
         ledra_node *other = ledra_node_new_with_mem(
             ledra_node_get_type(holder), counting::mem());
         ledra_node_set_syntax_extension(
             other, ledra_node_get_syntax_extension(holder));
         EXPECT_EQ(ledra_node_append_child(other, part), 1);
         return other;
       }},
      {"placed beside the holder",
       [](ledra_node *part, ledra_node *holder) {
         EXPECT_EQ(ledra_node_insert_after(holder, part), 1);
         ledra_node_unlink(part);
         return part;
       }},
      {"own",
       [](ledra_node *part, ledra_node *) {
         ledra_node_own(part);
         ledra_node_unlink(part);
         return part;
       }},
      {"text replaced",
       [](ledra_node *part, ledra_node *) {
         EXPECT_EQ(ledra_node_set_string_content(part, "new"), 1);
         ledra_node_unlink(part);
         return part;
       }},
      {"part made a paragraph",
       [](ledra_node *part, ledra_node *) {
         EXPECT_EQ(ledra_node_set_type(part, LEDRA_NODE_PARAGRAPH), 1);
         ledra_node_unlink(part);
         return part;
       }},
      {"holder made a custom block",
       [](ledra_node *part, ledra_node *holder) {
         EXPECT_EQ(ledra_node_set_type(holder, LEDRA_NODE_CUSTOM_BLOCK), 1);
         ledra_node_unlink(part);
         return part;
       }},
  };
  for (const way &w : ways) {
    SCOPED_TRACE(w.name);
    ledra_node *doc = holder();
    ledra_node *holder = ledra_node_first_child(doc);
    ledra_node *part = ledra_node_first_child(holder);
    std::string text = ledra_node_get_string_content(part);
    std::string before = html(part);
    ledra_node *keep = w.leave(part, holder);
    ledra_node_free(doc);
    EXPECT_EQ(html(part), before);
    if (std::string(w.name) != "text replaced") {
      EXPECT_EQ(ledra_node_get_string_content(part), text);
    }
    ledra_node_free(keep);
  }
}

TEST_F(BorrowedText, PartsThatStayBorrowOn) {
  ledra_node *doc = holder();
  ledra_node *holder = ledra_node_first_child(doc);
  ledra_node *first = ledra_node_first_child(holder);
  ledra_node *second = ledra_node_next(first);
  const char *text = ledra_node_get_string_content(first);
  // Moved within the holder, and the holder moved with its parts.
  ASSERT_EQ(ledra_node_insert_after(second, first), 1);
  ledra_node *other = make(LEDRA_NODE_DOCUMENT);
  ASSERT_EQ(ledra_node_append_child(other, holder), 1);
  ledra_node_unlink(holder);
  EXPECT_EQ(ledra_node_get_string_content(first), text);
  EXPECT_EQ(html(holder), "ca <em>b</em>");
  ledra_node_free(holder);
  ledra_node_free(other);
  ledra_node_free(doc);
}

TEST_F(BorrowedText, Refusals) {
  ledra_node *doc = holder();
  ledra_node *holder = ledra_node_first_child(doc);
  ledra_node *part = ledra_node_first_child(holder);
  ledra_node *alone = make(part_type);
  ledra_node *para = make(LEDRA_NODE_PARAGRAPH);
  ASSERT_EQ(ledra_node_append_child(doc, para), 1);
  const char *text = "t";
  EXPECT_EQ(ledra_node_borrow_string_content(nullptr, text, 1), 0);
  EXPECT_EQ(ledra_node_borrow_string_content(alone, text, 1), 0);
  EXPECT_EQ(ledra_node_borrow_string_content(para, text, 1), 0);
  EXPECT_EQ(ledra_node_borrow_string_content(part, nullptr, 0), 0);
  EXPECT_EQ(ledra_node_borrow_string_content(part, text, -1), 0);
  EXPECT_STREQ(ledra_node_get_string_content(part), "a *b*");
  // An owned text is released when a borrowed one replaces it.
  ASSERT_EQ(ledra_node_set_string_content(part, "owned"), 1);
  EXPECT_EQ(ledra_node_borrow_string_content(part, text, 1), 1);
  EXPECT_EQ(ledra_node_get_string_content(part), text);
  ledra_node_free(alone);
  ledra_node_free(doc);
}

std::string check_output(ledra_node *root, int *errors) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  *errors = ledra_node_check(root, out);
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

TEST_F(Node, CheckReportsAndRepairsBackLinks) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *quote = make(LEDRA_NODE_BLOCK_QUOTE);
  ledra_node *p1 = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *p2 = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *p3 = make(LEDRA_NODE_PARAGRAPH);
  ASSERT_EQ(ledra_node_append_child(doc, quote), 1);
  for (ledra_node *n : {p1, p2, p3})
    ASSERT_EQ(ledra_node_append_child(quote, n), 1);
  p2->start_line = 4;
  p2->start_column = 3;
  p3->start_line = 7;
  p1->start_line = 2;
  quote->start_line = 1;
  quote->start_column = 1;

  int errors = -1;
  EXPECT_EQ(check_output(doc, &errors), "");
  EXPECT_EQ(errors, 0);

  p2->parent = doc;
  EXPECT_EQ(check_output(doc, &errors),
            "Invalid 'parent' in node type paragraph at 4:3\n");
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(check_output(doc, &errors), "");
  EXPECT_EQ(errors, 0);

  // Every kind of back link at once, reported in walk order.
  p1->previous = p3;
  p1->parent = nullptr;
  p3->previous = p1;
  quote->last_child = p2;
  EXPECT_EQ(check_output(doc, &errors),
            "Invalid 'prev' in node type paragraph at 2:0\n"
            "Invalid 'parent' in node type paragraph at 2:0\n"
            "Invalid 'prev' in node type paragraph at 7:0\n"
            "Invalid 'last_child' in node type block_quote at 1:1\n");
  EXPECT_EQ(errors, 4);
  expect_children(quote, {p1, p2, p3});

  // Without a stream the repairs are still made and counted.
  p3->parent = p1;
  EXPECT_EQ(ledra_node_check(doc, nullptr), 1);
  EXPECT_EQ(ledra_node_check(doc, nullptr), 0);
  EXPECT_EQ(ledra_node_check(nullptr, stdout), 0);
  // The walk stays under its root: the root's siblings are not looked at.
  p2->previous = nullptr;
  EXPECT_EQ(ledra_node_check(p1, nullptr), 0);
  ledra_node_free(doc);
}

struct freed_log {
  static inline std::vector<std::string> events;
  static void user_free(ledra_mem *mem, void *data) {
    EXPECT_EQ(mem, counting::mem());
    events.push_back(std::string("user ") + static_cast<const char *>(data));
  }
};

TEST_F(Node, FreeReleasesEverythingTheSubtreeOwns) {
  freed_log::events.clear();
  const char borrowed[] = "borrowed";
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *para = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *link = make(LEDRA_NODE_LINK);
  ledra_node *text = make(LEDRA_NODE_TEXT);
  ledra_node *code = make(LEDRA_NODE_CODE_BLOCK);
  ledra_node *custom = make(LEDRA_NODE_CUSTOM_BLOCK);
  ASSERT_EQ(ledra_node_append_child(doc, para), 1);
  ASSERT_EQ(ledra_node_append_child(para, link), 1);
  ASSERT_EQ(ledra_node_append_child(link, text), 1);
  ASSERT_EQ(ledra_node_append_child(doc, code), 1);
  ASSERT_EQ(ledra_node_append_child(doc, custom), 1);
  ledra_node_set_string_content(para, "some *raw* content");
  ledra_node_set_url(link, "http://x");
  ledra_node_set_title(link, "t");
  text->variant.literal = ledra_chunk_from_literal(borrowed);
  ASSERT_STREQ(ledra_node_get_literal(text), "borrowed"); // now owned
  ledra_node_set_literal(code, "code\n");
  ledra_node_set_fence_info(code, "c");
  ledra_node_set_on_enter(custom, "<x>");
  ledra_node_set_on_exit(custom, "</x>");
  static char doc_data[] = "doc", text_data[] = "text";
  ledra_node_set_user_data(doc, doc_data);
  ledra_node_set_user_data_free_func(doc, freed_log::user_free);
  ledra_node_set_user_data(text, text_data);
  ledra_node_set_user_data_free_func(text, freed_log::user_free);
  // Data without a free function, and a free function without data.
  ledra_node_set_user_data(code, doc_data);
  ledra_node_set_user_data_free_func(custom, freed_log::user_free);
  EXPECT_EQ(ledra_node_get_user_data(text), text_data);

  ledra_node_free(doc);
  EXPECT_EQ(freed_log::events,
            (std::vector<std::string>{"user doc", "user text"}));
}

TEST_F(Node, FreeingAChildUnlinksItFirst) {
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ledra_node *a = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *b = make(LEDRA_NODE_PARAGRAPH);
  ledra_node *c = make(LEDRA_NODE_PARAGRAPH);
  for (ledra_node *n : {a, b, c})
    ASSERT_EQ(ledra_node_append_child(doc, n), 1);
  ASSERT_EQ(ledra_node_append_child(b, make(LEDRA_NODE_TEXT)), 1);
  ledra_node_free(b); // its siblings stay
  expect_children(doc, {a, c});
  ledra_node_free(c);
  expect_children(doc, {a});
  ledra_node_free(a);
  expect_children(doc, {});
  ledra_node_free(doc);
}

// Built, checked and freed through the node interface; a recursive free or
// check would overflow the default stack at this depth.  The tree grows
// from the leaf upwards, since each append looks through the new parent's
// ancestors.
TEST_F(Node, DeepTreeIsCheckedAndFreedWithoutRecursion) {
  const int kDepth = 100000;
  ledra_node *text = make(LEDRA_NODE_TEXT);
  ledra_node_set_literal(text, "deep");
  ledra_node *cur = make(LEDRA_NODE_PARAGRAPH);
  ASSERT_EQ(ledra_node_append_child(cur, text), 1);
  for (int i = 0; i < kDepth; ++i) {
    ledra_node *quote = make(LEDRA_NODE_BLOCK_QUOTE);
    ASSERT_EQ(ledra_node_append_child(quote, cur), 1);
    // A sibling at every level makes the free splice children in front of
    // pending siblings all the way down.
    ASSERT_EQ(ledra_node_append_child(quote, make(LEDRA_NODE_PARAGRAPH)), 1);
    cur = quote;
  }
  ledra_node *doc = make(LEDRA_NODE_DOCUMENT);
  ASSERT_EQ(ledra_node_append_child(doc, cur), 1);
  EXPECT_EQ(ledra_node_check(doc, nullptr), 0);
  ledra_node_free(doc);
}

} // namespace

// The nodes of md parsed with mem (the counting allocator by default), in
// document order; the parser is gone when they are returned.
static std::vector<ledra_node *>
parsed_nodes(const std::string &md, ledra_mem *mem = counting::mem()) {
  ledra_parser *parser = ledra_parser_new_with_mem(0, mem);
  ledra_parser_feed(parser, md.data(), md.size());
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  std::vector<ledra_node *> nodes;
  ledra_iter *iter = ledra_iter_new(doc);
  for (ledra_event_type ev; (ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE;)
    if (ev == LEDRA_EVENT_ENTER)
      nodes.push_back(ledra_iter_get_node(iter));
  ledra_iter_free(iter);
  return nodes;
}

// Puts the nodes in a random order and takes every child out of its
// parent, so that each can be freed alone.
static void shuffle_and_detach(std::vector<ledra_node *> *nodes,
                               unsigned seed) {
  srand(seed);
  for (size_t i = nodes->size(); i > 1; --i)
    std::swap((*nodes)[i - 1], (*nodes)[static_cast<size_t>(rand()) % i]);
  for (ledra_node *n : *nodes)
    while (ledra_node *child = ledra_node_first_child(n))
      ledra_node_unlink(child);
}

// A parsed document's nodes share blocks of memory; each must still be
// freeable on its own, in any order, after its parser is gone, and moved
// into another tree first.  Everything goes back to the allocator, and a
// document freed half-way through a parse leaves nothing behind either.
TEST_F(Node, ParsedNodesAreFreedOneByOneInAnyOrder) {
  std::string md;
  for (int i = 0; i < 300; ++i)
    md += "- item *" + std::to_string(i) + "* `c` [l](/u)\n\n> quote\n";
  for (unsigned seed : {1u, 2u, 3u}) {
    std::vector<ledra_node *> nodes = parsed_nodes(md);
    ASSERT_GT(nodes.size(), 3000u);
    // Every node is unlinked (its children stay with it) and freed alone,
    // some after a stay in a tree of their own.
    ledra_node *other = make(LEDRA_NODE_DOCUMENT);
    shuffle_and_detach(&nodes, seed);
    for (size_t i = 0; i < nodes.size(); ++i) {
      ledra_node_unlink(nodes[i]);
      if (i % 7 == 0 && ledra_node_append_child(other, nodes[i]))
        continue;
      ledra_node_free(nodes[i]);
    }
    ledra_node_free(other);
  }
  ledra_parser *parser = ledra_parser_new_with_mem(0, counting::mem());
  ledra_parser_feed(parser, md.data(), md.size() / 2);
  ledra_parser_free(parser);
}

// What a caller attaches to the nodes of a parsed document (data, text, an
// extension) goes with each node when it is freed on its own, in any
// order, after the parser is gone.
TEST_F(Node, AttachmentsOfParsedNodesGoWithThem) {
  std::string md;
  for (int i = 0; i < 200; ++i)
    md += "- item *" + std::to_string(i) + "* [l](/u)\n";
  std::vector<ledra_node *> nodes = parsed_nodes(md);
  ledra_syntax_extension *ext = ledra_syntax_extension_new("side");
  ASSERT_GT(nodes.size(), 1000u);
  static char data[] = "d";
  freed_log::events.clear();
  size_t with_data = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i % 3 == 0) {
      ledra_node_set_user_data(nodes[i], data);
      ledra_node_set_user_data_free_func(nodes[i], freed_log::user_free);
      ++with_data;
    }
    if (i % 4 == 0)
      ledra_node_set_string_content(nodes[i], "mark");
    if (i % 5 == 0)
      ledra_node_set_syntax_extension(nodes[i], ext);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(ledra_node_get_user_data(nodes[i]), i % 3 == 0 ? data : nullptr);
    if (i % 4 == 0) {
      EXPECT_STREQ(ledra_node_get_string_content(nodes[i]), "mark");
    }
    EXPECT_EQ(ledra_node_get_syntax_extension(nodes[i]),
              i % 5 == 0 ? ext : nullptr);
  }
  shuffle_and_detach(&nodes, 7);
  for (ledra_node *n : nodes)
    ledra_node_free(n);
  EXPECT_EQ(freed_log::events.size(), with_data);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
}

// Nodes of one finished document share slabs, and a slab's table of side
// records is made by whichever thread first needs it: threads attaching to
// different nodes at once must each find their own.  (The counting
// allocator is for one thread; the default one serves them all.)
TEST_F(Node, ThreadsAttachToNodesOfOneDocumentAtOnce) {
  std::string md;
  for (int i = 0; i < 100; ++i)
    md += "a *b* [c](/d)\n\n";
  std::vector<ledra_node *> nodes =
      parsed_nodes(md, ledra_get_default_mem_allocator());
  constexpr size_t kThreads = 4;
  static char data[kThreads];
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&nodes, t] {
      for (size_t i = t; i < nodes.size(); i += kThreads) {
        ledra_node_set_user_data(nodes[i], &data[t]);
        ledra_node_set_string_content(nodes[i], "x");
      }
    });
  for (std::thread &thread : threads)
    thread.join();
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(ledra_node_get_user_data(nodes[i]), &data[i % kThreads]);
    EXPECT_STREQ(ledra_node_get_string_content(nodes[i]), "x");
  }
  ledra_node_free(nodes[0]);
}

// The subtrees of one large document share slabs and superslabs, whose
// counts the threads freeing them lower at once, while another thread
// renders a subtree that stays (and whose nodes share those slabs too).
TEST_F(Node, ThreadsFreeSubtreesWhileAnotherRenders) {
  std::string md;
  for (int i = 0; i < 200; ++i)
    md += "> a *b* `c` [d](/e) <f>\n>\n";
  md += "\n";
  for (int i = 0; i < 20000; ++i)
    md += "g **h** `i` [j](/k \"l\") ![m](/n)\n\n";
  ledra_node *doc = ledra_parse_document(md.data(), md.size(), 0);
  ledra_node *quote = ledra_node_first_child(doc);
  ASSERT_EQ(ledra_node_get_type(quote), LEDRA_NODE_BLOCK_QUOTE);
  char *expected = ledra_render_html(quote, 0, nullptr);
  std::vector<ledra_node *> blocks;
  while (ledra_node *block = ledra_node_next(quote)) {
    ledra_node_unlink(block);
    blocks.push_back(block);
  }
  ASSERT_EQ(blocks.size(), 20000u);

  constexpr size_t kFreeing = 4;
  std::vector<std::thread> threads;
  int same = 0;
  threads.emplace_back([&] {
    for (int round = 0; round < 20; ++round) {
      char *html = ledra_render_html(quote, 0, nullptr);
      same += strcmp(html, expected) == 0;
      free(html);
    }
  });
  for (size_t t = 0; t < kFreeing; ++t)
    threads.emplace_back([&blocks, t] {
      for (size_t i = t; i < blocks.size(); i += kFreeing)
        ledra_node_free(blocks[i]);
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(same, 20);
  free(expected);
  ledra_node_free(doc);
}

// A document of many slabs made with the default allocator: once there
// are enough, slabs are carved from superslabs, which must be aligned as
// their record says (a UBSan-only build sees a misaligned one).
TEST_F(Node, LargeDocumentFromSuperslabs) {
  std::string md;
  for (int i = 0; i < 40000; ++i)
    md += "a\n";
  ledra_node *doc = ledra_parse_document(md.data(), md.size(), 0);
  char *html = ledra_render_html(doc, 0, nullptr);
  EXPECT_EQ(strlen(html), md.size() + strlen("<p></p>\n") - 1);
  free(html);
  ledra_node_free(doc);
}
