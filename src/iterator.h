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

// A place in the depth-first walk that ledra_iter_next makes.
struct walk_position {
  ledra_node *node;
  ledra_event_type ev;
};

// The place after (node, ev) in the walk of root: containers entered and
// exited, leaves entered once.  Walks of the library's own that need no
// iterator object (the HTML writer, the inline pass) step with this; like
// the iterator, they take the step before handling the node, so what the
// handling puts below a node is not walked.
inline walk_position walk_next(const ledra_node *root, ledra_node *node,
                               ledra_event_type ev) {
  if (ev == LEDRA_EVENT_ENTER && !ledra_node_is_leaf(node)) {
    if (node->first_child)
      return {node->first_child, LEDRA_EVENT_ENTER};
    return {node, LEDRA_EVENT_EXIT};
  }
  if (node == root)
    return {nullptr, LEDRA_EVENT_DONE};
  if (node->next)
    return {node->next, LEDRA_EVENT_ENTER};
  if (node->parent)
    return {node->parent, LEDRA_EVENT_EXIT};
  return {nullptr, LEDRA_EVENT_DONE};
}

} // namespace ledra

#endif
