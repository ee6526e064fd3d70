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

#include <string>

#include "bench_common.h"

namespace {

std::string S_repeat(const std::string &s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; i++)
    out += s;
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
       size_t c = n / 4;
       return "|" + S_repeat("a|", c) + "\n|" + S_repeat("-|", c) + "\n|" +
              S_repeat("b|", c) + "\n";
     }},
    {"many rows",
     [](size_t n) { return "|a|b|\n|-|-|\n" + S_repeat("|c|d|\n", n / 6); }},
    {"short rows, wide header",
     [](size_t n) {
       size_t c = n / 8;
       return "|" + S_repeat("a|", c) + "\n|" + S_repeat("-|", c) + "\n" +
              S_repeat("x\n", n / 4);
     }},
    {"pipes and escapes",
     [](size_t n) { return "|a|\n|-|\n" + S_repeat("\\|`\\|", n / 5) + "\n"; }},
    {"tilde run", [](size_t n) { return "a" + std::string(n, '~') + "a\n"; }},
    {"tilde pairs", [](size_t n) { return S_repeat("~a", n / 2) + "\n"; }},
    {"tilde openers", [](size_t n) { return S_repeat("~~a ", n / 4) + "\n"; }},
    {"www flood", [](size_t n) { return S_repeat("www.", n / 4) + "\n"; }},
    {"www underscores", [](size_t n) { return S_repeat("www.a_", n / 6); }},
    {"www openings", [](size_t n) { return S_repeat("(www.", n / 5); }},
    {"closing parens",
     [](size_t n) { return "www.a.com/" + std::string(n, ')') + "\n"; }},
    {"nested brackets",
     [](size_t n) {
       return std::string(n / 3, '[') + "www.a.com" + std::string(n / 3, ']') +
              std::string(n / 3, ')') + "\n";
     }},
    {"parens around links",
     [](size_t n) { return S_repeat("(www.a.com/(b)", n / 14) + "\n"; }},
    {"at signs", [](size_t n) { return S_repeat("a@", n / 2) + "\n"; }},
    {"address tails", [](size_t n) { return S_repeat("a@b.", n / 4) + "\n"; }},
    {"disarmed tags",
     [](size_t n) { return "a " + S_repeat("<script>", n / 8) + "\n"; }},
    {"task items",
     [](size_t n) { return S_repeat("- [x] a\n  - [ ] b\n", n / 18); }},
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
