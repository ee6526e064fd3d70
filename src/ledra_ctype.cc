// Locale-independent ASCII character classes.  One 256-entry table maps
// each byte to a class code, so every test is a single load and compare;
// bytes from 0x80 up belong to no class.  The table and the inline tests
// the library itself uses are in ledra_ctype.h.
#include "ledra_ctype.h"
#include "ledra.h"

int ledra_isspace(char c) { return ledra::is_space(c); }

int ledra_ispunct(char c) { return ledra::is_punct(c); }

int ledra_isdigit(char c) { return ledra::is_digit(c); }

int ledra_isalpha(char c) { return ledra::is_alpha(c); }

int ledra_isalnum(char c) { return ledra::is_alnum(c); }
