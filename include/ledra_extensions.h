/*
 * ledra extensions: eight syntax extensions as a plug-in for ledra's
 * syntax extension registry.  Built on ledra.h and ledra_extension.h only;
 * link with both libledra_extensions and libledra.  Plain C99.
 *
 * Typical use:
 *
 *   ledra_extensions_ensure_registered();
 *   ledra_parser *parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
 *   ledra_extensions_attach_all(parser);        GitHub's five
 *   ledra_extensions_attach(parser, "math");    and others by name
 *   ledra_parser_feed(parser, text, length);
 *   ledra_node *doc = ledra_parser_finish(parser);
 *   char *html = ledra_render_html(doc, LEDRA_OPT_DEFAULT,
 *                                  ledra_parser_get_syntax_extensions(parser));
 *
 * The extensions, by the names ledra_find_syntax_extension and
 * ledra_extensions_attach know them:
 *   "table"          pipe tables with a header row and column alignments
 *   "strikethrough"  ~~struck~~ and ~struck~ text
 *   "tasklist"       list items that begin with [ ] or [x]
 *   "autolink"       www.example.com, https://... and addresses as links
 *   "tagfilter"      the "<" of <script>, <style>, <iframe> and a few other
 *                    raw HTML tags written as "&lt;" in HTML output; it acts
 *                    when rendering: pass it (or the parser's extension
 *                    list) as the HTML renderer's extension list
 *   "heading_ids"    every heading gets an id made from its text, as GitHub
 *                    makes them; written as the HTML id attribute (after a
 *                    prefix, optionally with a self-link anchor), in XML
 *                    and as LaTeX's \label
 *   "front_matter"   a block of YAML between «---» lines, or of TOML
 *                    between «+++» lines, that opens the document: kept as
 *                    it stands, shown by XML and CommonMark, not rendered
 *                    in HTML, LaTeX, man or plain text
 *   "math"           TeX formulas: $...$ and $`...`$ inline, $$...$$ and
 *                    ```math fences for display; HTML as
 *                    <span class="math math-inline">\(...\)</span> and
 *                    <div class="math math-display">\[...\]</div>, the TeX
 *                    escaped, which KaTeX's and MathJax's auto-render
 *                    typeset; LaTeX as \(...\) and \[...\]
 * The first five are GitHub's: what ledra_extensions_attach_all attaches
 * (and the example program's --gfm).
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

/** The plug-in registration function: creates the eight extensions and
 * hands them to the plug-in.  Pass it to ledra_register_plugin.  Returns
 * 1. */
LEDRA_EXTENSIONS_EXPORT int ledra_extensions_register(ledra_plugin *plugin);

/** Registers the eight extensions unless the registry already holds them;
 * safe to call any number of times, also after ledra_release_plugins. */
LEDRA_EXTENSIONS_EXPORT void ledra_extensions_ensure_registered(void);

/** Attaches the registered extension of that name to the parser.  Returns
 * 1, or 0 when no such extension is registered. */
LEDRA_EXTENSIONS_EXPORT int ledra_extensions_attach(ledra_parser *parser,
                                                    const char *name);

/** Registers the pack if needed and attaches GitHub's five extensions:
 * table, strikethrough, tasklist, autolink and tagfilter.  Note: not
 * heading_ids, front_matter or math, which change what ordinary documents
 * give (ids on every heading, a leading «---» line, every "$"); attach
 * those by name. */
LEDRA_EXTENSIONS_EXPORT void ledra_extensions_attach_all(ledra_parser *parser);

/** The node type code of tables.  The pack's codes are handed out once
 * per process on the first registration (LEDRA_NODE_NONE before it).
 * Table, header row, row and cell are blocks; strikethrough is an inline;
 * front matter and display math blocks are blocks, formulas in text
 * inlines.  Task list items and headings with ids keep their built-in
 * types. */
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
/** The node type code of front matter (type string "front_matter"). */
LEDRA_EXTENSIONS_EXPORT ledra_node_type
ledra_extensions_front_matter_type(void);
/** A formula in text: «$x$», «$`x`$», «$$x$$» (type string "math"). */
LEDRA_EXTENSIONS_EXPORT ledra_node_type ledra_extensions_math_type(void);
/** A display formula block: a ```math fence, or a paragraph that was one
 * «$$x$$» formula and nothing else (type string "math_block"). */
LEDRA_EXTENSIONS_EXPORT ledra_node_type ledra_extensions_math_block_type(void);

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

/**< ---------------------------------------------------------------------
 * Heading ids
 *
 * Once a document is parsed, every heading gets an id from its text the
 * way GitHub makes them: lower case, every character but letters, marks,
 * numbers, "-" and "_" dropped (punctuation, symbols, emoji), each space
 * made a "-"; «## Grüße, Welt!» gives "grüße-welt".  The text is what a
 * reader sees: text, code spans and formulas, not images or raw HTML.
 * Ids are unique in the document: a heading whose id is taken gets "-1",
 * "-2" ... appended, in document order, the first suffix that no earlier
 * heading's id holds ("x", "x", "x-1" give "x", "x-1", "x-1-1").  The cost
 * is linear in the headings' text however many repeat.
 *
 * HTML writes the id as the heading's id attribute, after the extension's
 * prefix, escaped (also in safe mode); a heading with an empty id and no
 * prefix gets no attribute.  With self links on, the heading begins with
 * an empty anchor to itself,
 *   <h2 id="x"><a class="anchor" aria-hidden="true" href="#x"></a>X</h2>
 * for a style sheet to show.  XML writes id="..." (without the prefix),
 * LaTeX \label{...} after a top-level section command (TeX's special
 * characters in an id written as "+" and two hexadecimal digits).
 * CommonMark writes no ids: the heading gets its id again when read back.
 *
 * The prefix and self links are options of an extension record, shared by
 * every parser it is attached to and every tree whose headings carry it;
 * set them before those parse and render, on one thread, as any
 * configuration of an extension.  For another configuration at the same
 * time, make an extension of its own with ledra_extensions_heading_ids_new.
 * --------------------------------------------------------------------- */

/** A new heading_ids extension, not registered, with no prefix and no self
 * links: attach it with ledra_parser_attach_syntax_extension, and free it
 * with ledra_syntax_extension_free(ledra_get_default_mem_allocator(), ext)
 * once no parser or tree uses it.  Registers the pack's node types if
 * needed. */
LEDRA_EXTENSIONS_EXPORT ledra_syntax_extension *
ledra_extensions_heading_ids_new(void);

/** The text written before every id in HTML, such as "user-content-" (which
 * keeps ids of untrusted text from clobbering the page's own); NULL or ""
 * for none.  Returns 1, or 0 (changing nothing) when ext is not a
 * heading_ids extension of the pack or the prefix holds white space,
 * control characters or bytes that are not UTF-8. */
LEDRA_EXTENSIONS_EXPORT int
ledra_extensions_heading_ids_set_prefix(ledra_syntax_extension *ext,
                                        const char *prefix);
/** The prefix ("" for none), owned by the extension; NULL when ext is not a
 * heading_ids extension of the pack. */
LEDRA_EXTENSIONS_EXPORT const char *
ledra_extensions_heading_ids_get_prefix(ledra_syntax_extension *ext);
/** Turns the self-link anchors on (non-zero) or off.  Returns 1, or 0 when
 * ext is not a heading_ids extension of the pack. */
LEDRA_EXTENSIONS_EXPORT int
ledra_extensions_heading_ids_set_self_links(ledra_syntax_extension *ext,
                                            int self_links);
/** 1 when the self-link anchors are on, else 0. */
LEDRA_EXTENSIONS_EXPORT int
ledra_extensions_heading_ids_get_self_links(ledra_syntax_extension *ext);

/** A heading's id (without the prefix), owned by the node; NULL for other
 * nodes and for headings that have none (not parsed with heading_ids, or
 * made since). */
LEDRA_EXTENSIONS_EXPORT const char *
ledra_extensions_heading_get_id(ledra_node *heading);
/** Gives a heading an id, or takes it away (NULL).  A heading without the
 * extension takes the registered heading_ids.  Other headings' ids are not
 * changed: keeping them unique is then the caller's part.  Returns 1, or 0
 * (changing nothing) for a node that is not a heading, a heading marked by
 * another extension, an id with white space, control characters or bytes
 * that are not UTF-8, or when the pack is not registered. */
LEDRA_EXTENSIONS_EXPORT int ledra_extensions_heading_set_id(ledra_node *heading,
                                                            const char *id);

/**< ---------------------------------------------------------------------
 * Front matter
 *
 * A document whose first line (after a byte order mark) is «---» or «+++»,
 * with nothing after it but spaces and tabs, begins with front matter up
 * to the next line that is the same three characters: YAML and TOML, as
 * static site generators read them.  The lines between are kept as they
 * stand, each with its line feed.  Without a closing line nothing is front
 * matter: the document is parsed as if the extension were not attached
 * (the parser then runs the post-processing of the extensions attached
 * after front_matter twice, once for that parse; the pack's own give the
 * same document either way).
 * --------------------------------------------------------------------- */

/** The two kinds of front matter. */
typedef enum ledra_extensions_front_matter_format {
  LEDRA_EXTENSIONS_FRONT_MATTER_NONE = 0, /**< not a front matter node */
  LEDRA_EXTENSIONS_FRONT_MATTER_YAML = 1, /**< between «---» lines */
  LEDRA_EXTENSIONS_FRONT_MATTER_TOML = 2  /**< between «+++» lines */
} ledra_extensions_front_matter_format;

/** The text between the fence lines, owned by the node ("" when empty);
 * NULL for other nodes. */
LEDRA_EXTENSIONS_EXPORT const char *
ledra_extensions_front_matter_get_text(ledra_node *node);
/** Which fences the front matter has; NONE for other nodes. */
LEDRA_EXTENSIONS_EXPORT ledra_extensions_front_matter_format
ledra_extensions_front_matter_get_format(ledra_node *node);

/**< ---------------------------------------------------------------------
 * Math
 *
 * At a "$" of text:
 *   $x$      inline, when the "$" is followed by a character that is not
 *            white space and the closing "$" follows one that is not and
 *            is followed by no digit: «$5 and $6» stays text; one line
 *   $$x$$    display, over as many lines of the paragraph as it takes
 *   $`x`$    inline, a code span between dollars, for TeX with dollars in
 *            it or spaces at its ends
 * «\$» is a dollar (and inside a formula keeps its backslash: TeX's own
 * escape).  Code spans take precedence: a formula in dollars holds no
 * backtick.  Inside a formula nothing is Markdown: no emphasis, links or
 * escapes are read there.  A run of three or more "$" is text.  A paragraph
 * that is one $$ formula and nothing else, and a fenced code block with
 * the info string «math», are display blocks.  CommonMark writes formulas
 * back as they were written (or, where the text after them would change
 * how they read, as $`x`$).
 * --------------------------------------------------------------------- */

/** The TeX of a math or math block node (as written, without its
 * delimiters), owned by the node; NULL for other nodes. */
LEDRA_EXTENSIONS_EXPORT const char *
ledra_extensions_math_get_tex(ledra_node *node);
/** 1 for display math (a math block, or $$x$$ in text), 0 for inline math
 * and other nodes. */
LEDRA_EXTENSIONS_EXPORT int ledra_extensions_math_is_display(ledra_node *node);

#ifdef __cplusplus
}
#endif

#endif
