// Render-only benchmark: parses one file once (with --gfm through a parser
// with the extension pack attached) and renders that same tree in every
// output format, so that the formats are compared on equal work.
//   render_bench [--gfm] [--width N] [--rounds R] [--dump] [--only FORMAT]
//                FILE
// Per format it prints the median MB/s of input over R timed renderings
// (after one warm-up).  With --dump each format's first rendering is a
// callgrind dump of its own, labelled with the format's name, and nothing
// is timed (under valgrind the times mean nothing).  --only renders one
// format, for a profile of it (bench/profile.sh style, by hand).
#include <ledra.h>
#include <ledra_extensions.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_HAVE_CALLGRIND 1
#else
#define BENCH_HAVE_CALLGRIND 0
#endif

#include "bench_common.h"

namespace {

struct tree {
  ledra_node *doc;
  ledra_llist *extensions;
  int width;
};

char *S_html(const tree &t) {
  return ledra_render_html(t.doc, LEDRA_OPT_DEFAULT, t.extensions);
}
char *S_xml(const tree &t) {
  return ledra_render_xml(t.doc, LEDRA_OPT_DEFAULT);
}
char *S_commonmark(const tree &t) {
  return ledra_render_commonmark(t.doc, LEDRA_OPT_DEFAULT, t.width);
}
char *S_latex(const tree &t) {
  return ledra_render_latex(t.doc, LEDRA_OPT_DEFAULT, t.width);
}
char *S_man(const tree &t) {
  return ledra_render_man(t.doc, LEDRA_OPT_DEFAULT, t.width);
}
char *S_plaintext(const tree &t) {
  return ledra_render_plaintext(t.doc, LEDRA_OPT_DEFAULT, t.width);
}

struct format {
  const char *name;
  char *(*render)(const tree &t);
};

constexpr format FORMATS[] = {
    {"html", S_html},   {"xml", S_xml}, {"commonmark", S_commonmark},
    {"latex", S_latex}, {"man", S_man}, {"plaintext", S_plaintext},
};

int S_usage() {
  fprintf(stderr, "usage: render_bench [--gfm] [--width N] [--rounds R] "
                  "[--dump] [--only FORMAT] FILE\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  bool gfm = false, dump = false;
  int width = 0, rounds = 11;
  const char *path = nullptr;
  const char *only = nullptr;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--gfm"))
      gfm = true;
    else if (!strcmp(argv[i], "--dump"))
      dump = true;
    else if (!strcmp(argv[i], "--width") && i + 1 < argc)
      width = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--only") && i + 1 < argc)
      only = argv[++i];
    else if (!strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = atoi(argv[++i]);
    else if (argv[i][0] != '-' && !path)
      path = argv[i];
    else
      return S_usage();
  }
  if (!path || rounds < 1)
    return S_usage();
  size_t len = 0;
  char *text = S_read_file(path, &len);
  if (!text) {
    fprintf(stderr, "render_bench: cannot read %s\n", path);
    return 1;
  }

  ledra_parser *parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
  if (gfm)
    ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, text, len);
  tree t = {ledra_parser_finish(parser),
            gfm ? ledra_parser_get_syntax_extensions(parser) : nullptr, width};
  ledra_mem *mem = ledra_get_default_mem_allocator();

  for (const format &f : FORMATS) {
    if (only && strcmp(only, f.name) != 0)
      continue;
    if (dump) {
#if BENCH_HAVE_CALLGRIND
      CALLGRIND_ZERO_STATS;
#endif
      char *out = f.render(t);
#if BENCH_HAVE_CALLGRIND
      CALLGRIND_DUMP_STATS_AT(f.name);
#endif
      printf("%s bytes %zu output %zu\n", f.name, len, out ? strlen(out) : 0);
      mem->free(out);
      continue;
    }
    mem->free(f.render(t));
    double *seconds = static_cast<double *>(malloc(sizeof(double) * rounds));
    for (int r = 0; r < rounds; r++) {
      double t0 = S_now();
      char *out = f.render(t);
      seconds[r] = S_now() - t0;
      mem->free(out);
    }
    printf("%s bytes %zu mbps %.1f\n", f.name, len,
           static_cast<double>(len) / 1e6 / S_median(seconds, rounds));
    free(seconds);
  }
  ledra_node_free(t.doc);
  ledra_parser_free(parser);
  free(text);
  return 0;
}
