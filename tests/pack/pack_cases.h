// Tables of cases for the pack's extensions: each input gives the HTML it
// must, its tree has no two text nodes side by side, and its CommonMark
// text reads back to the same HTML (and writes the same text again) at
// two widths.
#ifndef LEDRA_TESTS_PACK_CASES_H
#define LEDRA_TESTS_PACK_CASES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledra.h"
#include "ledra_extensions.h"
#include "roundtrip_expect.h"

namespace pack_cases {

// Whether two text nodes stand side by side anywhere under root: the
// parser merges them, with the extensions' hooks as without.
inline bool has_adjacent_texts(ledra_node *root) {
  for (ledra_node *n = ledra_node_first_child(root); n;
       n = ledra_node_next(n)) {
    ledra_node *next = ledra_node_next(n);
    if (ledra_node_get_type(n) == LEDRA_NODE_TEXT && next &&
        ledra_node_get_type(next) == LEDRA_NODE_TEXT)
      return true;
    if (has_adjacent_texts(n))
      return true;
  }
  return false;
}

struct html_case {
  const char *name;
  const char *markdown;
  const char *html;
};

inline void check(const std::vector<html_case> &cases,
                  roundtrip::attach_func attach, int options = 0) {
  for (const auto &c : cases) {
    roundtrip::parsed p(c.markdown, options, attach);
    EXPECT_EQ(p.html(options), c.html) << c.name << "\n" << c.markdown;
    EXPECT_FALSE(has_adjacent_texts(p.doc)) << c.name << "\n" << c.markdown;
#ifdef LEDRA_EXTENSIONS_TEXT_FORMATS
    roundtrip::expect(c.markdown, c.name, {0, 20}, {options}, attach);
#endif
  }
}

// The HTML of md parsed with the attached extensions.
inline std::string html(const std::string &md, roundtrip::attach_func attach,
                        int options = 0) {
  roundtrip::parsed p(md, options, attach);
  return p.html(options);
}

// A text format of md parsed with the attached extensions.
inline std::string render(const std::string &md, roundtrip::attach_func attach,
                          char *(*format)(ledra_node *, int, int),
                          int options = 0, int width = 0) {
  roundtrip::parsed p(md, options, attach);
  return roundtrip::S_take(format(p.doc, options, width));
}

inline std::string xml(const std::string &md, roundtrip::attach_func attach,
                       int options = 0) {
  roundtrip::parsed p(md, options, attach);
  return roundtrip::S_take(ledra_render_xml(p.doc, options));
}

} // namespace pack_cases

#endif
