// The CommonMark round trip: parse, write as CommonMark, parse that again,
// and compare the HTML of the two trees; then check that writing the second
// tree gives the same text.  Shared by the round-trip tests and the fuzzer.
#ifndef LEDRA_ROUNDTRIP_H
#define LEDRA_ROUNDTRIP_H

#include <string.h>

#include <string>

#include "ledra.h"

namespace roundtrip {

struct result {
  bool same_html = true;
  bool stable = true;
  std::string first, second; // the CommonMark of the two trees
  std::string html1, html2;
};

inline std::string S_take(char *s) {
  std::string out(s);
  ledra_get_default_mem_allocator()->free(s);
  return out;
}

// With a width, wrapping turns spaces into soft line breaks and soft line
// breaks into spaces, which mean the same: the HTML is then compared with
// both written as spaces.
inline result check(const std::string &md, int options, int width) {
  result r;
  const int html_options = options | (width > 0 ? LEDRA_OPT_NOBREAKS : 0);
  ledra_node *doc = ledra_parse_document(md.data(), md.size(), options);
  r.html1 = S_take(ledra_render_html(doc, html_options, nullptr));
  r.first = S_take(ledra_render_commonmark(doc, options, width));
  ledra_node_free(doc);
  ledra_node *again =
      ledra_parse_document(r.first.data(), r.first.size(), options);
  r.html2 = S_take(ledra_render_html(again, html_options, nullptr));
  r.second = S_take(ledra_render_commonmark(again, options, width));
  ledra_node_free(again);
  r.same_html = r.html1 == r.html2;
  r.stable = r.first == r.second;
  return r;
}

} // namespace roundtrip

#endif
