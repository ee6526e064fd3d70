// libFuzzer target: any bytes, under any combination of options, must parse
// into a sound tree and render in every format, through both the one-call
// conversion (which must agree with the parser's HTML when no extension is
// attached) and a parser fed in two pieces, which may have the test
// extensions (block, delimiter, inline and post-processing hooks) and the
// extension pack (tables, strikethrough, task lists, autolinks, tag filter)
// attached; and its CommonMark rendering must parse back to the same HTML and
// render again to the same text.  `make fuzz` builds it with clang and runs it
// on a corpus seeded with the CommonMark examples; the tests replay the
// committed corpus in fuzz/corpus through fuzz_replay.  With the environment
// variable LEDRA_FUZZ_ROUNDTRIP=0 the round trip is left out: the short run
// of `make check` does so while the writer has open faults
// (fuzz/open-roundtrip), which a short run would only find again.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ledra.h"
#include "ledra_extension.h"
#include "ledra_extensions.h"
#include "roundtrip.h"
#include "test_extensions.h"

// Made once for the whole run, as a program would at start-up.
static ledra_syntax_extension *const S_extensions[] = {
    test_container_extension_new(), test_mark_extension_new(),
    test_shortcode_extension_new(), test_heading_ids_extension_new()};
static const bool S_pack_registered =
    (ledra_extensions_ensure_registered(), true);
static void S_attach_pack(ledra_parser *parser) {
  ledra_extensions_attach_all(parser);
}
static const bool S_round_trip = [] {
  const char *setting = getenv("LEDRA_FUZZ_ROUNDTRIP");
  return !setting || strcmp(setting, "0") != 0;
}();

namespace {
// Bit k of the first two input bytes turns on kOptions[k], so every option
// is reachable and the fuzzer can flip each one on its own.
constexpr int kOptions[] = {
    LEDRA_OPT_SOURCEPOS, LEDRA_OPT_HARDBREAKS,       LEDRA_OPT_SAFE,
    LEDRA_OPT_NOBREAKS,  LEDRA_OPT_VALIDATE_UTF8,    LEDRA_OPT_SMART,
    LEDRA_OPT_PRE_LANG,  LEDRA_OPT_LIBERAL_HTML_TAG, LEDRA_OPT_FOOTNOTES,
};
constexpr int kAllOptions =
    LEDRA_OPT_SOURCEPOS | LEDRA_OPT_HARDBREAKS | LEDRA_OPT_SAFE |
    LEDRA_OPT_NOBREAKS | LEDRA_OPT_VALIDATE_UTF8 | LEDRA_OPT_SMART |
    LEDRA_OPT_PRE_LANG | LEDRA_OPT_LIBERAL_HTML_TAG | LEDRA_OPT_FOOTNOTES;

constexpr int S_union_of_options() {
  int all = 0;
  for (int option : kOptions)
    all |= option;
  return all;
}
static_assert(S_union_of_options() == kAllOptions,
              "every option bit must be reachable from the fuzz input");
static_assert(sizeof kOptions / sizeof kOptions[0] <= 16,
              "the options are read from two bytes");
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  // The first two bytes choose the options; the second also says where
  // the text is cut for the two-piece feed.
  const unsigned bits = data[0] | (unsigned(data[1]) << 8);
  int options = 0;
  for (size_t k = 0; k < sizeof kOptions / sizeof kOptions[0]; k++)
    if (bits & (1u << k))
      options |= kOptions[k];
  const char *text = reinterpret_cast<const char *>(data + 2);
  const size_t len = size - 2;
  const size_t cut = len ? (data[1] * len) / 256 : 0;

  char *once = ledra_markdown_to_html(text, len, options);

  ledra_parser *parser = ledra_parser_new(options);
  if (data[1] & 4)
    for (ledra_syntax_extension *ext : S_extensions)
      ledra_parser_attach_syntax_extension(parser, ext);
  if ((data[1] & 8) && S_pack_registered)
    ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, text, cut);
  ledra_parser_feed(parser, text + cut, len - cut);
  ledra_node *doc = ledra_parser_finish(parser);
  if (ledra_node_check(doc, nullptr) != 0)
    abort();
  free(ledra_render_xml(doc, options));
  // The attached extensions' HTML filters apply, as a program would pass
  // them.
  char *html = ledra_render_html(doc, options,
                                 ledra_parser_get_syntax_extensions(parser));
  // Without extensions the one-call conversion, which writes the document
  // block by block, must give the same bytes.
  if (!(data[1] & 12) && strcmp(once, html) != 0)
    abort();
  free(once);
  free(html);
  ledra_parser_free(parser);
  const int width = (data[1] & 4) ? 20 : 0;
  free(ledra_render_latex(doc, options, width));
  free(ledra_render_man(doc, options, width));
  free(ledra_render_plaintext(doc, options, width));
  free(ledra_render_commonmark(doc, options, width));
  ledra_node_free(doc);

  if (!S_round_trip)
    return 0;
  // The round trip reads valid UTF-8 only: the writers put U+FFFD for bad
  // bytes, which the HTML of the original tree still holds.  The replay of
  // fuzz/open-roundtrip knows a failure here by its message.  With the pack
  // attached to the parser above, both trees of the round trip have it
  // too.  Bits 4 and 5 of the second byte choose the width: 0 keeps the
  // width of the renderings above, anything else one of 1 to 64.
  const int rt_options = (options & (LEDRA_OPT_SMART | LEDRA_OPT_FOOTNOTES |
                                     LEDRA_OPT_LIBERAL_HTML_TAG)) |
                         LEDRA_OPT_VALIDATE_UTF8;
  const int rt_width =
      (data[1] & 48) ? 1 + (data[0] * 7 + data[1]) % 64 : width;
  const roundtrip::attach_func attach = (data[1] & 8) ? S_attach_pack : nullptr;
  const auto r =
      roundtrip::check(std::string(text, len), rt_options, rt_width, attach);
  if (!r.same_html || !r.stable) {
    fputs("fuzz_markdown: the CommonMark round trip differs\n", stderr);
    abort();
  }
  return 0;
}
