// Singly linked lists of opaque payloads.  The lists the library keeps
// (attached extensions, special characters, the registry) are short, so
// appending walks to the tail instead of keeping a tail pointer.
#include "ledra.h"
#include "ledra_mem.h"

ledra_llist *ledra_llist_append(ledra_mem *mem, ledra_llist *head,
                                void *payload) {
  auto *cell = static_cast<ledra_llist *>(
      ledra::mem_calloc(mem, 1, sizeof(ledra_llist)));
  cell->next = nullptr;
  cell->payload = payload;
  if (!head)
    return cell;
  ledra_llist *tail = head;
  while (tail->next)
    tail = tail->next;
  tail->next = cell;
  return head;
}

void ledra_llist_free_full(ledra_mem *mem, ledra_llist *head,
                           void (*free_func)(ledra_mem *mem, void *payload)) {
  while (head) {
    ledra_llist *next = head->next;
    if (free_func)
      free_func(mem, head->payload);
    mem->free(head);
    head = next;
  }
}

void ledra_llist_free(ledra_mem *mem, ledra_llist *head) {
  ledra_llist_free_full(mem, head, nullptr);
}
