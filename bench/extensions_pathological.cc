// Hostile inputs for the extension pack: each family is built at a base
// size and at four times that size, converted to HTML with all five
// extensions attached, and timed (median of a few runs).  Linear cost gives
// a time ratio near 4; the program flags families above 8, and prints the
// output size per input byte, which the padding bound keeps small.
//   usage: extensions_pathological [base_bytes]   (default 250000)
#include <ledra.h>
#include <ledra_extensions.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "bench_common.h"

namespace {

// Concatenates pieces: each is a string repeated a number of times.
struct piece {
  const char *text;
  size_t times;
};
std::string S_build(std::initializer_list<piece> pieces) {
  std::string out;
  for (const piece &p : pieces)
    for (size_t i = 0; i < p.times; i++)
      out.append(p.text);
  return out;
}

// One family: builds an input of about n bytes.
struct family {
  const char *name;
  std::string (*make)(size_t n);
};

const family kFamilies[] = {
    {"many columns",
     [](size_t n) {
       return S_build({{"|", 1},
                       {"a|", n / 4},
                       {"\n|", 1},
                       {"-|", n / 4},
                       {"\n|", 1},
                       {"b|", n / 4},
                       {"\n", 1}});
     }},
    {"many rows",
     [](size_t n) {
       return S_build({{"|a|b|\n|-|-|\n", 1}, {"|c|d|\n", n / 6}});
     }},
    {"short rows, wide header",
     [](size_t n) {
       return S_build({{"|", 1},
                       {"a|", n / 8},
                       {"\n|", 1},
                       {"-|", n / 8},
                       {"\n", 1},
                       {"x\n", n / 4}});
     }},
    {"pipes and escapes",
     [](size_t n) {
       return S_build({{"|a|\n|-|\n", 1}, {"\\|`\\|", n / 5}});
     }},
    {"tilde run",
     [](size_t n) {
       return S_build({{"a", 1}, {"~", n}, {"a\n", 1}});
     }},
    {"tilde pairs",
     [](size_t n) {
       return S_build({{"~a", n / 2}});
     }},
    {"tilde openers",
     [](size_t n) {
       return S_build({{"~~a ", n / 4}});
     }},
    {"www flood",
     [](size_t n) {
       return S_build({{"www.", n / 4}});
     }},
    {"www underscores",
     [](size_t n) {
       return S_build({{"www.a_", n / 6}});
     }},
    {"www openings",
     [](size_t n) {
       return S_build({{"(www.", n / 5}});
     }},
    {"closing parens",
     [](size_t n) {
       return S_build({{"www.a.com/", 1}, {")", n}});
     }},
    {"nested brackets",
     [](size_t n) {
       return S_build(
           {{"[", n / 3}, {"www.a.com", 1}, {"]", n / 3}, {")", n / 3}});
     }},
    {"parens around links",
     [](size_t n) {
       return S_build({{"(www.a.com/(b)", n / 14}});
     }},
    {"at signs",
     [](size_t n) {
       return S_build({{"a@", n / 2}});
     }},
    {"address tails",
     [](size_t n) {
       return S_build({{"a@b.", n / 4}});
     }},
    {"disarmed tags",
     [](size_t n) {
       return S_build({{"a ", 1}, {"<script>", n / 8}});
     }},
    {"task items",
     [](size_t n) {
       return S_build({{"- [x] a\n  - [ ] b\n", n / 18}});
     }},
};

double S_convert(const std::string &md, size_t *html_len) {
  double t0 = S_now();
  ledra_parser *parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
  ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, md.data(), md.size());
  ledra_node *doc = ledra_parser_finish(parser);
  char *html = ledra_render_html(doc, LEDRA_OPT_DEFAULT,
                                 ledra_parser_get_syntax_extensions(parser));
  double t = S_now() - t0;
  *html_len = strlen(html);
  ledra_get_default_mem_allocator()->free(html);
  ledra_node_free(doc);
  ledra_parser_free(parser);
  return t;
}

double S_median_time(const std::string &md, size_t *html_len) {
  double t[5];
  for (double &x : t)
    x = S_convert(md, html_len);
  return S_median(t, 5);
}

} // namespace

int main(int argc, char **argv) {
  (void)S_read_file; // the shared helpers' file reader is not needed here
  size_t base = argc > 1 ? strtoul(argv[1], nullptr, 10) : 250000;
  ledra_extensions_ensure_registered();
  printf("%-24s %10s %10s %7s %9s\n", "family", "n (ms)", "4n (ms)", "ratio",
         "out/in");
  int flagged = 0;
  for (const family &f : kFamilies) {
    std::string small = f.make(base), large = f.make(4 * base);
    size_t out_small, out_large;
    double ts = S_median_time(small, &out_small);
    double tl = S_median_time(large, &out_large);
    double ratio = tl / (ts > 1e-9 ? ts : 1e-9);
    bool bad = ratio > 8;
    flagged += bad;
    printf("%-24s %10.2f %10.2f %7.2f %9.2f%s\n", f.name, ts * 1e3, tl * 1e3,
           ratio, (double)out_large / (double)large.size(),
           bad ? "  SUPERLINEAR" : "");
  }
  return flagged ? 1 : 0;
}
