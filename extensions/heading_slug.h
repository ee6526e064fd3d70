// The rules of heading ids, apart from any tree: the id GitHub makes of a
// heading's text, and the numbering that keeps the ids of a document
// apart.  Tested alone, like the syntax rules.
#ifndef LEDRA_EXTENSIONS_HEADING_SLUG_H
#define LEDRA_EXTENSIONS_HEADING_SLUG_H

#include <stdint.h>

#include "ledra.h"

namespace ledra::extensions {

// Appends to out the id made of a heading's text: lower case, every
// character but letters, marks, numbers, "-" and "_" dropped, each space
// turned into "-".  «Hello, World!» gives «hello-world», «Grüße & Co»
// «grüße--co».  Bytes that are not UTF-8 are dropped.
void append_slug(ledra_strbuf *out, const unsigned char *text, int32_t length);

// Whether an id given from outside can be written as an HTML id and an XML
// attribute: UTF-8 without white space, control characters or the
// noncharacters U+FFFE and U+FFFF.
bool is_valid_id(const char *id);

// The ids of one document, handed out in document order.  The first
// heading of a text keeps its slug; a later one takes the slug with "-1",
// "-2" ... appended, the first that no id handed out before holds: so
// «x», «x», «x-1» give «x», «x-1», «x-1-1», never the same id twice.
// Every id costs a constant number of table steps on average (a hash
// table keyed with a per-process random seed, so that no input can make
// its ids collide on purpose), so numbering is linear in the ids' bytes.
class unique_ids {
public:
  explicit unique_ids(ledra_mem *mem);
  ~unique_ids();
  unique_ids(const unique_ids &) = delete;
  unique_ids &operator=(const unique_ids &) = delete;

  // Replaces the contents of id with the id for a heading whose slug is
  // slug (which may be empty).
  void assign(const unsigned char *slug, int32_t length, ledra_strbuf *id);

private:
  struct entry {
    uint64_t hash;
    int32_t offset; // of the key in keys_; -1 for an empty slot
    int32_t length;
    int32_t next_suffix; // the suffix to try first for this slug
    bool taken;          // an id handed out
  };
  // The entry of the key, made if needed (new entries are not taken).
  int32_t find(const unsigned char *key, int32_t length, uint64_t hash,
               bool make);
  void grow();

  ledra_mem *mem_;
  ledra_strbuf keys_;
  entry *entries_;
  int32_t capacity_; // a power of two
  int32_t used_;
  uint64_t seed_;
};

} // namespace ledra::extensions

#endif
