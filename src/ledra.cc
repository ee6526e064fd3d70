// The version queries and the one-call Markdown-to-HTML entry, which
// parses into a private region (arena.cc) and writes HTML as it goes.
#include <stddef.h>

#include "arena.h"
#include "buffer.h"
#include "html.h"
#include "iterator.h"
#include "ledra.h"
#include "ledra_mem.h"
#include "map.h"
#include "parser.h"

int ledra_version(void) { return LEDRA_VERSION; }

const char *ledra_version_string(void) { return LEDRA_VERSION_STRING; }

// How much the blocks written since the last rewind may have carved before
// the region is rewound again.  The fuzzing build sets 0, a rewind after
// every block, so that a block that kept a pointer into what a rewind gives
// back shows at once.
#ifndef LEDRA_STREAM_REWIND_BYTES
#define LEDRA_STREAM_REWIND_BYTES (64 * 1024)
#endif
static constexpr size_t STREAM_REWIND_BYTES = LEDRA_STREAM_REWIND_BYTES;

// HTML runs a quarter to a third longer than the Markdown of prose it
// comes from, so the output starts with room for that much and rarely
// grows.
static void S_reserve_output(ledra_strbuf *html, size_t len) {
  if (len > LEDRA_STRBUF_MAX_SIZE / 2)
    return; // growth will tell whether so much text can be held at all
  const size_t room = (len + len / 3 + 64) & ~static_cast<size_t>(7);
  html->bytes = static_cast<unsigned char *>(
      ledra::mem_realloc(html->allocator, nullptr, room));
  html->bytes[0] = 0;
  html->capacity = static_cast<int32_t>(room);
  ledra::advise_huge_pages(html->bytes, room);
}

// Input that writes little (blank lines, say) leaves most of the reserved
// room unused; the caller should not hold it for as long as it keeps the
// result.
static void S_fit_output(ledra_strbuf *html) {
  if (html->capacity - html->length > html->length / 2 + 4096) {
    html->bytes = static_cast<unsigned char *>(ledra::mem_realloc(
        html->allocator, html->bytes, static_cast<size_t>(html->length) + 1));
    html->capacity = html->length + 1;
  }
}

// Writes the document as it walks it: the blocks are all closed first (a
// link may use a definition given after it), then the walk parses the
// inline content of each paragraph or heading it reaches, writes it out and
// forgets it, and the memory its inline nodes took is carved again for the
// next ones.  Only the blocks themselves are ever held whole, so the inline
// tree stays small and in cache whatever the nesting.  Footnotes need the
// whole document (definitions are numbered and moved in order of
// reference), so with them the document is parsed whole and then written.
static char *S_stream_html(ledra::region *region, const char *text, size_t len,
                           int options) {
  ledra_parser *parser = ledra_parser_new_with_mem(options, region->mem());
  ledra::feed_document(parser, text, len);
  ledra::finish_blocks(parser);
  ledra_map_prepare(parser->reference_map);
  ledra::node_pool_release(&parser->nodes);

  // The result belongs to the caller, who frees it with the default
  // allocator.
  ledra_strbuf html = {&LEDRA_DEFAULT_MEM_ALLOCATOR, ledra_strbuf__initbuf, 0,
                       0};
  ledra::output_guard guard(&html);
  S_reserve_output(&html, len);
  ledra_html_renderer renderer = {&html, nullptr, nullptr, 0, 0, nullptr};
  ledra::region::mark mark;
  region->set_mark(&mark);
  ledra_node *root = parser->root;
  ledra_node *node = root;
  ledra_event_type ev = LEDRA_EVENT_ENTER;
  while (node) {
    if (ev == LEDRA_EVENT_ENTER && ledra::contains_inlines(node)) {
      ledra::parse_inlines_below(parser, node);
      ledra::html_render_subtree(&renderer, node, options);
      // The inline nodes go with the next rewind; the walk goes on from
      // the block's end.
      node->first_child = nullptr;
      node->last_child = nullptr;
      // Short blocks share one rewind: what they leave behind stays small
      // enough to be in cache for the next ones anyway.
      if (region->carved_since(mark) > STREAM_REWIND_BYTES) {
        ledra::node_pool_release(&parser->nodes);
        region->rewind(mark);
      }
      ev = LEDRA_EVENT_EXIT;
      ledra::walk_next(root, node, ev);
      continue;
    }
    ledra_node *here = node;
    const ledra_event_type here_ev = ev;
    ledra::walk_next(root, node, ev);
    ledra::html_render_event(&renderer, here, here_ev, options);
  }
  // A block's text may have been moved into memory a rewind gave back, so
  // the blocks are not freed one by one: they go with the region.
  root->first_child = nullptr;
  root->last_child = nullptr;
  ledra_parser_free(parser);
  if (!guard.failed())
    S_fit_output(&html);
  return guard.take();
}

char *ledra_markdown_to_html(const char *text, size_t len, int options) {
  ledra::region region;
  if (!(options & LEDRA_OPT_FOOTNOTES))
    return S_stream_html(&region, text, len, options);
  ledra_node *doc =
      ledra_parse_document_with_mem(text, len, options, region.mem());
  // The tree holds no user data and no extension payload, so releasing
  // the region releases all of it.
  return ledra_render_html_with_mem(doc, options, nullptr,
                                    &LEDRA_DEFAULT_MEM_ALLOCATOR);
}
