/*
 * ledra: the syntax extension interface.
 *
 * A syntax extension is a record of optional hooks through which outside
 * code adds block syntax, inline syntax, node types and their rendering.
 * Every hook is optional: one left unset is never called and the built-in
 * behaviour applies.  Extensions are shared by reference and must outlive
 * every parser and tree that uses them.  Plain C99.
 */
#ifndef LEDRA_EXTENSION_H
#define LEDRA_EXTENSION_H

#include "ledra.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The inline parser's working state, handed to inline hooks. */
typedef struct ledra_inline_parser ledra_inline_parser;

/* One delimiter run on the inline parser's stack.  Extensions read these
 * fields directly in their insert_inline_from_delim hooks. */
typedef struct ledra_delimiter {
  struct ledra_delimiter *previous; /* older entry, or NULL */
  struct ledra_delimiter *next;     /* newer entry, or NULL */
  ledra_node *text_node;            /* the text node holding the run */
  int32_t length;                   /* run length when pushed; never changes */
  unsigned char delim_char;         /* the delimiter character */
  int32_t can_open;                 /* 0 or 1 */
  int32_t can_close;                /* 0 or 1 */
} ledra_delimiter;

/* How the text renderers' out operation treats the characters it writes.
 * A line feed is always written as a line break, whatever the mode. */
typedef enum ledra_escaping {
  LEDRA_ESCAPE_LITERAL = 0, /* unchanged; the format's outc is not called */
  LEDRA_ESCAPE_NORMAL = 1,  /* running text, escaped as the format needs */
  LEDRA_ESCAPE_TITLE = 2,   /* the text of a link title */
  LEDRA_ESCAPE_URL = 3      /* a link destination */
} ledra_escaping;

/* State of one text-format rendering (CommonMark, LaTeX, man, plain text),
 * handed to the text render hooks.  Hooks write through out, cr and
 * blankline; they may append to prefix on entering a container and must
 * truncate it by the same amount on leaving. */
typedef struct ledra_renderer {
  ledra_mem *allocator;   /* the rendering's allocator */
  ledra_strbuf *buffer;   /* the output */
  ledra_strbuf *prefix;   /* written at the start of every output line */
  int32_t column;         /* characters on the current line, prefix in bytes */
  int32_t width;          /* target width; 0 or less: no wrapping */
  int32_t need_cr;        /* pending: 0 none, 1 end the line, 2 blank line */
  int32_t last_breakable; /* position of the last breakable space; 0: none */
  int begin_line;         /* nothing but the prefix on this line yet */
  int begin_content;      /* at the start of a line's content (digits kept) */
  int no_linebreaks;      /* wrapping is suppressed (headings) */
  int in_tight_list_item; /* blank-line requests become line breaks */
  /* The format's character writer, for every mode but LITERAL; nextc is
   * the byte after the character (0 at the end of the text). */
  void (*outc)(struct ledra_renderer *renderer, ledra_node *node,
               ledra_escaping escape, int32_t c, unsigned char nextc);
  void (*cr)(struct ledra_renderer *renderer);        /* request a line end */
  void (*blankline)(struct ledra_renderer *renderer); /* request a blank line */
  /* Writes NUL-terminated UTF-8 text; wrap allows line breaks at its
   * spaces.  Each invalid UTF-8 sequence is written as U+FFFD. */
  void (*out)(struct ledra_renderer *renderer, ledra_node *node,
              const char *text, int wrap, ledra_escaping escape);
  uint32_t footnote_ix; /* footnote definitions written so far */
} ledra_renderer;

/* State of one HTML rendering, handed to HTML render hooks. */
typedef struct ledra_html_renderer {
  ledra_strbuf *html;             /* the output */
  ledra_node *plain;              /* image whose alt text is being written */
  ledra_llist *filter_extensions; /* extensions with an HTML filter hook */
  uint32_t footnote_ix;           /* footnote definitions entered so far */
  uint32_t written_footnote_ix;   /* last footnote given a back-reference */
  void *opaque;                   /* reserved for extension hooks */
} ledra_html_renderer;

/* Hook types.  Int results: 0 is false, anything else true. */

/* Does the open container, made by this extension, continue on the line? */
typedef int (*ledra_match_block_func)(ledra_syntax_extension *extension,
                                      ledra_parser *parser,
                                      unsigned char *input, int len,
                                      ledra_node *container);
/* Tries to start a block; returns the new container or NULL. indented is 1
 * when the line is indented by more than 3 columns. */
typedef ledra_node *(*ledra_open_block_func)(ledra_syntax_extension *extension,
                                             int indented, ledra_parser *parser,
                                             ledra_node *parent_container,
                                             unsigned char *input, int len);
/* Tries to parse an inline at one of the extension's special characters. */
typedef ledra_node *(*ledra_match_inline_func)(
    ledra_syntax_extension *extension, ledra_parser *parser, ledra_node *parent,
    unsigned char character, ledra_inline_parser *inline_parser);
/* Turns a matched opener/closer pair into nodes; returns where pairing goes
 * on (NULL ends it). */
typedef ledra_delimiter *(*ledra_inline_from_delim_func)(
    ledra_syntax_extension *extension, ledra_parser *parser,
    ledra_inline_parser *inline_parser, ledra_delimiter *opener,
    ledra_delimiter *closer);
typedef const char *(*ledra_get_type_string_func)(
    ledra_syntax_extension *extension, ledra_node *node);
typedef int (*ledra_can_contain_func)(ledra_syntax_extension *extension,
                                      ledra_node *node,
                                      ledra_node_type child_type);
typedef int (*ledra_contains_inlines_func)(ledra_syntax_extension *extension,
                                           ledra_node *node);
typedef void (*ledra_common_render_func)(ledra_syntax_extension *extension,
                                         ledra_renderer *renderer,
                                         ledra_node *node,
                                         ledra_event_type ev_type, int options);
typedef void (*ledra_html_render_func)(ledra_syntax_extension *extension,
                                       ledra_html_renderer *renderer,
                                       ledra_node *node,
                                       ledra_event_type ev_type, int options);
/* Called for each "<" of raw HTML: 0 makes the renderer write "&lt;". */
typedef int (*ledra_html_filter_func)(ledra_syntax_extension *extension,
                                      const unsigned char *tag, size_t tag_len);
/* Rewrites the finished document; a non-NULL result replaces it. */
typedef ledra_node *(*ledra_postprocess_func)(ledra_syntax_extension *extension,
                                              ledra_parser *parser,
                                              ledra_node *root);
/* Releases a node's extension payload. */
typedef void (*ledra_opaque_free_func)(ledra_syntax_extension *extension,
                                       ledra_mem *mem, ledra_node *node);
/* Should the CommonMark writer put a backslash before character c? */
typedef int (*ledra_commonmark_escape_func)(ledra_syntax_extension *extension,
                                            ledra_node *node, int c);

/* The extension record and its setters.  The record and its name are
 * allocated with the default allocator. */
LEDRA_EXPORT ledra_syntax_extension *
ledra_syntax_extension_new(const char *name);
/* Releases the private data (through its free function), the special
 * character list, the name and the record. */
LEDRA_EXPORT void
ledra_syntax_extension_free(ledra_mem *mem, ledra_syntax_extension *extension);
/* Hands out a new node type code of the block (is_inline 0) or inline
 * class; LEDRA_NODE_NONE once the class is full.  Not thread-safe. */
LEDRA_EXPORT ledra_node_type ledra_syntax_extension_add_node(int is_inline);
/* Note: only 1 turns the flag on; any other value turns it off. */
LEDRA_EXPORT void
ledra_syntax_extension_set_emphasis(ledra_syntax_extension *extension,
                                    int emphasis);
LEDRA_EXPORT void
ledra_syntax_extension_set_open_block_func(ledra_syntax_extension *extension,
                                           ledra_open_block_func func);
LEDRA_EXPORT void
ledra_syntax_extension_set_match_block_func(ledra_syntax_extension *extension,
                                            ledra_match_block_func func);
LEDRA_EXPORT void
ledra_syntax_extension_set_match_inline_func(ledra_syntax_extension *extension,
                                             ledra_match_inline_func func);
LEDRA_EXPORT void ledra_syntax_extension_set_inline_from_delim_func(
    ledra_syntax_extension *extension, ledra_inline_from_delim_func func);
/* The list's payloads are byte values, not pointers; the extension owns the
 * cells from then on. */
LEDRA_EXPORT void ledra_syntax_extension_set_special_inline_chars(
    ledra_syntax_extension *extension, ledra_llist *special_chars);
LEDRA_EXPORT void ledra_syntax_extension_set_get_type_string_func(
    ledra_syntax_extension *extension, ledra_get_type_string_func func);
LEDRA_EXPORT void
ledra_syntax_extension_set_can_contain_func(ledra_syntax_extension *extension,
                                            ledra_can_contain_func func);
LEDRA_EXPORT void ledra_syntax_extension_set_contains_inlines_func(
    ledra_syntax_extension *extension, ledra_contains_inlines_func func);
LEDRA_EXPORT void ledra_syntax_extension_set_commonmark_render_func(
    ledra_syntax_extension *extension, ledra_common_render_func func);
LEDRA_EXPORT void ledra_syntax_extension_set_plaintext_render_func(
    ledra_syntax_extension *extension, ledra_common_render_func func);
LEDRA_EXPORT void
ledra_syntax_extension_set_latex_render_func(ledra_syntax_extension *extension,
                                             ledra_common_render_func func);
LEDRA_EXPORT void
ledra_syntax_extension_set_man_render_func(ledra_syntax_extension *extension,
                                           ledra_common_render_func func);
LEDRA_EXPORT void
ledra_syntax_extension_set_html_render_func(ledra_syntax_extension *extension,
                                            ledra_html_render_func func);
LEDRA_EXPORT void
ledra_syntax_extension_set_html_filter_func(ledra_syntax_extension *extension,
                                            ledra_html_filter_func func);
LEDRA_EXPORT void
ledra_syntax_extension_set_postprocess_func(ledra_syntax_extension *extension,
                                            ledra_postprocess_func func);
/* Stores the private data and its free function; the previous data is not
 * released. */
LEDRA_EXPORT void
ledra_syntax_extension_set_private(ledra_syntax_extension *extension,
                                   void *priv, ledra_free_func free_func);
LEDRA_EXPORT void *
ledra_syntax_extension_get_private(ledra_syntax_extension *extension);
LEDRA_EXPORT void
ledra_syntax_extension_set_opaque_free_func(ledra_syntax_extension *extension,
                                            ledra_opaque_free_func func);
LEDRA_EXPORT void ledra_syntax_extension_set_commonmark_escape_func(
    ledra_syntax_extension *extension, ledra_commonmark_escape_func func);

/* Parser services for block hooks. */

/* Feeds text as complete lines while a line is being processed; that
 * line's own text is then not added to any block. */
LEDRA_EXPORT void ledra_parser_feed_reentrant(ledra_parser *parser,
                                              const char *buffer, size_t len);
/* Appends an open block of the given type on the current line, closing
 * parents that cannot hold it. */
LEDRA_EXPORT ledra_node *ledra_parser_add_child(ledra_parser *parser,
                                                ledra_node *parent,
                                                ledra_node_type block_type,
                                                int start_column);
/* Advances the parser's position in the line (input, NUL-terminated) by
 * count columns (columns != 0) or bytes. */
LEDRA_EXPORT void ledra_parser_advance_offset(ledra_parser *parser,
                                              const char *input, int count,
                                              int columns);
/* Marks (add != 0) or unmarks the attached inline extensions' special
 * characters in the inline parser's process-wide tables. */
LEDRA_EXPORT void
ledra_manage_extensions_special_characters(ledra_parser *parser, int add);

#ifdef __cplusplus
}
#endif

#endif
