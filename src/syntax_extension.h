// The syntax extension record behind the opaque ledra_syntax_extension.
#ifndef LEDRA_SYNTAX_EXTENSION_H
#define LEDRA_SYNTAX_EXTENSION_H

#include "ledra.h"
#include "ledra_extension.h"

struct ledra_syntax_extension {
  ledra_match_block_func match_block;
  ledra_open_block_func open_block;
  ledra_match_inline_func match_inline;
  ledra_inline_from_delim_func insert_inline_from_delim;
  ledra_llist *special_inline_chars; // payloads are byte values
  char *name;
  void *priv;
  bool emphasis;
  ledra_free_func free_function;
  ledra_get_type_string_func get_type_string_func;
  ledra_can_contain_func can_contain_func;
  ledra_contains_inlines_func contains_inlines_func;
  ledra_common_render_func commonmark_render_func;
  ledra_common_render_func plaintext_render_func;
  ledra_common_render_func latex_render_func;
  ledra_common_render_func man_render_func;
  ledra_html_render_func html_render_func;
  ledra_html_filter_func html_filter_func;
  ledra_postprocess_func postprocess_func;
  ledra_opaque_free_func opaque_free_func;
  ledra_commonmark_escape_func commonmark_escape_func;
};

#endif
