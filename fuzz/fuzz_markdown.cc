// libFuzzer target: any bytes, under any combination of options, must parse
// into a sound tree and render as HTML and XML, through both the one-call
// conversion and a parser fed in two pieces, which may have the test
// extensions (block, delimiter, inline and post-processing hooks) attached.
// `make fuzz` builds it with clang and runs it on a corpus seeded with the
// CommonMark examples.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "ledra.h"
#include "ledra_extension.h"
#include "test_extensions.h"

// Made once for the whole run, as a program would at start-up.
static ledra_syntax_extension *const S_extensions[] = {
    test_container_extension_new(), test_mark_extension_new(),
    test_shortcode_extension_new(), test_heading_ids_extension_new()};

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
  if (data[1] & 4)
    for (ledra_syntax_extension *ext : S_extensions)
      ledra_parser_attach_syntax_extension(parser, ext);
  ledra_parser_feed(parser, text, cut);
  ledra_parser_feed(parser, text + cut, len - cut);
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  if (ledra_node_check(doc, nullptr) != 0)
    abort();
  free(ledra_render_xml(doc, options));
  free(ledra_render_html(doc, options, nullptr));
  ledra_node_free(doc);
  return 0;
}
