// The pack as a plug-in: the registration function, the idempotent
// one-call registration, attaching by name, the node type codes, and the
// output helpers the extensions share.
#include <stdio.h>

#include "ledra_extensions.h"
#include "pack.h"

namespace ledra::extensions {

// Every code starts as LEDRA_NODE_NONE, which doubles as the mark that none has been handed out
// yet.
node_types types = {LEDRA_NODE_NONE, LEDRA_NODE_NONE, LEDRA_NODE_NONE,
                    LEDRA_NODE_NONE, LEDRA_NODE_NONE, LEDRA_NODE_NONE,
                    LEDRA_NODE_NONE, LEDRA_NODE_NONE};

thread_local int32_t commonmark_escaping
    __attribute__((tls_model("initial-exec"))) = 0;

void ensure_node_types() {
  // The table code stands for all eight, since they are set together below; a new type belongs in
  // the same block, or it keeps LEDRA_NODE_NONE.
  if (types.table != LEDRA_NODE_NONE)
    return;
  types.table = ledra_syntax_extension_add_node(0);
  types.table_header = ledra_syntax_extension_add_node(0);
  types.table_row = ledra_syntax_extension_add_node(0);
  types.table_cell = ledra_syntax_extension_add_node(0);
  // The argument 1 asks for an inline type, as for math below; strikethrough's containment hook
  // accepts only children whose type is inline.
  types.strikethrough = ledra_syntax_extension_add_node(1);
  types.front_matter = ledra_syntax_extension_add_node(0);
  types.math = ledra_syntax_extension_add_node(1);
  types.math_block = ledra_syntax_extension_add_node(0);
}

ledra_node *next_in_walk(ledra_node *node, ledra_node *root, bool descend) {
  if (descend && ledra_node_first_child(node))
    return ledra_node_first_child(node);
  // Climbs until a node has a next sibling. With a root holding P(a, b) and Q, the walk from b
  // finds no sibling, climbs to P and yields Q.
  while (node && node != root && !ledra_node_next(node))
    node = ledra_node_parent(node);
  // Stopping at root gives null even when root has siblings, so the walk stays within its subtree.
  return node && node != root ? ledra_node_next(node) : nullptr;
}

void html_sourcepos(ledra_strbuf *html, ledra_node *node, int options) {
  if (!(options & LEDRA_OPT_SOURCEPOS))
    return;
  // Four ints of at most 11 characters each, 21 characters of fixed text and the NUL come to 66
  // bytes, so the attribute is not cut short.
  char attr[100];
  snprintf(attr, sizeof attr, " data-sourcepos=\"%d:%d-%d:%d\"",
           ledra_node_get_start_line(node), ledra_node_get_start_column(node),
           ledra_node_get_end_line(node), ledra_node_get_end_column(node));
  ledra_strbuf_puts(html, attr);
}

} // namespace ledra::extensions

using namespace ledra::extensions;

namespace {

// GitHub's five, which ledra_extensions_attach_all attaches, come first.
constexpr const char *kNames[] = {
    "table",     "strikethrough", "tasklist",     "autolink",
    "tagfilter", "heading_ids",   "front_matter", "math"};
// Counts a prefix of kNames, so a name inserted among the first five changes what attach_all
// attaches; the last three are attached by name only.
constexpr int kGithubCount = 5;

} // namespace

int ledra_extensions_register(ledra_plugin *plugin) {
  // Comes first so that the hooks, which compare nodes with these codes, find them set.
  ensure_node_types();
  ledra_syntax_extension *made[] = {
      create_table_extension(),        create_strikethrough_extension(),
      create_tasklist_extension(),     create_autolink_extension(),
      create_tagfilter_extension(),    create_heading_ids_extension(),
      create_front_matter_extension(), create_math_extension()};
  for (ledra_syntax_extension *ext : made)
    ledra_plugin_register_syntax_extension(plugin, ext);
  return 1;
}

void ledra_extensions_ensure_registered(void) {
  for (const char *name : kNames)
    if (!ledra_find_syntax_extension(name)) {
      // One missing name is enough: a single registration makes the whole pack, so the loop ends
      // here.
      ledra_register_plugin(ledra_extensions_register);
      return;
    }
}

int ledra_extensions_attach(ledra_parser *parser, const char *name) {
  ledra_syntax_extension *ext = ledra_find_syntax_extension(name);
  // Nothing is registered here, so a pack extension yields 0 until the pack has been registered.
  if (!parser || !ext)
    return 0;
  return ledra_parser_attach_syntax_extension(parser, ext);
}

void ledra_extensions_attach_all(ledra_parser *parser) {
  ledra_extensions_ensure_registered();
  for (int i = 0; i < kGithubCount; i++)
    ledra_extensions_attach(parser, kNames[i]);
}

// This and the getters below return LEDRA_NODE_NONE until registration has handed out the codes,
// so a value read earlier must not be kept.
ledra_node_type ledra_extensions_table_type(void) { return types.table; }
ledra_node_type ledra_extensions_table_header_type(void) {
  return types.table_header;
}
ledra_node_type ledra_extensions_table_row_type(void) {
  return types.table_row;
}
ledra_node_type ledra_extensions_table_cell_type(void) {
  return types.table_cell;
}
ledra_node_type ledra_extensions_strikethrough_type(void) {
  return types.strikethrough;
}
ledra_node_type ledra_extensions_front_matter_type(void) {
  return types.front_matter;
}
ledra_node_type ledra_extensions_math_type(void) { return types.math; }
ledra_node_type ledra_extensions_math_block_type(void) {
  return types.math_block;
}
