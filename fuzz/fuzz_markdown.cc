// libFuzzer target: any bytes, under any combination of options, must parse
// into a sound tree and render in every format, through both the one-call
// conversion (which must agree with the parser's HTML when no extension is
// attached) and a parser fed in two pieces, which may have the test
// extensions (block, delimiter, inline and post-processing hooks), the
// extension pack's GitHub five (tables, strikethrough, task lists,
// autolinks, tag filter) or the tag filter alone, and the pack's other three
// (heading ids, front matter, math) attached; and its CommonMark rendering must
// parse back to the same HTML and render again to the same text.  The HTML must
// also keep two promises, read as a browser would read it: with the tag
// filter attached no filtered tag opens or closes, and with
// LEDRA_OPT_SAFE no raw HTML passes (every tag is one the renderers write)
// and no link or image points at a javascript:, vbscript:, file: or
// non-image data: URL.  `make fuzz` builds it with clang and runs it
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

#include <string>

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
static void S_attach_three(ledra_parser *parser) {
  for (const char *name : {"heading_ids", "front_matter", "math"})
    ledra_extensions_attach(parser, name);
}
static void S_attach_eight(ledra_parser *parser) {
  S_attach_pack(parser);
  S_attach_three(parser);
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

// The input's second byte: besides the last option bit, where the text is
// cut for the two-piece feed, what is attached (bits 4 and 5 choose the
// round trip's width).
constexpr unsigned kTestExtensions = 4; // and the text formats at width 20
constexpr unsigned kPack = 8;
constexpr unsigned kTagFilterAlone = 64;
constexpr unsigned kOtherThree = 128; // heading_ids, front_matter, math

unsigned char S_lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Whether the tag name starting at p, of an HTML tag, is name: compared
// without case, and ended as a browser ends it (white space, "/", ">", or
// the end of the text; a carriage return reads as a line feed).
bool S_tag_name_is(const char *p, const char *name) {
  size_t i = 0;
  for (; name[i]; ++i)
    if (S_lower(static_cast<unsigned char>(p[i])) !=
        static_cast<unsigned char>(name[i]))
      return false;
  return strchr("\t\n\f\r />", p[i]) != nullptr; // also the final NUL
}

// The tags the tag filter promises never to let through.
constexpr const char *kFilteredTags[] = {"title",    "textarea", "style",
                                         "xmp",      "iframe",   "noembed",
                                         "noframes", "script",   "plaintext"};

// A filtered tag that opens or closes anywhere in the HTML.
bool S_has_filtered_tag(const std::string &html) {
  for (size_t at = html.find('<'); at != std::string::npos;
       at = html.find('<', at + 1)) {
    const char *name = html.c_str() + at + 1;
    if (*name == '/')
      ++name;
    for (const char *tag : kFilteredTags)
      if (S_tag_name_is(name, tag))
        return true;
  }
  return false;
}

// The elements the HTML renderer writes, and those of the extensions the
// fuzzer attaches: in safe mode these are the only tags of the output, with
// the comment that stands for each piece of raw HTML.
constexpr const char *kOwnTags[] = {
    "a",   "blockquote", "br",    "code", "del", "div",     "em",   "h1",
    "h2",  "h3",         "h4",    "h5",   "h6",  "hr",      "img",  "input",
    "li",  "mark",       "ol",    "p",    "pre", "section", "span", "strong",
    "sup", "table",      "tbody", "td",   "th",  "thead",   "tr",   "ul"};
constexpr char kRawHtmlOmitted[] = "<!-- raw HTML omitted -->";

bool S_has_raw_html(const std::string &html) {
  for (size_t at = html.find('<'); at != std::string::npos;
       at = html.find('<', at + 1)) {
    if (html.compare(at, sizeof kRawHtmlOmitted - 1, kRawHtmlOmitted) == 0)
      continue;
    const char *name = html.c_str() + at + 1;
    if (*name == '/')
      ++name;
    bool own = false;
    for (const char *tag : kOwnTags)
      own = own || S_tag_name_is(name, tag);
    if (!own)
      return true;
  }
  return false;
}

// An attribute value as a browser takes it for a URL: character references
// decoded, tabs and line breaks removed, spaces and control characters cut
// from the start, in lower case.
std::string S_url_as_read(const std::string &value) {
  std::string decoded;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      decoded += value[i];
      continue;
    }
    const size_t end = value.find(';', i);
    if (end == std::string::npos) {
      decoded += value[i];
      continue;
    }
    const std::string ref = value.substr(i + 1, end - i - 1);
    long code = -1;
    if (ref == "amp")
      code = '&';
    else if (ref == "lt")
      code = '<';
    else if (ref == "gt")
      code = '>';
    else if (ref == "quot")
      code = '"';
    else if (ref.size() > 1 && ref[0] == '#')
      code = ref[1] == 'x' || ref[1] == 'X'
                 ? strtol(ref.c_str() + 2, nullptr, 16)
                 : strtol(ref.c_str() + 1, nullptr, 10);
    if (code < 0 || code > 127) {
      decoded += value[i]; // not ASCII: cannot spell a scheme
      continue;
    }
    decoded += static_cast<char>(code);
    i = end;
  }
  std::string url;
  for (char c : decoded)
    if (c != '\t' && c != '\n' && c != '\r')
      url += static_cast<char>(S_lower(static_cast<unsigned char>(c)));
  size_t first = 0;
  while (first < url.size() && static_cast<unsigned char>(url[first]) <= ' ')
    ++first;
  return url.substr(first);
}

bool S_starts(const std::string &s, const char *prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

bool S_is_dangerous_url(const std::string &url) {
  if (S_starts(url, "data:image/png") || S_starts(url, "data:image/gif") ||
      S_starts(url, "data:image/jpeg") || S_starts(url, "data:image/webp"))
    return false;
  return S_starts(url, "javascript:") || S_starts(url, "vbscript:") ||
         S_starts(url, "file:") || S_starts(url, "data:");
}

// A link or image of the HTML whose URL is dangerous.  The tags are read
// attribute by attribute, so that text such as ` href="` inside another
// attribute's value (a title) is not taken for an attribute.  Values are
// written in double quotes, which the renderer escapes inside them.
bool S_has_dangerous_url(const std::string &html) {
  const size_t n = html.size();
  for (size_t at = html.find('<'); at != std::string::npos;
       at = html.find('<', at)) {
    if (html.compare(at, sizeof kRawHtmlOmitted - 1, kRawHtmlOmitted) == 0) {
      at += sizeof kRawHtmlOmitted - 1;
      continue;
    }
    size_t i = at + 1;
    while (i < n && !strchr(" \t\n/>", html[i]))
      ++i; // the tag's name
    for (;;) {
      while (i < n && (html[i] == ' ' || html[i] == '\n' || html[i] == '/'))
        ++i;
      if (i >= n)
        return true; // a tag that never ends
      if (html[i] == '>')
        break;
      const size_t name = i;
      while (i < n && !strchr(" =>", html[i]))
        ++i;
      const std::string attribute = html.substr(name, i - name);
      if (i >= n || html[i] != '=')
        continue; // an attribute without a value (checked, disabled)
      if (i + 1 >= n || html[i + 1] != '"')
        return true; // a value the renderer would have quoted
      const size_t start = i + 2;
      const size_t stop = html.find('"', start);
      if (stop == std::string::npos)
        return true; // a value that never ends
      if ((attribute == "href" || attribute == "src") &&
          S_is_dangerous_url(S_url_as_read(html.substr(start, stop - start))))
        return true;
      i = stop + 1;
    }
    at = i;
  }
  return false;
}

// The promises of safe mode, when it is on, and of the tag filter, when
// filtered is set.
void S_check_html(const char *html, int options, bool filtered) {
  const std::string out(html);
  if ((options & LEDRA_OPT_SAFE) &&
      (S_has_raw_html(out) || S_has_dangerous_url(out)))
    abort();
  if (filtered && S_has_filtered_tag(out))
    abort();
}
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
  S_check_html(once, options, false);

  ledra_parser *parser = ledra_parser_new(options);
  if (data[1] & kTestExtensions)
    for (ledra_syntax_extension *ext : S_extensions)
      ledra_parser_attach_syntax_extension(parser, ext);
  const bool pack = (data[1] & kPack) && S_pack_registered;
  const bool filter_alone = !pack && (data[1] & kTagFilterAlone);
  if (pack)
    ledra_extensions_attach_all(parser);
  else if (filter_alone && !ledra_extensions_attach(parser, "tagfilter"))
    abort();
  const bool three = (data[1] & kOtherThree) && S_pack_registered;
  if (three)
    S_attach_three(parser);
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
  S_check_html(html, options, pack || filter_alone);
  // Without extensions the one-call conversion, which writes the document
  // block by block, must give the same bytes.
  if (!(data[1] & (kTestExtensions | kPack | kTagFilterAlone | kOtherThree)) &&
      strcmp(once, html) != 0)
    abort();
  free(once);
  free(html);
  ledra_parser_free(parser);
  const int width = (data[1] & kTestExtensions) ? 20 : 0;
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
  // too, and so the other three.  Bits 4 and 5 of the second byte choose
  // the width: 0 keeps the width of the renderings above, anything else one
  // of 1 to 64.
  const int rt_options = (options & (LEDRA_OPT_SMART | LEDRA_OPT_FOOTNOTES |
                                     LEDRA_OPT_LIBERAL_HTML_TAG)) |
                         LEDRA_OPT_VALIDATE_UTF8;
  const int rt_width =
      (data[1] & 48) ? 1 + (data[0] * 7 + data[1]) % 64 : width;
  static constexpr roundtrip::attach_func kAttach[] = {
      nullptr, S_attach_pack, S_attach_three, S_attach_eight};
  const roundtrip::attach_func attach =
      kAttach[(pack ? 1 : 0) | (three ? 2 : 0)];
  const auto r =
      roundtrip::check(std::string(text, len), rt_options, rt_width, attach);
  if (!r.same_html || !r.stable) {
    fputs("fuzz_markdown: the CommonMark round trip differs\n", stderr);
    abort();
  }
  return 0;
}
