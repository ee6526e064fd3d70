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
 * at most this many cells: extra cells are dropped.  A shorter row holds
 * only the cells its source line has and records how many it lacks
 * (ledra_extensions_table_row_get_missing_cells); the renderers complete
 * it with that many empty cells.  Note: walkers of the tree (the iterator,
 * the XML writer, which shows the count as the row's missing_cells
 * attribute) see only the cells of the source. */
LEDRA_EXTENSIONS_EXPORT int
ledra_extensions_table_get_columns(ledra_node *table);

/** The alignments of a table node's columns, one letter per column (see
 * ledra_extensions_alignment), or NULL for other nodes.  Owned by the
 * node. */
LEDRA_EXTENSIONS_EXPORT const char *
ledra_extensions_table_get_alignments(ledra_node *table);

/** Alignment of a table cell's column; LEDRA_EXTENSIONS_ALIGN_NONE for other
 * nodes.  A parsed cell in its row answers in constant time with the column
 * it was parsed in (also when a caller moves it within the row); a cell a
 * caller made, gave a new text or moved to another row is placed by
 * counting its previous siblings. */
LEDRA_EXTENSIONS_EXPORT ledra_extensions_alignment
ledra_extensions_table_get_cell_alignment(ledra_node *cell);

/** Number of empty cells that complete a table row (0 for other nodes): the
 * cells its source line lacks, which the HTML, LaTeX, man and plain-text
 * renderers add at its end (the CommonMark writer writes the row as it
 * is, which reads back the same).  Rows are completed as long as the HTML
 * of the table's empty cells stays within 80 bytes per byte of its source
 * so far; past that a row keeps the cells it has (0), so that a wide
 * header over many short rows cannot make output quadratic in the input.
 * That completes every row of ordinary tables, and of tables of up to 17
 * columns without alignments whose rows hold one byte.  Cells a caller adds
 * or removes do not change it. */
LEDRA_EXTENSIONS_EXPORT int
ledra_extensions_table_row_get_missing_cells(ledra_node *row);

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
