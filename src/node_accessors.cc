// What nodes hold, through the interface's getters and setters: the
// caller's data, the texts (literal, string content, URL and title, custom
// texts, info string), heading and list fields, fences, positions, the
// syntax extension, the allocator and an extension type's payload.  A
// node's text and extension live in its payload or in its side record as
// its type keeps them; node_take_text and node_put_text (and the same for
// the extension) move them when the type changes.
#include <stddef.h>
#include <string.h>

#include "chunk.h"
#include "ledra_mem.h"
#include "node.h"
#include "syntax_extension.h"

// Takes the node's text out of wherever its type keeps it, leaving it
// empty there.
ledra_strbuf ledra::node_take_text(ledra_node *node) {
  // Starts as an empty buffer bound to the node's allocator, which is also what the caller gets
  // when a built-in node has no side record.
  ledra_strbuf text = {LEDRA_NODE_MEM(node), ledra_strbuf__initbuf, 0, 0};
  if (ledra::node_holds_lines(node)) {
    ledra_strbuf &lines = ledra::node_lines(node);
    text = lines;
    // The buffer now belongs to the returned value, so the node goes back to the shared initial
    // buffer. Leaving the old pointer here would give the same bytes two owners. The allocator in
    // the node's buffer stays as it was.
    lines.bytes = ledra_strbuf__initbuf;
    lines.capacity = 0;
    lines.length = 0;
  } else if (ledra::node_type_is_extension(node->type)) {
    ledra_extension_node &ext = node->variant.ext;
    // The capacity tells who owns the bytes: above zero, they are the node's own and move out
    // without a copy. With capacity 0, a non-null pointer and length 3, the text is borrowed and
    // those 3 bytes are copied into a new buffer.
    if (ext.text_capacity > 0) {
      text.bytes = ext.text;
      text.capacity = ext.text_capacity;
      text.length = ext.text_length;
    } else if (ext.text) {
      // Borrowed: the parent keeps the bytes, so the text taken is a copy.
      ledra_strbuf_set(&text, ext.text, ext.text_length);
    }
    // Nothing is freed here: owned bytes have moved to the result, and borrowed bytes stay with
    // the parent.
    ext.text = nullptr;
    ext.text_capacity = ext.text_length = 0;
  } else if (ledra_node_extra *extra = ledra::node_extra(node)) {
    text = extra->content;
    extra->content.bytes = ledra_strbuf__initbuf;
    extra->content.capacity = extra->content.length = 0;
  }
  return text;
}

// Gives the node the text (taken from it or made with its allocator),
// where its type keeps it.  An empty text needs no side record.
void ledra::node_put_text(ledra_node *node, const ledra_strbuf &text) {
  // The old text is overwritten, not freed, in each of the branches below, so it has to be taken
  // out with node_take_text before a new one is put in.
  if (ledra::node_holds_lines(node)) {
    ledra::node_lines(node) = text;
  } else if (ledra::node_type_is_extension(node->type)) {
    ledra_extension_node &ext = node->variant.ext;
    // A buffer with no capacity is stored as null. Its bytes point at the shared initial buffer,
    // and a non-null pointer with capacity 0 would later be read as a borrowed text.
    ext.text = text.capacity > 0 ? text.bytes : nullptr;
    ext.text_capacity = text.capacity;
    ext.text_length = text.length;
  } else if (text.capacity > 0) {
    // Reached only with a real allocation. An empty text leaves an existing side record as it is,
    // which is already empty if the text was taken first.
    ledra::node_extra_make(node)->content = text;
  }
}

// The extension that marked the node, taken from it.
ledra_syntax_extension *ledra::node_take_extension(ledra_node *node) {
  // Read before the field is cleared below. The extension flag is not touched here;
  // node_put_extension brings it in line with the new value.
  ledra_syntax_extension *extension = ledra::node_extension(node);
  if (ledra::node_type_is_extension(node->type))
    node->variant.ext.extension = nullptr;
  else if (ledra_node_extra *extra = ledra::node_extra(node))
    extra->extension = nullptr;
  return extension;
}

// Stores the extension where the node's type keeps it. A null extension makes no side record, but
// it does clear the field in a record that already exists.
void ledra::node_put_extension(ledra_node *node, ledra_syntax_extension *ext) {
  if (ledra::node_type_is_extension(node->type))
    node->variant.ext.extension = ext;
  else if (ext || ledra::node_extra(node))
    ledra::node_extra_make(node)->extension = ext;
  // The flag mirrors whether an extension is set, whichever place holds the pointer, so both must
  // change together. Clearing it leaves the node's other flags alone.
  if (ext)
    node->flags |= LEDRA_NODE_FLAG_EXTENSION;
  else
    node->flags &= static_cast<uint8_t>(~LEDRA_NODE_FLAG_EXTENSION);
}

// Null can mean that there is no node, no side record, or a record with no data set.
void *ledra_node_get_user_data(ledra_node *node) {
  ledra_node_extra *extra = node ? ledra::node_extra(node) : nullptr;
  return extra ? extra->user_data : nullptr;
}

// Setting nothing on a node without a side record makes none.
int ledra_node_set_user_data(ledra_node *node, void *user_data) {
  if (!node)
    return 0;
  // Once a record exists, null has to be written too, or the old pointer would remain. The
  // previous data is replaced without calling the free function on it.
  if (user_data || ledra::node_extra(node))
    ledra::node_extra_make(node)->user_data = user_data;
  return 1;
}

int ledra_node_set_user_data_free_func(ledra_node *node,
                                       ledra_free_func free_func) {
  if (!node)
    return 0;
  // Follows the same rule as the data itself: null creates no record but does reset an existing
  // one. Data and function can be set in either order.
  if (free_func || ledra::node_extra(node))
    ledra::node_extra_make(node)->user_data_free_func = free_func;
  return 1;
}

// The chunk that get/set_literal serve for this node, or null.  An open
// code or HTML block has none yet: its payload holds its lines.
static ledra_chunk *S_literal_chunk(ledra_node *node) {
  if (!node || ledra::node_holds_lines(node))
    return nullptr;
  // The table row says whether a built-in type has a literal and where in the payload it is. A
  // type without a row, or whose row names no literal, yields null, so the getter returns null and
  // the setter 0.
  const ledra::node_type_info *row = ledra::builtin_type(node->type);
  return row && row->literal ? ledra::node_chunk(node, row->literal) : nullptr;
}

// Links and images share one payload layout, so a single lookup serves both types and both texts.
static ledra_chunk *S_link_chunk(ledra_node *node, bool title) {
  if (!node ||
      (node->type != LEDRA_NODE_LINK && node->type != LEDRA_NODE_IMAGE))
    return nullptr;
  return title ? &node->variant.link.title : &node->variant.link.url;
}

static ledra_chunk *S_custom_chunk(ledra_node *node, bool on_exit) {
  if (!node || (node->type != LEDRA_NODE_CUSTOM_BLOCK &&
                node->type != LEDRA_NODE_CUSTOM_INLINE))
    return nullptr;
  return on_exit ? &node->variant.custom.on_exit
                 : &node->variant.custom.on_enter;
}

// While the block still holds its lines, the payload is not in its code form, so fence_info can't
// be read or written yet.
static ledra_chunk *S_fence_info_chunk(ledra_node *node) {
  if (!node || node->type != LEDRA_NODE_CODE_BLOCK ||
      ledra::node_holds_lines(node))
    return nullptr;
  return &node->variant.code.fence_info;
}

// The lookups above return null for a missing node or a wrong type, and that null passes through
// here as the getter's result.
static const char *S_get_chunk(ledra_node *node, ledra_chunk *chunk) {
  return chunk ? ledra_chunk_cstr(LEDRA_NODE_MEM(node), chunk) : nullptr;
}

// Turns a failed lookup into the 0 that the setters report; otherwise the text is assigned with
// the node's own allocator.
static int S_set_chunk(ledra_node *node, ledra_chunk *chunk, const char *s) {
  if (!chunk)
    return 0;
  ledra_chunk_assign_cstr(LEDRA_NODE_MEM(node), chunk, s);
  return 1;
}

const char *ledra_node_get_literal(ledra_node *node) {
  return S_get_chunk(node, S_literal_chunk(node));
}

int ledra_node_set_literal(ledra_node *node, const char *content) {
  return S_set_chunk(node, S_literal_chunk(node), content);
}

const char *ledra_node_get_string_content(ledra_node *node) {
  if (!node)
    return nullptr;
  return reinterpret_cast<const char *>(ledra::node_text(node).bytes);
}

int ledra_node_get_string_content_length(ledra_node *node) {
  return node ? ledra::node_text(node).length : 0;
}

int ledra_node_borrow_string_content(ledra_node *node, const char *text,
                                     int length) {
  // A parent is required because the bytes stay with it. Only extension types qualify, since their
  // payload can mark a text as borrowed.
  if (!node || !node->parent || !ledra::node_type_is_extension(node->type) ||
      !text || length < 0)
    return 0;
  // The length does not count the zero byte: for "ab" it is 2 and text[2] must be 0. The string
  // content getter hands out these bytes without a length.
  LEDRA_CHECK(text[length] == 0,
              "a borrowed string content is followed by a zero byte");
  ledra_extension_node &ext = node->variant.ext;
  // Only a text with capacity is the node's to free; an earlier borrowed one is simply dropped.
  if (ext.text_capacity > 0)
    LEDRA_NODE_MEM(node)->free(ext.text);
  ext.text = reinterpret_cast<unsigned char *>(const_cast<char *>(text));
  // Capacity 0 beside a non-null pointer is the mark of a borrowed text, which makes
  // node_take_text copy it instead of handing over the parent's bytes.
  ext.text_capacity = 0;
  ext.text_length = length;
  return 1;
}

int ledra_node_set_string_content(ledra_node *node, const char *content) {
  if (!node)
    return 0;
  // The inline nodes parsed from a borrowed text point into the parent's
  // bytes too: they get copies before the node's text stops being one.
  if (ledra::node_borrows_text(node))
    ledra_node_own(node);
  // Taking the text out, changing it and putting it back lets one path serve all three places
  // where a text can be kept, and lets an owned buffer be reused.
  ledra_strbuf text = ledra::node_take_text(node);
  ledra_strbuf_sets(&text, content);
  ledra::node_put_text(node, text);
  return 1;
}

int ledra_node_get_heading_level(ledra_node *node) {
  if (!node || node->type != LEDRA_NODE_HEADING)
    return 0;
  return node->variant.heading.level;
}

int ledra_node_set_heading_level(ledra_node *node, int level) {
  // Levels run from 1 to 6; a call with 0 or 7 returns 0 and keeps the old level. The getter can
  // therefore use 0 for "not a heading".
  if (!node || node->type != LEDRA_NODE_HEADING || level < 1 || level > 6)
    return 0;
  node->variant.heading.level = level;
  return 1;
}

static bool S_is_list(const ledra_node *node) {
  return node && node->type == LEDRA_NODE_LIST;
}

ledra_list_type ledra_node_get_list_type(ledra_node *node) {
  if (!S_is_list(node))
    return LEDRA_NO_LIST;
  return static_cast<ledra_list_type>(node->variant.list.list_type);
}

int ledra_node_set_list_type(ledra_node *node, ledra_list_type type) {
  // Checked as a plain integer, so that a value outside the enum is refused as well. LEDRA_NO_LIST
  // is refused too: it is only the getter's answer for a node that is not a list.
  const int32_t raw = ledra_enum_argument(type);
  if (!S_is_list(node) ||
      (raw != LEDRA_BULLET_LIST && raw != LEDRA_ORDERED_LIST))
    return 0;
  node->variant.list.list_type = raw;
  return 1;
}

ledra_delim_type ledra_node_get_list_delim(ledra_node *node) {
  if (!S_is_list(node))
    return LEDRA_NO_DELIM;
  return static_cast<ledra_delim_type>(node->variant.list.delim);
}

int ledra_node_set_list_delim(ledra_node *node, ledra_delim_type delim) {
  // As with the list type, only the two real delimiters are accepted, and LEDRA_NO_DELIM can't be
  // stored.
  const int32_t raw = ledra_enum_argument(delim);
  if (!S_is_list(node) ||
      (raw != LEDRA_PERIOD_DELIM && raw != LEDRA_PAREN_DELIM))
    return 0;
  node->variant.list.delim = raw;
  return 1;
}

int ledra_node_get_list_start(ledra_node *node) {
  return S_is_list(node) ? node->variant.list.start : 0;
}

int ledra_node_set_list_start(ledra_node *node, int start) {
  // Zero is a valid start, so a 0 from the getter may be a list's real start or mean that the node
  // is no list.
  if (!S_is_list(node) || start < 0)
    return 0;
  node->variant.list.start = start;
  return 1;
}

int ledra_node_get_list_tight(ledra_node *node) {
  return S_is_list(node) ? node->variant.list.tight : 0;
}

int ledra_node_set_list_tight(ledra_node *node, int tight) {
  if (!S_is_list(node))
    return 0;
  // Only exactly 1 makes the list tight; any other value, such as 2 or -1, stores 0.
  node->variant.list.tight = tight == 1;
  return 1;
}

const char *ledra_node_get_fence_info(ledra_node *node) {
  return S_get_chunk(node, S_fence_info_chunk(node));
}

int ledra_node_set_fence_info(ledra_node *node, const char *info) {
  return S_set_chunk(node, S_fence_info_chunk(node), info);
}

int ledra_node_get_fenced(ledra_node *node, int *length, int *offset,
                          char *character) {
  // On a node that is not a code block the output arguments are left unwritten, so callers should
  // check the result or set them beforehand.
  if (!node || node->type != LEDRA_NODE_CODE_BLOCK)
    return 0;
  // The fence fields sit in the node's shape, not in its payload, so they can be read while the
  // block still holds its lines, unlike the info string.
  const ledra_fence &code = node->shape.code;
  if (length)
    *length = code.fence_length;
  if (offset)
    *offset = code.fence_indent;
  if (character)
    *character = static_cast<char>(code.fence_byte);
  return code.fenced;
}

int ledra_node_set_fenced(ledra_node *node, int fenced, int length, int offset,
                          char character) {
  if (!node || node->type != LEDRA_NODE_CODE_BLOCK)
    return 0;
  ledra_fence &code = node->shape.code;
  code.fenced = static_cast<int8_t>(fenced);
  code.fence_length = static_cast<uint8_t>(length);
  code.fence_indent = static_cast<uint8_t>(offset);
  code.fence_byte = static_cast<unsigned char>(character);
  return 1;
}

const char *ledra_node_get_url(ledra_node *node) {
  return S_get_chunk(node, S_link_chunk(node, false));
}

int ledra_node_set_url(ledra_node *node, const char *url) {
  return S_set_chunk(node, S_link_chunk(node, false), url);
}

const char *ledra_node_get_title(ledra_node *node) {
  return S_get_chunk(node, S_link_chunk(node, true));
}

int ledra_node_set_title(ledra_node *node, const char *title) {
  return S_set_chunk(node, S_link_chunk(node, true), title);
}

const char *ledra_node_get_on_enter(ledra_node *node) {
  return S_get_chunk(node, S_custom_chunk(node, false));
}

int ledra_node_set_on_enter(ledra_node *node, const char *on_enter) {
  return S_set_chunk(node, S_custom_chunk(node, false), on_enter);
}

const char *ledra_node_get_on_exit(ledra_node *node) {
  return S_get_chunk(node, S_custom_chunk(node, true));
}

int ledra_node_set_on_exit(ledra_node *node, const char *on_exit) {
  return S_set_chunk(node, S_custom_chunk(node, true), on_exit);
}

ledra_syntax_extension *ledra_node_get_syntax_extension(ledra_node *node) {
  return node ? ledra::node_extension(node) : nullptr;
}

int ledra_node_set_syntax_extension(ledra_node *node,
                                    ledra_syntax_extension *extension) {
  if (!node)
    return 0;
  // A null extension is accepted and removes the current one along with its flag.
  ledra::node_put_extension(node, extension);
  return 1;
}

int ledra_node_get_start_line(ledra_node *node) {
  return node ? node->start_line : 0;
}

int ledra_node_get_start_column(ledra_node *node) {
  return node ? node->start_column : 0;
}

int ledra_node_get_end_line(ledra_node *node) {
  return node ? node->end_line : 0;
}

int ledra_node_get_end_column(ledra_node *node) {
  return node ? node->end_column : 0;
}

int ledra_node_set_start_position(ledra_node *node, int line, int column) {
  // Both numbers are checked before either is stored, so a refused call leaves the old position
  // whole. Zero is allowed.
  if (!node || line < 0 || column < 0)
    return 0;
  node->start_line = line;
  node->start_column = column;
  return 1;
}

int ledra_node_set_end_position(ledra_node *node, int line, int column) {
  if (!node || line < 0 || column < 0)
    return 0;
  node->end_line = line;
  node->end_column = column;
  // Records that an end position was given, which the numbers alone can't show since zeros are
  // accepted. Setting the start leaves no such mark.
  node->flags |= LEDRA_NODE_FLAG_END_SET;
  return 1;
}

ledra_mem *ledra_node_get_mem(ledra_node *node) {
  return node ? LEDRA_NODE_MEM(node) : nullptr;
}

// An extension type keeps the payload in the node; a built-in type, whose
// payload holds its own fields, in its side record.
void *ledra_node_get_opaque(ledra_node *node) {
  if (!node)
    return nullptr;
  if (ledra::node_type_is_extension(node->type))
    return node->variant.extension_data;
  ledra_node_extra *extra = ledra::node_extra(node);
  return extra ? extra->extension_data : nullptr;
}

int ledra_node_set_opaque(ledra_node *node, void *data) {
  if (!node)
    return 0;
  // An extension type always has room for the pointer, so null is written directly. For a built-in
  // type, null is stored only if a side record exists. The previous payload is overwritten, not
  // released.
  if (ledra::node_type_is_extension(node->type))
    node->variant.extension_data = data;
  else if (data || ledra::node_extra(node))
    ledra::node_extra_make(node)->extension_data = data;
  return 1;
}
