/*
 * ledra: the syntax extension interface.
 *
 * A syntax extension is a record of optional hooks through which outside
 * code adds block syntax, inline syntax, node types and their rendering.
 * Every hook is optional: one left unset is never called and the built-in
 * behaviour applies.  Plain C99.
 *
 * Life of an extension:
 *  1. Made with ledra_syntax_extension_new and configured with the setters,
 *     usually inside a plug-in's registration function, which hands it to
 *     the process-wide registry (ledra_register_plugin).
 *  2. Found by name (ledra_find_syntax_extension) and attached to parsers
 *     (ledra_parser_attach_syntax_extension).  Its block hooks run while
 *     lines are fed, its inline hooks and post-processing while the parser
 *     finishes a document.
 *  3. Its render hooks run for every node that carries it
 *     (ledra_node_set_syntax_extension), in whatever renderer walks them.
 *  4. Freed by the registry (ledra_release_plugins) or, if it never entered
 *     one, by its creator (ledra_syntax_extension_free).
 * Nothing counts references: an extension must outlive every parser it is
 * attached to and every node that points to it.
 *
 * Threads and shared state.  The library starts no thread and takes no
 * lock; a parser, a tree and a rendering are each used by one thread at a
 * time.  What the process shares, without any guard:
 *  - the node type counters of ledra_syntax_extension_add_node;
 *  - the registry (ledra_register_plugin and ledra_release_plugins change
 *    it; ledra_list_syntax_extensions and ledra_find_syntax_extension read
 *    it);
 *  - the extension records: parsers and nodes point to them, no copy is
 *    made, so a setter called on an extension changes it for every user.
 * Hence: add node types, register plug-ins and configure extensions on one
 * thread before parsing starts; release plug-ins only once no parser or
 * tree uses them.  Doing any of these while another thread parses or
 * renders is a data race.  Within those rules any number of threads may
 * parse at once, each with its own parser and the same extensions attached
 * to each: the characters an inline extension claims are marked in tables
 * of the parser it is attached to, never in tables other parsers read.
 * The hooks themselves then run on several threads at once and must keep
 * any state of their own per node or per call (or guard it).
 */
#ifndef LEDRA_EXTENSION_H
#define LEDRA_EXTENSION_H

#include "ledra.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The inline parser's working state, handed to inline hooks. */
typedef struct ledra_inline_parser ledra_inline_parser;

/** One delimiter run on the inline parser's stack.  Extensions read these
 * fields directly in their insert_inline_from_delim hooks. */
typedef struct ledra_delimiter {
  struct ledra_delimiter *previous; /**< older entry, or NULL */
  struct ledra_delimiter *next;     /**< newer entry, or NULL */
  ledra_node *text_node;            /**< the text node holding the run */
  int32_t length;           /**< run length when pushed; never changes */
  unsigned char delim_char; /**< the delimiter character */
  int32_t can_open;         /**< 0 or 1 */
  int32_t can_close;        /**< 0 or 1 */
} ledra_delimiter;

/** How the text renderers' out operation treats the characters it writes.
 * A line feed is always written as a line break, whatever the mode. */
typedef enum ledra_escaping {
  LEDRA_ESCAPE_LITERAL = 0, /**< unchanged; the format's outc is not called */
  LEDRA_ESCAPE_NORMAL = 1,  /**< running text, escaped as the format needs */
  LEDRA_ESCAPE_TITLE = 2,   /**< the text of a link title */
  LEDRA_ESCAPE_URL = 3      /* a link destination */
} ledra_escaping;

/** State of one text-format rendering (CommonMark, LaTeX, man, plain text),
 * handed to the text render hooks.  Hooks write through out, cr and
 * blankline; they may append to prefix on entering a container and must
 * truncate it by the same amount on leaving.  Once the output would pass
 * LEDRA_STRBUF_MAX_SIZE, writes to buffer that need more room are dropped
 * (the rendering then returns NULL), so a hook that reads buffer back
 * finds only what fitted; one that writes into buffer->bytes itself checks
 * capacity after ledra_strbuf_grow. */
typedef struct ledra_renderer {
  ledra_mem *allocator; /**< the rendering's allocator */
  ledra_strbuf *buffer; /**< the output */
  ledra_strbuf *prefix; /**< written at the start of every output line */
  int32_t column;       /**< characters on the current line, prefix in bytes */
  int32_t width;        /**< target width; 0 or less: no wrapping */
  int32_t need_cr;      /**< pending: 0 none, 1 end the line, 2 blank line */
  int32_t last_breakable; /**< position of the last breakable space; 0: none */
  int begin_line;         /**< nothing but the prefix on this line yet */
  int begin_content;      /**< at the start of a line's content (digits kept) */
  int no_linebreaks;      /**< wrapping is suppressed (headings) */
  int in_tight_list_item; /**< blank-line requests become line breaks */
  /** The format's character writer, for every mode but LITERAL; nextc is
   * the byte after the character (0 at the end of the text). */
  void (*outc)(struct ledra_renderer *renderer, ledra_node *node,
               ledra_escaping escape, int32_t c, unsigned char nextc);
  void (*cr)(struct ledra_renderer *renderer); /**< request a line end */
  void (*blankline)(
      struct ledra_renderer *renderer); /**< request a blank line */
  /** Writes NUL-terminated UTF-8 text; wrap allows line breaks at its
   * spaces.  Each invalid UTF-8 sequence is written as U+FFFD. */
  void (*out)(struct ledra_renderer *renderer, ledra_node *node,
              const char *text, int wrap, ledra_escaping escape);
  uint32_t footnote_ix; /**< footnote definitions written so far */
} ledra_renderer;

/** State of one HTML rendering, handed to HTML render hooks.  As with the
 * text formats, once the output would pass LEDRA_STRBUF_MAX_SIZE the
 * writes to html that need more room are dropped and the rendering
 * returns NULL. */
typedef struct ledra_html_renderer {
  ledra_strbuf *html;             /**< the output */
  ledra_node *plain;              /**< image whose alt text is being written */
  ledra_llist *filter_extensions; /**< extensions with an HTML filter hook */
  uint32_t footnote_ix;           /**< footnote definitions entered so far */
  uint32_t written_footnote_ix;   /**< last footnote given a back-reference */
  void *opaque;                   /**< reserved for extension hooks */
} ledra_html_renderer;

/**< ------------------------------------------------------------------------
 * Hook types
 *
 * Int results: 0 is false, anything else true.  Block hooks run while the
 * parser is fed (ledra_parser_feed, on the feeding thread); inline hooks,
 * contains_inlines and postprocess while it finishes (ledra_parser_finish);
 * render hooks inside the renderer calls.  Hooks may call the parser and
 * inline-parser accessors below, but must not free or reset the parser.
 * --------------------------------------------------------------------- */

/** Does the open container, made by this extension, continue on this line?
 * Called for each open block whose extension is this one, after the
 * line's first non-space has been computed for it.  The hook consumes what
 * it matches (ledra_parser_advance_offset).  input is the whole line (it
 * ends in a line feed and is NUL-terminated), len its length.  Returning 0
 * closes the block and everything inside it. */
typedef int (*ledra_match_block_func)(ledra_syntax_extension *extension,
                                      ledra_parser *parser,
                                      unsigned char *input, int len,
                                      ledra_node *container);
/** Tries to start a block where none of the built-in blocks starts; asked in
 * attachment order, the first non-NULL answer wins.  indented is 1 when the
 * line is indented by more than 3 columns.  The hook makes the node itself
 * (ledra_parser_add_child, then ledra_node_set_syntax_extension), moves the
 * offset past what it consumed and returns the node, or NULL.  A returned
 * paragraph, heading or code block takes the rest of the line as text;
 * inside any other block the search for block starts goes on. */
typedef ledra_node *(*ledra_open_block_func)(ledra_syntax_extension *extension,
                                             int indented, ledra_parser *parser,
                                             ledra_node *parent_container,
                                             unsigned char *input, int len);
/** Tries to parse an inline at the current position, whose byte is
 * character: during a document's inline pass, one of the extension's
 * special characters, where no built-in rule took the byte; an extension
 * that claims no special character is offered every byte no built-in rule
 * handles (the first byte of every text run).  Note: an extension is not
 * offered the special characters of other extensions.  Outside
 * ledra_parser_finish, before ledra_manage_extensions_special_characters,
 * every extension is offered every such byte.  A hook that recognises its
 * syntax moves past it
 * and returns the node to append to parent (a node made with ledra_node_new,
 * which the parser then owns); otherwise it returns NULL and leaves the
 * position and the nodes already made alone.  Delimiter syntax returns the text
 * node of its run and pushes a delimiter for it
 * (ledra_inline_parser_push_delimiter). */
typedef ledra_node *(*ledra_match_inline_func)(
    ledra_syntax_extension *extension, ledra_parser *parser, ledra_node *parent,
    unsigned char character, ledra_inline_parser *inline_parser);
/** Turns a matched opener/closer pair of one of the extension's characters
 * into nodes, typically a node of its own holding the siblings between the
 * two text nodes.  The hook removes the delimiters it used
 * (ledra_inline_parser_remove_delimiter) and returns the delimiter at which
 * pairing continues; NULL ends the pairing pass. */
typedef ledra_delimiter *(*ledra_inline_from_delim_func)(
    ledra_syntax_extension *extension, ledra_parser *parser,
    ledra_inline_parser *inline_parser, ledra_delimiter *opener,
    ledra_delimiter *closer);
/** The type name of a node carrying the extension (ledra_node_get_type_string
 * and the XML element name).  The string must outlive the node; a string
 * constant is usual. */
typedef const char *(*ledra_get_type_string_func)(
    ledra_syntax_extension *extension, ledra_node *node);
/** May a child of child_type go under node, a node carrying the extension?
 * Replaces the built-in rules for such nodes; while parsing, a refusal
 * closes node and offers the child to its parent. */
typedef int (*ledra_can_contain_func)(ledra_syntax_extension *extension,
                                      ledra_node *node,
                                      ledra_node_type child_type);
/** Is the text (string content) of node, a block carrying the extension,
 * parsed for inlines when the document is finished? */
typedef int (*ledra_contains_inlines_func)(ledra_syntax_extension *extension,
                                           ledra_node *node);
/** Writes a node carrying the extension in a text format (CommonMark, plain
 * text, LaTeX, man), on its enter and (for containers) exit events,
 * through renderer->out, cr and blankline; the built-in rendering of the
 * node is skipped, its children are still visited.  A hook that writes a
 * list item calls ledra_renderer_item_marker for the item's marker. */
typedef void (*ledra_common_render_func)(ledra_syntax_extension *extension,
                                         ledra_renderer *renderer,
                                         ledra_node *node,
                                         ledra_event_type ev_type, int options);

/** The list item layout of the renderer's format, for the text render hooks
 * of list items that carry an extension (a task item writes its box after
 * the marker).  Call it on both events of the item, with the renderer the
 * hook was handed:
 *  - entering writes the item's marker exactly as for a built-in item
 *    (CommonMark and plain text: "  - ", "1.  ", "10) "; numbered from
 *    the list's start in the order the items are written, and with the
 *    bullet or delimiter that keeps the list apart from a list of the same
 *    kind just before it), grows the prefix by the marker's width so that
 *    continuation lines line up under the content, and has what follows
 *    escaped as the start of a line;
 *  - exiting shrinks the prefix back and ends the line (with a blank line
 *    in a loose list).
 * Each call costs constant time: items are numbered as they are written,
 * not by counting their previous siblings.  Returns the marker's width in
 * bytes; 0, having written nothing, in a format without item markers (LaTeX
 * and man, whose hooks write their own) or for a NULL argument. */
LEDRA_EXPORT int ledra_renderer_item_marker(ledra_renderer *renderer,
                                            ledra_node *item,
                                            ledra_event_type ev_type);
/** Writes a node carrying the extension, on its enter and (for containers)
 * exit events, by appending to renderer->html; the built-in rendering of the
 * node is skipped, its children are still visited.  options are the
 * renderer's option bits. */
typedef void (*ledra_html_render_func)(ledra_syntax_extension *extension,
                                       ledra_html_renderer *renderer,
                                       ledra_node *node,
                                       ledra_event_type ev_type, int options);
/** Called for each "<" of raw HTML, with the bytes from it to the end of the
 * raw HTML text, when the extension is in the list given to the HTML
 * renderer (and LEDRA_OPT_SAFE is not set): 0 makes the renderer write
 * "&lt;" instead. */
typedef int (*ledra_html_filter_func)(ledra_syntax_extension *extension,
                                      const unsigned char *tag, size_t tag_len);
/** Rewrites the finished document, after inline parsing, footnotes and text
 * merging; attached extensions run in attachment order.  A non-NULL result
 * replaces the document (the hook then frees the old root if it is no
 * longer part of the new one). */
typedef ledra_node *(*ledra_postprocess_func)(ledra_syntax_extension *extension,
                                              ledra_parser *parser,
                                              ledra_node *root);
/** Releases a node's extension payload when the node is freed. */
typedef void (*ledra_opaque_free_func)(ledra_syntax_extension *extension,
                                       ledra_mem *mem, ledra_node *node);
/** Should the CommonMark writer put a backslash before character c?  Asked
 * for the characters of text written under a node that carries the
 * extension (node is the one being written), in every text format, ahead
 * of writing them; the answer must depend on extension, node and c only. */
typedef int (*ledra_commonmark_escape_func)(ledra_syntax_extension *extension,
                                            ledra_node *node, int c);
/** Adds attributes of the extension's own to the XML element of a node
 * carrying the extension, on entering it: each written to xml as
 * ` name="value"`, the value escaped for XML (houdini_escape_html0 does),
 * after the source position and before the built-in attributes.  options
 * are the renderer's option bits.  Lets the XML of a node show what only
 * the extension knows (a table row's missing cells). */
typedef void (*ledra_xml_attributes_func)(ledra_syntax_extension *extension,
                                          ledra_node *node, ledra_strbuf *xml,
                                          int options);

/**< ------------------------------------------------------------------------
 * The extension record
 *
 * Configure an extension before it is attached to any parser or handed to
 * the registry, on one thread; the setters ignore a NULL extension.
 * --------------------------------------------------------------------- */

/** Makes an extension with a copy of name and no hooks.  The record and its
 * name are allocated with the default allocator; the caller owns the
 * result until it hands it to a plug-in. */
LEDRA_EXPORT ledra_syntax_extension *
ledra_syntax_extension_new(const char *name);
/** Releases the private data (through its free function, called with mem,
 * when both are set), the special character list (cells freed with mem),
 * the name and the record.  Pass the default allocator.  Never call it on an
 * extension the registry owns. */
LEDRA_EXPORT void
ledra_syntax_extension_free(ledra_mem *mem, ledra_syntax_extension *extension);
/** Hands out a new node type code of the block (is_inline 0) or inline
 * class, above every code handed out before; LEDRA_NODE_NONE once the
 * class's 14-bit range is used up.  Process-wide and unguarded: call it at
 * start-up, before any thread parses. */
LEDRA_EXPORT ledra_node_type ledra_syntax_extension_add_node(int is_inline);
/** When on, the extension's special characters are also looked through by
 * the built-in emphasis flanking tests, so "*==a==*" is emphasis.  Note:
 * only 1 turns the flag on; any other value turns it off. */
LEDRA_EXPORT void
ledra_syntax_extension_set_emphasis(ledra_syntax_extension *extension,
                                    int emphasis);
/** Sets the hook that tries to start a block (ledra_open_block_func);
 * NULL removes it, as for every hook setter below. */
LEDRA_EXPORT void
ledra_syntax_extension_set_open_block_func(ledra_syntax_extension *extension,
                                           ledra_open_block_func func);
/** Sets the hook that decides whether the extension's open container
 * continues on a line (ledra_match_block_func). */
LEDRA_EXPORT void
ledra_syntax_extension_set_match_block_func(ledra_syntax_extension *extension,
                                            ledra_match_block_func func);
/** Setting match_inline or insert_inline_from_delim makes the extension an
 * inline extension of the parsers it is attached to afterwards. */
LEDRA_EXPORT void
ledra_syntax_extension_set_match_inline_func(ledra_syntax_extension *extension,
                                             ledra_match_inline_func func);
/** Sets the hook that turns a matched pair of the extension's
 * delimiters into nodes (ledra_inline_from_delim_func); see also
 * ledra_syntax_extension_set_match_inline_func. */
LEDRA_EXPORT void ledra_syntax_extension_set_inline_from_delim_func(
    ledra_syntax_extension *extension, ledra_inline_from_delim_func func);
/** The bytes that end text runs so that match_inline sees them, and whose
 * delimiter pairs go to insert_inline_from_delim.  The list's payloads are
 * byte values, not pointers (append (void *)(uintptr_t)'='); the extension
 * owns the cells from then on (a list stored before is not freed). */
LEDRA_EXPORT void ledra_syntax_extension_set_special_inline_chars(
    ledra_syntax_extension *extension, ledra_llist *special_chars);
/** Sets the hook that names the nodes carrying the extension
 * (ledra_get_type_string_func). */
LEDRA_EXPORT void ledra_syntax_extension_set_get_type_string_func(
    ledra_syntax_extension *extension, ledra_get_type_string_func func);
/** Sets the hook that decides what the nodes carrying the extension may
 * contain (ledra_can_contain_func). */
LEDRA_EXPORT void
ledra_syntax_extension_set_can_contain_func(ledra_syntax_extension *extension,
                                            ledra_can_contain_func func);
/** Sets the hook that decides whether a block carrying the extension is
 * parsed for inlines (ledra_contains_inlines_func). */
LEDRA_EXPORT void ledra_syntax_extension_set_contains_inlines_func(
    ledra_syntax_extension *extension, ledra_contains_inlines_func func);
/** Sets the CommonMark render hook (ledra_common_render_func). */
LEDRA_EXPORT void ledra_syntax_extension_set_commonmark_render_func(
    ledra_syntax_extension *extension, ledra_common_render_func func);
/** Sets the plain-text render hook (ledra_common_render_func). */
LEDRA_EXPORT void ledra_syntax_extension_set_plaintext_render_func(
    ledra_syntax_extension *extension, ledra_common_render_func func);
/** Sets the LaTeX render hook (ledra_common_render_func). */
LEDRA_EXPORT void
ledra_syntax_extension_set_latex_render_func(ledra_syntax_extension *extension,
                                             ledra_common_render_func func);
/** Sets the man render hook (ledra_common_render_func). */
LEDRA_EXPORT void
ledra_syntax_extension_set_man_render_func(ledra_syntax_extension *extension,
                                           ledra_common_render_func func);
/** Sets the HTML render hook (ledra_html_render_func). */
LEDRA_EXPORT void
ledra_syntax_extension_set_html_render_func(ledra_syntax_extension *extension,
                                            ledra_html_render_func func);
/** Sets the raw HTML filter (ledra_html_filter_func), which applies
 * when the extension is in the list given to ledra_render_html. */
LEDRA_EXPORT void
ledra_syntax_extension_set_html_filter_func(ledra_syntax_extension *extension,
                                            ledra_html_filter_func func);
/** Sets the hook that rewrites the finished document
 * (ledra_postprocess_func). */
LEDRA_EXPORT void
ledra_syntax_extension_set_postprocess_func(ledra_syntax_extension *extension,
                                            ledra_postprocess_func func);
/** Stores the private data and its free function; the previous data is not
 * released.  Hooks read it with ledra_syntax_extension_get_private; as
 * every parser using the extension shares it, hooks treat it as read-only
 * (or guard it) when parsers run on several threads. */
LEDRA_EXPORT void
ledra_syntax_extension_set_private(ledra_syntax_extension *extension,
                                   void *priv, ledra_free_func free_func);
/** The extension's name (a copy made at creation, owned by the extension);
 * NULL for a NULL extension.  Lets callers that list the registry show what
 * it holds. */
LEDRA_EXPORT const char *
ledra_syntax_extension_get_name(ledra_syntax_extension *extension);
/** The private data; it stays owned by the extension. */
LEDRA_EXPORT void *
ledra_syntax_extension_get_private(ledra_syntax_extension *extension);
/** Sets the hook that releases a node's extension payload when the node
 * is freed (ledra_opaque_free_func). */
LEDRA_EXPORT void
ledra_syntax_extension_set_opaque_free_func(ledra_syntax_extension *extension,
                                            ledra_opaque_free_func func);
/** Sets the hook that tells the CommonMark writer which characters of
 * text to escape (ledra_commonmark_escape_func). */
LEDRA_EXPORT void ledra_syntax_extension_set_commonmark_escape_func(
    ledra_syntax_extension *extension, ledra_commonmark_escape_func func);
/** Sets the hook that adds the extension's attributes to the XML of its
 * nodes (ledra_xml_attributes_func). */
LEDRA_EXPORT void ledra_syntax_extension_set_xml_attributes_func(
    ledra_syntax_extension *extension, ledra_xml_attributes_func func);

/**< ------------------------------------------------------------------------
 * Registry and plug-ins
 *
 * The registry is one process-wide list of extensions, filled by plug-ins
 * and owned by the library until ledra_release_plugins.  None of these
 * functions is guarded: register at start-up, before other threads parse,
 * and release after the last parser and tree using the extensions.
 * --------------------------------------------------------------------- */

/** The plug-in being registered: handed to a registration function only. */
typedef struct ledra_plugin ledra_plugin;
/** A registration function: makes extensions, hands each to
 * ledra_plugin_register_syntax_extension, and returns non-zero on success.
 */
typedef int (*ledra_plugin_init_func)(ledra_plugin *plugin);

/** Runs one registration function.  When it succeeds, the extensions it
 * registered join the registry, in order, after those already there; when
 * it fails (returns 0), every extension it registered is freed and the
 * registry is left as it was.  Running the same function twice registers
 * its extensions twice (lookups find the earlier ones). */
LEDRA_EXPORT void ledra_register_plugin(ledra_plugin_init_func reg_fn);
/** Called by a registration function: the plug-in takes the extension over
 * (the registry owns it once the registration succeeds).  Returns 1; 0 and
 * nothing taken for a NULL argument or an extension already in this
 * plug-in or in the registry. */
LEDRA_EXPORT int
ledra_plugin_register_syntax_extension(ledra_plugin *plugin,
                                       ledra_syntax_extension *extension);
/** Frees every registered extension and empties the registry; plug-ins may
 * be registered again afterwards.  Parsers and trees still using those
 * extensions are left with dangling pointers. */
LEDRA_EXPORT void ledra_release_plugins(void);
/** A new list of every registered extension in registration order, its
 * cells allocated with mem; NULL when the registry is empty.  The caller
 * frees the cells with ledra_llist_free(mem, list); the extensions stay the
 * registry's. */
LEDRA_EXPORT ledra_llist *ledra_list_syntax_extensions(ledra_mem *mem);
/** The first registered extension whose name equals name byte for byte, or
 * NULL.  The registry keeps owning it. */
LEDRA_EXPORT ledra_syntax_extension *
ledra_find_syntax_extension(const char *name);

/**< ------------------------------------------------------------------------
 * Block parser, for callers and block hooks
 *
 * The line-state getters are meaningful while a block hook runs (they
 * describe the line being processed) and, for the line number, in
 * postprocess.  They run on the thread that feeds or finishes the parser.
 * --------------------------------------------------------------------- */

/** Attaches the extension to the parser (appended: attachment order is the
 * order hooks are asked in).  Attach before the first feed of a document.
 * The extension is not copied or owned; attaching it twice makes it appear
 * twice.  Returns 1; 0 for a NULL argument. */
LEDRA_EXPORT int
ledra_parser_attach_syntax_extension(ledra_parser *parser,
                                     ledra_syntax_extension *extension);
/** The attached extensions in attachment order: a list owned by the parser,
 * to read only (it can serve as the extension list of ledra_render_html). */
LEDRA_EXPORT ledra_llist *
ledra_parser_get_syntax_extensions(ledra_parser *parser);

/** The 1-based number of the line being processed (in postprocess: the
 * document's number of lines). */
LEDRA_EXPORT int ledra_parser_get_line_number(ledra_parser *parser);
/** The option bits the parser was made with, for hooks whose syntax
 * depends on them or that parse text of their own the same way. */
LEDRA_EXPORT int ledra_parser_get_options(ledra_parser *parser);
/** The byte position reached in the line. */
LEDRA_EXPORT int ledra_parser_get_offset(ledra_parser *parser);
/** The column reached in the line (0-based; tab stops every 4 columns). */
LEDRA_EXPORT int ledra_parser_get_column(ledra_parser *parser);
/** Byte position of the first byte at or after the offset that is neither
 * space nor tab, as last computed (before each block hook call). */
LEDRA_EXPORT int ledra_parser_get_first_nonspace(ledra_parser *parser);
/** The column of that byte (ledra_parser_get_first_nonspace). */
LEDRA_EXPORT int ledra_parser_get_first_nonspace_column(ledra_parser *parser);
/** Columns from the column reached to the first non-space. */
LEDRA_EXPORT int ledra_parser_get_indent(ledra_parser *parser);
/** 1 when nothing but white space is left on the line from the offset. */
LEDRA_EXPORT int ledra_parser_is_blank(ledra_parser *parser);
/** 1 when the offset stands inside a tab, some of whose columns have been
 * consumed. */
LEDRA_EXPORT int ledra_parser_has_partially_consumed_tab(ledra_parser *parser);
/** The length of the previous line, without its line ending. */
LEDRA_EXPORT int ledra_parser_get_last_line_length(ledra_parser *parser);

/** Advances the parser's position in the line by count columns (columns
 * non-zero; may stop inside a tab) or count bytes.  input is the line a
 * block hook was given; the walk never passes its terminating zero byte. */
LEDRA_EXPORT void ledra_parser_advance_offset(ledra_parser *parser,
                                              const char *input, int count,
                                              int columns);
/** Appends an open block of block_type (a built-in code or one from
 * ledra_syntax_extension_add_node) as the last child of parent on the
 * current line, first closing the blocks that cannot hold it.  Returns the
 * new node, owned by the parser's document; NULL when no open block can
 * hold the type.  For open_block hooks. */
LEDRA_EXPORT ledra_node *ledra_parser_add_child(ledra_parser *parser,
                                                ledra_node *parent,
                                                ledra_node_type block_type,
                                                int start_column);
/** Feeds text as complete lines in the middle of a line being processed,
 * from a block hook; that line's own text is then not added to any block.
 */
LEDRA_EXPORT void ledra_parser_feed_reentrant(ledra_parser *parser,
                                              const char *buffer, size_t len);
/** Replaces, for the parser's next document, the test that decides whether a
 * byte after a backslash is escapable (func returns non-zero for bytes that
 * are; NULL restores the built-in ASCII punctuation test).  Finishing a
 * document clears it again. */
LEDRA_EXPORT void ledra_parser_set_backslash_ispunct_func(ledra_parser *parser,
                                                          int (*func)(int c));
/** Marks (add non-zero) the special characters of the parser's inline
 * extensions, and with their emphasis flag their skip marks, in the
 * parser's own character tables; add 0 gives those characters back their
 * built-in marks (so an extension claiming "*" leaves emphasis working).
 * Finishing a document does both around its inline pass; callers need it
 * only to parse inlines outside ledra_parser_finish.  Touches no state of
 * other parsers. */
LEDRA_EXPORT void
ledra_manage_extensions_special_characters(ledra_parser *parser, int add);

/**< ------------------------------------------------------------------------
 * Inline parser, for match_inline and insert_inline_from_delim hooks
 *
 * The subject is the text of one block being parsed for inlines; these
 * functions read and move its position, and work its delimiter stack.  They
 * are valid only during the hook call that handed out the subject, on that
 * thread, and do not check for NULL.
 * --------------------------------------------------------------------- */

/** The byte at the current position, or 0 at or past the end. */
LEDRA_EXPORT unsigned char
ledra_inline_parser_peek_char(ledra_inline_parser *parser);
/** The byte at position pos of the subject, or 0 outside it. */
LEDRA_EXPORT unsigned char
ledra_inline_parser_peek_at(ledra_inline_parser *parser, int32_t pos);
/** 1 when the position is at or past the end of the subject. */
LEDRA_EXPORT int ledra_inline_parser_is_eof(ledra_inline_parser *parser);
/** Moves the position one byte on. */
LEDRA_EXPORT void
ledra_inline_parser_advance_offset(ledra_inline_parser *parser);
/** The current position, a byte index into the subject. */
LEDRA_EXPORT int32_t
ledra_inline_parser_get_offset(ledra_inline_parser *parser);
/** Sets the position (kept within 0 and the subject's length). */
LEDRA_EXPORT void ledra_inline_parser_set_offset(ledra_inline_parser *parser,
                                                 int32_t offset);
/** The 1-based column of the current position: on a block's first line its
 * source column, on later lines counted from the first byte of that line's
 * text in the block (after the white space the block parser strips). */
LEDRA_EXPORT int32_t
ledra_inline_parser_get_column(ledra_inline_parser *parser);
/** The 1-based source line of the current position. */
LEDRA_EXPORT int32_t ledra_inline_parser_get_line(ledra_inline_parser *parser);
/** The subject's text itself (not a copy), owned by the block being parsed.
 */
LEDRA_EXPORT ledra_chunk *
ledra_inline_parser_get_chunk(ledra_inline_parser *parser);
/** Moves the position on while the byte there is not zero and pred accepts
 * it, and returns a NUL-terminated copy of the bytes passed over.  The copy
 * is allocated with malloc and belongs to the caller, who releases it with
 * free; NULL if that allocation fails (the position has moved all the
 * same). */
LEDRA_EXPORT char *ledra_inline_parser_take_while(ledra_inline_parser *parser,
                                                  int (*pred)(int c));
/** A new text node whose literal is the length bytes of the subject from
 * position offset on, not placed anywhere yet, made with the subject's
 * allocator.  Like the text nodes the inline parser makes, it borrows the
 * bytes from the block being parsed instead of copying them, and takes
 * copies when it leaves the block (ledra.h, tree editing).  Its source
 * position is that of the bytes, which must lie on the subject's current
 * line (as a text run's do).  NULL when the bytes are not all inside the
 * subject. */
LEDRA_EXPORT ledra_node *
ledra_inline_parser_make_text(ledra_inline_parser *parser, int32_t offset,
                              int32_t length);
/** Pushes a delimiter for the run held by the text node inl_text (its
 * literal length is the run's length) on the subject's stack; it becomes
 * the last delimiter.  The stack owns the record. */
LEDRA_EXPORT void
ledra_inline_parser_push_delimiter(ledra_inline_parser *parser, unsigned char c,
                                   int can_open, int can_close,
                                   ledra_node *inl_text);
/** Unlinks the delimiter from the stack and frees it; the text node is left
 * alone.  NULL does nothing. */
LEDRA_EXPORT void
ledra_inline_parser_remove_delimiter(ledra_inline_parser *parser,
                                     ledra_delimiter *delim);
/** The top of the delimiter stack, or NULL; the stack keeps owning it. */
LEDRA_EXPORT ledra_delimiter *
ledra_inline_parser_get_last_delimiter(ledra_inline_parser *parser);
/** Consumes a run of c at the position, like the built-in emphasis scanner,
 * and classifies it by the characters around it: the left- and
 * right-flanking tests, and whether the characters before and after are
 * punctuation (a subject edge counts as a line end).  Note: at most
 * max_delims + 1 bytes are consumed.  Returns the number consumed. */
LEDRA_EXPORT int
ledra_inline_parser_scan_delimiters(ledra_inline_parser *parser, int max_delims,
                                    unsigned char c, int *left_flanking,
                                    int *right_flanking, int *punct_before,
                                    int *punct_after);
/** 1 when an active image opener "![" (image non-zero) or link opener "["
 * (image 0) is open at the position, else 0. */
LEDRA_EXPORT int ledra_inline_parser_in_bracket(ledra_inline_parser *parser,
                                                int image);

/** Takes n bytes off the end of the text at the end of node's children:
 * from the last child backwards, text nodes are shortened (or emptied) until
 * n bytes are gone or a child that is not text is reached.  Emptied nodes
 * stay in the tree.  For inline hooks that take back text already made. */
LEDRA_EXPORT void ledra_node_unput(ledra_node *node, int n);

#ifdef __cplusplus
}
#endif

#endif
