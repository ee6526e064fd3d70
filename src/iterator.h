// The iterator record behind the opaque ledra_iter.
#ifndef LEDRA_ITERATOR_H
#define LEDRA_ITERATOR_H

#include "ledra.h"

struct ledra_iter {
  ledra_mem *allocator; // the root's allocator
  ledra_node *root;
  ledra_event_type current_event;
  ledra_node *current_node;
  ledra_event_type next_event;
  ledra_node *next_node;
};

#endif
