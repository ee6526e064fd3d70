/*
 * "shortcode": ":name:" stands for a character, for a few known names.
 * Unknown names and lone colons stay text: the hook then leaves the
 * position where it was.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "test_extensions.h"

static const struct {
  const char *name;
  const char *text;
} S_codes[] = {
    {"heart", "\xE2\x99\xA5"}, /* U+2665 */
    {"smile", "\xE2\x98\xBA"}, /* U+263A */
    {"star", "\xE2\x98\x85"},  /* U+2605 */
    {"check", "\xE2\x9C\x93"}, /* U+2713 */
};

static int S_is_name_byte(int c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '+';
}

static const char *S_lookup(const char *name) {
  size_t i;
  for (i = 0; i < sizeof S_codes / sizeof S_codes[0]; i++)
    if (strcmp(S_codes[i].name, name) == 0)
      return S_codes[i].text;
  return NULL;
}

static ledra_node *S_match_inline(ledra_syntax_extension *ext,
                                  ledra_parser *parser, ledra_node *parent,
                                  unsigned char c, ledra_inline_parser *inl) {
  int32_t start = ledra_inline_parser_get_offset(inl);
  const char *text = NULL;
  char *name;
  (void)ext;
  (void)parser;
  (void)parent;
  if (c != ':')
    return NULL;
  ledra_inline_parser_advance_offset(inl);
  name = ledra_inline_parser_take_while(inl, S_is_name_byte);
  if (name && ledra_inline_parser_peek_char(inl) == ':')
    text = S_lookup(name);
  free(name);
  if (!text) {
    ledra_inline_parser_set_offset(inl, start);
    return NULL;
  }
  ledra_inline_parser_advance_offset(inl);
  return test_text_node((const unsigned char *)text, (int)strlen(text));
}

ledra_syntax_extension *test_shortcode_extension_new(void) {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("shortcode");
  ledra_syntax_extension_set_special_inline_chars(
      ext, ledra_llist_append(ledra_get_default_mem_allocator(), NULL,
                              (void *)(uintptr_t)':'));
  ledra_syntax_extension_set_match_inline_func(ext, S_match_inline);
  return ext;
}
