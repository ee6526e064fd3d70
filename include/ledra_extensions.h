/*
 * ledra extensions: pipe tables, strikethrough, task lists, extended
 * autolinks and a raw-HTML tag filter, as a plug-in for ledra's syntax
 * extension registry.  Built on ledra.h and ledra_extension.h only; link
 * with both libledra_extensions and libledra.  Plain C99.
 *
 * Typical use:
 *
 *   ledra_extensions_ensure_registered();
 *   ledra_parser *parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
 *   ledra_extensions_attach_all(parser);
 *   ledra_parser_feed(parser, text, length);
 *   ledra_node *doc = ledra_parser_finish(parser);
 *   char *html = ledra_render_html(doc, LEDRA_OPT_DEFAULT,
 *                                  ledra_parser_get_syntax_extensions(parser));
 *
 * The extensions' names, for ledra_find_syntax_extension: "table",
 * "strikethrough", "tasklist", "autolink", "tagfilter".  The tag filter
 * acts when rendering HTML: pass it (or the parser's extension list) as the
 * renderer's extension list.
 *
 * Registration and the node type codes are process-wide and unguarded, like
 * ledra's own registry: register before any thread parses.
 */
#ifndef LEDRA_EXTENSIONS_H
#define LEDRA_EXTENSIONS_H

#include "ledra.h"
#include "ledra_extension.h"

#if defined(LEDRA_EXTENSIONS_STATIC)
#define LEDRA_EXTENSIONS_EXPORT
#elif defined(__GNUC__)
#define LEDRA_EXTENSIONS_EXPORT __attribute__((visibility("default")))
#else
#define LEDRA_EXTENSIONS_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The plug-in registration function: creates the five extensions and hands
 * them to the plug-in.  Pass it to ledra_register_plugin.  Returns 1. */
LEDRA_EXTENSIONS_EXPORT int ledra_extensions_register(ledra_plugin *plugin);

/** Registers the five extensions unless the registry already holds them;
 * safe to call any number of times, also after ledra_release_plugins. */
LEDRA_EXTENSIONS_EXPORT void ledra_extensions_ensure_registered(void);

/** Attaches the registered extension of that name to the parser.  Returns
 * 1, or 0 when no such extension is registered. */
LEDRA_EXTENSIONS_EXPORT int ledra_extensions_attach(ledra_parser *parser,
                                                    const char *name);

/** Registers the pack if needed and attaches all five extensions. */
LEDRA_EXTENSIONS_EXPORT void ledra_extensions_attach_all(ledra_parser *parser);

/** The node type code of tables.  The pack's codes are handed out once
 * per process on the first registration (LEDRA_NODE_NONE before it).
 * Table, header row, row and cell are blocks; strikethrough is an inline.
 * Task list items keep the type LEDRA_NODE_ITEM. */
LEDRA_EXTENSIONS_EXPORT ledra_node_type ledra_extensions_table_type(void);
/** The node type code of a table's header row. */
LEDRA_EXTENSIONS_EXPORT ledra_node_type
ledra_extensions_table_header_type(void);
/** The node type code of a table's body rows. */
LEDRA_EXTENSIONS_EXPORT ledra_node_type ledra_extensions_table_row_type(void);
/** The node type code of table cells. */
LEDRA_EXTENSIONS_EXPORT ledra_node_type ledra_extensions_table_cell_type(void);
/** The node type code of struck-through text. */
LEDRA_EXTENSIONS_EXPORT ledra_node_type
ledra_extensions_strikethrough_type(void);

/** Column alignment of a table cell. */
typedef enum ledra_extensions_alignment {
  LEDRA_EXTENSIONS_ALIGN_NONE = 'n',
  LEDRA_EXTENSIONS_ALIGN_LEFT = 'l',
  LEDRA_EXTENSIONS_ALIGN_CENTER = 'c',
  LEDRA_EXTENSIONS_ALIGN_RIGHT = 'r'
} ledra_extensions_alignment;

/** Number of columns of a table node (0 for other nodes).  Every row holds
 * at most this many cells: extra cells are dropped, and a shorter row is
 * padded with empty cells.  Padding is bounded so that small input cannot
 * become huge output: the r-th body row of a table of C columns is padded
 * when r * C <= 4096 + 2 * (C + r), or when it lacks at most
 * max(16, its length in bytes) cells; otherwise it keeps the cells it has.
 * A table of S source bytes thus gets at most 4096 + 10 * S empty cells. */
LEDRA_EXTENSIONS_EXPORT int
ledra_extensions_table_get_columns(ledra_node *table);

/** The alignments of a table node's columns, one letter per column (see
 * ledra_extensions_alignment), or NULL for other nodes.  Owned by the
 * node. */
LEDRA_EXTENSIONS_EXPORT const char *
ledra_extensions_table_get_alignments(ledra_node *table);

/** Alignment of a table cell's column; LEDRA_EXTENSIONS_ALIGN_NONE for other
 * nodes.  Cost: it counts the cell's previous siblings, so it takes time
 * linear in the cell's column, and asking it for every cell of a row is
 * quadratic in the row's width.  Code that visits a row's cells in order
 * should count the column itself and index the table's alignments
 * (ledra_extensions_table_get_alignments), as the pack's renderers do. */
LEDRA_EXTENSIONS_EXPORT ledra_extensions_alignment
ledra_extensions_table_get_cell_alignment(ledra_node *cell);

/** 1 when the node is a table's header row, else 0. */
LEDRA_EXTENSIONS_EXPORT int
ledra_extensions_table_row_is_header(ledra_node *row);

/** 1 when the node is a task list item («- [ ] ...» or «- [x] ...»). */
LEDRA_EXTENSIONS_EXPORT int ledra_extensions_tasklist_is_task(ledra_node *item);

/** 1 when the node is a checked task list item, else 0. */
LEDRA_EXTENSIONS_EXPORT int
ledra_extensions_tasklist_get_checked(ledra_node *item);

/** Makes a list item a task item, checked or not (checked non-zero).
 * Returns 1, or 0 when the node is not a list item or the pack is not
 * registered. */
LEDRA_EXTENSIONS_EXPORT int
ledra_extensions_tasklist_set_checked(ledra_node *item, int checked);

#ifdef __cplusplus
}
#endif

#endif
