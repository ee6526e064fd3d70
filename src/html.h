// Helpers of the HTML renderer that extension render hooks' output must
// agree with.
#ifndef LEDRA_HTML_H
#define LEDRA_HTML_H

#include "ledra.h"
#include "ledra_extension.h"

// Appends "\n" unless the buffer is empty or already ends with one.
void ledra_html_render_cr(ledra_strbuf *html);
// Appends the data-sourcepos attribute when LEDRA_OPT_SOURCEPOS is set.
void ledra_html_render_sourcepos(ledra_node *node, ledra_strbuf *html,
                                 int options);

namespace ledra {
// Appends the HTML of one event of a walk: a node entered or left.
void html_render_event(ledra_html_renderer *renderer, ledra_node *node,
                       ledra_event_type ev, int options);

// Appends the HTML of root and everything below it to renderer's output:
// the walk of ledra_render_html, which writes a document by writing each
// of its blocks in turn.
void html_render_subtree(ledra_html_renderer *renderer, ledra_node *root,
                         int options);
} // namespace ledra

#endif
