// Layout rules that the CommonMark and plain-text writers share: which
// blank lines a tight list turns into line breaks, and the list item
// markers.
#ifndef LEDRA_COMMONMARK_H
#define LEDRA_COMMONMARK_H

#include "ledra.h"
#include "ledra_extension.h"

// Sets renderer->in_tight_list_item for the event.  The first item of a
// list, entering, keeps the state of what came before, so that the blank
// line in front of a list survives.
void ledra_commonmark_tight_state(ledra_renderer *renderer, ledra_node *node,
                                  bool entering);

// The item markers of the open lists.  Each open list keeps its marker
// character and the number of its next item, so numbering an item costs
// no count of its previous siblings.
struct ledra_list_markers {
  ledra_strbuf stack; // one ledra_list_mark per open list, innermost last
  ledra_node *last_list;
  char last_char;
  // A list right after a list of the same kind takes the other marker
  // character ("*" after "-", ")" after "."): that is what keeps two
  // adjacent lists apart when the text is read back.
  bool alternate;
};

void ledra_list_markers_init(ledra_list_markers *markers, ledra_mem *mem,
                             bool alternate);
void ledra_list_markers_free(ledra_list_markers *markers);
void ledra_list_markers_enter(ledra_list_markers *markers, ledra_node *list);
void ledra_list_markers_exit(ledra_list_markers *markers, ledra_node *list);
// The number of an item of an ordered list (its list's start for the
// first item).  Entering takes the next number; the exit of the same item
// gets the same number back.
int32_t ledra_list_markers_number(ledra_list_markers *markers, ledra_node *item,
                                  bool entering);
// Writes the marker of item into buffer and returns its width: "  - " in a
// bullet list, else "1.  ", "9)  ", "10. ".  Entering takes the next
// number; the exit of the same item gets the same marker back.
int ledra_list_markers_item(ledra_list_markers *markers, ledra_node *item,
                            bool entering, char buffer[24]);

// The item layout both writers share: the marker on entering, with the
// prefix grown by its width so that continuation lines line up under the
// content; on exiting the prefix shrinks back and the line ends.  Returns
// the marker's width.
int ledra_commonmark_item(ledra_renderer *renderer, ledra_node *item,
                          bool entering, ledra_list_markers *markers);

#endif
