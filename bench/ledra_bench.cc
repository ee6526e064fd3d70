// Benchmark: ledra on one Markdown file, timed with a monotonic clock.
// Four measures per run: parsing alone (ledra_parse_document), HTML rendering
// alone of an already parsed tree, CommonMark rendering alone of the same
// tree, and parsing with HTML rendering through ledra_markdown_to_html.
// With --gfm the extension pack is attached: parsing goes through a parser
// with all five extensions, "render" and "commonmark" render that tree, and
// "total" is parsing, HTML rendering and freeing, as the one call does.
// Prints medians in MB/s of input, or with --raw every sample in seconds.
#include <ledra.h>
#include <ledra_extensions.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "bench_common.h"

namespace {

struct sample {
  double parse, render, commonmark, total;
};

// Parsing excludes freeing the tree and rendering excludes freeing the
// string: each measure times its own work.  The one-call measure includes
// everything ledra_markdown_to_html does, freeing the tree among it.
sample S_run(const char *text, size_t len, bool total_only, size_t *html_len) {
  sample s = {0, 0, 0, 0};
  char *html = nullptr;
  if (!total_only) {
    double t0 = S_now();
    ledra_node *doc = ledra_parse_document(text, len, LEDRA_OPT_DEFAULT);
    double t1 = S_now();
    html = ledra_render_html(doc, LEDRA_OPT_DEFAULT, nullptr);
    double t2 = S_now();
    char *cm = ledra_render_commonmark(doc, LEDRA_OPT_DEFAULT, 0);
    double t3 = S_now();
    ledra_get_default_mem_allocator()->free(cm);
    ledra_node_free(doc);
    s.parse = t1 - t0;
    s.render = t2 - t1;
    s.commonmark = t3 - t2;
  }
  double t0 = S_now();
  char *once = ledra_markdown_to_html(text, len, LEDRA_OPT_DEFAULT);
  s.total = S_now() - t0;
  *html_len = strlen(once);
  // Both roads must give the same HTML, or one of them measures the wrong
  // thing.
  if (html && strcmp(html, once) != 0) {
    fprintf(stderr, "ledra_bench: parse+render and markdown_to_html differ\n");
    exit(1);
  }
  ledra_mem *mem = ledra_get_default_mem_allocator();
  mem->free(html);
  mem->free(once);
  return s;
}

// The same measures with the pack attached.
sample S_run_gfm(const char *text, size_t len, bool total_only,
                 size_t *html_len) {
  sample s = {0, 0, 0, 0};
  ledra_mem *mem = ledra_get_default_mem_allocator();
  double t0 = S_now();
  ledra_parser *parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
  ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, text, len);
  ledra_node *doc = ledra_parser_finish(parser);
  double t1 = S_now();
  char *html = ledra_render_html(doc, LEDRA_OPT_DEFAULT,
                                 ledra_parser_get_syntax_extensions(parser));
  double t2 = S_now();
  ledra_node_free(doc);
  ledra_parser_free(parser);
  double t3 = S_now();
  s.parse = t1 - t0;
  s.render = t2 - t1;
  s.total = t3 - t0;
  *html_len = strlen(html);
  mem->free(html);
  if (!total_only) {
    parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
    ledra_extensions_attach_all(parser);
    ledra_parser_feed(parser, text, len);
    doc = ledra_parser_finish(parser);
    double t4 = S_now();
    char *cm = ledra_render_commonmark(doc, LEDRA_OPT_DEFAULT, 0);
    s.commonmark = S_now() - t4;
    mem->free(cm);
    ledra_node_free(doc);
    ledra_parser_free(parser);
  }
  return s;
}

} // namespace

int main(int argc, char **argv) {
  bench_args args;
  S_parse_bench_args("ledra_bench", argc, argv, &args);
  const int runs = args.runs, warmups = args.warmups;
  const bool raw = args.raw != 0, total_only = args.total_only != 0;
  const bool gfm = args.gfm != 0;
  const char *path = args.path;
  char *text = args.text;
  const size_t len = args.len;

  size_t html_len = 0;
  if (gfm)
    ledra_extensions_ensure_registered();
  for (int i = 0; i < warmups; i++)
    (gfm ? S_run_gfm : S_run)(text, len, total_only, &html_len);
  double *parse = (double *)calloc((size_t)runs, sizeof(double));
  double *render = (double *)calloc((size_t)runs, sizeof(double));
  double *total = (double *)calloc((size_t)runs, sizeof(double));
  double *commonmark = (double *)calloc((size_t)runs, sizeof(double));
  for (int i = 0; i < runs; i++) {
    sample s = (gfm ? S_run_gfm : S_run)(text, len, total_only, &html_len);
    parse[i] = s.parse;
    render[i] = s.render;
    total[i] = s.total;
    commonmark[i] = s.commonmark;
    if (raw && !total_only)
      printf("parse %.9f\nrender %.9f\ncommonmark %.9f\n", s.parse, s.render,
             s.commonmark);
    if (raw)
      printf("total %.9f\n", s.total);
  }
  if (!raw) {
    double mb = (double)len / 1e6;
    printf("ledra %s  %zu bytes  html %zu bytes", path, len, html_len);
    if (!total_only)
      printf("  parse %.1f MB/s  render %.1f MB/s  commonmark %.1f MB/s",
             mb / S_median(parse, runs), mb / S_median(render, runs),
             mb / S_median(commonmark, runs));
    printf("  total %.1f MB/s\n", mb / S_median(total, runs));
  }
  free(parse);
  free(render);
  free(total);
  free(commonmark);
  free(text);
  return 0;
}
