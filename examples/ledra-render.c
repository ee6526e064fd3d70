/*
 * ledra-render: reads Markdown from files (or standard input) and writes it
 * rendered to standard output.  All inputs are fed into one parser, so they
 * form a single document; the output format is picked from a small table.
 * Syntax extensions are taken by name from the library's registry.  Built
 * with LEDRA_RENDER_WITH_PACK, the program registers the extension pack
 * (tables, strikethrough, task lists, autolinks, tag filter) and offers
 * --gfm for all five; built with LEDRA_RENDER_PLUGIN naming a plug-in
 * registration function, it registers that plug-in.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ledra.h"
#include "ledra_extension.h"
#ifdef LEDRA_RENDER_WITH_PACK
#include "ledra_extensions.h"

/* What --gfm attaches, in this order. */
static const char *const gfm_extensions[] = {
    "table", "strikethrough", "tasklist", "autolink", "tagfilter"};
#define GFM_COUNT (sizeof gfm_extensions / sizeof gfm_extensions[0])
#endif

#define PROGRAM "ledra-render"

#ifdef LEDRA_RENDER_PLUGIN
int LEDRA_RENDER_PLUGIN(ledra_plugin *plugin);
#endif

/* The extensions attached to the parser: their HTML filters apply too. */
static ledra_llist *attached_extensions = NULL;

/* Each output format renders a document with the option bits and the line
 * width; formats without wrapping ignore the width. */
typedef char *(*render_func)(ledra_node *doc, int options, int width);

static char *render_html(ledra_node *doc, int options, int width) {
  (void)width;
  return ledra_render_html(doc, options, attached_extensions);
}

static char *render_xml(ledra_node *doc, int options, int width) {
  (void)width;
  return ledra_render_xml(doc, options);
}

struct format {
  const char *name;
  render_func render;
};

/* The first entry is the default.  Renderers that take (root, options,
 * width) fit render_func as they are and need only their line here. */
static const struct format formats[] = {
    {"html", render_html},
    {"xml", render_xml},
    {"commonmark", ledra_render_commonmark},
    {"latex", ledra_render_latex},
    {"man", ledra_render_man},
    {"plaintext", ledra_render_plaintext},
};

#define FORMAT_COUNT (sizeof formats / sizeof formats[0])

struct flag {
  const char *name;
  int option;
  const char *help;
};

static const struct flag flags[] = {
    {"--sourcepos", LEDRA_OPT_SOURCEPOS, "include source positions"},
    {"--hardbreaks", LEDRA_OPT_HARDBREAKS, "render soft breaks as hard breaks"},
    {"--nobreaks", LEDRA_OPT_NOBREAKS, "render soft breaks as spaces"},
    {"--safe", LEDRA_OPT_SAFE, "suppress raw HTML and dangerous URLs"},
    {"--validate-utf8", LEDRA_OPT_VALIDATE_UTF8,
     "replace invalid UTF-8 with U+FFFD"},
    {"--smart", LEDRA_OPT_SMART, "use smart punctuation"},
    {"--pre-lang", LEDRA_OPT_PRE_LANG, "name a code block's language on <pre>"},
    {"--liberal-html-tag", LEDRA_OPT_LIBERAL_HTML_TAG,
     "accept raw HTML by the liberal tag pattern"},
    {"--footnotes", LEDRA_OPT_FOOTNOTES, "recognise footnotes"},
};

#define FLAG_COUNT (sizeof flags / sizeof flags[0])

static void print_usage(FILE *out) {
  size_t i;
  fprintf(out, "Usage: %s [OPTIONS] [FILE...]\n", PROGRAM);
  fprintf(out, "Renders Markdown read from the files (or from standard input "
               "when none is\ngiven) as one document on standard output.\n\n");
  fprintf(out, "Options:\n");
  fprintf(out, "  %-20s output format:", "--to FORMAT");
  for (i = 0; i < FORMAT_COUNT; i++)
    fprintf(out, " %s", formats[i].name);
  fprintf(out, " (default %s)\n", formats[0].name);
  fprintf(out, "  %-20s wrap text output at N columns (0: no wrapping)\n",
          "--width N");
  for (i = 0; i < FLAG_COUNT; i++)
    fprintf(out, "  %-20s %s\n", flags[i].name, flags[i].help);
  fprintf(out, "  %-20s attach a syntax extension (repeatable)\n",
          "--extension NAME");
  fprintf(out, "  %-20s list the syntax extensions available and exit\n",
          "--list-extensions");
#ifdef LEDRA_RENDER_WITH_PACK
  fprintf(out,
          "  %-20s attach table, strikethrough, tasklist, autolink and "
          "tagfilter\n",
          "--gfm");
#endif
  fprintf(out, "  %-20s write the output to FILE instead of standard output\n",
          "-o, --output FILE");
  fprintf(out, "  %-20s show this help and exit\n", "-h, --help");
  fprintf(out, "  %-20s show the library's version and exit\n", "--version");
}

static int usage_error(const char *message, const char *what) {
  fprintf(stderr, "%s: %s '%s'\n", PROGRAM, message, what);
  fprintf(stderr, "Try '%s --help' for more information.\n", PROGRAM);
  return 1;
}

static const struct format *find_format(const char *name) {
  size_t i;
  for (i = 0; i < FORMAT_COUNT; i++)
    if (strcmp(formats[i].name, name) == 0)
      return &formats[i];
  return NULL;
}

/* A width is a plain decimal number from 0 to INT_MAX. */
static int parse_width(const char *text, int *width) {
  long value = 0;
  const char *p = text;
  if (*p == '\0')
    return 0;
  for (; *p; p++) {
    if (*p < '0' || *p > '9')
      return 0;
    value = value * 10 + (*p - '0');
    if (value > INT_MAX)
      return 0;
  }
  *width = (int)value;
  return 1;
}

/* Writes the rendered document to path, or to standard output when path is
 * NULL.  The file is opened only once the document is ready, so a failed
 * run leaves an existing file alone. */
static int write_output(const char *path, const char *text) {
  FILE *out = path ? fopen(path, "wb") : stdout;
  int ok;
  if (!out) {
    fprintf(stderr, "%s: cannot open %s for writing: %s\n", PROGRAM, path,
            strerror(errno));
    return 0;
  }
  ok = fwrite(text, 1, strlen(text), out) == strlen(text);
  ok = fflush(out) == 0 && ok && !ferror(out);
  if (!ok)
    fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM,
            path ? path : "output", strerror(errno));
  if (path && fclose(out) != 0 && ok) {
    fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, path,
            strerror(errno));
    ok = 0;
  }
  return ok;
}

/* Feeds a whole stream to the parser.  Returns 0 after a read error, with
 * errno describing it. */
static int feed_stream(ledra_parser *parser, FILE *in) {
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
    ledra_parser_feed(parser, buffer, got);
  return !ferror(in);
}

static int feed_path(ledra_parser *parser, const char *path) {
  FILE *in;
  int ok;
  if (strcmp(path, "-") == 0) {
    if (feed_stream(parser, stdin))
      return 1;
    fprintf(stderr, "%s: cannot read standard input: %s\n", PROGRAM,
            strerror(errno));
    return 0;
  }
  in = fopen(path, "rb");
  if (!in) {
    fprintf(stderr, "%s: cannot open %s: %s\n", PROGRAM, path, strerror(errno));
    return 0;
  }
  ok = feed_stream(parser, in);
  if (!ok)
    fprintf(stderr, "%s: cannot read %s: %s\n", PROGRAM, path, strerror(errno));
  fclose(in);
  return ok;
}

/* Takes the value of an option given as "--name VALUE" or "--name=VALUE".
 * Returns NULL when the argument is not that option; *missing is set when
 * it is but no value follows. */
static const char *option_value(int argc, char **argv, int *index,
                                const char *name, int *missing) {
  const char *arg = argv[*index];
  size_t len = strlen(name);
  if (strncmp(arg, name, len) != 0)
    return NULL;
  if (arg[len] == '=')
    return arg + len + 1;
  if (arg[len] != '\0')
    return NULL;
  if (*index + 1 >= argc) {
    *missing = 1;
    return NULL;
  }
  *index += 1;
  return argv[*index];
}

static void list_extensions(void) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_llist *list = ledra_list_syntax_extensions(mem);
  ledra_llist *cell;
  for (cell = list; cell; cell = cell->next) {
    /* The registry holds extensions by name; list each name once. */
    ledra_llist *earlier;
    const char *name = ledra_syntax_extension_get_name(cell->payload);
    int seen = 0;
    for (earlier = list; earlier != cell && !seen; earlier = earlier->next)
      seen =
          strcmp(ledra_syntax_extension_get_name(earlier->payload), name) == 0;
    if (!seen)
      printf("%s\n", name);
  }
  ledra_llist_free(mem, list);
}

/* Adds the registered extension of that name to the attached ones. */
static int attach_by_name(const char *name) {
  ledra_syntax_extension *ext = ledra_find_syntax_extension(name);
  if (ext)
    attached_extensions = ledra_llist_append(ledra_get_default_mem_allocator(),
                                             attached_extensions, ext);
  return ext != NULL;
}

/* Releases what the extensions hold; returns status. */
static int done(int status) {
  ledra_llist_free(ledra_get_default_mem_allocator(), attached_extensions);
  ledra_release_plugins();
  return status;
}

int main(int argc, char **argv) {
  const struct format *format = &formats[0];
  const char *output = NULL;
  int options = LEDRA_OPT_DEFAULT;
  int width = 0;
  int file_count = 0;
  int only_files = 0;
  int i;
  size_t f;
  const char **files;
  ledra_parser *parser;
  ledra_node *doc;
  char *result;
  int status = 0;

#ifdef LEDRA_RENDER_PLUGIN
  ledra_register_plugin(LEDRA_RENDER_PLUGIN);
#endif
#ifdef LEDRA_RENDER_WITH_PACK
  ledra_extensions_ensure_registered();
#endif
  /* Options and file names may come in any order; "--" ends the options. */
  files = malloc(((size_t)argc + 1) * sizeof *files);
  if (!files) {
    fprintf(stderr, "%s: out of memory\n", PROGRAM);
    return done(1);
  }
  for (i = 1; i < argc && status == 0; i++) {
    const char *arg = argv[i];
    const char *value;
    int missing = 0;
    int known = 0;
    if (only_files || arg[0] != '-' || strcmp(arg, "-") == 0) {
      files[file_count++] = arg;
      continue;
    }
    if (strcmp(arg, "--") == 0) {
      only_files = 1;
      continue;
    }
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      print_usage(stdout);
      free(files);
      return done(0);
    }
    if (strcmp(arg, "--list-extensions") == 0) {
      list_extensions();
      free(files);
      return done(0);
    }
    if (strcmp(arg, "--version") == 0) {
      printf("%s %s\n", PROGRAM, ledra_version_string());
      free(files);
      return done(0);
    }
#ifdef LEDRA_RENDER_WITH_PACK
    if (strcmp(arg, "--gfm") == 0) {
      for (f = 0; f < GFM_COUNT; f++)
        attach_by_name(gfm_extensions[f]);
      continue;
    }
#endif
    for (f = 0; f < FLAG_COUNT && !known; f++) {
      if (strcmp(arg, flags[f].name) == 0) {
        options |= flags[f].option;
        known = 1;
      }
    }
    if (known)
      continue;
    if ((value = option_value(argc, argv, &i, "--to", &missing)) != NULL) {
      format = find_format(value);
      if (!format)
        status = usage_error("unknown format", value);
    } else if (missing) {
      status = usage_error("missing value for option", arg);
    } else if ((value = option_value(argc, argv, &i, "--width", &missing)) !=
               NULL) {
      if (!parse_width(value, &width))
        status = usage_error("invalid width", value);
    } else if (missing) {
      status = usage_error("missing value for option", arg);
    } else if ((value = option_value(argc, argv, &i, "-o", &missing)) != NULL ||
               (value = option_value(argc, argv, &i, "--output", &missing)) !=
                   NULL) {
      output = value;
    } else if (missing) {
      status = usage_error("missing value for option", arg);
    } else if ((value = option_value(argc, argv, &i, "--extension",
                                     &missing)) != NULL) {
      if (!attach_by_name(value))
        status = usage_error("unknown extension", value);
    } else if (missing) {
      status = usage_error("missing value for option", arg);
    } else {
      status = usage_error("unknown option", arg);
    }
  }
  if (status != 0) {
    free(files);
    return done(status);
  }

  parser = ledra_parser_new(options);
  {
    ledra_llist *cell;
    for (cell = attached_extensions; cell; cell = cell->next)
      ledra_parser_attach_syntax_extension(parser, cell->payload);
  }
  if (file_count == 0)
    status = !feed_path(parser, "-");
  for (i = 0; i < file_count && status == 0; i++)
    status = !feed_path(parser, files[i]);
  free(files);
  if (status != 0) {
    ledra_parser_free(parser);
    return done(status);
  }

  doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  result = format->render(doc, options, width);
  ledra_node_free(doc);
  /* A renderer returns NULL when its output would pass the library's size
   * limit. */
  if (!result) {
    fprintf(stderr, "%s: the %s output is too large (over %d bytes)\n", PROGRAM,
            format->name, LEDRA_STRBUF_MAX_SIZE);
    return done(1);
  }
  status = !write_output(output, result);
  ledra_get_default_mem_allocator()->free(result);
  return done(status);
}
