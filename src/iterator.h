// The iterator record behind the opaque ledra_iter.
#ifndef LEDRA_ITERATOR_H
#define LEDRA_ITERATOR_H

#include "ledra.h"
#include "node.h"

struct ledra_iter {
  ledra_mem *allocator; // the root's allocator
  ledra_node *root;
  ledra_event_type current_event;
  ledra_node *current_node;
  ledra_event_type next_event;
  ledra_node *next_node;
};

namespace ledra {

// Moves (node, ev) to the place after it in the walk of root that
// ledra_iter_next makes: containers entered and exited, leaves entered
// once, null and LEDRA_EVENT_DONE at the end.  Walks of the library's own
// that need no iterator object (the HTML writer, the inline pass) step
// with this; like the iterator, they take the step before handling the
// node, so what the handling puts below a node is not walked.
inline void walk_next(const ledra_node *root, ledra_node *&node,
                      ledra_event_type &ev) {
  if (ev == LEDRA_EVENT_ENTER && !ledra_node_is_leaf(node)) {
    if (node->first_child)
      node = node->first_child;
    else
      ev = LEDRA_EVENT_EXIT;
  } else if (node == root) {
    node = nullptr;
    ev = LEDRA_EVENT_DONE;
  } else if (node->next) {
    node = node->next;
    ev = LEDRA_EVENT_ENTER;
  } else {
    node = node->parent;
    ev = node ? LEDRA_EVENT_EXIT : LEDRA_EVENT_DONE;
  }
}

} // namespace ledra

#endif
