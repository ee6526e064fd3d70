// Depth-first walk over a subtree (enter and exit events for containers, a
// single enter for leaves), and the whole-tree services built on it:
// merging adjacent text nodes and giving every node owned strings.
#include "iterator.h"
#include "buffer.h"
#include "chunk.h"
#include "ledra_mem.h"
#include "node.h"

// A walk of root that has not started; the library's own walks keep theirs
// on the stack, since they run once per block and an allocation would cost
// more than the walk.
static void S_iter_init(ledra_iter *iter, ledra_node *root) {
  iter->allocator = LEDRA_NODE_MEM(root);
  iter->root = root;
  iter->current_event = LEDRA_EVENT_NONE;
  iter->current_node = nullptr;
  iter->next_event = LEDRA_EVENT_ENTER;
  iter->next_node = root;
}

ledra_iter *ledra_iter_new(ledra_node *root) {
  if (!root)
    return nullptr;
  auto *iter = static_cast<ledra_iter *>(
      ledra::mem_calloc(LEDRA_NODE_MEM(root), 1, sizeof(ledra_iter)));
  S_iter_init(iter, root);
  return iter;
}

void ledra_iter_free(ledra_iter *iter) {
  if (iter)
    iter->allocator->free(iter);
}

// The step after the current one is settled now, so that the caller may
// unlink or free a node at its exit event (or a leaf at its enter event).
ledra_event_type ledra_iter_next(ledra_iter *iter) {
  ledra_event_type ev = iter->next_event;
  ledra_node *node = iter->next_node;
  iter->current_event = ev;
  iter->current_node = node;
  if (ev == LEDRA_EVENT_DONE)
    return ev;
  if (!node) {
    iter->next_event = LEDRA_EVENT_DONE;
    iter->next_node = nullptr;
    return ev;
  }
  ledra_event_type next_ev = ev;
  ledra::walk_next(iter->root, node, next_ev);
  iter->next_event = next_ev;
  iter->next_node = node;
  return ev;
}

void ledra_iter_reset(ledra_iter *iter, ledra_node *current,
                      ledra_event_type event_type) {
  // An integer that is no event ends the walk.
  const int32_t raw = ledra_enum_argument(event_type);
  iter->next_event = raw >= LEDRA_EVENT_NONE && raw <= LEDRA_EVENT_EXIT
                         ? static_cast<ledra_event_type>(raw)
                         : LEDRA_EVENT_DONE;
  iter->next_node = current;
  ledra_iter_next(iter);
}

ledra_node *ledra_iter_get_node(ledra_iter *iter) { return iter->current_node; }

ledra_event_type ledra_iter_get_event_type(ledra_iter *iter) {
  return iter->current_event;
}

ledra_node *ledra_iter_get_root(ledra_iter *iter) { return iter->root; }

void ledra_consolidate_text_nodes(ledra_node *root) {
  if (!root)
    return;
  ledra_iter walk;
  ledra_iter *iter = &walk;
  S_iter_init(iter, root);
  ledra::scoped_buffer merged(iter->allocator);
  ledra_strbuf *buf = merged.get();
  ledra_event_type ev;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    ledra_node *cur = ledra_iter_get_node(iter);
    // The root's own siblings lie outside the walk and are left alone.
    if (ev != LEDRA_EVENT_ENTER || cur == root ||
        cur->type != LEDRA_NODE_TEXT || !cur->next ||
        cur->next->type != LEDRA_NODE_TEXT)
      continue;
    ledra_strbuf_clear(buf);
    ledra_strbuf_put(buf, cur->variant.literal.bytes,
                     cur->variant.literal.length);
    ledra_node *tmp = cur->next;
    while (tmp && tmp->type == LEDRA_NODE_TEXT) {
      // Consume the sibling's enter event before it is freed; the step
      // after it is already recorded.
      ledra_iter_next(iter);
      ledra_strbuf_put(buf, tmp->variant.literal.bytes,
                       tmp->variant.literal.length);
      cur->end_column = tmp->end_column;
      ledra_node *next = tmp->next;
      ledra_node_free(tmp);
      tmp = next;
    }
    ledra_chunk_release(LEDRA_NODE_MEM(cur), &cur->variant.literal);
    cur->variant.literal = ledra_chunk_take_buffer(buf);
  }
}

void ledra_node_own(ledra_node *root) {
  if (!root)
    return;
  ledra_iter walk;
  ledra_iter *iter = &walk;
  S_iter_init(iter, root);
  ledra_mem *mem = iter->allocator;
  ledra_event_type ev;
  while ((ev = ledra_iter_next(iter)) != LEDRA_EVENT_DONE) {
    if (ev != LEDRA_EVENT_ENTER)
      continue;
    ledra_node *node = ledra_iter_get_node(iter);
    // A borrowed string content is copied before the texts parsed from it.
    if (ledra::node_borrows_text(node)) {
      ledra_extension_node &ext = node->variant.ext;
      if (ext.text_length > 0) {
        ledra_chunk copy = {ext.text, ext.text_length, 0};
        copy = ledra_chunk_clone(mem, &copy);
        ext.text = copy.bytes;
        ext.text_capacity = ext.text_length + 1;
      } else {
        ext.text = nullptr;
      }
    }
    ledra_chunk *strings[2];
    int n = ledra_node_payload_strings(node, strings);
    for (int i = 0; i < n; ++i)
      ledra_chunk_cstr(mem, strings[i]);
  }
}
