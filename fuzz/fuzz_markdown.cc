// libFuzzer target: any bytes, under any combination of options, must parse
// into a sound tree and render in every format, through both the one-call
// conversion and a parser fed in two pieces; and its CommonMark rendering
// must parse back to the same HTML and render again to the same text.  `make
// fuzz` builds it with clang and runs it on a corpus seeded with the CommonMark
// examples.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "ledra.h"
#include "roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  // The first two bytes choose the options and where the text is cut.
  const int options = ((data[0] & 0x3F) << 1) |
                      ((data[0] & 0x40) ? LEDRA_OPT_FOOTNOTES : 0) |
                      ((data[0] & 0x80) ? LEDRA_OPT_SMART : 0) |
                      ((data[1] & 1) ? LEDRA_OPT_VALIDATE_UTF8 : 0) |
                      ((data[1] & 2) ? LEDRA_OPT_LIBERAL_HTML_TAG : 0);
  const char *text = reinterpret_cast<const char *>(data + 2);
  const size_t len = size - 2;
  const size_t cut = len ? (data[1] * len) / 256 : 0;

  free(ledra_markdown_to_html(text, len, options));

  ledra_parser *parser = ledra_parser_new(options);
  ledra_parser_feed(parser, text, cut);
  ledra_parser_feed(parser, text + cut, len - cut);
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  if (ledra_node_check(doc, nullptr) != 0)
    abort();
  free(ledra_render_xml(doc, options));
  free(ledra_render_html(doc, options, nullptr));
  const int width = (data[1] & 4) ? 20 : 0;
  free(ledra_render_latex(doc, options, width));
  free(ledra_render_man(doc, options, width));
  free(ledra_render_plaintext(doc, options, width));
  free(ledra_render_commonmark(doc, options, width));
  ledra_node_free(doc);

  // The round trip reads valid UTF-8 only: the writers put U+FFFD for bad
  // bytes, which the HTML of the original tree still holds.  The liberal
  // tag pattern reads raw HTML across what a wrapped line joins, so it is
  // left out.
  const int rt_options = (options & (LEDRA_OPT_SMART | LEDRA_OPT_FOOTNOTES)) |
                         LEDRA_OPT_VALIDATE_UTF8;
  const auto r = roundtrip::check(std::string(text, len), rt_options, width);
  if (!r.same_html || !r.stable)
    abort();
  return 0;
}
