// The syntax extension record behind the opaque ledra_syntax_extension, and
// ranges over the lists of attached extensions and of their characters.
#ifndef LEDRA_SYNTAX_EXTENSION_H
#define LEDRA_SYNTAX_EXTENSION_H

#include <stdint.h>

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
  ledra_xml_attributes_func xml_attributes_func;
};

namespace ledra {

template <typename T> inline T payload_as(void *payload) {
  return static_cast<T>(payload);
}
template <> inline unsigned char payload_as<unsigned char>(void *payload) {
  return static_cast<unsigned char>(reinterpret_cast<uintptr_t>(payload));
}

// A list read as a range of its payloads, each taken as a T: a pointer
// type, or unsigned char for the lists that hold byte values.
template <typename T> class llist_range {
public:
  class iterator {
  public:
    explicit iterator(ledra_llist *cell) : cell_(cell) {}
    T operator*() const { return payload_as<T>(cell_->payload); }
    iterator &operator++() {
      cell_ = cell_->next;
      return *this;
    }
    bool operator!=(const iterator &other) const {
      return cell_ != other.cell_;
    }

  private:
    ledra_llist *cell_;
  };

  explicit llist_range(ledra_llist *list) : list_(list) {}
  iterator begin() const { return iterator(list_); }
  iterator end() const { return iterator(nullptr); }

private:
  ledra_llist *list_;
};

// for (ledra_syntax_extension *ext : ledra::extensions(list)) ...
inline llist_range<ledra_syntax_extension *> extensions(ledra_llist *list) {
  return llist_range<ledra_syntax_extension *>(list);
}

// The bytes an extension claims as special inline characters.
inline llist_range<unsigned char>
special_chars(const ledra_syntax_extension *ext) {
  return llist_range<unsigned char>(ext->special_inline_chars);
}

} // namespace ledra

#endif
