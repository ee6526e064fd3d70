// The tag filter extension: when HTML is rendered, raw HTML that opens or
// closes title, textarea, style, xmp, iframe, noembed, noframes, script or
// plaintext is written with its "<" as "&lt;", so that such tags show as
// text instead of changing how a browser reads the rest of the page.
#include "ledra_extensions.h"
#include "pack.h"
#include "syntax_rules.h"

namespace ledra::extensions {

namespace {

int S_filter(ledra_syntax_extension *, const unsigned char *tag,
             size_t length) {
  return !tag_is_filtered(tag, length);
}

} // namespace

ledra_syntax_extension *create_tagfilter_extension() {
  ledra_syntax_extension *ext = ledra_syntax_extension_new("tagfilter");
  ledra_syntax_extension_set_html_filter_func(ext, S_filter);
  return ext;
}

} // namespace ledra::extensions
