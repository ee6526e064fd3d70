// Locale-independent ASCII character classes.  One 256-entry table maps
// each byte to a class code, so every test is a single load and compare;
// bytes from 0x80 up belong to no class.
#include "ledra.h"

namespace {

enum : unsigned char {
  CLASS_NONE = 0,
  CLASS_SPACE = 1,
  CLASS_PUNCT = 2,
  CLASS_DIGIT = 3,
  CLASS_ALPHA = 4,
};

struct ClassTable {
  unsigned char code[256];
};

constexpr ClassTable S_make_class_table() {
  ClassTable t{};
  for (int c = 0; c < 256; ++c) {
    unsigned char k = CLASS_NONE;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
      k = CLASS_SPACE;
    else if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
             (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E))
      k = CLASS_PUNCT;
    else if (c >= '0' && c <= '9')
      k = CLASS_DIGIT;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      k = CLASS_ALPHA;
    t.code[c] = k;
  }
  return t;
}

constexpr ClassTable ledra_ctype_class = S_make_class_table();

static_assert(ledra_ctype_class.code[0x0B] == CLASS_NONE);
static_assert(ledra_ctype_class.code[0x0C] == CLASS_NONE);
static_assert(ledra_ctype_class.code[0x0D] == CLASS_SPACE);
static_assert(ledra_ctype_class.code[0x7E] == CLASS_PUNCT);
static_assert(ledra_ctype_class.code[0x60] == CLASS_PUNCT);
static_assert(ledra_ctype_class.code[0x37] == CLASS_DIGIT);
static_assert(ledra_ctype_class.code[0x7A] == CLASS_ALPHA);
static_assert(ledra_ctype_class.code[0x7F] == CLASS_NONE);
static_assert(ledra_ctype_class.code[0xC3] == CLASS_NONE);

constexpr int S_count_class(unsigned char k) {
  int n = 0;
  for (unsigned char code : ledra_ctype_class.code)
    n += code == k;
  return n;
}
static_assert(S_count_class(CLASS_SPACE) == 4);
static_assert(S_count_class(CLASS_PUNCT) == 32);
static_assert(S_count_class(CLASS_ALPHA) == 52);

inline unsigned char S_class_of(char c) {
  return ledra_ctype_class.code[static_cast<unsigned char>(c)];
}

} // namespace

int ledra_isspace(char c) { return S_class_of(c) == CLASS_SPACE; }

int ledra_ispunct(char c) { return S_class_of(c) == CLASS_PUNCT; }

int ledra_isdigit(char c) { return S_class_of(c) == CLASS_DIGIT; }

int ledra_isalpha(char c) { return S_class_of(c) == CLASS_ALPHA; }

int ledra_isalnum(char c) {
  unsigned char k = S_class_of(c);
  return k == CLASS_DIGIT || k == CLASS_ALPHA;
}
