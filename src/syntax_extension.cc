// Syntax extension records: creation with a copied name, release of the
// private data and special-character list, the hook setters, and the
// hand-out of new node type codes above the built-in ones.
#include <string.h>

#include "ledra_mem.h"
#include "node.h"
#include "syntax_extension.h"

// Builds an extension as a zero-filled heap record whose fields are then filled in one at a time
// by setters and released by a single free function. Zeroing makes every hook start null and
// emphasis start false, so an extension sets just the hooks it needs. The setters store what they
// are given without calling or checking it, and ignore a null extension. Node type codes are
// handed out separately, from two counters that belong to no record and are shared by all
// extensions.
ledra_syntax_extension *ledra_syntax_extension_new(const char *name) {
  ledra_mem *mem = &LEDRA_DEFAULT_MEM_ALLOCATOR;
  auto *ext = static_cast<ledra_syntax_extension *>(
      ledra::mem_calloc(mem, 1, sizeof(ledra_syntax_extension)));
  // A null name is taken as an empty one, so the stored name is a real string either way.
  size_t len = name ? strlen(name) : 0;
  // The extra zeroed byte is the terminator, which is why the copy below moves only len bytes:
  // "abc" takes four bytes and copies three.
  ext->name = static_cast<char *>(ledra::mem_calloc(mem, len + 1, 1));
  if (len > 0)
    memcpy(ext->name, name, len);
  return ext;
}

// The record and its name always come from the default allocator, so they
// go back to it; the private data and list cells use the caller's.
void ledra_syntax_extension_free(ledra_mem *mem,
                                 ledra_syntax_extension *extension) {
  if (!extension)
    return;
  // Runs while the record is still intact, and only with both a function and data present; data
  // stored without a function stays the caller's to release.
  if (extension->free_function && extension->priv)
    extension->free_function(mem, extension->priv);
  // The cells go back to mem, so the list must have been built with the same allocator that is
  // passed here.
  ledra_llist_free(mem, extension->special_inline_chars);
  // The name has to go before the record, because the pointer to it is read from the record.
  LEDRA_DEFAULT_MEM_ALLOCATOR.free(extension->name);
  LEDRA_DEFAULT_MEM_ALLOCATOR.free(extension);
}

// Advances the block or inline counter and returns its new value, so two calls of the same kind
// give consecutive codes: n + 1, then n + 2. Codes are never given back, and the update takes no
// lock.
ledra_node_type ledra_syntax_extension_add_node(int is_inline) {
  ledra_node_type *counter =
      is_inline ? &LEDRA_NODE_LAST_INLINE : &LEDRA_NODE_LAST_BLOCK;
  unsigned value = static_cast<unsigned>(*counter);
  // With all value bits set, adding one would carry into the bits outside the mask, so the counter
  // is left alone and this and later calls of that kind return LEDRA_NODE_NONE.
  if ((value & LEDRA_NODE_VALUE_MASK) == LEDRA_NODE_VALUE_MASK)
    return LEDRA_NODE_NONE;
  *counter = static_cast<ledra_node_type>(value + 1);
  return *counter;
}

// Only exactly 1 turns the flag on; 2 or -1 turns it off, unlike a usual C truth test.
void ledra_syntax_extension_set_emphasis(ledra_syntax_extension *extension,
                                         int emphasis) {
  if (extension)
    extension->emphasis = emphasis == 1;
}

// As with the other hook setters, the last call wins and a null func clears the hook.
void ledra_syntax_extension_set_open_block_func(
    ledra_syntax_extension *extension, ledra_open_block_func func) {
  if (extension)
    extension->open_block = func;
}

void ledra_syntax_extension_set_match_block_func(
    ledra_syntax_extension *extension, ledra_match_block_func func) {
  if (extension)
    extension->match_block = func;
}

void ledra_syntax_extension_set_match_inline_func(
    ledra_syntax_extension *extension, ledra_match_inline_func func) {
  if (extension)
    extension->match_inline = func;
}

void ledra_syntax_extension_set_inline_from_delim_func(
    ledra_syntax_extension *extension, ledra_inline_from_delim_func func) {
  if (extension)
    extension->insert_inline_from_delim = func;
}

// Stores the list itself, not a copy; the record then owns its cells until
// ledra_syntax_extension_free.
void ledra_syntax_extension_set_special_inline_chars(
    ledra_syntax_extension *extension, ledra_llist *special_chars) {
  if (extension)
    extension->special_inline_chars = special_chars;
}

void ledra_syntax_extension_set_get_type_string_func(
    ledra_syntax_extension *extension, ledra_get_type_string_func func) {
  if (extension)
    extension->get_type_string_func = func;
}

void ledra_syntax_extension_set_can_contain_func(
    ledra_syntax_extension *extension, ledra_can_contain_func func) {
  if (extension)
    extension->can_contain_func = func;
}

void ledra_syntax_extension_set_contains_inlines_func(
    ledra_syntax_extension *extension, ledra_contains_inlines_func func) {
  if (extension)
    extension->contains_inlines_func = func;
}

// The four text writers' hooks share one function type, so the compiler will not notice a function
// passed to the wrong one of these setters.
void ledra_syntax_extension_set_commonmark_render_func(
    ledra_syntax_extension *extension, ledra_common_render_func func) {
  if (extension)
    extension->commonmark_render_func = func;
}

void ledra_syntax_extension_set_plaintext_render_func(
    ledra_syntax_extension *extension, ledra_common_render_func func) {
  if (extension)
    extension->plaintext_render_func = func;
}

void ledra_syntax_extension_set_latex_render_func(
    ledra_syntax_extension *extension, ledra_common_render_func func) {
  if (extension)
    extension->latex_render_func = func;
}

void ledra_syntax_extension_set_man_render_func(
    ledra_syntax_extension *extension, ledra_common_render_func func) {
  if (extension)
    extension->man_render_func = func;
}

void ledra_syntax_extension_set_html_render_func(
    ledra_syntax_extension *extension, ledra_html_render_func func) {
  if (extension)
    extension->html_render_func = func;
}

void ledra_syntax_extension_set_html_filter_func(
    ledra_syntax_extension *extension, ledra_html_filter_func func) {
  if (extension)
    extension->html_filter_func = func;
}

void ledra_syntax_extension_set_postprocess_func(
    ledra_syntax_extension *extension, ledra_postprocess_func func) {
  if (extension)
    extension->postprocess_func = func;
}

// Data and release function are replaced together, so a new pointer is never paired with an older
// function. The previous data is not released here.
void ledra_syntax_extension_set_private(ledra_syntax_extension *extension,
                                        void *priv, ledra_free_func free_func) {
  if (!extension)
    return;
  extension->priv = priv;
  extension->free_function = free_func;
}

// The string belongs to the record and is valid until the extension is freed.
const char *ledra_syntax_extension_get_name(ledra_syntax_extension *extension) {
  return extension ? extension->name : nullptr;
}

// Null means either no extension or no private data set.
void *ledra_syntax_extension_get_private(ledra_syntax_extension *extension) {
  return extension ? extension->priv : nullptr;
}

// Independent of the function given to ledra_syntax_extension_set_private: freeing the extension
// does not call this one.
void ledra_syntax_extension_set_opaque_free_func(
    ledra_syntax_extension *extension, ledra_opaque_free_func func) {
  if (extension)
    extension->opaque_free_func = func;
}

void ledra_syntax_extension_set_commonmark_escape_func(
    ledra_syntax_extension *extension, ledra_commonmark_escape_func func) {
  if (extension)
    extension->commonmark_escape_func = func;
}

// No setter reads another field, so this one and the rest may be called in any order.
void ledra_syntax_extension_set_xml_attributes_func(
    ledra_syntax_extension *extension, ledra_xml_attributes_func func) {
  if (extension)
    extension->xml_attributes_func = func;
}
