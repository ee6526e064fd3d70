// Shared helpers of the unit tests: a counting allocator that catches
// leaks and frees of foreign blocks, and short ways to parse and render.
#ifndef LEDRA_TEST_SUPPORT_H
#define LEDRA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ledra.h"
#include "ledra_extension.h"

namespace test_support {

// Counts live blocks.  Each block carries a header with a magic word so
// that a free of a block this allocator did not hand out is noticed.
struct counting {
  static inline long live = 0;
  static inline long bad_frees = 0;
  static constexpr size_t kMagic = 0x6c65647261u;
  struct header {
    size_t magic;
    size_t size;
  };
  static void *calloc_(size_t n, size_t size) {
    auto *h = static_cast<header *>(::calloc(1, sizeof(header) + n * size));
    h->magic = kMagic;
    h->size = n * size;
    ++live;
    return h + 1;
  }
  static void *realloc_(void *p, size_t size) {
    if (!p)
      return calloc_(1, size);
    auto *h = static_cast<header *>(p) - 1;
    if (h->magic != kMagic) {
      ++bad_frees;
      return nullptr;
    }
    h = static_cast<header *>(::realloc(h, sizeof(header) + size));
    h->size = size;
    return h + 1;
  }
  static void free_(void *p) {
    if (!p)
      return;
    auto *h = static_cast<header *>(p) - 1;
    if (h->magic != kMagic) {
      ++bad_frees;
      return;
    }
    h->magic = 0;
    --live;
    ::free(h);
  }
  static ledra_mem *mem() {
    static ledra_mem m = {calloc_, realloc_, free_};
    return &m;
  }
};

// A fixture owning a document made with the counting allocator: nodes are
// added under it, and tearing down checks that freeing the document gave
// back every block and freed nothing foreign.
class CountedTree : public ::testing::Test {
protected:
  void SetUp() override {
    live_before = counting::live;
    doc = ledra_node_new_with_mem(LEDRA_NODE_DOCUMENT, counting::mem());
  }
  void TearDown() override {
    ledra_node_free(doc);
    EXPECT_EQ(live_before, counting::live);
    EXPECT_EQ(0, counting::bad_frees);
  }
  // Appends a new node (with a literal, when given) to parent.
  ledra_node *add(ledra_node *parent, ledra_node_type type,
                  const char *literal = nullptr) {
    ledra_node *n = ledra_node_new_with_mem(type, counting::mem());
    if (literal) {
      EXPECT_TRUE(ledra_node_set_literal(n, literal));
    }
    EXPECT_TRUE(ledra_node_append_child(parent, n));
    return n;
  }
  long live_before = 0;
  ledra_node *doc = nullptr;
};

// A fixture with a byte buffer on the counting allocator, for functions
// that append to one.
class BufferOutput : public ::testing::Test {
protected:
  void TearDown() override { ledra_strbuf_free(&buf); }
  // The buffer's contents, after which the buffer is emptied.
  std::string take() {
    std::string s(reinterpret_cast<const char *>(buf.bytes),
                  static_cast<size_t>(buf.length));
    ledra_strbuf_clear(&buf);
    return s;
  }
  static const unsigned char *u(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
  }
  ledra_strbuf buf = {counting::mem(), ledra_strbuf__initbuf, 0, 0};
};

// A renderer's string as a std::string; the renderer's copy is freed with
// the default allocator, as its caller must.
inline std::string take_string(char *rendered) {
  std::string out(rendered);
  ledra_get_default_mem_allocator()->free(rendered);
  return out;
}

// Parses markdown with the given options and returns its XML rendering.
inline std::string xml_of(const std::string &md, int options = 0) {
  ledra_node *doc = ledra_parse_document(md.data(), md.size(), options);
  std::string out = take_string(ledra_render_xml(doc, options));
  ledra_node_free(doc);
  return out;
}

// The shape of the text-format renderers (CommonMark, LaTeX, man, plain
// text).
using text_renderer = char *(*)(ledra_node *root, int options, int width);

// Parses markdown and renders it with render, wrapped at width.
inline std::string text_of(text_renderer render, const std::string &md,
                           int options = 0, int width = 0) {
  ledra_node *doc = ledra_parse_document(md.data(), md.size(), options);
  std::string out = take_string(render(doc, options, width));
  ledra_node_free(doc);
  return out;
}

// The XML rendering without the two header lines and the document element,
// with each element line's indentation reduced by the document's two
// spaces.
inline std::string body_xml_of(const std::string &md, int options = 0) {
  std::string xml = xml_of(md, options);
  std::string out;
  size_t pos = 0;
  int line = 0;
  while (pos < xml.size()) {
    size_t end = xml.find('\n', pos);
    if (end == std::string::npos)
      end = xml.size();
    std::string l = xml.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    if (line <= 3 || l.rfind("</document>", 0) == 0)
      continue;
    // Only element lines carry the document's indentation; the continuation
    // lines of a multi-line literal are left as they are.
    size_t first = l.find_first_not_of(' ');
    bool element = first != std::string::npos && first >= 2 && l[first] == '<';
    out += element ? l.substr(2) : l;
    out += '\n';
  }
  return out;
}

// The bytes of a file, or what could be read of it ("" when it cannot be
// opened): logs of the tools some tests run on the output.
inline std::string read_file(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "rb");
  char buf[4096];
  size_t got;
  while (f && (got = fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, got);
  if (f)
    fclose(f);
  return text;
}

// Parses markdown and returns its HTML rendering.
inline std::string html_of(const std::string &md, int options = 0) {
  return take_string(ledra_markdown_to_html(md.data(), md.size(), options));
}

} // namespace test_support

#endif
