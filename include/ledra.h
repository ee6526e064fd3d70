/*
 * ledra: a Markdown parser and renderer with a C interface.
 *
 * This header is the library's exported interface: allocators and byte
 * buffers, character classes and UTF-8, the document tree and its iterator,
 * the parser, and the renderers.  It is plain C99 and usable from C++.
 * The syntax extension interface lives in ledra_extension.h.
 *
 * Conventions that hold for every function below:
 *  - Operations that can refuse return 1 for success and 0 for refusal, and a
 *    refusal changes nothing.  Getters return 0, NULL or a "none" value for a
 *    NULL node or a node of the wrong type.  Nothing here prints on refusal.
 *  - Lengths, positions and counts are signed 32-bit integers.  Source
 *    positions are 1-based line numbers and 1-based byte columns.
 *  - Every object remembers the allocator it was made with and frees
 *    everything it owns through it.  Strings returned by renderers belong to
 *    the caller and are released with that allocator's free operation.
 */
#ifndef LEDRA_H
#define LEDRA_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* Marks the library's public symbols; everything else is hidden. */
#if defined(_WIN32)
#define LEDRA_EXPORT
#elif defined(__GNUC__) || defined(__clang__)
#define LEDRA_EXPORT __attribute__((visibility("default")))
#else
#define LEDRA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Version
 * --------------------------------------------------------------------- */

/* The four parts of the version string packed one byte each, most
 * significant first: 0, 28, 3, 12. */
#define LEDRA_VERSION 0x001C030C
#define LEDRA_VERSION_STRING "0.28.3.ozx.12"

/* Returns LEDRA_VERSION of the library actually linked. */
LEDRA_EXPORT int ledra_version(void);
/* Returns LEDRA_VERSION_STRING of the library actually linked. */
LEDRA_EXPORT const char *ledra_version_string(void);

/* ------------------------------------------------------------------------
 * Option bits
 *
 * One word of option bits is given to the parser and to every renderer.
 * Bits that a component does not test are ignored by it.
 * --------------------------------------------------------------------- */

/* No option. */
#define LEDRA_OPT_DEFAULT 0
/* HTML and XML output carry the source position of block elements. */
#define LEDRA_OPT_SOURCEPOS (1 << 1)
/* Soft line breaks render as hard line breaks.  Note: text formats stop
 * wrapping. */
#define LEDRA_OPT_HARDBREAKS (1 << 2)
/* HTML output replaces raw HTML by a comment and leaves javascript:,
 * vbscript:, file: and (non-image) data: URLs empty. */
#define LEDRA_OPT_SAFE (1 << 3)
/* Soft line breaks render as spaces.  Note: LEDRA_OPT_HARDBREAKS wins when
 * both are set. */
#define LEDRA_OPT_NOBREAKS (1 << 4)
/* Every input line is validated and invalid UTF-8 replaced by U+FFFD. */
#define LEDRA_OPT_VALIDATE_UTF8 (1 << 9)
/* Straight quotes become curly quotes, "--" and "---" en and em dashes,
 * "..." an ellipsis. */
#define LEDRA_OPT_SMART (1 << 10)
/* Code blocks name their language in a lang attribute of <pre> instead of a
 * class of <code>. */
#define LEDRA_OPT_PRE_LANG (1 << 11)
/* Inline raw HTML is also accepted by the liberal pattern: any text up to
 * the last ">" on the line. */
#define LEDRA_OPT_LIBERAL_HTML_TAG (1 << 12)
/* Footnote definitions ("[^label]: text") and references ("[^label]") are
 * recognised, numbered by first reference and moved to the end. */
#define LEDRA_OPT_FOOTNOTES (1 << 13)

/* ------------------------------------------------------------------------
 * Allocators
 * --------------------------------------------------------------------- */

/* An allocator: three operations with the semantics of the C library's
 * calloc, realloc and free.  The library never tests their results for
 * NULL; the default allocator ends the process instead of returning NULL. */
typedef struct ledra_mem {
  void *(*calloc)(size_t count, size_t size);
  void *(*realloc)(void *block, size_t size);
  void (*free)(void *block);
} ledra_mem;

/* The C library's allocator.  On exhausted memory it writes one line to
 * standard error and aborts. */
LEDRA_EXPORT ledra_mem *ledra_get_default_mem_allocator(void);

/* A process-wide arena: blocks are carved from large chunks and never freed
 * one by one.  Not thread-safe.  Note: freeing a tree or parser made with it
 * releases no memory; use ledra_arena_reset or push/pop. */
LEDRA_EXPORT ledra_mem *ledra_get_arena_mem_allocator(void);
/* Marks the arena so that ledra_arena_pop frees what comes after. Nothing
 * happens while the arena is empty. */
LEDRA_EXPORT void ledra_arena_push(void);
/* Frees every chunk made since the most recent push that is still marked
 * (everything, when there is none).  Returns 0 on an empty arena, else 1. */
LEDRA_EXPORT int ledra_arena_pop(void);
/* Frees the whole arena. */
LEDRA_EXPORT void ledra_arena_reset(void);

/* ------------------------------------------------------------------------
 * Byte buffers, slices and lists
 * --------------------------------------------------------------------- */

/* The zero byte every empty buffer points at.  It is never written with
 * anything but zero and never freed. */
LEDRA_EXPORT extern unsigned char ledra_strbuf__initbuf[];

/* A growable byte buffer, always NUL-terminated.  A buffer can be set up in
 * place without a call: { allocator, ledra_strbuf__initbuf, 0, 0 }. */
typedef struct ledra_strbuf {
  ledra_mem *allocator; /* allocator for bytes */
  unsigned char *bytes; /* the contents; ledra_strbuf__initbuf when empty */
  int32_t capacity;     /* bytes allocated; 0 means nothing is allocated */
  int32_t length;       /* bytes in use; bytes[length] is always 0 */
} ledra_strbuf;

/* Largest size a buffer may be asked to grow to; beyond it the process
 * ends with a message on standard error. */
#define LEDRA_STRBUF_MAX_SIZE 1073741823

LEDRA_EXPORT void ledra_strbuf_init(ledra_mem *mem, ledra_strbuf *buf,
                                    int32_t initial_size);
LEDRA_EXPORT void ledra_strbuf_grow(ledra_strbuf *buf, int32_t target_size);
/* Releases the contents and leaves the buffer empty; NULL is allowed. */
LEDRA_EXPORT void ledra_strbuf_free(ledra_strbuf *buf);
LEDRA_EXPORT int32_t ledra_strbuf_len(const ledra_strbuf *buf);
/* Empties the buffer but keeps its allocation. */
LEDRA_EXPORT void ledra_strbuf_clear(ledra_strbuf *buf);
/* Replaces the contents; len <= 0 or NULL data clears the buffer. */
LEDRA_EXPORT void ledra_strbuf_set(ledra_strbuf *buf, const unsigned char *data,
                                   int32_t len);
LEDRA_EXPORT void ledra_strbuf_sets(ledra_strbuf *buf, const char *string);
/* Appends len bytes.  Note: data must not point into buf itself when the
 * append may grow it. */
LEDRA_EXPORT void ledra_strbuf_put(ledra_strbuf *buf, const unsigned char *data,
                                   int32_t len);
LEDRA_EXPORT void ledra_strbuf_putc(ledra_strbuf *buf, int c);
LEDRA_EXPORT void ledra_strbuf_puts(ledra_strbuf *buf, const char *string);
/* Copies at most dest_size - 1 bytes into dest and NUL-terminates it. */
LEDRA_EXPORT void ledra_strbuf_copy_cstr(char *dest, int32_t dest_size,
                                         const ledra_strbuf *buf);
LEDRA_EXPORT void ledra_strbuf_swap(ledra_strbuf *buf_a, ledra_strbuf *buf_b);
/* Hands the contents to the caller (free them with the buffer's allocator)
 * and leaves the buffer empty.  An empty buffer yields a fresh 1-byte "". */
LEDRA_EXPORT unsigned char *ledra_strbuf_detach(ledra_strbuf *buf);
/* Byte-wise comparison; a proper prefix sorts first. */
LEDRA_EXPORT int ledra_strbuf_cmp(const ledra_strbuf *a, const ledra_strbuf *b);
/* First index >= pos holding c, or -1. */
LEDRA_EXPORT int32_t ledra_strbuf_strchr(const ledra_strbuf *buf, int c,
                                         int32_t pos);
/* Last index <= pos holding c, or -1. */
LEDRA_EXPORT int32_t ledra_strbuf_strrchr(const ledra_strbuf *buf, int c,
                                          int32_t pos);
LEDRA_EXPORT void ledra_strbuf_truncate(ledra_strbuf *buf, int32_t len);
/* Removes the first n bytes. */
LEDRA_EXPORT void ledra_strbuf_drop(ledra_strbuf *buf, int32_t n);
/* White space here is space, tab, line feed and carriage return. */
LEDRA_EXPORT void ledra_strbuf_rtrim(ledra_strbuf *buf);
LEDRA_EXPORT void ledra_strbuf_trim(ledra_strbuf *buf);
/* Collapses every run of white space into one space. */
LEDRA_EXPORT void ledra_strbuf_normalize_whitespace(ledra_strbuf *buf);
/* Removes each backslash that stands before an ASCII punctuation byte. */
LEDRA_EXPORT void ledra_strbuf_unescape(ledra_strbuf *buf);

/* A byte slice that owns its bytes (owned = 1) or borrows them. */
typedef struct ledra_chunk {
  unsigned char *bytes;
  int32_t length;
  int32_t owned;
} ledra_chunk;

/* A singly linked list of opaque payloads; NULL is the empty list. */
typedef struct ledra_llist {
  struct ledra_llist *next;
  void *payload;
} ledra_llist;

/* Appends a cell and returns the (possibly new) first cell. */
LEDRA_EXPORT ledra_llist *ledra_llist_append(ledra_mem *mem, ledra_llist *head,
                                             void *payload);
/* Frees every cell, calling free_func(mem, payload) first when given. */
LEDRA_EXPORT void ledra_llist_free_full(ledra_mem *mem, ledra_llist *head,
                                        void (*free_func)(ledra_mem *mem,
                                                          void *payload));
/* Frees every cell and leaves the payloads alone. */
LEDRA_EXPORT void ledra_llist_free(ledra_mem *mem, ledra_llist *head);

/* ------------------------------------------------------------------------
 * Character classes and UTF-8
 *
 * The class tests look at the low eight bits of their argument only and do
 * not depend on the locale.
 * --------------------------------------------------------------------- */

/* Space, tab, line feed, carriage return (not vertical tab or form feed). */
LEDRA_EXPORT int ledra_isspace(char c);
/* The 32 ASCII punctuation characters. */
LEDRA_EXPORT int ledra_ispunct(char c);
LEDRA_EXPORT int ledra_isalnum(char c);
LEDRA_EXPORT int ledra_isdigit(char c);
LEDRA_EXPORT int ledra_isalpha(char c);

/* Appends src to dest with every invalid UTF-8 sequence (and every zero
 * byte) replaced by U+FFFD. */
LEDRA_EXPORT void ledra_utf8proc_check(ledra_strbuf *dest,
                                       const unsigned char *src, int32_t size);
/* Decodes the first code point of str (len < 0: the caller guarantees
 * enough bytes).  Returns its length in bytes, or -1 with *dst = -1. */
LEDRA_EXPORT int ledra_utf8proc_iterate(const unsigned char *str, int32_t len,
                                        int32_t *dst);
/* Appends the UTF-8 encoding of uc.  Note: U+FFFE and U+FFFF are written as
 * the single bytes 0xFE and 0xFF; values above U+10FFFF as U+FFFD. */
LEDRA_EXPORT void ledra_utf8proc_encode_char(int32_t uc, ledra_strbuf *buf);
/* Appends the Unicode 9.0 full case folding of str. */
LEDRA_EXPORT void ledra_utf8proc_case_fold(ledra_strbuf *dest,
                                           const unsigned char *str,
                                           int32_t len);
/* Unicode space separators plus tab, line feed, form feed, carriage
 * return. */
LEDRA_EXPORT int ledra_utf8proc_is_space(int32_t uc);
/* ASCII punctuation, and above U+007F the Unicode 7.0 categories P*. */
LEDRA_EXPORT int ledra_utf8proc_is_punctuation(int32_t uc);

/* ------------------------------------------------------------------------
 * Escaping and unescaping
 *
 * All of these append to dest.
 * --------------------------------------------------------------------- */

/* Decodes one character reference from the bytes after an "&".  Returns
 * the bytes consumed (including the ";"), or 0 when none starts there. */
LEDRA_EXPORT int32_t houdini_unescape_ent(ledra_strbuf *dest,
                                          const uint8_t *src, int32_t size);
/* Decodes every character reference of src.  Returns 0, appending nothing,
 * when src holds no "&"; otherwise 1. */
LEDRA_EXPORT int houdini_unescape_html(ledra_strbuf *dest, const uint8_t *src,
                                       int32_t size);
/* As houdini_unescape_html, but always appends (src itself when it holds no
 * "&"). */
LEDRA_EXPORT void houdini_unescape_html_f(ledra_strbuf *dest,
                                          const uint8_t *src, int32_t size);
/* Escapes " & < > for HTML; with secure also ' and /.  Returns 1. */
LEDRA_EXPORT int houdini_escape_html0(ledra_strbuf *dest, const uint8_t *src,
                                      int32_t size, int secure);
/* houdini_escape_html0 with secure = 1. */
LEDRA_EXPORT int houdini_escape_html(ledra_strbuf *dest, const uint8_t *src,
                                     int32_t size);
/* Escapes a URL for a double-quoted attribute: unsafe bytes are
 * percent-encoded, & and ' become character references.  Returns 1. */
LEDRA_EXPORT int houdini_escape_href(ledra_strbuf *dest, const uint8_t *src,
                                     int32_t size);

/* ------------------------------------------------------------------------
 * Document tree
 * --------------------------------------------------------------------- */

/* Node type codes.  Bit 15 is set in every real type, bit 14 in inline
 * types; extensions obtain further codes above the last built-in ones
 * (ledra_syntax_extension_add_node). */
typedef enum ledra_node_type {
  LEDRA_NODE_TYPE_PRESENT = 0x8000,
  LEDRA_NODE_TYPE_BLOCK = LEDRA_NODE_TYPE_PRESENT,
  LEDRA_NODE_TYPE_INLINE = LEDRA_NODE_TYPE_PRESENT | 0x4000,
  LEDRA_NODE_TYPE_MASK = 0xC000,
  LEDRA_NODE_VALUE_MASK = 0x3FFF,

  /* Error status */
  LEDRA_NODE_NONE = 0x0000,

  /* Block types */
  LEDRA_NODE_DOCUMENT = LEDRA_NODE_TYPE_BLOCK | 0x0001,
  LEDRA_NODE_BLOCK_QUOTE = LEDRA_NODE_TYPE_BLOCK | 0x0002,
  LEDRA_NODE_LIST = LEDRA_NODE_TYPE_BLOCK | 0x0003,
  LEDRA_NODE_ITEM = LEDRA_NODE_TYPE_BLOCK | 0x0004,
  LEDRA_NODE_CODE_BLOCK = LEDRA_NODE_TYPE_BLOCK | 0x0005,
  LEDRA_NODE_HTML_BLOCK = LEDRA_NODE_TYPE_BLOCK | 0x0006,
  LEDRA_NODE_CUSTOM_BLOCK = LEDRA_NODE_TYPE_BLOCK | 0x0007,
  LEDRA_NODE_PARAGRAPH = LEDRA_NODE_TYPE_BLOCK | 0x0008,
  LEDRA_NODE_HEADING = LEDRA_NODE_TYPE_BLOCK | 0x0009,
  LEDRA_NODE_THEMATIC_BREAK = LEDRA_NODE_TYPE_BLOCK | 0x000A,
  LEDRA_NODE_FOOTNOTE_DEFINITION = LEDRA_NODE_TYPE_BLOCK | 0x000B,

  /* Inline types */
  LEDRA_NODE_TEXT = LEDRA_NODE_TYPE_INLINE | 0x0001,
  LEDRA_NODE_SOFTBREAK = LEDRA_NODE_TYPE_INLINE | 0x0002,
  LEDRA_NODE_LINEBREAK = LEDRA_NODE_TYPE_INLINE | 0x0003,
  LEDRA_NODE_CODE = LEDRA_NODE_TYPE_INLINE | 0x0004,
  LEDRA_NODE_HTML_INLINE = LEDRA_NODE_TYPE_INLINE | 0x0005,
  LEDRA_NODE_CUSTOM_INLINE = LEDRA_NODE_TYPE_INLINE | 0x0006,
  LEDRA_NODE_EMPH = LEDRA_NODE_TYPE_INLINE | 0x0007,
  LEDRA_NODE_STRONG = LEDRA_NODE_TYPE_INLINE | 0x0008,
  LEDRA_NODE_LINK = LEDRA_NODE_TYPE_INLINE | 0x0009,
  LEDRA_NODE_IMAGE = LEDRA_NODE_TYPE_INLINE | 0x000A,
  LEDRA_NODE_FOOTNOTE_REFERENCE = LEDRA_NODE_TYPE_INLINE | 0x000B
} ledra_node_type;

typedef enum ledra_list_type {
  LEDRA_NO_LIST = 0,
  LEDRA_BULLET_LIST = 1,
  LEDRA_ORDERED_LIST = 2
} ledra_list_type;

typedef enum ledra_delim_type {
  LEDRA_NO_DELIM = 0,
  LEDRA_PERIOD_DELIM = 1, /* "1." */
  LEDRA_PAREN_DELIM = 2   /* "1)" */
} ledra_delim_type;

typedef struct ledra_node ledra_node;
typedef struct ledra_parser ledra_parser;
typedef struct ledra_iter ledra_iter;
typedef struct ledra_syntax_extension ledra_syntax_extension;

/* Called with the node's allocator when a node carrying user data is
 * freed. */
typedef void (*ledra_free_func)(ledra_mem *mem, void *user_data);

/* Creation and release.  A new list is a loose bullet list starting at 0; a
 * new heading has level 1. */
LEDRA_EXPORT ledra_node *ledra_node_new(ledra_node_type type);
LEDRA_EXPORT ledra_node *ledra_node_new_with_mem(ledra_node_type type,
                                                 ledra_mem *mem);
/* Unlinks the node and frees it with its whole subtree. */
LEDRA_EXPORT void ledra_node_free(ledra_node *node);

/* Type and structure. */
LEDRA_EXPORT ledra_node_type ledra_node_get_type(ledra_node *node);
/* Changes the type if the node's parent may hold the new type; a node
 * without a parent cannot change type.  Strings of the old type are freed. */
LEDRA_EXPORT int ledra_node_set_type(ledra_node *node, ledra_node_type type);
/* "document", "paragraph", ...; "NONE" for NULL; "<unknown>" for types
 * without a name (an extension may supply one). */
LEDRA_EXPORT const char *ledra_node_get_type_string(ledra_node *node);
LEDRA_EXPORT ledra_node *ledra_node_next(ledra_node *node);
LEDRA_EXPORT ledra_node *ledra_node_previous(ledra_node *node);
LEDRA_EXPORT ledra_node *ledra_node_parent(ledra_node *node);
LEDRA_EXPORT ledra_node *ledra_node_first_child(ledra_node *node);
LEDRA_EXPORT ledra_node *ledra_node_last_child(ledra_node *node);
/* Whether a child of the given type may go under node. */
LEDRA_EXPORT int ledra_node_can_contain_type(ledra_node *node,
                                             ledra_node_type child_type);

/* Accessors.  Returned strings belong to the node and stay valid until the
 * node is freed or the string replaced.  Setters copy their string. */
LEDRA_EXPORT void *ledra_node_get_user_data(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_user_data(ledra_node *node, void *user_data);
LEDRA_EXPORT int ledra_node_set_user_data_free_func(ledra_node *node,
                                                    ledra_free_func free_func);
/* Code block, HTML block, text, code, inline HTML, footnote reference. */
LEDRA_EXPORT const char *ledra_node_get_literal(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_literal(ledra_node *node, const char *content);
/* The raw text gathered while parsing (before inline parsing). */
LEDRA_EXPORT const char *ledra_node_get_string_content(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_string_content(ledra_node *node,
                                               const char *content);
LEDRA_EXPORT int ledra_node_get_heading_level(ledra_node *node);
/* Refuses levels outside 1 to 6. */
LEDRA_EXPORT int ledra_node_set_heading_level(ledra_node *node, int level);
LEDRA_EXPORT ledra_list_type ledra_node_get_list_type(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_list_type(ledra_node *node,
                                          ledra_list_type type);
LEDRA_EXPORT ledra_delim_type ledra_node_get_list_delim(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_list_delim(ledra_node *node,
                                           ledra_delim_type delim);
LEDRA_EXPORT int ledra_node_get_list_start(ledra_node *node);
/* Refuses negative numbers. */
LEDRA_EXPORT int ledra_node_set_list_start(ledra_node *node, int start);
LEDRA_EXPORT int ledra_node_get_list_tight(ledra_node *node);
/* Note: only 1 makes the list tight; any other value makes it loose. */
LEDRA_EXPORT int ledra_node_set_list_tight(ledra_node *node, int tight);
LEDRA_EXPORT const char *ledra_node_get_fence_info(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_fence_info(ledra_node *node, const char *info);
/* Returns 1 for a fenced code block, 0 otherwise, and writes the fence's
 * length, indentation and character when the node is a code block. */
LEDRA_EXPORT int ledra_node_get_fenced(ledra_node *node, int *length,
                                       int *offset, char *character);
LEDRA_EXPORT int ledra_node_set_fenced(ledra_node *node, int fenced, int length,
                                       int offset, char character);
/* Links and images. */
LEDRA_EXPORT const char *ledra_node_get_url(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_url(ledra_node *node, const char *url);
LEDRA_EXPORT const char *ledra_node_get_title(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_title(ledra_node *node, const char *title);
/* Custom blocks and inlines: raw text written on entering and leaving. */
LEDRA_EXPORT const char *ledra_node_get_on_enter(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_on_enter(ledra_node *node,
                                         const char *on_enter);
LEDRA_EXPORT const char *ledra_node_get_on_exit(ledra_node *node);
LEDRA_EXPORT int ledra_node_set_on_exit(ledra_node *node, const char *on_exit);
LEDRA_EXPORT ledra_syntax_extension *
ledra_node_get_syntax_extension(ledra_node *node);
LEDRA_EXPORT int
ledra_node_set_syntax_extension(ledra_node *node,
                                ledra_syntax_extension *extension);
/* Source positions; 0 for nodes made through this interface. */
LEDRA_EXPORT int ledra_node_get_start_line(ledra_node *node);
LEDRA_EXPORT int ledra_node_get_start_column(ledra_node *node);
LEDRA_EXPORT int ledra_node_get_end_line(ledra_node *node);
LEDRA_EXPORT int ledra_node_get_end_column(ledra_node *node);

/* Tree editing.  Each refuses (returns 0) placements the containment rules
 * forbid, nodes of different allocators, and cycles. */
LEDRA_EXPORT void ledra_node_unlink(ledra_node *node);
LEDRA_EXPORT int ledra_node_insert_before(ledra_node *node,
                                          ledra_node *sibling);
LEDRA_EXPORT int ledra_node_insert_after(ledra_node *node, ledra_node *sibling);
/* Puts newnode in oldnode's place; oldnode is unlinked, not freed. */
LEDRA_EXPORT int ledra_node_replace(ledra_node *oldnode, ledra_node *newnode);
LEDRA_EXPORT int ledra_node_prepend_child(ledra_node *node, ledra_node *child);
LEDRA_EXPORT int ledra_node_append_child(ledra_node *node, ledra_node *child);
/* Repairs broken back links under node, reporting each repair on out (NULL:
 * silently).  Returns the number of repairs. */
LEDRA_EXPORT int ledra_node_check(ledra_node *node, FILE *out);

/* Merges runs of adjacent text nodes under root. */
LEDRA_EXPORT void ledra_consolidate_text_nodes(ledra_node *root);
/* Makes every string under root owned, so the nodes may outlive the text
 * they were parsed from. */
LEDRA_EXPORT void ledra_node_own(ledra_node *root);

/* ------------------------------------------------------------------------
 * Iterator
 *
 * Walks a subtree depth first.  Containers give an ENTER and an EXIT event,
 * leaves (code block, HTML block, thematic break, text, breaks, code,
 * inline HTML) a single ENTER.  At an EXIT event, or at a leaf's ENTER, the
 * current node may be unlinked or freed: the next step is already known.
 * --------------------------------------------------------------------- */

typedef enum ledra_event_type {
  LEDRA_EVENT_NONE = 0,
  LEDRA_EVENT_DONE = 1,
  LEDRA_EVENT_ENTER = 2,
  LEDRA_EVENT_EXIT = 3
} ledra_event_type;

/* NULL for a NULL root. */
LEDRA_EXPORT ledra_iter *ledra_iter_new(ledra_node *root);
LEDRA_EXPORT void ledra_iter_free(ledra_iter *iter);
LEDRA_EXPORT ledra_event_type ledra_iter_next(ledra_iter *iter);
LEDRA_EXPORT ledra_node *ledra_iter_get_node(ledra_iter *iter);
LEDRA_EXPORT ledra_event_type ledra_iter_get_event_type(ledra_iter *iter);
LEDRA_EXPORT ledra_node *ledra_iter_get_root(ledra_iter *iter);
/* Makes (current, event) the current step; the walk continues from it. */
LEDRA_EXPORT void ledra_iter_reset(ledra_iter *iter, ledra_node *current,
                                   ledra_event_type event_type);

/* ------------------------------------------------------------------------
 * Parsing
 * --------------------------------------------------------------------- */

LEDRA_EXPORT ledra_parser *ledra_parser_new(int options);
LEDRA_EXPORT ledra_parser *ledra_parser_new_with_mem(int options,
                                                     ledra_mem *mem);
/* Frees the parser and an unfinished document. */
LEDRA_EXPORT void ledra_parser_free(ledra_parser *parser);
/* Feeds a piece of input of any size; an incomplete last line waits for the
 * next piece or for ledra_parser_finish. */
LEDRA_EXPORT void ledra_parser_feed(ledra_parser *parser, const char *buffer,
                                    size_t len);
/* Returns the document, now owned by the caller (ledra_node_free), and
 * leaves the parser ready for the next document. */
LEDRA_EXPORT ledra_node *ledra_parser_finish(ledra_parser *parser);
/* Parses a whole buffer with the default allocator. */
LEDRA_EXPORT ledra_node *ledra_parse_document(const char *buffer, size_t len,
                                              int options);
/* Parses a whole stream; a read error counts as the end of the stream. */
LEDRA_EXPORT ledra_node *ledra_parse_file(FILE *f, int options);
/* Converts Markdown to HTML.  Free the result with the default allocator's
 * free operation. */
LEDRA_EXPORT char *ledra_markdown_to_html(const char *text, size_t len,
                                          int options);

/* ------------------------------------------------------------------------
 * Rendering
 *
 * Each renderer returns a fresh NUL-terminated string, allocated with the
 * root's allocator (or the one given to a _with_mem variant).
 * --------------------------------------------------------------------- */

/* HTML.  extensions: the extensions whose HTML filters apply to raw HTML
 * (NULL: none). */
LEDRA_EXPORT char *ledra_render_html(ledra_node *root, int options,
                                     ledra_llist *extensions);
LEDRA_EXPORT char *ledra_render_html_with_mem(ledra_node *root, int options,
                                              ledra_llist *extensions,
                                              ledra_mem *mem);
/* XML in the CommonMark XML vocabulary.  Only LEDRA_OPT_SOURCEPOS is
 * tested. */
LEDRA_EXPORT char *ledra_render_xml(ledra_node *root, int options);
LEDRA_EXPORT char *ledra_render_xml_with_mem(ledra_node *root, int options,
                                             ledra_mem *mem);

/* The text formats.  Each writes the tree as lines of text; width is the
 * target line width (0 or less: no wrapping), and lines are broken only at
 * single spaces of text, so a word longer than the width stays whole.
 * The result always ends with a newline ("\n" for an empty document).
 * Invalid UTF-8 in node texts is written as U+FFFD, one per bad sequence.
 * LEDRA_OPT_HARDBREAKS and LEDRA_OPT_NOBREAKS are tested; every option is
 * passed on to extension render hooks.  The result is allocated with the
 * root's allocator (or mem) and freed by the caller with its free
 * operation.  Note: rendering counts as a change of the tree (the node
 * getters may copy borrowed texts); do not render one tree from two
 * threads at once. */

/* CommonMark text that parses back to an equivalent tree.  Note:
 * LEDRA_OPT_HARDBREAKS turns wrapping off (width is taken as 0), and
 * LEDRA_OPT_SMART makes the writer escape the quotes, hyphens and full
 * stops that a smart reader would otherwise change.  With a width, soft
 * line breaks are written as spaces and may be wrapped anywhere. */
LEDRA_EXPORT char *ledra_render_commonmark(ledra_node *root, int options,
                                           int width);
LEDRA_EXPORT char *ledra_render_commonmark_with_mem(ledra_node *root,
                                                    int options, int width,
                                                    ledra_mem *mem);
/* A LaTeX fragment (no preamble): sectioning commands, quote, itemize,
 * enumerate and verbatim environments.  The output needs the hyperref
 * package (\href, \url, \hyperlink) and graphicx (\includegraphics), and
 * compiles with pdflatex when the fragment is wrapped in a document with
 * \usepackage[utf8]{inputenc}. */
LEDRA_EXPORT char *ledra_render_latex(ledra_node *root, int options, int width);
LEDRA_EXPORT char *ledra_render_latex_with_mem(ledra_node *root, int options,
                                               int width, ledra_mem *mem);
/* The body of a manual page in roff with the man macros (no .TH header):
 * .SH and .SS for headings, .PP, .IP for list items, .RS/.RE for quotes. */
LEDRA_EXPORT char *ledra_render_man(ledra_node *root, int options, int width);
LEDRA_EXPORT char *ledra_render_man_with_mem(ledra_node *root, int options,
                                             int width, ledra_mem *mem);
/* Plain text: the text of the tree with paragraphs separated by blank
 * lines, list markers and indented list content, code as it is; all other
 * markup is dropped.  Note: LEDRA_OPT_HARDBREAKS turns wrapping off. */
LEDRA_EXPORT char *ledra_render_plaintext(ledra_node *root, int options,
                                          int width);
LEDRA_EXPORT char *ledra_render_plaintext_with_mem(ledra_node *root,
                                                   int options, int width,
                                                   ledra_mem *mem);

#ifdef __cplusplus
}
#endif

#endif
