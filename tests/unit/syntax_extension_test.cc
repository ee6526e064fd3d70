// Syntax extension records: new type codes and the full classes, the
// constructor and destructor, that each setter fills its own field, and the
// hooks the node model consults (type names, containment, payload release).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ledra.h"
#include "ledra_extension.h"
#include "node.h"
#include "parser.h"
#include "syntax_extension.h"
#include "test_support.h"

namespace {

using test_support::counting;

// Runs first in this program, so the counters are still at their start.
TEST(SyntaxExtension, AddNodeCountsEachClassSeparately) {
  ASSERT_EQ(LEDRA_NODE_LAST_BLOCK, LEDRA_NODE_FOOTNOTE_DEFINITION);
  ASSERT_EQ(LEDRA_NODE_LAST_INLINE, LEDRA_NODE_FOOTNOTE_REFERENCE);
  EXPECT_EQ(ledra_syntax_extension_add_node(0), 0x800C);
  EXPECT_EQ(ledra_syntax_extension_add_node(0), 0x800D);
  EXPECT_EQ(ledra_syntax_extension_add_node(1), 0xC00C);
  EXPECT_EQ(ledra_syntax_extension_add_node(7), 0xC00D);
  EXPECT_EQ(ledra_syntax_extension_add_node(0), 0x800E);
  EXPECT_EQ(LEDRA_NODE_LAST_BLOCK, 0x800E);
  EXPECT_EQ(LEDRA_NODE_LAST_INLINE, 0xC00D);
}

TEST(SyntaxExtension, AddNodeStopsWhenAClassIsFull) {
  const ledra_node_type block = LEDRA_NODE_LAST_BLOCK;
  const ledra_node_type inl = LEDRA_NODE_LAST_INLINE;
  struct {
    int is_inline;
    ledra_node_type *counter;
    int last_free;
  } cases[] = {{0, &LEDRA_NODE_LAST_BLOCK, 0xBFFF},
               {1, &LEDRA_NODE_LAST_INLINE, 0xFFFF}};
  for (const auto &c : cases) {
    *c.counter = static_cast<ledra_node_type>(c.last_free - 1);
    EXPECT_EQ(ledra_syntax_extension_add_node(c.is_inline), c.last_free);
    EXPECT_EQ(ledra_syntax_extension_add_node(c.is_inline), LEDRA_NODE_NONE);
    EXPECT_EQ(ledra_syntax_extension_add_node(c.is_inline), LEDRA_NODE_NONE);
    EXPECT_EQ(*c.counter, c.last_free);
  }
  LEDRA_NODE_LAST_BLOCK = block;
  LEDRA_NODE_LAST_INLINE = inl;
}

TEST(SyntaxExtension, NewCopiesTheNameAndStartsEmpty) {
  char name[] = "tables";
  ledra_syntax_extension *ext = ledra_syntax_extension_new(name);
  name[0] = 'X';
  EXPECT_STREQ(ext->name, "tables");
  EXPECT_FALSE(ext->emphasis);
  EXPECT_EQ(ext->priv, nullptr);
  EXPECT_EQ(ext->special_inline_chars, nullptr);
  EXPECT_EQ(ext->open_block, nullptr);
  EXPECT_EQ(ext->commonmark_escape_func, nullptr);
  EXPECT_EQ(ledra_syntax_extension_get_private(ext), nullptr);

  struct {
    int value;
    bool stored;
  } emphasis[] = {{1, true}, {2, false}, {1, true}, {0, false}, {-1, false}};
  for (const auto &e : emphasis) {
    ledra_syntax_extension_set_emphasis(ext, e.value);
    EXPECT_EQ(ext->emphasis, e.stored) << e.value;
  }
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
}

struct priv_log {
  static inline std::vector<void *> freed;
  static inline ledra_mem *mem = nullptr;
  static void free_priv(ledra_mem *m, void *p) {
    mem = m;
    freed.push_back(p);
  }
};

TEST(SyntaxExtension, FreeReleasesPrivateDataOnlyWithBothSet) {
  static int data;
  struct {
    void *priv;
    ledra_free_func free_func;
    bool called;
  } cases[] = {
      {&data, priv_log::free_priv, true},
      {nullptr, priv_log::free_priv, false},
      {&data, nullptr, false},
  };
  for (const auto &c : cases) {
    priv_log::freed.clear();
    long live_before = counting::live;
    ledra_syntax_extension *ext = ledra_syntax_extension_new("x");
    ledra_syntax_extension_set_private(ext, c.priv, c.free_func);
    EXPECT_EQ(ledra_syntax_extension_get_private(ext), c.priv);
    // The cells hold byte values, not pointers to anything.
    ledra_llist *chars = nullptr;
    for (uintptr_t ch : {'~', '|'})
      chars = ledra_llist_append(counting::mem(), chars,
                                 reinterpret_cast<void *>(ch));
    ledra_syntax_extension_set_special_inline_chars(ext, chars);
    EXPECT_EQ(ext->special_inline_chars, chars);
    ledra_syntax_extension_free(counting::mem(), ext);
    EXPECT_EQ(counting::live, live_before);
    EXPECT_EQ(counting::bad_frees, 0);
    if (c.called) {
      EXPECT_EQ(priv_log::freed, std::vector<void *>{&data});
      EXPECT_EQ(priv_log::mem, counting::mem());
    } else {
      EXPECT_TRUE(priv_log::freed.empty());
    }
  }
  ledra_syntax_extension_free(counting::mem(), nullptr);
}

// Distinct hook functions, so that a setter writing the wrong field shows.
int match_block(ledra_syntax_extension *, ledra_parser *, unsigned char *, int,
                ledra_node *) {
  return 1;
}
ledra_node *open_block(ledra_syntax_extension *, int, ledra_parser *,
                       ledra_node *, unsigned char *, int) {
  return nullptr;
}
ledra_node *match_inline(ledra_syntax_extension *, ledra_parser *, ledra_node *,
                         unsigned char, ledra_inline_parser *) {
  return nullptr;
}
ledra_delimiter *from_delim(ledra_syntax_extension *, ledra_parser *,
                            ledra_inline_parser *, ledra_delimiter *,
                            ledra_delimiter *) {
  return nullptr;
}
const char *type_string(ledra_syntax_extension *, ledra_node *node) {
  return node->type == LEDRA_NODE_PARAGRAPH ? "my_paragraph" : "my_node";
}
int can_contain(ledra_syntax_extension *, ledra_node *, ledra_node_type t) {
  return t == LEDRA_NODE_ITEM || t == LEDRA_NODE_DOCUMENT ? 7 : 0;
}
int contains_inlines(ledra_syntax_extension *, ledra_node *) { return 1; }
template <int N>
void render(ledra_syntax_extension *, ledra_renderer *, ledra_node *,
            ledra_event_type, int) {}
void html_render(ledra_syntax_extension *, ledra_html_renderer *, ledra_node *,
                 ledra_event_type, int) {}
int html_filter(ledra_syntax_extension *, const unsigned char *, size_t) {
  return 0;
}
ledra_node *postprocess(ledra_syntax_extension *, ledra_parser *,
                        ledra_node *root) {
  return root;
}
int escape(ledra_syntax_extension *, ledra_node *, int) { return 0; }

struct opaque_log {
  static inline std::vector<std::string> events;
  static void free_opaque(ledra_syntax_extension *ext, ledra_mem *mem,
                          ledra_node *node) {
    EXPECT_EQ(mem, counting::mem());
    EXPECT_EQ(ledra_node_get_syntax_extension(node), ext);
    events.push_back("opaque " + std::string(static_cast<const char *>(
                                     node->variant.extension_data)));
  }
  static void free_user(ledra_mem *, void *data) {
    events.push_back("user " + std::string(static_cast<const char *>(data)));
  }
};

TEST(SyntaxExtension, EachSetterFillsItsOwnField) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("all");
  ledra_syntax_extension_set_match_block_func(ext, match_block);
  ledra_syntax_extension_set_open_block_func(ext, open_block);
  ledra_syntax_extension_set_match_inline_func(ext, match_inline);
  ledra_syntax_extension_set_inline_from_delim_func(ext, from_delim);
  ledra_syntax_extension_set_get_type_string_func(ext, type_string);
  ledra_syntax_extension_set_can_contain_func(ext, can_contain);
  ledra_syntax_extension_set_contains_inlines_func(ext, contains_inlines);
  ledra_syntax_extension_set_commonmark_render_func(ext, render<1>);
  ledra_syntax_extension_set_plaintext_render_func(ext, render<2>);
  ledra_syntax_extension_set_latex_render_func(ext, render<3>);
  ledra_syntax_extension_set_man_render_func(ext, render<4>);
  ledra_syntax_extension_set_html_render_func(ext, html_render);
  ledra_syntax_extension_set_html_filter_func(ext, html_filter);
  ledra_syntax_extension_set_postprocess_func(ext, postprocess);
  ledra_syntax_extension_set_opaque_free_func(ext, opaque_log::free_opaque);
  ledra_syntax_extension_set_commonmark_escape_func(ext, escape);

  EXPECT_EQ(ext->match_block, match_block);
  EXPECT_EQ(ext->open_block, open_block);
  EXPECT_EQ(ext->match_inline, match_inline);
  EXPECT_EQ(ext->insert_inline_from_delim, from_delim);
  EXPECT_EQ(ext->get_type_string_func, type_string);
  EXPECT_EQ(ext->can_contain_func, can_contain);
  EXPECT_EQ(ext->contains_inlines_func, contains_inlines);
  EXPECT_EQ(ext->commonmark_render_func, render<1>);
  EXPECT_EQ(ext->plaintext_render_func, render<2>);
  EXPECT_EQ(ext->latex_render_func, render<3>);
  EXPECT_EQ(ext->man_render_func, render<4>);
  EXPECT_EQ(ext->html_render_func, html_render);
  EXPECT_EQ(ext->html_filter_func, html_filter);
  EXPECT_EQ(ext->postprocess_func, postprocess);
  EXPECT_EQ(ext->opaque_free_func, opaque_log::free_opaque);
  EXPECT_EQ(ext->commonmark_escape_func, escape);
  EXPECT_STREQ(ext->name, "all");
  EXPECT_FALSE(ext->emphasis);

  // Storing private data does not release what was stored before.
  static int first, second;
  priv_log::freed.clear();
  ledra_syntax_extension_set_private(ext, &first, priv_log::free_priv);
  ledra_syntax_extension_set_private(ext, &second, priv_log::free_priv);
  EXPECT_TRUE(priv_log::freed.empty());
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
  EXPECT_EQ(priv_log::freed, std::vector<void *>{&second});
}

TEST(SyntaxExtension, NodeModelConsultsTheHooks) {
  long live_before = counting::live;
  ledra_syntax_extension *ext = ledra_syntax_extension_new("hooks");
  ledra_mem *mem = counting::mem();
  ledra_node *doc = ledra_node_new_with_mem(LEDRA_NODE_DOCUMENT, mem);
  ledra_node *para = ledra_node_new_with_mem(LEDRA_NODE_PARAGRAPH, mem);
  ledra_node *item = ledra_node_new_with_mem(LEDRA_NODE_ITEM, mem);
  ASSERT_EQ(ledra_node_append_child(doc, para), 1);

  // Without hooks the extension changes nothing.
  ledra_node_set_syntax_extension(para, ext);
  EXPECT_EQ(ledra_node_get_syntax_extension(para), ext);
  EXPECT_STREQ(ledra_node_get_type_string(para), "paragraph");
  EXPECT_FALSE(ledra_node_can_contain_type(para, LEDRA_NODE_ITEM));
  EXPECT_TRUE(ledra_node_can_contain_type(para, LEDRA_NODE_TEXT));

  ledra_syntax_extension_set_get_type_string_func(ext, type_string);
  ledra_syntax_extension_set_can_contain_func(ext, can_contain);
  EXPECT_STREQ(ledra_node_get_type_string(para), "my_paragraph");
  EXPECT_TRUE(ledra_node_can_contain_type(para, LEDRA_NODE_ITEM));
  EXPECT_FALSE(ledra_node_can_contain_type(para, LEDRA_NODE_TEXT));
  EXPECT_FALSE(ledra_node_can_contain_type(para, LEDRA_NODE_DOCUMENT));
  EXPECT_EQ(ledra_node_append_child(para, item), 1);

  // The parent's hook decides type changes too: a paragraph would take
  // text, this one takes items only.
  EXPECT_EQ(ledra_node_set_type(item, LEDRA_NODE_TEXT), 0);
  EXPECT_EQ(ledra_node_get_type(item), LEDRA_NODE_ITEM);

  // An extension node's payload goes to the extension's release hook, after
  // the user data, and only when there is a payload.
  ledra_syntax_extension_set_opaque_free_func(ext, opaque_log::free_opaque);
  opaque_log::events.clear();
  static char payload[] = "payload", user[] = "user";
  ledra_node_type ext_type = ledra_syntax_extension_add_node(0);
  ledra_node *with = ledra_node_new_with_mem(ext_type, mem);
  ledra_node *without = ledra_node_new_with_mem(ext_type, mem);
  ledra_node *plain = ledra_node_new_with_mem(ext_type, mem);
  ledra_node_set_syntax_extension(with, ext);
  ledra_node_set_syntax_extension(without, ext);
  with->variant.extension_data = payload;
  plain->variant.extension_data = payload; // no extension: not released
  ledra_node_set_user_data(with, user);
  ledra_node_set_user_data_free_func(with, opaque_log::free_user);
  EXPECT_STREQ(ledra_node_get_type_string(with), "my_node");
  EXPECT_STREQ(ledra_node_get_type_string(plain), "<unknown>");
  for (ledra_node *n : {with, without, plain})
    ASSERT_EQ(ledra_node_append_child(item, n), 1);
  ledra_node_free(doc);
  EXPECT_EQ(opaque_log::events,
            (std::vector<std::string>{"user user", "opaque payload"}));
  EXPECT_EQ(counting::live, live_before);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
}

// A payload on the counting allocator, released by the extension's hook
// through the allocator the node reports.
struct counted_payload {
  static inline int freed = 0;
  static void free_opaque(ledra_syntax_extension *, ledra_mem *mem,
                          ledra_node *node) {
    EXPECT_EQ(mem, ledra_node_get_mem(node));
    mem->free(ledra_node_get_opaque(node));
    ++freed;
  }
};

TEST(SyntaxExtension, NodePayloadIsStoredReadAndReleasedOnce) {
  long live_before = counting::live;
  ledra_mem *mem = counting::mem();
  ledra_syntax_extension *ext = ledra_syntax_extension_new("payload");
  ledra_syntax_extension_set_opaque_free_func(ext,
                                              counted_payload::free_opaque);
  ledra_node_type block_type = ledra_syntax_extension_add_node(0);
  ledra_node_type inline_type = ledra_syntax_extension_add_node(1);
  ledra_node *doc = ledra_node_new_with_mem(LEDRA_NODE_DOCUMENT, mem);
  ledra_node *block = ledra_node_new_with_mem(block_type, mem);
  ledra_node *span = ledra_node_new_with_mem(inline_type, mem);
  EXPECT_EQ(ledra_node_get_mem(doc), mem);
  EXPECT_EQ(ledra_node_get_mem(nullptr), nullptr);

  for (ledra_node *n : {block, span}) {
    ledra_node_set_syntax_extension(n, ext);
    EXPECT_EQ(ledra_node_get_opaque(n), nullptr);
    void *data = ledra_node_get_mem(n)->calloc(1, 16);
    ASSERT_EQ(ledra_node_set_opaque(n, data), 1);
    EXPECT_EQ(ledra_node_get_opaque(n), data);
  }
  ASSERT_EQ(ledra_node_append_child(doc, block), 1);

  // A built-in node keeps the payload beside its own fields: a list's
  // numbers are neither read as a payload nor overwritten.
  ledra_node *list = ledra_node_new_with_mem(LEDRA_NODE_LIST, mem);
  ledra_node_set_syntax_extension(list, ext);
  ASSERT_EQ(ledra_node_append_child(doc, list), 1);
  EXPECT_EQ(ledra_node_get_opaque(list), nullptr);
  void *list_data = mem->calloc(1, 16);
  EXPECT_EQ(ledra_node_set_opaque(list, list_data), 1);
  EXPECT_EQ(ledra_node_get_opaque(list), list_data);
  EXPECT_EQ(ledra_node_get_list_type(list), LEDRA_BULLET_LIST);
  static char foreign[] = "foreign";
  EXPECT_EQ(ledra_node_set_opaque(nullptr, foreign), 0);
  EXPECT_EQ(ledra_node_get_opaque(nullptr), nullptr);

  counted_payload::freed = 0;
  ledra_node_free(span); // alone: released by the hook
  EXPECT_EQ(counted_payload::freed, 1);

  // A type change keeps the payload between extension types, and between
  // built-in ones, and releases it between the two kinds, which keep it in
  // different places.
  void *data = ledra_node_get_opaque(block);
  ASSERT_EQ(ledra_node_set_type(block, ledra_syntax_extension_add_node(0)), 1);
  EXPECT_EQ(ledra_node_get_opaque(block), data);
  ASSERT_EQ(ledra_node_set_type(block, LEDRA_NODE_PARAGRAPH), 1);
  EXPECT_EQ(counted_payload::freed, 2);
  EXPECT_EQ(ledra_node_get_opaque(block), nullptr);
  ASSERT_EQ(ledra_node_set_opaque(block, mem->calloc(1, 16)), 1);
  ASSERT_EQ(ledra_node_set_type(block, LEDRA_NODE_HEADING), 1);
  EXPECT_NE(ledra_node_get_opaque(block), nullptr);
  EXPECT_EQ(counted_payload::freed, 2);
  ASSERT_EQ(ledra_node_set_type(list, block_type), 1);
  EXPECT_EQ(counted_payload::freed, 3);
  EXPECT_EQ(ledra_node_get_opaque(list), nullptr);

  ledra_node_free(doc); // the heading's payload is left
  EXPECT_EQ(counted_payload::freed, 4);
  EXPECT_EQ(counting::live, live_before);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext);
}

} // namespace

namespace {

ledra_node *S_no_inline(ledra_syntax_extension *, ledra_parser *, ledra_node *,
                        unsigned char, ledra_inline_parser *) {
  return nullptr;
}

TEST(SyntaxExtension, AttachListsInlineExtensionsSeparately) {
  ledra_syntax_extension *block = ledra_syntax_extension_new("block");
  ledra_syntax_extension *inl = ledra_syntax_extension_new("inline");
  ledra_syntax_extension_set_match_inline_func(inl, S_no_inline);
  ledra_parser *parser = ledra_parser_new(0);
  EXPECT_EQ(0, ledra_parser_attach_syntax_extension(parser, nullptr));
  EXPECT_EQ(0, ledra_parser_attach_syntax_extension(nullptr, block));
  EXPECT_EQ(1, ledra_parser_attach_syntax_extension(parser, block));
  EXPECT_EQ(1, ledra_parser_attach_syntax_extension(parser, inl));
  EXPECT_EQ(1, ledra_parser_attach_syntax_extension(parser, inl));
  ledra_llist *all = ledra_parser_get_syntax_extensions(parser);
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(block, all->payload);
  ASSERT_NE(nullptr, parser->inline_extensions);
  EXPECT_EQ(inl, parser->inline_extensions->payload);
  ASSERT_NE(nullptr, parser->inline_extensions->next);
  EXPECT_EQ(nullptr, parser->inline_extensions->next->next);
  // Finishing keeps them attached for the next document.
  ledra_node_free(ledra_parser_finish(parser));
  EXPECT_EQ(all, ledra_parser_get_syntax_extensions(parser));
  ledra_parser_free(parser);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), block);
  ledra_syntax_extension_free(ledra_get_default_mem_allocator(), inl);
}

} // namespace
