// The fixed byte automata behind the regular parts of the syntax: block
// openers and HTML block ends, autolinks, raw HTML, link titles and URL
// schemes.  re2c turns each pattern into a longest-match DFA over bytes.
// Well-formed UTF-8 is spelt out as byte ranges, so every automaton reads
// one byte per step, stops in front of a zero or malformed byte and never
// reads past the first zero byte.
// The generated code is laid out by re2c; keep the formatter off it.
// clang-format off
#include "scanners.h"
#include "work_count.h"

namespace ledra {

static inline int32_t S_len(const unsigned char *start,
                            const unsigned char *end) {
  return static_cast<int32_t>(end - start);
}

/*!re2c
  re2c:define:YYCTYPE = "scan_char";
  re2c:define:YYCURSOR = p;
  re2c:define:YYMARKER = marker;
  re2c:define:YYCTXMARKER = ctxmarker;
  re2c:yyfill:enable = 0;
  re2c:indent:top = 1;

  // Well-formed UTF-8 without NUL: no overlong forms, no surrogates,
  // nothing above U+10FFFF.
  ascii = [\x01-\x7F];
  cont = [\x80-\xBF];
  mb = [\xC2-\xDF] cont
     | "\xE0" [\xA0-\xBF] cont
     | [\xE1-\xEC\xEE\xEF] cont cont
     | "\xED" [\x80-\x9F] cont
     | "\xF0" [\x90-\xBF] cont cont
     | [\xF1-\xF3] cont cont cont
     | "\xF4" [\x80-\x8F] cont cont;

  spacetab = [ \t];
  lineend = [\r\n];
  ws = [\t\n\x0B\x0C\r ];
  alpha = [A-Za-z];
  alnum = [A-Za-z0-9];

  tagname = alpha [A-Za-z0-9-]*;
  attributename = [A-Za-z_:] [A-Za-z0-9_.:-]*;
  unquotedvalue = (([\x01-\x7F] \ ["'=<>`]) | mb)+;
  singlequotedvalue = ['] (([\x01-\x7F] \ [']) | mb)* ['];
  doublequotedvalue = ["] (([\x01-\x7F] \ ["]) | mb)* ["];
  attributevalue = unquotedvalue | singlequotedvalue | doublequotedvalue;
  attributeassignment = ws* "=" ws* attributevalue;
  attribute = ws+ attributename attributeassignment?;
  opentag = tagname attribute* ws* "/"? ">";
  closetag = "/" tagname ws* ">";

  htmlcomment = "!---->"
              | "!--" "-"? (([\x01-\x7F] \ [->]) | mb)
                (("-"? (([\x01-\x7F] \ [-]) | mb)))* "-->";
  processinginstruction = "?" ((([\x01-\x7F] \ [?]) | mb)
                               | "?" (([\x01-\x7F] \ [>]) | mb))* "?>";
  declaration = "!" [A-Z]+ ws+ (([\x01-\x7F] \ [>]) | mb)* ">";
  cdata = "![" 'CDATA' "["
          ((([\x01-\x7F] \ [\]]) | mb)+
           | "]" (([\x01-\x7F] \ [\]]) | mb)
           | "]]" (([\x01-\x7F] \ [>]) | mb))* "]]>";

  htmltag = opentag | closetag | htmlcomment | processinginstruction
          | declaration | cdata;

  scheme = alpha [A-Za-z0-9+.-]{1,31} ":";

  blocktagname = 'address' | 'article' | 'aside' | 'base' | 'basefont'
               | 'blockquote' | 'body' | 'caption' | 'center' | 'col'
               | 'colgroup' | 'dd' | 'details' | 'dialog' | 'dir' | 'div'
               | 'dl' | 'dt' | 'fieldset' | 'figcaption' | 'figure'
               | 'footer' | 'form' | 'frame' | 'frameset' | 'h1' | 'h2'
               | 'h3' | 'h4' | 'h5' | 'h6' | 'head' | 'header' | 'hr'
               | 'html' | 'iframe' | 'legend' | 'li' | 'link' | 'main'
               | 'menu' | 'menuitem' | 'meta' | 'nav' | 'noframes' | 'ol'
               | 'optgroup' | 'option' | 'p' | 'param' | 'section'
               | 'source' | 'summary' | 'table' | 'tbody' | 'td' | 'tfoot'
               | 'th' | 'thead' | 'title' | 'tr' | 'track' | 'ul';
*/

int32_t _scan_spacechars(const unsigned char *p) {
  const unsigned char *start = p;
  /*!re2c
    ws+ { return S_len(start, p); }
    *   { return 0; }
  */
}

int32_t _scan_thematic_break(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    ("*" spacetab*){3,} lineend { return S_len(start, p); }
    ("-" spacetab*){3,} lineend { return S_len(start, p); }
    ("_" spacetab*){3,} lineend { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_atx_heading_start(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    "#"{1,6} (spacetab+ | lineend) { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_setext_heading_line(const unsigned char *p) {
  const unsigned char *marker = p;
  /*!re2c
    "="+ spacetab* lineend { return 1; }
    "-"+ spacetab* lineend { return 2; }
    * { return 0; }
  */
}

int32_t _scan_open_code_fence(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  const unsigned char *ctxmarker = p;
  /*!re2c
    "`"{3,} / (([\x01-\x7F] \ [`\r\n]) | mb)* lineend {
      return S_len(start, p);
    }
    "~"{3,} / (([\x01-\x7F] \ [\r\n]) | mb)* lineend {
      return S_len(start, p);
    }
    * { return 0; }
  */
}

int32_t _scan_close_code_fence(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  const unsigned char *ctxmarker = p;
  /*!re2c
    "`"{3,} / spacetab* lineend { return S_len(start, p); }
    "~"{3,} / spacetab* lineend { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_html_block_start(const unsigned char *p) {
  const unsigned char *marker = p;
  /*!re2c
    "<" ('script' | 'pre' | 'style') (ws | ">") { return 1; }
    "<!--" { return 2; }
    "<?" { return 3; }
    "<!" [A-Z] { return 4; }
    "<![" 'CDATA' "[" { return 5; }
    "<" "/"? blocktagname (ws | ">" | "/>") { return 6; }
    * { return 0; }
  */
}

int32_t _scan_html_block_start_7(const unsigned char *p) {
  const unsigned char *marker = p;
  /*!re2c
    "<" (opentag | closetag) [\t\x0C ]* lineend { return 7; }
    * { return 0; }
  */
}

int32_t _scan_html_block_end_1(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    (([\x01-\x7F] \ [\n]) | mb)* ('</script>' | '</pre>' | '</style>') {
      return S_len(start, p);
    }
    * { return 0; }
  */
}

int32_t _scan_html_block_end_2(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    (([\x01-\x7F] \ [\n]) | mb)* "-->" { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_html_block_end_3(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    (([\x01-\x7F] \ [\n]) | mb)* "?>" { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_html_block_end_4(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    (([\x01-\x7F] \ [\n]) | mb)* ">" { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_html_block_end_5(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    (([\x01-\x7F] \ [\n]) | mb)* "]]>" { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_footnote_definition(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    "[^" (([\x01-\x7F] \ [\] \t\r\n]) | mb)+ "]:" spacetab* {
      return S_len(start, p);
    }
    * { return 0; }
  */
}

int32_t _scan_scheme(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    scheme { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_autolink_uri(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    scheme (([\x21-\x7F] \ [<>]) | mb)* ">" { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_autolink_email(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    emaillabel = alnum ([A-Za-z0-9-]{0,61} alnum)?;
    [A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+ "@" emaillabel ("." emaillabel)* ">" {
      return S_len(start, p);
    }
    * { return 0; }
  */
}

int32_t _scan_html_tag(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    htmltag { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_liberal_html_tag(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    (([\x01-\x7F] \ [\n]) | mb)+ ">" { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_wellformed(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    (ascii | mb)+ { return S_len(start, p); }
    * { return 0; }
  */
}

int32_t _scan_link_title(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    ["] ((([\x01-\x7F] \ ["]) | mb) | "\\" ["])* ["] {
      return S_len(start, p);
    }
    ['] ((([\x01-\x7F] \ [']) | mb) | "\\" ['])* ['] {
      return S_len(start, p);
    }
    "(" ((([\x01-\x7F] \ [)]) | mb) | "\\" ")")* ")" {
      return S_len(start, p);
    }
    * { return 0; }
  */
}

int32_t _scan_dangerous_url(const unsigned char *p) {
  const unsigned char *start = p;
  const unsigned char *marker = p;
  /*!re2c
    'data:image/' ('png' | 'gif' | 'jpeg' | 'webp') { return 0; }
    'javascript:' | 'vbscript:' | 'file:' | 'data:' {
      return S_len(start, p);
    }
    * { return 0; }
  */
}

} // namespace ledra
