// The CommonMark round trip: parse, write as CommonMark, parse that again,
// and compare the HTML of the two trees; then check that writing the second
// tree gives the same text.  Shared by the round-trip tests and the fuzzer.
#ifndef LEDRA_ROUNDTRIP_H
#define LEDRA_ROUNDTRIP_H

#include <string.h>

#include <string>

#include "ledra.h"
#include "ledra_extension.h"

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

// Attaches syntax extensions to a new parser (the pack's
// ledra_extensions_attach_all, say); both trees are parsed with them and
// their HTML filters apply.
using attach_func = void (*)(ledra_parser *parser);

struct parsed {
  ledra_parser *parser;
  ledra_node *doc;
  parsed(const std::string &md, int options, attach_func attach) {
    parser = ledra_parser_new(options);
    if (attach)
      attach(parser);
    ledra_parser_feed(parser, md.data(), md.size());
    doc = ledra_parser_finish(parser);
  }
  ~parsed() {
    ledra_node_free(doc);
    ledra_parser_free(parser);
  }
  parsed(const parsed &) = delete;
  parsed &operator=(const parsed &) = delete;
  std::string html(int options) const {
    return S_take(ledra_render_html(
        doc, options, ledra_parser_get_syntax_extensions(parser)));
  }
};

// With a width, wrapping turns spaces into soft line breaks and soft line
// breaks into spaces, which mean the same: the HTML is then compared with
// both written as spaces.
inline result check(const std::string &md, int options, int width,
                    attach_func attach = nullptr) {
  result r;
  const int html_options = options | (width > 0 ? LEDRA_OPT_NOBREAKS : 0);
  {
    parsed one(md, options, attach);
    r.html1 = one.html(html_options);
    r.first = S_take(ledra_render_commonmark(one.doc, options, width));
  }
  parsed again(r.first, options, attach);
  r.html2 = again.html(html_options);
  r.second = S_take(ledra_render_commonmark(again.doc, options, width));
  r.same_html = r.html1 == r.html2;
  r.stable = r.first == r.second;
  return r;
}

} // namespace roundtrip

#endif
