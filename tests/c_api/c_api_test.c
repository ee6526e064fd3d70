/*
 * Uses the public interface from strict C99 against the shared library:
 * buffers, nodes and their accessors, tree editing, the iterator, and a
 * parse and render round trip.  Prints each failed check and a summary.
 */
#include <stdio.h>
#include <string.h>

#include "ledra.h"
#include "ledra_extension.h"

#include "check.h"

/* Runs the public C interface through four groups of checks that main calls in turn. Each group
   builds its own objects and releases them before it returns, so the groups share only the
   counters in check.h. A failed check is counted and printed but does not stop the group, so the
   lines after it still run on whatever state it left. At the end report() turns the counters into
   the exit status. */
static void test_buffers(void) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  /* A buffer set up in place, without a call. */
  ledra_strbuf buf = {NULL, ledra_strbuf__initbuf, 0, 0};
  unsigned char *bytes;
  ledra_llist *list = NULL;
  /* Set before the first write, because growing the buffer needs an allocator. */
  buf.allocator = mem;

  CHECK(ledra_strbuf_len(&buf) == 0);
  /* Even an unused buffer reads as an empty C string: bytes points at the shared initial array,
     not at NULL. */
  CHECK(buf.bytes[0] == 0);
  ledra_strbuf_puts(&buf, "hello");
  ledra_strbuf_putc(&buf, ' ');
  /* The length of 5 leaves out the "!", so the buffer holds 5 + 1 + 5 = 11 bytes. */
  ledra_strbuf_put(&buf, (const unsigned char *)"world!", 5);
  CHECK(ledra_strbuf_len(&buf) == 11);
  CHECK_STR((const char *)buf.bytes, "hello world");
  /* The search starts at offset 5, past the "o" at 4, and finds the one in "world" at 7. */
  CHECK(ledra_strbuf_strchr(&buf, 'o', 5) == 7);
  ledra_strbuf_truncate(&buf, 5);
  CHECK_STR((const char *)buf.bytes, "hello");
  /* Detaching hands the bytes to the caller, who releases them with the buffer's allocator. The
     buffer itself returns to its initial state and could be filled again. */
  bytes = ledra_strbuf_detach(&buf);
  CHECK_STR((const char *)bytes, "hello");
  CHECK(buf.bytes == ledra_strbuf__initbuf && buf.length == 0);
  mem->free(bytes);
  ledra_strbuf_free(&buf);

  /* The result must be kept: the first call turns the empty list, a NULL pointer, into its first
     cell. */
  list = ledra_llist_append(mem, list, (void *)"a");
  list = ledra_llist_append(mem, list, (void *)"b");
  CHECK(list != NULL && list->next != NULL && list->next->next == NULL);
  ledra_llist_free(mem, list);
}

static void test_nodes(void) {
  ledra_node *doc = ledra_node_new(LEDRA_NODE_DOCUMENT);
  ledra_node *heading = ledra_node_new(LEDRA_NODE_HEADING);
  ledra_node *list = ledra_node_new(LEDRA_NODE_LIST);
  ledra_node *code = ledra_node_new(LEDRA_NODE_CODE_BLOCK);
  ledra_node *link = ledra_node_new(LEDRA_NODE_LINK);
  int length = 0, offset = 0;
  char ch = 0;

  CHECK(ledra_node_get_type(doc) == LEDRA_NODE_DOCUMENT);
  CHECK_STR(ledra_node_get_type_string(heading), "heading");
  /* Asking for the type name of no node is allowed and gives a fixed string. */
  CHECK_STR(ledra_node_get_type_string(NULL), "NONE");
  CHECK(ledra_node_get_heading_level(heading) == 1);
  CHECK(ledra_node_set_heading_level(heading, 3) == 1);
  /* A refused value returns 0 and leaves the node as it was, so the level is still 3 below. */
  CHECK(ledra_node_set_heading_level(heading, 7) == 0);
  CHECK(ledra_node_get_heading_level(heading) == 3);

  CHECK(ledra_node_get_list_type(list) == LEDRA_BULLET_LIST);
  CHECK(ledra_node_set_list_type(list, LEDRA_ORDERED_LIST) == 1);
  CHECK(ledra_node_set_list_delim(list, LEDRA_PAREN_DELIM) == 1);
  CHECK(ledra_node_set_list_start(list, 4) == 1);
  /* The negative start is refused in the same way, and the 4 set before it is read back below. */
  CHECK(ledra_node_set_list_start(list, -4) == 0);
  CHECK(ledra_node_set_list_tight(list, 1) == 1);
  CHECK(ledra_node_get_list_start(list) == 4);
  CHECK(ledra_node_get_list_tight(list) == 1);
  CHECK(ledra_node_get_list_delim(list) == LEDRA_PAREN_DELIM);

  /* C lets any int stand where an enum is named: out-of-range values are
     refused, and the library never reads them as its enum types. */
  CHECK(ledra_node_set_list_type(list, (ledra_list_type)99) == 0);
  CHECK(ledra_node_set_list_type(list, (ledra_list_type)-1) == 0);
  CHECK(ledra_node_set_list_delim(list, (ledra_delim_type)7) == 0);
  CHECK(ledra_node_get_list_type(list) == LEDRA_ORDERED_LIST);
  CHECK(ledra_node_get_list_delim(list) == LEDRA_PAREN_DELIM);
  CHECK(ledra_node_set_type(list, (ledra_node_type)-1) == 0);
  CHECK(!ledra_node_can_contain_type(doc, (ledra_node_type)-1));
  CHECK(!ledra_node_can_contain_type(doc, (ledra_node_type)0x12345));
  {
    /* Creation does not reject an unknown type: it still gives a node that must be freed, but a
       document will not accept that type as a child. */
    ledra_node *odd = ledra_node_new((ledra_node_type)-1);
    CHECK(odd != NULL);
    CHECK(!ledra_node_can_contain_type(doc, ledra_node_get_type(odd)));
    ledra_node_free(odd);
  }

  CHECK(ledra_node_set_literal(code, "int x;\n") == 1);
  CHECK(ledra_node_set_fence_info(code, "c") == 1);
  /* The arguments after the node are the fenced flag, the fence length, its offset and its
     character. The getter returns the flag and writes the other three through its pointers. */
  CHECK(ledra_node_set_fenced(code, 1, 3, 0, '`') == 1);
  CHECK_STR(ledra_node_get_literal(code), "int x;\n");
  CHECK_STR(ledra_node_get_fence_info(code), "c");
  CHECK(ledra_node_get_fenced(code, &length, &offset, &ch) == 1);
  CHECK(length == 3 && offset == 0 && ch == '`');

  CHECK(ledra_node_set_url(link, "https://example.com/") == 1);
  CHECK(ledra_node_set_title(link, "Example") == 1);
  /* A link has a URL and a title but no literal, so the setter reports 0 and the getter gives
     NULL. */
  CHECK(ledra_node_set_literal(link, "no") == 0);
  CHECK_STR(ledra_node_get_url(link), "https://example.com/");
  CHECK_STR(ledra_node_get_title(link), "Example");
  CHECK(ledra_node_get_literal(link) == NULL);

  /* Any address would do here; the check is that the same pointer comes back. */
  CHECK(ledra_node_set_user_data(doc, (void *)&passed) == 1);
  CHECK(ledra_node_get_user_data(doc) == (void *)&passed);
  CHECK(ledra_node_can_contain_type(doc, LEDRA_NODE_HEADING));
  CHECK(!ledra_node_can_contain_type(list, LEDRA_NODE_PARAGRAPH));
  CHECK(ledra_node_get_start_line(doc) == 0);

  /* None of these nodes was linked to another, so each has to be freed by itself. */
  ledra_node_free(doc);
  ledra_node_free(heading);
  ledra_node_free(list);
  ledra_node_free(code);
  ledra_node_free(link);
}

static void test_editing_and_iterator(void) {
  ledra_node *doc = ledra_node_new(LEDRA_NODE_DOCUMENT);
  ledra_node *p1 = ledra_node_new(LEDRA_NODE_PARAGRAPH);
  ledra_node *p2 = ledra_node_new(LEDRA_NODE_PARAGRAPH);
  ledra_node *emph = ledra_node_new(LEDRA_NODE_EMPH);
  ledra_node *t1 = ledra_node_new(LEDRA_NODE_TEXT);
  ledra_node *t2 = ledra_node_new(LEDRA_NODE_TEXT);
  ledra_node *t3 = ledra_node_new(LEDRA_NODE_TEXT);
  ledra_node *item = ledra_node_new(LEDRA_NODE_ITEM);
  ledra_iter *iter;
  ledra_event_type ev;
  char events[256] = "";
  char *html;

  /* The second paragraph goes in first and the other is put before it, so the order becomes p1,
     p2. */
  CHECK(ledra_node_append_child(doc, p2) == 1);
  CHECK(ledra_node_prepend_child(doc, p1) == 1);
  CHECK(ledra_node_append_child(p1, t1) == 1);
  /* Together with the next call this gives p1 the children t1, t2, emph. */
  CHECK(ledra_node_insert_after(t1, emph) == 1);
  CHECK(ledra_node_insert_before(emph, t2) == 1);
  CHECK(ledra_node_append_child(emph, t3) == 1);
  /* Three edits that must be refused: an item outside a list, a node as its own child, and a
     sibling for a root that has no parent. The item stays unlinked and is freed separately at the
     end. */
  CHECK(ledra_node_append_child(doc, item) == 0);
  CHECK(ledra_node_append_child(p1, p1) == 0);
  CHECK(ledra_node_insert_before(doc, p2) == 0);
  ledra_node_set_literal(t1, "Hello ");
  ledra_node_set_literal(t2, "there, ");
  ledra_node_set_literal(t3, "world");
  CHECK(ledra_node_first_child(doc) == p1);
  CHECK(ledra_node_last_child(doc) == p2);
  CHECK(ledra_node_next(t1) == t2 && ledra_node_previous(emph) == t2);
  CHECK(ledra_node_parent(t3) == emph);
  CHECK(ledra_node_check(doc, NULL) == 0);

  iter = ledra_iter_new(doc);
  CHECK(ledra_iter_get_root(iter) == doc);
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *cur = ledra_iter_get_node(iter);
    /* The expected trace takes 94 characters of the 256 in events. A larger tree would need a
       larger array, since strcat does not check the room left. */
    strcat(events, ev == LEDRA_EVENT_ENTER ? "+" : "-");
    strcat(events, ledra_node_get_type_string(cur));
    strcat(events, " ");
    /* A node may be freed at its exit event, because the iterator has by then worked out its next
       step. The walk goes on to the exit of the document. */
    if (ev == LEDRA_EVENT_EXIT && cur == p2)
      ledra_node_free(cur);
  }
  CHECK(ledra_iter_get_event_type(iter) == LEDRA_EVENT_DONE);
  ledra_iter_free(iter);
  /* Text nodes give an enter event only, while a paragraph gives both even when it is empty, as p2
     is. */
  CHECK_STR(events, "+document +paragraph +text +text +emph +text -emph "
                    "-paragraph +paragraph -paragraph -document ");
  /* Freeing p2 also unlinked it from the document. */
  CHECK(ledra_node_last_child(doc) == p1);

  /* Joins t2 into its neighbour t1 and removes t2, whose pointer must not be used from here on.
     The text inside emph has no text beside it and stays as it is. */
  ledra_consolidate_text_nodes(doc);
  CHECK_STR(ledra_node_get_literal(t1), "Hello there, ");
  CHECK(ledra_node_next(t1) == emph);
  ledra_node_own(doc);

  html = ledra_render_html(doc, LEDRA_OPT_DEFAULT, NULL);
  CHECK_STR(html, "<p>Hello there, <em>world</em></p>\n");
  ledra_get_default_mem_allocator()->free(html);

  /* A refused replacement leaves p1 in its place, so it still has to be unlinked below. */
  CHECK(ledra_node_replace(p1, item) == 0);
  /* Once unlinked, p1 no longer goes with the document, and freeing it releases its remaining
     children too. */
  ledra_node_unlink(p1);
  CHECK(ledra_node_first_child(doc) == NULL);
  ledra_node_free(p1);
  ledra_node_free(item);
  ledra_node_free(doc);
}

static void test_round_trip(void) {
  static const char markdown[] = "# Title\n\nSome *emphasis* and `code`.\n";
  char *html = ledra_markdown_to_html(markdown, strlen(markdown), 0);
  ledra_node *doc;
  ledra_node *heading;
  CHECK_STR(html, "<h1>Title</h1>\n"
                  "<p>Some <em>emphasis</em> and <code>code</code>.</p>\n");
  ledra_get_default_mem_allocator()->free(html);

  doc = ledra_parse_document(markdown, strlen(markdown), 0);
  heading = ledra_node_first_child(doc);
  CHECK(ledra_node_get_type(heading) == LEDRA_NODE_HEADING);
  CHECK(ledra_node_get_heading_level(heading) == 1);
  CHECK(ledra_node_set_heading_level(heading, 2) == 1);
  html = ledra_render_html(doc, LEDRA_OPT_DEFAULT, NULL);
  /* Compares only the 15 characters of the heading line, the part that the new level changes. */
  CHECK(html != NULL && strncmp(html, "<h2>Title</h2>\n", 15) == 0);
  ledra_get_default_mem_allocator()->free(html);
  ledra_node_free(doc);
}

int main(void) {
  /* The macros were fixed when this program was compiled, while the calls answer for the library
     loaded at run time, so a mismatched pair shows up here. */
  CHECK(ledra_version() == LEDRA_VERSION);
  CHECK_STR(ledra_version_string(), LEDRA_VERSION_STRING);
  test_buffers();
  test_nodes();
  test_editing_and_iterator();
  test_round_trip();
  return report();
}
