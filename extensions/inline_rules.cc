// Small byte rules of the inline-level extensions: the task marker at the
// start of a list item and the names the raw-HTML tag filter disarms.
#include "syntax_rules.h"

namespace ledra::extensions {

int32_t task_marker(const unsigned char *text, int32_t length, bool *checked) {
  if (length < 3 || text[0] != '[' || text[2] != ']')
    return 0;
  unsigned char mark = text[1];
  if (mark != ' ' && mark != '\t' && mark != 'x' && mark != 'X')
    return 0;
  if (length > 3) {
    unsigned char after = text[3];
    if (after != ' ' && after != '\t' && after != '\n' && after != '\r')
      return 0;
  }
  *checked = mark == 'x' || mark == 'X';
  return 3;
}

namespace {

constexpr const char *kFilteredTags[] = {"title",    "textarea", "style",
                                         "xmp",      "iframe",   "noembed",
                                         "noframes", "script",   "plaintext"};

constexpr unsigned char S_lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

} // namespace

bool tag_is_filtered(const unsigned char *tag, size_t length) {
  size_t i = 1;
  if (length < 2 || tag[0] != '<')
    return false;
  if (tag[i] == '/')
    i++;
  for (const char *name : kFilteredTags) {
    size_t k = 0;
    while (name[k] && i + k < length &&
           S_lower(tag[i + k]) == (unsigned char)name[k])
      k++;
    if (name[k])
      continue;
    // The name must end there: «<scripts>» is another tag.  A name that
    // runs to the end of the raw text is disarmed too.
    if (i + k == length)
      return true;
    unsigned char after = tag[i + k];
    if (after == '>' || after == '/' || after == ' ' || after == '\t' ||
        after == '\n' || after == '\r' || after == '\f')
      return true;
  }
  return false;
}

} // namespace ledra::extensions
