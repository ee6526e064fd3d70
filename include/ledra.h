/**
 * @file ledra.h
 * @brief ledra: a Markdown parser and renderer with a C interface.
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
 *  - Input never fails: every byte sequence parses into a document, and text
 *    that forms no construct stays literal text.
 *  - Lengths, positions and counts are signed 32-bit integers.  Source
 *    positions are 1-based line numbers and 1-based byte columns.
 *  - Ownership: whoever creates an object frees it with the matching _free.
 *    Every object remembers the allocator it was made with and frees
 *    everything it owns through it.  Strings returned by node getters belong
 *    to the node; strings returned by renderers belong to the caller and are
 *    released with that allocator's free operation.
 *  - Bad arguments: the node, iterator and parser functions accept NULL
 *    (refusing, or returning "none"); the buffer and list functions need
 *    valid, non-NULL arguments unless stated otherwise.
 *  - The process ends only when memory runs out under the default allocator
 *    or a buffer is asked to grow past LEDRA_STRBUF_MAX_SIZE; both write one
 *    line to standard error first.  A renderer's output is the exception: a
 *    renderer whose output would pass that size returns NULL instead.
 *
 * Threads: the library starts no thread and takes no lock.  A parser, a
 * tree, an iterator and a rendering are each used by one thread at a time;
 * separate parsers and trees may be used on separate threads.  Rendering
 * writes into the tree (texts may be copied into their node), so one tree
 * must not be rendered by two threads at once.  Not protected, so to be set
 * up before other threads parse: node types added by extensions, the
 * extension registry and the arena allocator.  The characters that inline
 * extensions claim are marked in tables of each parser of its own, so
 * parsers with the same extensions attached may run on several threads at
 * once (ledra_extension.h).  ledra_markdown_to_html and the default
 * allocator may be called from any number of threads.
 *
 * Option bits are read by different stages: the parser reads
 * LEDRA_OPT_VALIDATE_UTF8, LEDRA_OPT_SMART, LEDRA_OPT_LIBERAL_HTML_TAG and
 * LEDRA_OPT_FOOTNOTES (and LEDRA_OPT_SOURCEPOS, to place inline source
 * positions); the renderers read LEDRA_OPT_SOURCEPOS, LEDRA_OPT_HARDBREAKS,
 * LEDRA_OPT_NOBREAKS, LEDRA_OPT_SAFE and LEDRA_OPT_PRE_LANG.  A bit given to
 * a stage that does not read it does nothing: parsing with LEDRA_OPT_SAFE
 * and rendering without it keeps raw HTML and dangerous URLs.  Give the
 * same word to both unless you mean otherwise.
 */
#ifndef LEDRA_H
#define LEDRA_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/** Marks the library's public symbols; everything else is hidden. */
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

/** The four numbers of the version packed one byte each, most significant
 * first: 0, 28, 3, 12, that is version 0.28.3.12, the number find_package
 * and pkg-config compare. */
#define LEDRA_VERSION 0x001C030C
/** The version string of this header: the same four numbers, with the
 * release tag between the third and the fourth. */
#define LEDRA_VERSION_STRING "0.28.3.ozx.12"

/** Returns LEDRA_VERSION of the library actually linked, which may be newer
 * than the header a program was compiled with. */
LEDRA_EXPORT int ledra_version(void);
/** Returns LEDRA_VERSION_STRING of the library actually linked: a constant
 * string, never to be freed. */
LEDRA_EXPORT const char *ledra_version_string(void);

/* ------------------------------------------------------------------------
 * Option bits
 *
 * One word of option bits is given to the parser and to every renderer.
 * Bits that a component does not test are ignored by it; each bit below
 * names the stage that reads it.
 * --------------------------------------------------------------------- */

/** No option. */
#define LEDRA_OPT_DEFAULT 0
/** Renderers: HTML and XML output carry the source position of block
 * elements.  The parser reads it too, to place the positions of inline
 * nodes that span lines. */
#define LEDRA_OPT_SOURCEPOS (1 << 1)
/** Renderers: soft line breaks render as hard line breaks.  Note: text
 * formats stop wrapping. */
#define LEDRA_OPT_HARDBREAKS (1 << 2)
/** Renderers (HTML): raw HTML is replaced by a comment, and javascript:,
 * vbscript:, file: and (non-image) data: URLs are left empty.  Note: the
 * parser does not read it and the tree keeps the raw HTML, so give the bit
 * to ledra_render_html (ledra_markdown_to_html does so itself). */
#define LEDRA_OPT_SAFE (1 << 3)
/** Renderers: soft line breaks render as spaces.  Note:
 * LEDRA_OPT_HARDBREAKS wins when both are set; text formats stop
 * wrapping. */
#define LEDRA_OPT_NOBREAKS (1 << 4)
/** Parser: every input line is validated and invalid UTF-8 replaced by
 * U+FFFD.  Without it invalid bytes pass through as they are (zero bytes
 * are replaced either way). */
#define LEDRA_OPT_VALIDATE_UTF8 (1 << 9)
/** Parser: straight quotes become curly quotes, "--" and "---" en and em
 * dashes, "..." an ellipsis. */
#define LEDRA_OPT_SMART (1 << 10)
/** Renderers (HTML): code blocks name their language in a lang attribute of
 * \<pre\> instead of a class of \<code\>. */
#define LEDRA_OPT_PRE_LANG (1 << 11)
/** Parser: inline raw HTML is also accepted by the liberal pattern: any
 * text up to the last ">" on the line. */
#define LEDRA_OPT_LIBERAL_HTML_TAG (1 << 12)
/** Parser: footnote definitions ("[^label]: text") and references
 * ("[^label]") are recognised, numbered by first reference and moved to the
 * end of the document; without it they are ordinary text.  Renderers write
 * footnote nodes whether or not they are given the bit. */
#define LEDRA_OPT_FOOTNOTES (1 << 13)

/* ------------------------------------------------------------------------
 * Allocators
 * --------------------------------------------------------------------- */

/** An allocator: three operations with the semantics of the C library's
 * calloc, realloc and free.  Every object keeps a pointer to the record it
 * was made with, so the record must outlive them; the library never copies
 * or frees it.  The library never tests the results for NULL: a custom
 * allocator must not return NULL (end the process instead, as the default
 * one does).  The operations must be safe to call from every thread that
 * uses objects made with the record. */
typedef struct ledra_mem {
  void *(*calloc)(size_t count, size_t size); /**< zeroed count x size bytes */
  void *(*realloc)(void *block, size_t size); /**< block NULL: allocate */
  void (*free)(void *block);                  /**< block from this record */
} ledra_mem;

/** The C library's allocator, used by every function without a mem
 * argument.  On exhausted memory it writes one line to standard error and
 * aborts.  Thread-safe. */
LEDRA_EXPORT ledra_mem *ledra_get_default_mem_allocator(void);

/** A process-wide arena: blocks are carved from large chunks and never freed
 * one by one.  Not thread-safe: one thread at a time may use the arena and
 * everything made with it.  Note: freeing a tree or parser made with it
 * releases no memory; use ledra_arena_reset or push/pop, after which every
 * object made since is invalid. */
LEDRA_EXPORT ledra_mem *ledra_get_arena_mem_allocator(void);
/** Marks the arena so that ledra_arena_pop frees what comes after. Nothing
 * happens while the arena is empty. */
LEDRA_EXPORT void ledra_arena_push(void);
/** Frees every chunk made since the most recent push that is still marked
 * (everything, when there is none).  Returns 0 on an empty arena, else 1. */
LEDRA_EXPORT int ledra_arena_pop(void);
/** Frees the whole arena. */
LEDRA_EXPORT void ledra_arena_reset(void);

/* ------------------------------------------------------------------------
 * Byte buffers, slices and lists
 * --------------------------------------------------------------------- */

/** The zero byte every empty buffer points at.  It is never written with
 * anything but zero and never freed. */
LEDRA_EXPORT extern unsigned char ledra_strbuf__initbuf[];

/** A growable byte buffer, always NUL-terminated.  A buffer can be set up in
 * place without a call: { allocator, ledra_strbuf__initbuf, 0, 0 }. */
typedef struct ledra_strbuf {
  ledra_mem *allocator; /**< allocator for bytes */
  unsigned char *bytes; /**< the contents; ledra_strbuf__initbuf when empty */
  int32_t capacity;     /**< bytes allocated; 0 means nothing is allocated */
  int32_t length;       /**< bytes in use; bytes[length] is always 0 */
} ledra_strbuf;

/** Largest size a buffer may be asked to grow to; beyond it the process
 * ends with a message on standard error (the output of a rendering makes
 * the renderer return NULL instead, see ledra_strbuf_grow). */
#define LEDRA_STRBUF_MAX_SIZE 1073741823

/** Sets buf up empty with the allocator mem and, when initial_size > 0,
 * allocates room for that many bytes.  Release it with ledra_strbuf_free. */
LEDRA_EXPORT void ledra_strbuf_init(ledra_mem *mem, ledra_strbuf *buf,
                                    int32_t initial_size);
/** Makes room for target_size bytes and the terminator (growing by half
 * again).  Note: a target above LEDRA_STRBUF_MAX_SIZE ends the process with
 * a message on standard error, except on the output buffer of a rendering
 * in progress (the buffer render hooks write to): that buffer is left as
 * it is, this and every later write that needs more room are dropped, and
 * the renderer returns NULL.  The same holds for a put or set past the
 * size on that buffer. */
LEDRA_EXPORT void ledra_strbuf_grow(ledra_strbuf *buf, int32_t target_size);
/** Releases the contents and leaves the buffer empty; NULL is allowed. */
LEDRA_EXPORT void ledra_strbuf_free(ledra_strbuf *buf);
/** The number of bytes in use. */
LEDRA_EXPORT int32_t ledra_strbuf_len(const ledra_strbuf *buf);
/** Empties the buffer but keeps its allocation. */
LEDRA_EXPORT void ledra_strbuf_clear(ledra_strbuf *buf);
/** Replaces the contents; len <= 0 or NULL data clears the buffer. */
LEDRA_EXPORT void ledra_strbuf_set(ledra_strbuf *buf, const unsigned char *data,
                                   int32_t len);
/** Replaces the contents with a NUL-terminated string; NULL clears. */
LEDRA_EXPORT void ledra_strbuf_sets(ledra_strbuf *buf, const char *string);
/** Appends len bytes.  Note: data must not point into buf itself when the
 * append may grow it. */
LEDRA_EXPORT void ledra_strbuf_put(ledra_strbuf *buf, const unsigned char *data,
                                   int32_t len);
/** Appends the low byte of c. */
LEDRA_EXPORT void ledra_strbuf_putc(ledra_strbuf *buf, int c);
/** Appends a NUL-terminated string (not NULL) without its terminator. */
LEDRA_EXPORT void ledra_strbuf_puts(ledra_strbuf *buf, const char *string);
/** Copies at most dest_size - 1 bytes into dest and NUL-terminates it. */
LEDRA_EXPORT void ledra_strbuf_copy_cstr(char *dest, int32_t dest_size,
                                         const ledra_strbuf *buf);
/** Exchanges the two buffers, allocators included. */
LEDRA_EXPORT void ledra_strbuf_swap(ledra_strbuf *buf_a, ledra_strbuf *buf_b);
/** Hands the contents to the caller (free them with the buffer's allocator)
 * and leaves the buffer empty.  An empty buffer yields a fresh 1-byte "". */
LEDRA_EXPORT unsigned char *ledra_strbuf_detach(ledra_strbuf *buf);
/** Byte-wise comparison; a proper prefix sorts first. */
LEDRA_EXPORT int ledra_strbuf_cmp(const ledra_strbuf *a, const ledra_strbuf *b);
/** First index >= pos holding c, or -1. */
LEDRA_EXPORT int32_t ledra_strbuf_strchr(const ledra_strbuf *buf, int c,
                                         int32_t pos);
/** Last index <= pos holding c, or -1. */
LEDRA_EXPORT int32_t ledra_strbuf_strrchr(const ledra_strbuf *buf, int c,
                                          int32_t pos);
/** Shortens the contents to len bytes (negative: 0); never lengthens. */
LEDRA_EXPORT void ledra_strbuf_truncate(ledra_strbuf *buf, int32_t len);
/** Removes the first n bytes. */
LEDRA_EXPORT void ledra_strbuf_drop(ledra_strbuf *buf, int32_t n);
/** Removes trailing white space (space, tab, line feed, carriage return). */
LEDRA_EXPORT void ledra_strbuf_rtrim(ledra_strbuf *buf);
/** Removes leading and trailing white space. */
LEDRA_EXPORT void ledra_strbuf_trim(ledra_strbuf *buf);
/** Collapses every run of white space into one space. */
LEDRA_EXPORT void ledra_strbuf_normalize_whitespace(ledra_strbuf *buf);
/** Removes each backslash that stands before an ASCII punctuation byte. */
LEDRA_EXPORT void ledra_strbuf_unescape(ledra_strbuf *buf);

/** A byte slice that owns its bytes (owned = 1) or borrows them from a
 * buffer that lives longer.  Node texts are kept as chunks inside the
 * node; callers see them only through the node getters. */
typedef struct ledra_chunk {
  unsigned char *bytes; /**< first byte; may be NULL when length is 0 */
  int32_t length;       /**< number of bytes */
  int32_t owned;        /**< 1: allocated with the node's allocator */
} ledra_chunk;

/** A singly linked list of opaque payloads; NULL is the empty list. */
typedef struct ledra_llist {
  struct ledra_llist *next; /**< the next cell, or NULL */
  void *payload;            /**< the caller's pointer, never touched */
} ledra_llist;

/** Appends a cell allocated with mem and returns the (possibly new) first
 * cell.  Walks the list, so it suits short lists. */
LEDRA_EXPORT ledra_llist *ledra_llist_append(ledra_mem *mem, ledra_llist *head,
                                             void *payload);
/** Frees every cell, calling free_func(mem, payload) first when given. */
LEDRA_EXPORT void ledra_llist_free_full(ledra_mem *mem, ledra_llist *head,
                                        void (*free_func)(ledra_mem *mem,
                                                          void *payload));
/** Frees every cell and leaves the payloads alone. */
LEDRA_EXPORT void ledra_llist_free(ledra_mem *mem, ledra_llist *head);

/* ------------------------------------------------------------------------
 * Character classes and UTF-8
 *
 * The class tests look at the low eight bits of their argument only and do
 * not depend on the locale.
 * --------------------------------------------------------------------- */

/** Space, tab, line feed, carriage return (not vertical tab or form feed). */
LEDRA_EXPORT int ledra_isspace(char c);
/** The 32 ASCII punctuation characters. */
LEDRA_EXPORT int ledra_ispunct(char c);
/** ASCII letters and digits. */
LEDRA_EXPORT int ledra_isalnum(char c);
/** ASCII digits. */
LEDRA_EXPORT int ledra_isdigit(char c);
/** ASCII letters. */
LEDRA_EXPORT int ledra_isalpha(char c);

/** Appends src to dest with every invalid UTF-8 sequence (and every zero
 * byte) replaced by U+FFFD. */
LEDRA_EXPORT void ledra_utf8proc_check(ledra_strbuf *dest,
                                       const unsigned char *src, int32_t size);
/** Decodes the first code point of str (len < 0: the caller guarantees
 * enough bytes).  Returns its length in bytes, or -1 with *dst = -1. */
LEDRA_EXPORT int ledra_utf8proc_iterate(const unsigned char *str, int32_t len,
                                        int32_t *dst);
/** Appends the UTF-8 encoding of uc.  Note: values that are no code point
 * (negative, or above U+10FFFF) are written as U+FFFD; surrogates and
 * noncharacters are encoded like any other value. */
LEDRA_EXPORT void ledra_utf8proc_encode_char(int32_t uc, ledra_strbuf *buf);
/** Appends the Unicode 9.0 full case folding of str. */
LEDRA_EXPORT void ledra_utf8proc_case_fold(ledra_strbuf *dest,
                                           const unsigned char *str,
                                           int32_t len);
/** Unicode space separators plus tab, line feed, form feed, carriage
 * return. */
LEDRA_EXPORT int ledra_utf8proc_is_space(int32_t uc);
/** ASCII punctuation, and above U+007F the Unicode 7.0 categories P*. */
LEDRA_EXPORT int ledra_utf8proc_is_punctuation(int32_t uc);

/* ------------------------------------------------------------------------
 * Escaping and unescaping
 *
 * All of these append to dest.
 * --------------------------------------------------------------------- */

/** Decodes one character reference from the bytes after an "&".  Returns
 * the bytes consumed (including the ";"), or 0 when none starts there. */
LEDRA_EXPORT int32_t houdini_unescape_ent(ledra_strbuf *dest,
                                          const uint8_t *src, int32_t size);
/** Decodes every character reference of src.  Returns 0, appending nothing,
 * when src holds no "&"; otherwise 1. */
LEDRA_EXPORT int houdini_unescape_html(ledra_strbuf *dest, const uint8_t *src,
                                       int32_t size);
/** As houdini_unescape_html, but always appends (src itself when it holds no
 * "&"). */
LEDRA_EXPORT void houdini_unescape_html_f(ledra_strbuf *dest,
                                          const uint8_t *src, int32_t size);
/** Escapes " & < > for HTML; with secure also ' and /.  Returns 1. */
LEDRA_EXPORT int houdini_escape_html0(ledra_strbuf *dest, const uint8_t *src,
                                      int32_t size, int secure);
/** houdini_escape_html0 with secure = 1. */
LEDRA_EXPORT int houdini_escape_html(ledra_strbuf *dest, const uint8_t *src,
                                     int32_t size);
/** Escapes a URL for a double-quoted attribute: unsafe bytes are
 * percent-encoded, & and ' become character references.  Returns 1. */
LEDRA_EXPORT int houdini_escape_href(ledra_strbuf *dest, const uint8_t *src,
                                     int32_t size);

/* ------------------------------------------------------------------------
 * Document tree
 * --------------------------------------------------------------------- */

/** Node type codes.  Bit 15 is set in every real type, bit 14 in inline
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

/** The kind of a list node. */
typedef enum ledra_list_type {
  LEDRA_NO_LIST = 0,     /**< not a list (getters on other nodes) */
  LEDRA_BULLET_LIST = 1, /**< "-", "+" or "*" items */
  LEDRA_ORDERED_LIST = 2 /**< numbered items */
} ledra_list_type;

/** The delimiter after the numbers of an ordered list. */
typedef enum ledra_delim_type {
  LEDRA_NO_DELIM = 0,     /**< not an ordered list */
  LEDRA_PERIOD_DELIM = 1, /**< "1." */
  LEDRA_PAREN_DELIM = 2   /**< "1)" */
} ledra_delim_type;

/** A node of a document tree: its type, its links to parent, children and
 * siblings, its source position and a payload that depends on the type.
 * Opaque; read and change it through the functions below. */
typedef struct ledra_node ledra_node;
/** A block parser: feed it text, finish it into a document.  Opaque. */
typedef struct ledra_parser ledra_parser;
/** A depth-first walk over a subtree.  Opaque. */
typedef struct ledra_iter ledra_iter;
/** A syntax extension (see ledra_extension.h).  Opaque here. */
typedef struct ledra_syntax_extension ledra_syntax_extension;

/** Hook set with ledra_node_set_user_data_free_func: called with the
 * node's allocator and the node's user data when the node is freed (not
 * when the user data is replaced). */
typedef void (*ledra_free_func)(ledra_mem *mem, void *user_data);

/** Creates a detached node of the given type with the default allocator;
 * free it with ledra_node_free unless it is put into a tree that is freed.
 * A new list is a loose bullet list starting at 0; a new heading has level
 * 1.  Any type code is accepted; a type no renderer knows renders as
 * nothing, and the containment rules decide where it may go. */
LEDRA_EXPORT ledra_node *ledra_node_new(ledra_node_type type);
/** ledra_node_new with the allocator mem; the node and everything put under
 * it use mem. */
LEDRA_EXPORT ledra_node *ledra_node_new_with_mem(ledra_node_type type,
                                                 ledra_mem *mem);
/** Unlinks the node and frees it with its whole subtree. */
LEDRA_EXPORT void ledra_node_free(ledra_node *node);

/** The node's type; LEDRA_NODE_NONE for NULL. */
LEDRA_EXPORT ledra_node_type ledra_node_get_type(ledra_node *node);
/** Changes the type if the node's parent may hold the new type; a node
 * without a parent cannot change type.  Strings of the old type are freed,
 * and so is an extension's payload when the node turns into a built-in
 * type. */
LEDRA_EXPORT int ledra_node_set_type(ledra_node *node, ledra_node_type type);
/** "document", "paragraph", ...; "NONE" for NULL; "<unknown>" for types
 * without a name (an extension may supply one). */
LEDRA_EXPORT const char *ledra_node_get_type_string(ledra_node *node);
/** The next sibling, or NULL. */
LEDRA_EXPORT ledra_node *ledra_node_next(ledra_node *node);
/** The previous sibling, or NULL. */
LEDRA_EXPORT ledra_node *ledra_node_previous(ledra_node *node);
/** The parent, or NULL. */
LEDRA_EXPORT ledra_node *ledra_node_parent(ledra_node *node);
/** The first child, or NULL. */
LEDRA_EXPORT ledra_node *ledra_node_first_child(ledra_node *node);
/** The last child, or NULL. */
LEDRA_EXPORT ledra_node *ledra_node_last_child(ledra_node *node);
/** Whether a child of the given type may go under node. */
LEDRA_EXPORT int ledra_node_can_contain_type(ledra_node *node,
                                             ledra_node_type child_type);

/* Accessors.  Returned strings belong to the node and stay valid until the
 * node is freed or the string replaced; a getter may copy a borrowed text
 * into the node first, which is why a tree is used by one thread at a
 * time.  Setters copy their string and refuse nodes of other types. */

/** The caller's pointer stored in the node (NULL by default). */
LEDRA_EXPORT void *ledra_node_get_user_data(ledra_node *node);
/** Stores a pointer the library never reads; see also the free hook. */
LEDRA_EXPORT int ledra_node_set_user_data(ledra_node *node, void *user_data);
/** Sets the hook that frees the user data when the node is freed. */
LEDRA_EXPORT int ledra_node_set_user_data_free_func(ledra_node *node,
                                                    ledra_free_func free_func);
/** The text of a code block, HTML block, text, code, inline HTML or
 * footnote reference node; NULL for other types. */
LEDRA_EXPORT const char *ledra_node_get_literal(ledra_node *node);
/** Replaces that text (NULL: empty). */
LEDRA_EXPORT int ledra_node_set_literal(ledra_node *node, const char *content);
/** The raw text gathered while parsing (before inline parsing). */
LEDRA_EXPORT const char *ledra_node_get_string_content(ledra_node *node);
/** The length in bytes of that text, or 0 for NULL: constant time, so that
 * a block hook called on every line of a long paragraph need not measure
 * the paragraph. */
LEDRA_EXPORT int ledra_node_get_string_content_length(ledra_node *node);
/** Replaces the raw text; it is parsed only if the node is finished again. */
LEDRA_EXPORT int ledra_node_set_string_content(ledra_node *node,
                                               const char *content);
/** Gives a node of an extension's type a raw text it borrows instead of a
 * copy of its own: length bytes at text, followed by a zero byte, that the
 * node's parent keeps (in its extension payload, say) unchanged for as long
 * as the node is its child.  So a block split into many parts (a table row
 * into its cells) keeps their texts in one allocation.  Note: the library
 * gives the node a copy of the text, and the inline nodes parsed from it
 * copies of theirs, when it leaves that parent (ledra_node_unlink, a
 * placement under another node), when its type or its text is changed, and
 * when the parent's payload is released by a change of the parent's type;
 * ledra_node_own copies it too.  A parent's payload is released before its
 * children are freed, so a release hook of a child must not read its text.
 * Refuses (returns 0) NULL, a node without a parent, a built-in type, a
 * NULL text and a negative length. */
LEDRA_EXPORT int ledra_node_borrow_string_content(ledra_node *node,
                                                  const char *text, int length);
/** A heading's level, 1 to 6; 0 for other nodes. */
LEDRA_EXPORT int ledra_node_get_heading_level(ledra_node *node);
/** Refuses levels outside 1 to 6. */
LEDRA_EXPORT int ledra_node_set_heading_level(ledra_node *node, int level);
/** A list's kind; LEDRA_NO_LIST for other nodes. */
LEDRA_EXPORT ledra_list_type ledra_node_get_list_type(ledra_node *node);
/** Sets a list's kind (bullet or ordered). */
LEDRA_EXPORT int ledra_node_set_list_type(ledra_node *node,
                                          ledra_list_type type);
/** An ordered list's delimiter; LEDRA_NO_DELIM for other nodes. */
LEDRA_EXPORT ledra_delim_type ledra_node_get_list_delim(ledra_node *node);
/** Sets a list's delimiter. */
LEDRA_EXPORT int ledra_node_set_list_delim(ledra_node *node,
                                           ledra_delim_type delim);
/** An ordered list's first number; 0 for other nodes. */
LEDRA_EXPORT int ledra_node_get_list_start(ledra_node *node);
/** Refuses negative numbers. */
LEDRA_EXPORT int ledra_node_set_list_start(ledra_node *node, int start);
/** 1 for a tight list (items not separated by blank lines), else 0. */
LEDRA_EXPORT int ledra_node_get_list_tight(ledra_node *node);
/** Note: only 1 makes the list tight; any other value makes it loose. */
LEDRA_EXPORT int ledra_node_set_list_tight(ledra_node *node, int tight);
/** A code block's info string ("" when none); NULL for other nodes. */
LEDRA_EXPORT const char *ledra_node_get_fence_info(ledra_node *node);
/** Replaces a code block's info string. */
LEDRA_EXPORT int ledra_node_set_fence_info(ledra_node *node, const char *info);
/** Returns 1 for a fenced code block, 0 otherwise, and writes the fence's
 * length, indentation and character when the node is a code block. */
LEDRA_EXPORT int ledra_node_get_fenced(ledra_node *node, int *length,
                                       int *offset, char *character);
/** Sets whether a code block is fenced and its fence's length, indentation
 * and character. */
LEDRA_EXPORT int ledra_node_set_fenced(ledra_node *node, int fenced, int length,
                                       int offset, char character);
/** A link's or image's destination, as parsed (unescaped, not
 * percent-encoded); NULL for other nodes. */
LEDRA_EXPORT const char *ledra_node_get_url(ledra_node *node);
/** Replaces a link's or image's destination.  Note: LEDRA_OPT_SAFE checks
 * it only when rendering. */
LEDRA_EXPORT int ledra_node_set_url(ledra_node *node, const char *url);
/** A link's or image's title ("" when none); NULL for other nodes. */
LEDRA_EXPORT const char *ledra_node_get_title(ledra_node *node);
/** Replaces a link's or image's title. */
LEDRA_EXPORT int ledra_node_set_title(ledra_node *node, const char *title);
/** A custom block's or inline's raw text written on entering it. */
LEDRA_EXPORT const char *ledra_node_get_on_enter(ledra_node *node);
/** Replaces the text written on entering a custom node.  Note: it is
 * written as it stands, even under LEDRA_OPT_SAFE. */
LEDRA_EXPORT int ledra_node_set_on_enter(ledra_node *node,
                                         const char *on_enter);
/** A custom block's or inline's raw text written on leaving it. */
LEDRA_EXPORT const char *ledra_node_get_on_exit(ledra_node *node);
/** Replaces the text written on leaving a custom node. */
LEDRA_EXPORT int ledra_node_set_on_exit(ledra_node *node, const char *on_exit);
/** The extension that made the node, or NULL. */
LEDRA_EXPORT ledra_syntax_extension *
ledra_node_get_syntax_extension(ledra_node *node);
/** Ties the node to an extension, whose hooks then render it; the
 * extension is not owned and must outlive the node. */
LEDRA_EXPORT int
ledra_node_set_syntax_extension(ledra_node *node,
                                ledra_syntax_extension *extension);
/** The line where the node starts (source positions are 0 for nodes made
 * through this interface.  Lines are counted from 1 and stop at INT_MAX
 * (2147483647): in a longer input every line from there on reports that number.
 */
LEDRA_EXPORT int ledra_node_get_start_line(ledra_node *node);
/** The byte column where the node starts, or 0. */
LEDRA_EXPORT int ledra_node_get_start_column(ledra_node *node);
/** The line where the node ends, or 0. */
LEDRA_EXPORT int ledra_node_get_end_line(ledra_node *node);
/** The byte column where the node ends, or 0. */
LEDRA_EXPORT int ledra_node_get_end_column(ledra_node *node);
/** Sets where the node starts: the 1-based line and byte column of its
 * first byte (0 and 0: no position).  Meant for syntax extensions, whose
 * nodes the parser can place only where they are made.  Note: the inline
 * pass counts the columns of a block's text from the block's start
 * column, so moving the start of a block before the document is finished
 * moves the positions of its inlines too.  Refuses NULL and negative
 * numbers. */
LEDRA_EXPORT int ledra_node_set_start_position(ledra_node *node, int line,
                                               int column);
/** Sets where the node ends: the line and byte column of its last byte
 * (0 and 0: no position).  Note: an end set on a block that is still open
 * stays; closing the block does not replace it.  Refuses NULL and
 * negative numbers. */
LEDRA_EXPORT int ledra_node_set_end_position(ledra_node *node, int line,
                                             int column);
/** The allocator the node was created with (and frees what it owns
 * with), or NULL for NULL.  Nodes added to a tree must share it. */
LEDRA_EXPORT ledra_mem *ledra_node_get_mem(ledra_node *node);
/** The payload an extension stored in the node, or NULL (for NULL, and
 * until one is stored). */
LEDRA_EXPORT void *ledra_node_get_opaque(ledra_node *node);
/** Stores an extension's payload in the node: a node of one of its own
 * types, or a built-in node it marked (a heading it gives an id); refuses
 * NULL only.  When the node is freed, a non-NULL payload is handed to the
 * opaque_free_func of the node's extension (if it has one), once; so it is
 * when ledra_node_set_type moves the node between a built-in and an
 * extension type.  A payload replaced here is not released: the caller
 * frees it. */
LEDRA_EXPORT int ledra_node_set_opaque(ledra_node *node, void *data);

/* Tree editing.  Each refuses (returns 0) placements the containment rules
 * forbid, nodes of different allocators, and cycles.  A node that is
 * placed is first unlinked from where it was; the tree it joins owns it.
 * The texts of parsed inline nodes point into the text of the paragraph
 * or heading (or extension block) they were parsed from.  An inline node
 * that a placement or ledra_node_unlink takes out from under that block
 * makes its texts its own (ledra_node_own), so it may outlive the block;
 * a move within the block copies nothing. */

/** Takes the node (with its subtree) out of its tree; the caller then owns
 * it and frees it with ledra_node_free.  An inline node's texts are made
 * its own (ledra_node_own), so it may outlive the block it came from. */
LEDRA_EXPORT void ledra_node_unlink(ledra_node *node);
/** Puts sibling just before node. */
LEDRA_EXPORT int ledra_node_insert_before(ledra_node *node,
                                          ledra_node *sibling);
/** Puts sibling just after node. */
LEDRA_EXPORT int ledra_node_insert_after(ledra_node *node, ledra_node *sibling);
/** Puts newnode in oldnode's place; oldnode is unlinked, not freed. */
LEDRA_EXPORT int ledra_node_replace(ledra_node *oldnode, ledra_node *newnode);
/** Makes child the first child of node. */
LEDRA_EXPORT int ledra_node_prepend_child(ledra_node *node, ledra_node *child);
/** Makes child the last child of node. */
LEDRA_EXPORT int ledra_node_append_child(ledra_node *node, ledra_node *child);
/** Repairs broken back links under node, reporting each repair on out (NULL:
 * silently).  Returns the number of repairs. */
LEDRA_EXPORT int ledra_node_check(ledra_node *node, FILE *out);

/** Merges runs of adjacent text nodes under root. */
LEDRA_EXPORT void ledra_consolidate_text_nodes(ledra_node *root);
/** Makes every string under root owned, so the nodes may outlive the text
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

/** One step of a walk. */
typedef enum ledra_event_type {
  LEDRA_EVENT_NONE = 0,  /**< no step yet */
  LEDRA_EVENT_DONE = 1,  /**< the walk is over */
  LEDRA_EVENT_ENTER = 2, /**< a node is entered (the only event of a leaf) */
  LEDRA_EVENT_EXIT = 3   /**< a container is left, after its children */
} ledra_event_type;

/** Starts a walk over root and its subtree (the tree is not copied, so it
 * must stay alive); free the iterator with ledra_iter_free.  NULL for a
 * NULL root. */
LEDRA_EXPORT ledra_iter *ledra_iter_new(ledra_node *root);
/** Frees the iterator, not the tree. */
LEDRA_EXPORT void ledra_iter_free(ledra_iter *iter);
/** Advances and returns the new event; LEDRA_EVENT_DONE once the root has
 * been left, and from then on. */
LEDRA_EXPORT ledra_event_type ledra_iter_next(ledra_iter *iter);
/** The node of the current step. */
LEDRA_EXPORT ledra_node *ledra_iter_get_node(ledra_iter *iter);
/** The event of the current step. */
LEDRA_EXPORT ledra_event_type ledra_iter_get_event_type(ledra_iter *iter);
/** The root the walk was started on. */
LEDRA_EXPORT ledra_node *ledra_iter_get_root(ledra_iter *iter);
/** Makes (current, event) the current step; the walk continues from it. */
LEDRA_EXPORT void ledra_iter_reset(ledra_iter *iter, ledra_node *current,
                                   ledra_event_type event_type);

/* ------------------------------------------------------------------------
 * Parsing
 * --------------------------------------------------------------------- */

/** Creates a parser with the default allocator.  It reads the parser's
 * option bits (LEDRA_OPT_VALIDATE_UTF8, LEDRA_OPT_SMART,
 * LEDRA_OPT_LIBERAL_HTML_TAG, LEDRA_OPT_FOOTNOTES, LEDRA_OPT_SOURCEPOS)
 * and ignores the rest.  Free it with ledra_parser_free. */
LEDRA_EXPORT ledra_parser *ledra_parser_new(int options);
/** ledra_parser_new with the allocator mem, which the parser and every node
 * it makes use. */
LEDRA_EXPORT ledra_parser *ledra_parser_new_with_mem(int options,
                                                     ledra_mem *mem);
/** Frees the parser and an unfinished document. */
LEDRA_EXPORT void ledra_parser_free(ledra_parser *parser);
/** Feeds a piece of input of any size and any bytes; an incomplete last
 * line waits for the next piece or for ledra_parser_finish.  Pieces may cut
 * anywhere, even inside a CR LF pair or a UTF-8 sequence.  The bytes are
 * copied; buffer may be reused at once. */
LEDRA_EXPORT void ledra_parser_feed(ledra_parser *parser, const char *buffer,
                                    size_t len);
/** Finishes the document (closes the open blocks, parses inline content,
 * numbers footnotes, runs the extensions' post-processing) and returns it,
 * now owned by the caller (ledra_node_free); the parser is then ready for
 * the next document.  Never NULL for a valid parser. */
LEDRA_EXPORT ledra_node *ledra_parser_finish(ledra_parser *parser);
/** Parses a whole buffer with the default allocator; the caller frees the
 * document with ledra_node_free. */
LEDRA_EXPORT ledra_node *ledra_parse_document(const char *buffer, size_t len,
                                              int options);
/** Parses a whole stream with the default allocator; a read error counts as
 * the end of the stream.  The caller frees the document. */
LEDRA_EXPORT ledra_node *ledra_parse_file(FILE *f, int options);
/** Converts Markdown to HTML: parses with options and renders with the same
 * options, so every option bit applies.  Free the result with the default
 * allocator's free operation.  Returns NULL, as the renderers do, when the
 * HTML would pass LEDRA_STRBUF_MAX_SIZE bytes.  Safe to call from any
 * number of threads at once. */
LEDRA_EXPORT char *ledra_markdown_to_html(const char *text, size_t len,
                                          int options);

/* ------------------------------------------------------------------------
 * Rendering
 *
 * Each renderer walks the subtree under root (usually a document, but any
 * node will do) and returns a fresh NUL-terminated UTF-8 string, allocated
 * with the root's allocator (or the one given to a _with_mem variant),
 * which the caller frees with that allocator's free operation.  Renderers
 * read only their own option bits and pass the whole word to extension
 * render hooks.  Node types a renderer does not know render as nothing.
 * Rendering may copy texts into their nodes: do not render one tree from
 * two threads at once.
 *
 * Size: every renderer writes at most a few bytes per byte of the Markdown
 * it renders, plus a few hundred bytes: HTML 32 (64 with
 * LEDRA_OPT_SOURCEPOS), XML 96 (128), CommonMark 16, LaTeX 32, man 16,
 * plain text 8, for any input and any width, with or without the
 * extension pack.  The worst cases are one-byte nesting levels (">" in
 * XML: two indented lines each) and characters a format spells out long
 * (a backslash in LaTeX code).  With the pack, the empty cells that
 * complete a table's short rows come on top: at most 80 bytes of HTML per
 * byte of the table (LaTeX and plain text 24, man 8; the CommonMark and
 * XML writers write none).  One thing the bound leaves out: a
 * reference link repeats its definition's destination and title, so a
 * document that uses one long definition many times is a large tree, and
 * its rendering is as large.
 *
 * Failure: a renderer whose output would pass LEDRA_STRBUF_MAX_SIZE bytes
 * returns NULL, having freed everything it allocated, and writes nothing
 * to standard error.  It is the only failure; every other call returns a
 * string.
 * --------------------------------------------------------------------- */

/** HTML.  Reads LEDRA_OPT_SOURCEPOS, LEDRA_OPT_HARDBREAKS,
 * LEDRA_OPT_NOBREAKS, LEDRA_OPT_SAFE and LEDRA_OPT_PRE_LANG.  extensions:
 * a list of the extensions whose HTML filters apply to raw HTML (NULL:
 * none); the list is only read.  NULL when the output would pass
 * LEDRA_STRBUF_MAX_SIZE bytes. */
LEDRA_EXPORT char *ledra_render_html(ledra_node *root, int options,
                                     ledra_llist *extensions);
/** ledra_render_html with the result allocated with mem. */
LEDRA_EXPORT char *ledra_render_html_with_mem(ledra_node *root, int options,
                                              ledra_llist *extensions,
                                              ledra_mem *mem);
/** XML in the CommonMark XML vocabulary.  Only LEDRA_OPT_SOURCEPOS is
 * tested.  Each level of nesting indents by two spaces, up to 16 levels:
 * deeper elements are indented as the 16th, so the output stays
 * proportional to the tree.  The output is always well-formed XML 1.0:
 * characters XML cannot carry (C0 controls other than tab, line feed and
 * carriage return, U+FFFE, U+FFFF, and bytes that are not UTF-8) are
 * written as U+FFFD.  A node of an extension type is an element of the
 * name its extension gives it, with the attributes the extension's
 * xml_attributes_func writes; one without children and with a string content
 * (a formula, a front matter block) has that text as its content.  NULL
 * when the output would pass LEDRA_STRBUF_MAX_SIZE bytes. */
LEDRA_EXPORT char *ledra_render_xml(ledra_node *root, int options);
/** ledra_render_xml with the result allocated with mem. */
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
 * operation; it is NULL when the output would pass LEDRA_STRBUF_MAX_SIZE
 * bytes.  Note: rendering counts as a change of the tree (the node
 * getters may copy borrowed texts); do not render one tree from two
 * threads at once. */

/** CommonMark text that parses back to an equivalent tree.  Note:
 * LEDRA_OPT_HARDBREAKS turns wrapping off (width is taken as 0), and
 * LEDRA_OPT_SMART makes the writer escape the quotes, hyphens and full
 * stops that a smart reader would otherwise change.  With a width, soft
 * line breaks are written as spaces and may be wrapped anywhere. */
LEDRA_EXPORT char *ledra_render_commonmark(ledra_node *root, int options,
                                           int width);
/** ledra_render_commonmark with the result allocated with mem. */
LEDRA_EXPORT char *ledra_render_commonmark_with_mem(ledra_node *root,
                                                    int options, int width,
                                                    ledra_mem *mem);
/** A LaTeX fragment (no preamble): sectioning commands, quote, itemize,
 * enumerate and verbatim environments.  The output needs the hyperref
 * package (\href, \url, \hyperlink) and graphicx (\includegraphics), and
 * compiles with pdflatex when the fragment is wrapped in a document with
 * \usepackage[utf8]{inputenc}. */
LEDRA_EXPORT char *ledra_render_latex(ledra_node *root, int options, int width);
/** ledra_render_latex with the result allocated with mem. */
LEDRA_EXPORT char *ledra_render_latex_with_mem(ledra_node *root, int options,
                                               int width, ledra_mem *mem);
/** The body of a manual page in roff with the man macros (no .TH header):
 * .SH and .SS for headings, .PP, .IP for list items, .RS/.RE for quotes. */
LEDRA_EXPORT char *ledra_render_man(ledra_node *root, int options, int width);
/** ledra_render_man with the result allocated with mem. */
LEDRA_EXPORT char *ledra_render_man_with_mem(ledra_node *root, int options,
                                             int width, ledra_mem *mem);
/** Plain text: the text of the tree with paragraphs separated by blank
 * lines, list markers and indented list content, code as it is; all other
 * markup is dropped.  Note: LEDRA_OPT_HARDBREAKS turns wrapping off. */
LEDRA_EXPORT char *ledra_render_plaintext(ledra_node *root, int options,
                                          int width);
/** ledra_render_plaintext with the result allocated with mem. */
LEDRA_EXPORT char *ledra_render_plaintext_with_mem(ledra_node *root,
                                                   int options, int width,
                                                   ledra_mem *mem);

#ifdef __cplusplus
}
#endif

#endif
