/*
 * ledra-render: reads Markdown from files (or standard input) and writes it
 * rendered to standard output.  All inputs are fed into one parser, so they
 * form a single document; the output format is picked from a small table.
 * With --out-dir the program converts each file as a document of its own
 * instead, into a tree of output files, on several threads.  Syntax
 * extensions are taken by name from the library's registry.  Built with
 * LEDRA_RENDER_WITH_PACK, the program registers the extension pack (tables,
 * strikethrough, task lists, autolinks, tag filter) and offers --gfm for
 * all five; built with LEDRA_RENDER_PLUGIN naming a plug-in registration
 * function, it registers that plug-in.
 */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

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

/* Exit statuses.  A batch run that converted some files but not all says
 * so with a status of its own, apart from runs that stopped. */
enum { STATUS_OK = 0, STATUS_TROUBLE = 1, STATUS_SOME_FAILED = 2 };

/* The extensions attached to every parser: their HTML filters apply too.
 * Filled while the options are read, only read once parsing starts, so
 * that the batch's threads may share it. */
static ledra_llist *attached_extensions = NULL;

/* ------------------------------------------------------------------------
 * Output formats and option flags
 * --------------------------------------------------------------------- */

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
  const char *suffix; /* of the files a batch writes */
};

/* The first entry is the default.  Renderers that take (root, options,
 * width) fit render_func as they are and need only their line here. */
static const struct format formats[] = {
    {"html", render_html, ".html"},
    {"xml", render_xml, ".xml"},
    {"commonmark", ledra_render_commonmark, ".md"},
    {"latex", ledra_render_latex, ".tex"},
    {"man", ledra_render_man, ".1"},
    {"plaintext", ledra_render_plaintext, ".txt"},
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

/* Everything the options decide.  Set before any document is read and only
 * read afterwards. */
struct settings {
  const struct format *format;
  int options;
  int width;
  int full_html;
  const char **stylesheets; /* --css URLs, in the order given */
  size_t stylesheet_count;
  const char *output;  /* -o FILE, or NULL for standard output */
  const char *out_dir; /* --out-dir DIR: batch mode */
  int jobs;            /* --jobs N; 0: one per core */
};

static struct settings settings;

static void print_usage(FILE *out) {
  size_t i;
  fprintf(out, "Usage: %s [OPTIONS] [FILE...]\n", PROGRAM);
  fprintf(out, "       %s --out-dir DIR [--jobs N] [OPTIONS] FILE|DIR...\n",
          PROGRAM);
  fprintf(out,
          "Renders Markdown read from the files (or from standard input "
          "when none is\ngiven) as one document on standard output; a file "
          "that does not end with a\nline end is ended before the next one "
          "starts.  With --out-dir, converts\neach file, and each *.md or "
          "*.markdown file under each DIR, as a document\nof its own into "
          "DIR/<path>.<format's suffix>.\n\n");
  fprintf(out, "Options:\n");
  fprintf(out, "  %-20s output format:", "--to FORMAT");
  for (i = 0; i < FORMAT_COUNT; i++)
    fprintf(out, " %s", formats[i].name);
  fprintf(out, " (default %s)\n", formats[0].name);
  fprintf(out, "  %-20s wrap text output at N columns (0: no wrapping)\n",
          "--width N");
  fprintf(out,
          "  %-20s a whole HTML page: doctype, charset, a title from the\n"
          "  %-20s first heading or the file name\n",
          "-f, --full-html", "");
  fprintf(out, "  %-20s link the page to a style sheet (repeatable)\n",
          "--css URL");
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
  fprintf(out, "  %-20s batch mode: one output file per input under DIR\n",
          "--out-dir DIR");
  fprintf(out, "  %-20s batch mode: convert on N threads (default: cores)\n",
          "--jobs N");
  fprintf(out, "  %-20s show this help and exit\n", "-h, --help");
  fprintf(out, "  %-20s show the library's version and exit\n", "--version");
  fprintf(out,
          "\nExit status: 0 when everything was converted; 1 when the run "
          "stopped (bad\noptions, an input or output that failed outside "
          "batch mode); 2 when a batch\nconverted some files but not all.\n");
}

/* Reports a mistake in the arguments; what, when not NULL, is quoted after
 * the message. */
static int usage_error(const char *message, const char *what) {
  if (what)
    fprintf(stderr, "%s: %s '%s'\n", PROGRAM, message, what);
  else
    fprintf(stderr, "%s: %s\n", PROGRAM, message);
  fprintf(stderr, "Try '%s --help' for more information.\n", PROGRAM);
  return STATUS_TROUBLE;
}

static const struct format *find_format(const char *name) {
  size_t i;
  for (i = 0; i < FORMAT_COUNT; i++)
    if (strcmp(formats[i].name, name) == 0)
      return &formats[i];
  return NULL;
}

/* A count is a plain decimal number from 0 to INT_MAX. */
static int parse_count(const char *text, int *count) {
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
  *count = (int)value;
  return 1;
}

/* Ends the process when memory runs out, as the library's allocator does. */
static void *allocate(size_t size) {
  void *block = malloc(size ? size : 1);
  if (!block) {
    fprintf(stderr, "%s: out of memory\n", PROGRAM);
    exit(STATUS_TROUBLE);
  }
  return block;
}

static void *reallocate(void *block, size_t size) {
  void *grown = realloc(block, size ? size : 1);
  if (!grown) {
    fprintf(stderr, "%s: out of memory\n", PROGRAM);
    exit(STATUS_TROUBLE);
  }
  return grown;
}

/* A copy of len bytes of text, NUL-terminated. */
static char *copy_text(const char *text, size_t len) {
  char *copy = allocate(len + 1);
  memcpy(copy, text, len);
  copy[len] = '\0';
  return copy;
}

/* The last component of a path. */
static const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

/* ------------------------------------------------------------------------
 * Reading and rendering one document
 * --------------------------------------------------------------------- */

/* What a parser has been fed so far. */
struct feed_state {
  int open_line; /* the last byte fed was not a line feed */
  unsigned long long bytes;
};

/* Feeds a whole stream to the parser.  When the bytes fed before it left
 * their last line open, a line feed ends that line first, so that a file
 * ends where it ends even when its last line has no line end (a fence or a
 * heading would otherwise run into the next file's first line).  A line
 * that ends with a carriage return gets the line feed too: the parser takes
 * the pair as one line end.  Returns 0 after a read error, with errno
 * describing it. */
static int feed_stream(ledra_parser *parser, FILE *in,
                       struct feed_state *state) {
  char buffer[65536];
  size_t got;
  int end_line = state->open_line;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (end_line)
      ledra_parser_feed(parser, "\n", 1);
    end_line = 0;
    ledra_parser_feed(parser, buffer, got);
    state->open_line = buffer[got - 1] != '\n';
    state->bytes += got;
  }
  return !ferror(in);
}

static ledra_parser *new_parser(void) {
  ledra_parser *parser = ledra_parser_new(settings.options);
  ledra_llist *cell;
  for (cell = attached_extensions; cell; cell = cell->next)
    ledra_parser_attach_syntax_extension(parser, cell->payload);
  return parser;
}

/* A document's title holds at most this many bytes of its heading, so that
 * a heading of many megabytes makes a title of a line. */
#define TITLE_MAX 1024

/* Appends the text of the first heading of doc to title (nothing when doc
 * has none): its text and code, a space for each line break, no markup. */
static void first_heading_text(ledra_node *doc, ledra_strbuf *title) {
  ledra_iter *it = ledra_iter_new(doc);
  ledra_node *heading = NULL;
  ledra_event_type ev;
  while (!heading && (ev = ledra_iter_next(it)) != LEDRA_EVENT_DONE)
    if (ev == LEDRA_EVENT_ENTER &&
        ledra_node_get_type(ledra_iter_get_node(it)) == LEDRA_NODE_HEADING)
      heading = ledra_iter_get_node(it);
  ledra_iter_free(it);
  if (!heading)
    return;
  it = ledra_iter_new(heading);
  while (ledra_strbuf_len(title) <= TITLE_MAX &&
         (ev = ledra_iter_next(it)) != LEDRA_EVENT_DONE) {
    ledra_node *node = ledra_iter_get_node(it);
    ledra_node_type type = ledra_node_get_type(node);
    if (ev != LEDRA_EVENT_ENTER)
      continue;
    if (type == LEDRA_NODE_TEXT || type == LEDRA_NODE_CODE) {
      const char *text = ledra_node_get_literal(node);
      size_t room = (size_t)(TITLE_MAX + 1 - ledra_strbuf_len(title));
      size_t len = strlen(text);
      ledra_strbuf_put(title, (const unsigned char *)text,
                       (int32_t)(len < room ? len : room));
    } else if (type == LEDRA_NODE_SOFTBREAK || type == LEDRA_NODE_LINEBREAK) {
      ledra_strbuf_putc(title, ' ');
    }
  }
  ledra_iter_free(it);
  if (ledra_strbuf_len(title) > TITLE_MAX) {
    /* Cut before the character that crosses the limit. */
    int32_t len = TITLE_MAX;
    while (len > 0 && (title->bytes[len] & 0xC0) == 0x80)
      len--;
    ledra_strbuf_truncate(title, len);
  }
  ledra_strbuf_normalize_whitespace(title);
  ledra_strbuf_trim(title);
}

/* A rendered document: the renderer's text and, for a whole HTML page, the
 * page's head before it and its end after it.  The renderer's text is
 * written as it is, never copied into a larger buffer. */
struct rendered {
  char *body; /* NULL when rendering failed */
  ledra_strbuf head;
  const char *tail;
};

static const char page_tail[] = "</body>\n</html>\n";

/* The start of a whole HTML page for doc up to its <body>; name (the
 * input's file name) is the title when the document has no heading. */
static void page_head(ledra_node *doc, const char *name, ledra_strbuf *head) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_strbuf title;
  size_t i;
  ledra_strbuf_init(mem, &title, 0);
  first_heading_text(doc, &title);
  if (ledra_strbuf_len(&title) == 0)
    ledra_strbuf_put(&title, (const unsigned char *)name,
                     (int32_t)strlen(name));
  ledra_strbuf_puts(head, "<!DOCTYPE html>\n<html>\n<head>\n"
                          "<meta charset=\"utf-8\">\n<title>");
  houdini_escape_html0(head, title.bytes, ledra_strbuf_len(&title), 0);
  ledra_strbuf_puts(head, "</title>\n");
  for (i = 0; i < settings.stylesheet_count; i++) {
    const char *url = settings.stylesheets[i];
    ledra_strbuf_puts(head, "<link rel=\"stylesheet\" href=\"");
    houdini_escape_href(head, (const unsigned char *)url, (int32_t)strlen(url));
    ledra_strbuf_puts(head, "\">\n");
  }
  ledra_strbuf_puts(head, "</head>\n<body>\n");
  ledra_strbuf_free(&title);
}

/* Renders doc in the chosen format; name stands for the input in a page
 * title.  Frees nothing: release the result with release_rendered. */
static void render_document(ledra_node *doc, const char *name,
                            struct rendered *out) {
  ledra_strbuf_init(ledra_get_default_mem_allocator(), &out->head, 0);
  out->tail = "";
  out->body = settings.format->render(doc, settings.options, settings.width);
  if (out->body && settings.full_html) {
    page_head(doc, name, &out->head);
    out->tail = page_tail;
  }
}

static void release_rendered(struct rendered *r) {
  ledra_get_default_mem_allocator()->free(r->body);
  ledra_strbuf_free(&r->head);
}

/* Writes the rendered document to out; returns 0 on a write error. */
static int put_rendered(FILE *out, const struct rendered *r) {
  size_t head = (size_t)ledra_strbuf_len(&r->head);
  size_t body = strlen(r->body);
  size_t tail = strlen(r->tail);
  return fwrite(r->head.bytes, 1, head, out) == head &&
         fwrite(r->body, 1, body, out) == body &&
         fwrite(r->tail, 1, tail, out) == tail;
}

/* ------------------------------------------------------------------------
 * One document from all inputs
 * --------------------------------------------------------------------- */

/* Writes the rendered document to path, or to standard output when path is
 * NULL.  The file is opened only once the document is ready, so a failed
 * run leaves an existing file alone. */
static int write_output(const char *path, const struct rendered *r) {
  FILE *out = path ? fopen(path, "wb") : stdout;
  int ok;
  if (!out) {
    fprintf(stderr, "%s: cannot open %s for writing: %s\n", PROGRAM, path,
            strerror(errno));
    return 0;
  }
  ok = put_rendered(out, r);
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

static int feed_path(ledra_parser *parser, const char *path,
                     struct feed_state *state) {
  FILE *in;
  int ok;
  if (strcmp(path, "-") == 0) {
    if (feed_stream(parser, stdin, state))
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
  ok = feed_stream(parser, in, state);
  if (!ok)
    fprintf(stderr, "%s: cannot read %s: %s\n", PROGRAM, path, strerror(errno));
  fclose(in);
  return ok;
}

/* The inputs (standard input when there is none) as one document. */
static int render_joined(const char **files, int file_count) {
  ledra_parser *parser = new_parser();
  struct feed_state state = {0, 0};
  struct rendered r;
  ledra_node *doc;
  const char *name = "stdin";
  int ok = 1;
  int i;
  if (file_count == 0)
    ok = feed_path(parser, "-", &state);
  for (i = 0; i < file_count && ok; i++)
    ok = feed_path(parser, files[i], &state);
  if (!ok) {
    ledra_parser_free(parser);
    return STATUS_TROUBLE;
  }
  doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  if (file_count > 0 && strcmp(files[0], "-") != 0)
    name = base_name(files[0]);
  render_document(doc, name, &r);
  ledra_node_free(doc);
  ok = r.body != NULL;
  if (ok)
    ok = write_output(settings.output, &r);
  else
    /* A renderer returns NULL when its output would pass the library's
     * size limit. */
    fprintf(stderr, "%s: the %s output is too large (over %d bytes)\n", PROGRAM,
            settings.format->name, LEDRA_STRBUF_MAX_SIZE);
  release_rendered(&r);
  return ok ? STATUS_OK : STATUS_TROUBLE;
}

/* ------------------------------------------------------------------------
 * Batch mode: the list of conversions
 *
 * Every FILE and every Markdown file under every DIR becomes a job.  The
 * list is complete before the first conversion starts, so that outputs
 * written into a tree being read are never read as inputs.
 * --------------------------------------------------------------------- */

struct job {
  char *input;                /* the path it is read from */
  char *output;               /* DIR/<relative path><suffix> */
  const struct job *same_out; /* an earlier job with the same output */
};

struct job_list {
  struct job *jobs;
  size_t count, capacity;
};

/* The output directory, so that a walk does not read it. */
static struct stat out_dir_stat;

/* Failures of the whole batch; read by the progress line. */
static size_t batch_failures;

/* Guards standard error, so that messages from several threads and the
 * progress line do not mix within a line, and the counters of the batch. */
static pthread_mutex_t batch_lock = PTHREAD_MUTEX_INITIALIZER;

/* The progress line is shown on a terminal only. */
static int show_progress;

/* Reports a failed file: one line, the path and the reason. */
static void report_failure(const char *format, ...) {
  va_list args;
  pthread_mutex_lock(&batch_lock);
  batch_failures++;
  /* A progress line being shown is cleared and drawn again later. */
  fprintf(stderr, "%s%s: ", show_progress ? "\r\033[K" : "", PROGRAM);
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  pthread_mutex_unlock(&batch_lock);
}

/* Whether a name is a Markdown file's: *.md or *.markdown, in any case,
 * with something before the suffix.  Returns the suffix's length, or 0. */
static size_t markdown_suffix(const char *name) {
  static const char *const suffixes[] = {".md", ".markdown"};
  size_t len = strlen(name);
  size_t i, k;
  for (i = 0; i < sizeof suffixes / sizeof suffixes[0]; i++) {
    size_t n = strlen(suffixes[i]);
    int same = len > n;
    for (k = 0; same && k < n; k++) {
      char c = name[len - n + k];
      same = (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == suffixes[i][k];
    }
    if (same)
      return n;
  }
  return 0;
}

/* The output directory's path without trailing slashes ("" for "/"). */
static size_t out_dir_len;

/* Adds the conversion of input to the list.  rel is the output's path under
 * the output directory (relative, without "." or ".." components); its
 * Markdown suffix gives way to the format's, any other name keeps its own
 * and gets the format's after it ("a.md" and "a.txt" stay apart). */
static void add_job(struct job_list *list, const char *input, const char *rel) {
  const char *suffix = settings.format->suffix;
  size_t stem_len = strlen(rel) - markdown_suffix(base_name(rel));
  size_t dir_len = out_dir_len;
  struct job *job;
  if (list->count == list->capacity) {
    list->capacity = list->capacity ? 2 * list->capacity : 64;
    list->jobs = reallocate(list->jobs, list->capacity * sizeof *list->jobs);
  }
  job = &list->jobs[list->count++];
  job->input = copy_text(input, strlen(input));
  job->output = allocate(dir_len + 1 + stem_len + strlen(suffix) + 1);
  memcpy(job->output, settings.out_dir, dir_len);
  job->output[dir_len] = '/';
  memcpy(job->output + dir_len + 1, rel, stem_len);
  strcpy(job->output + dir_len + 1 + stem_len, suffix);
  job->same_out = NULL;
}

/* The output path of a FILE argument: the path as given, cleaned without
 * looking at the file system ("." dropped, "x/.." taken out), less any
 * leading "/" and ".." components, so that it names a place inside the
 * output directory whatever the argument holds.  Written to out, which has
 * room for the path.  Returns its length. */
static size_t clean_relative(const char *path, char *out) {
  size_t len = 0;
  const char *p = path;
  while (*p) {
    const char *end = strchr(p, '/');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') {
      /* Climbs out of the last component kept, or out of nothing. */
      while (len > 0 && out[len - 1] != '/')
        len--;
      if (len > 0)
        len--;
    } else if (n > 0 && !(n == 1 && p[0] == '.')) {
      if (len > 0)
        out[len++] = '/';
      memcpy(out + len, p, n);
      len += n;
    }
    p += n;
    if (*p == '/')
      p++;
  }
  out[len] = '\0';
  return len;
}

/* A growable path. */
struct path {
  char *text;
  size_t len, capacity;
};

static void path_append(struct path *path, const char *name) {
  size_t n = strlen(name);
  if (path->len + n + 2 > path->capacity) {
    path->capacity = 2 * (path->len + n + 2);
    path->text = reallocate(path->text, path->capacity);
  }
  path->text[path->len++] = '/';
  memcpy(path->text + path->len, name, n + 1);
  path->len += n;
}

static int compare_names(const void *a, const void *b) {
  return strcmp(*(char *const *)a, *(char *const *)b);
}

/* The names in a directory other than "." and "..", sorted (so that runs
 * are repeatable), read in one go so that the walk holds one directory
 * open at a time however deep the tree.  NULL with errno set on failure. */
static char **read_names(const char *dir, size_t *count) {
  DIR *d = opendir(*dir ? dir : "/");
  struct dirent *entry;
  char **names = NULL;
  size_t n = 0, capacity = 0;
  if (!d)
    return NULL;
  while ((errno = 0, entry = readdir(d)) != NULL) {
    const char *name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
      continue;
    if (n == capacity) {
      capacity = capacity ? 2 * capacity : 16;
      names = reallocate(names, capacity * sizeof *names);
    }
    names[n++] = copy_text(name, strlen(name));
  }
  if (errno != 0) {
    int error = errno;
    while (n > 0)
      free(names[--n]);
    free(names);
    closedir(d);
    errno = error;
    return NULL;
  }
  closedir(d);
  qsort(names, n, sizeof *names, compare_names);
  *count = n;
  return names ? names : allocate(sizeof *names);
}

static int same_file(const struct stat *a, const struct stat *b) {
  return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

/* Adds the Markdown files under the directory path to the list.  Entries
 * from root_len on are the outputs' relative paths.  Symbolic links met on
 * the way are read when they lead to a file, and not followed into
 * directories, so that a link cannot make the walk go round. */
static void walk(struct job_list *list, struct path *path, size_t root_len) {
  size_t count, i;
  size_t len = path->len;
  char **names = read_names(path->text, &count);
  if (!names) {
    report_failure("cannot read directory %s: %s",
                   *path->text ? path->text : "/", strerror(errno));
    return;
  }
  for (i = 0; i < count; i++) {
    struct stat st;
    int matches = markdown_suffix(names[i]) > 0;
    path_append(path, names[i]);
    if (lstat(path->text, &st) != 0) {
      report_failure("cannot read %s: %s", path->text, strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
      if (!same_file(&st, &out_dir_stat))
        walk(list, path, root_len);
    } else if (matches) {
      /* A link that leads nowhere fails when it is opened, with the
       * reason; one that leads to a directory is passed over. */
      int is_link = S_ISLNK(st.st_mode);
      int dangling = is_link && stat(path->text, &st) != 0;
      if (dangling || S_ISREG(st.st_mode))
        add_job(list, path->text, path->text + root_len + 1);
      else if (!is_link || !S_ISDIR(st.st_mode))
        report_failure("cannot read %s: not a regular file", path->text);
    }
    path->len = len;
    path->text[len] = '\0';
    free(names[i]);
  }
  free(names);
}

/* Adds the jobs of one FILE or DIR argument. */
static void add_argument(struct job_list *list, const char *arg) {
  struct stat st;
  if (stat(arg, &st) == 0 && S_ISDIR(st.st_mode)) {
    struct path path;
    size_t len = strlen(arg);
    /* "docs/" and "docs" are the same walk; "/" is the root. */
    while (len > 0 && arg[len - 1] == '/')
      len--;
    path.capacity = len + 64;
    path.text = allocate(path.capacity);
    memcpy(path.text, arg, len);
    path.text[len] = '\0';
    path.len = len;
    walk(list, &path, len);
    free(path.text);
  } else {
    /* Anything else is read as a file; one that cannot be opened fails
     * then, with the reason. */
    char *rel = allocate(strlen(arg) + 1);
    size_t len = clean_relative(arg, rel);
    if (len == 0)
      report_failure("cannot convert %s: it names no file", arg);
    else
      add_job(list, arg, rel);
    free(rel);
  }
}

static int compare_outputs(const void *a, const void *b) {
  const struct job *x = *(const struct job *const *)a;
  const struct job *y = *(const struct job *const *)b;
  int by_name = strcmp(x->output, y->output);
  return by_name ? by_name : (x < y ? -1 : x > y);
}

/* Two inputs with one output path: the first in the list keeps it. */
static void mark_same_outputs(struct job_list *list) {
  struct job **order;
  size_t i;
  if (list->count < 2)
    return;
  order = allocate(list->count * sizeof *order);
  for (i = 0; i < list->count; i++)
    order[i] = &list->jobs[i];
  qsort(order, list->count, sizeof *order, compare_outputs);
  for (i = 1; i < list->count; i++)
    if (strcmp(order[i]->output, order[i - 1]->output) == 0)
      order[i]->same_out =
          order[i - 1]->same_out ? order[i - 1]->same_out : order[i - 1];
  free(order);
}

/* ------------------------------------------------------------------------
 * Batch mode: converting one file
 *
 * The output is written to a temporary file beside its place (".ledra-"
 * and six random characters), which is then renamed over it: the output
 * path holds either the old file or the whole new one.  The temporary
 * files being written are listed for the signal handler, which removes
 * them when the run is interrupted.
 * --------------------------------------------------------------------- */

/* The signal that interrupted the run, or 0.  Written by the handler, read
 * by every worker: atomic. */
static int stop_signal;

/* One entry per worker: the temporary file it is writing, or NULL. */
static char **temp_files;
static size_t temp_file_count;

static void on_signal(int sig) {
  int saved = errno;
  size_t i;
  __atomic_store_n(&stop_signal, sig, __ATOMIC_SEQ_CST);
  for (i = 0; i < temp_file_count; i++) {
    char *name = __atomic_load_n(&temp_files[i], __ATOMIC_SEQ_CST);
    if (name)
      unlink(name);
  }
  errno = saved;
}

static int stopping(void) {
  return __atomic_load_n(&stop_signal, __ATOMIC_SEQ_CST) != 0;
}

/* The permissions of new files, as for any file the user creates. */
static mode_t file_mode;

/* What a worker keeps from one file to the next. */
struct worker {
  pthread_t thread;
  size_t index;   /* its entry in temp_files */
  char *made_dir; /* the last directory it made sure of, or NULL */
};

/* Creates the directories of output below the output directory (which
 * exists) up to its last component, as mkdir -p would; the worker skips
 * this when the previous file went into the same directory.  Returns 0
 * with errno set on failure. */
static int make_parents(struct worker *worker, char *output, size_t dir_len) {
  char *p;
  if (worker->made_dir && strlen(worker->made_dir) == dir_len &&
      memcmp(worker->made_dir, output, dir_len) == 0)
    return 1;
  for (p = output + out_dir_len + 1; (p = strchr(p, '/')) != NULL; p++) {
    int made;
    *p = '\0';
    made = mkdir(output, 0777) == 0 || errno == EEXIST;
    *p = '/';
    if (!made)
      return 0;
  }
  free(worker->made_dir);
  worker->made_dir = copy_text(output, dir_len);
  return 1;
}

/* Writes r to job->output through a temporary file.  input is the file read,
 * which the output must not replace. */
static int write_job(struct worker *worker, const struct job *job,
                     const struct rendered *r, const struct stat *input) {
  char *output = job->output;
  size_t dir_len = (size_t)(base_name(output) - output);
  char *temp;
  struct stat st;
  FILE *out;
  int fd, ok;
  if (!make_parents(worker, output, dir_len)) {
    report_failure("cannot write %s: %s", output, strerror(errno));
    return 0;
  }
  temp = allocate(dir_len + sizeof ".ledra-XXXXXX");
  memcpy(temp, output, dir_len);
  strcpy(temp + dir_len, ".ledra-XXXXXX");
  __atomic_store_n(&temp_files[worker->index], temp, __ATOMIC_SEQ_CST);
  fd = mkstemp(temp);
  if (fd < 0) {
    __atomic_store_n(&temp_files[worker->index], NULL, __ATOMIC_SEQ_CST);
    report_failure("cannot write %s: %s", output, strerror(errno));
    free(temp);
    return 0;
  }
  out = fdopen(fd, "wb");
  ok = out && fchmod(fd, file_mode) == 0 && put_rendered(out, r);
  ok = out ? fclose(out) == 0 && ok : (close(fd), 0);
  if (!ok && !stopping())
    report_failure("cannot write %s: %s", output, strerror(errno));
  if (ok && lstat(output, &st) == 0 && same_file(&st, input)) {
    report_failure("cannot write %s: it is the input file", output);
    ok = 0;
  }
  if (ok && !stopping() && rename(temp, output) != 0) {
    report_failure("cannot write %s: %s", output, strerror(errno));
    ok = 0;
  }
  if (!ok || stopping())
    unlink(temp);
  __atomic_store_n(&temp_files[worker->index], NULL, __ATOMIC_SEQ_CST);
  free(temp);
  return ok;
}

/* Converts one file; returns 0 when it failed (and was reported).  Adds
 * the bytes read to *bytes. */
static int convert_job(struct worker *worker, const struct job *job,
                       unsigned long long *bytes) {
  struct feed_state state = {0, 0};
  struct stat st;
  struct rendered r;
  ledra_parser *parser;
  ledra_node *doc;
  FILE *in;
  int ok, error;
  if (job->same_out) {
    report_failure("cannot write %s for %s: also the output of %s", job->output,
                   job->input, job->same_out->input);
    return 0;
  }
  in = fopen(job->input, "rb");
  if (!in) {
    report_failure("cannot open %s: %s", job->input, strerror(errno));
    return 0;
  }
  error = fstat(fileno(in), &st) != 0 ? errno
          : S_ISDIR(st.st_mode)       ? EISDIR
                                      : 0;
  if (error) {
    report_failure("cannot read %s: %s", job->input, strerror(error));
    fclose(in);
    return 0;
  }
  parser = new_parser();
  ok = feed_stream(parser, in, &state);
  *bytes += state.bytes;
  if (!ok)
    report_failure("cannot read %s: %s", job->input, strerror(errno));
  fclose(in);
  doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  if (!ok) {
    ledra_node_free(doc);
    return 0;
  }
  render_document(doc, base_name(job->input), &r);
  ledra_node_free(doc);
  if (!r.body)
    report_failure("cannot render %s: the %s output is too large (over %d "
                   "bytes)",
                   job->input, settings.format->name, LEDRA_STRBUF_MAX_SIZE);
  ok = r.body && !stopping() && write_job(worker, job, &r, &st);
  release_rendered(&r);
  return ok;
}

/* ------------------------------------------------------------------------
 * Batch mode: the workers and the progress line
 * --------------------------------------------------------------------- */

/* The batch's shared state; the counters are guarded by batch_lock. */
static struct {
  const struct job_list *list;
  size_t next;  /* the next job to take */
  size_t chunk; /* how many jobs a worker takes at a time */
  size_t done;
  unsigned long long bytes;
  size_t running; /* workers not finished */
  pthread_cond_t finished;
} batch = {NULL, 0, 1, 0, 0, 0, PTHREAD_COND_INITIALIZER};

static void *work(void *arg) {
  struct worker *worker = arg;
  const size_t count = batch.list->count;
  size_t next = 0, end = 0;
  while (!stopping()) {
    unsigned long long bytes = 0;
    if (next == end) {
      pthread_mutex_lock(&batch_lock);
      next = batch.next;
      end = count - next < batch.chunk ? count : next + batch.chunk;
      batch.next = end;
      pthread_mutex_unlock(&batch_lock);
      if (next == end)
        break;
    }
    convert_job(worker, &batch.list->jobs[next++], &bytes);
    pthread_mutex_lock(&batch_lock);
    batch.done++;
    batch.bytes += bytes;
    pthread_mutex_unlock(&batch_lock);
  }
  pthread_mutex_lock(&batch_lock);
  batch.running--;
  pthread_cond_signal(&batch.finished);
  pthread_mutex_unlock(&batch_lock);
  return NULL;
}

static double seconds_since(const struct timespec *start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) +
         (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

/* Draws the progress line; called with batch_lock held. */
static void draw_progress(const struct timespec *start) {
  double elapsed = seconds_since(start);
  double mb = (double)batch.bytes / 1e6;
  fprintf(stderr, "\r\033[K%s: %lu/%lu files, %.1f MB, %.1f MB/s", PROGRAM,
          (unsigned long)batch.done, (unsigned long)batch.list->count, mb,
          elapsed > 0 ? mb / elapsed : 0.0);
  if (batch_failures)
    fprintf(stderr, ", %lu failed", (unsigned long)batch_failures);
  fflush(stderr);
}

/* The number of threads when --jobs does not say. */
static int core_count(void) {
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores < 1 ? 1 : cores > INT_MAX ? INT_MAX : (int)cores;
}

/* Runs the jobs on the workers, drawing the progress line on a terminal
 * until the last one ends. */
static void run_jobs(const struct job_list *list) {
  size_t threads = (size_t)(settings.jobs ? settings.jobs : core_count());
  size_t started = 0, i;
  struct worker *workers;
  struct timespec start;
  if (list->count == 0)
    return;
  if (threads > list->count)
    threads = list->count;
  workers = allocate(threads * sizeof *workers);
  temp_files = allocate(threads * sizeof *temp_files);
  for (i = 0; i < threads; i++)
    temp_files[i] = NULL;
  temp_file_count = threads;
  batch.list = list;
  /* Workers take runs of neighbouring jobs, which mostly share a
   * directory, so that they work in different directories at a time: the
   * file system serialises the creations and renames within one.  About
   * eight runs per worker keep the last ones short. */
  batch.chunk = list->count / (threads * 8);
  batch.chunk = batch.chunk < 1 ? 1 : batch.chunk > 64 ? 64 : batch.chunk;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pthread_mutex_lock(&batch_lock);
  for (i = 0; i < threads; i++) {
    workers[i].index = i;
    workers[i].made_dir = NULL;
    if (pthread_create(&workers[started].thread, NULL, work, &workers[i]) != 0)
      break;
    batch.running++;
    started++;
  }
  if (started == 0) {
    fprintf(stderr, "%s: cannot start a thread\n", PROGRAM);
    exit(STATUS_TROUBLE);
  }
  while (batch.running > 0) {
    if (show_progress) {
      struct timespec deadline;
      clock_gettime(CLOCK_REALTIME, &deadline);
      deadline.tv_nsec += 200000000;
      if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000;
      }
      draw_progress(&start);
      pthread_cond_timedwait(&batch.finished, &batch_lock, &deadline);
    } else {
      pthread_cond_wait(&batch.finished, &batch_lock);
    }
  }
  if (show_progress) {
    draw_progress(&start);
    fputc('\n', stderr);
  }
  pthread_mutex_unlock(&batch_lock);
  for (i = 0; i < started; i++) {
    pthread_join(workers[i].thread, NULL);
    free(workers[i].made_dir);
  }
  free(workers);
}

/* Makes the output directory and its parents. */
static int make_out_dir(const char *dir) {
  char *path = copy_text(dir, strlen(dir));
  char *p = path;
  int ok = 1;
  while (ok && (p = strchr(p + 1, '/')) != NULL) {
    *p = '\0';
    ok = mkdir(path, 0777) == 0 || errno == EEXIST;
    *p = '/';
  }
  ok = ok && (mkdir(path, 0777) == 0 || errno == EEXIST) &&
       stat(path, &out_dir_stat) == 0 &&
       (S_ISDIR(out_dir_stat.st_mode) || (errno = ENOTDIR, 0));
  if (!ok)
    fprintf(stderr, "%s: cannot create the output directory %s: %s\n", PROGRAM,
            dir, strerror(errno));
  free(path);
  return ok;
}

/* Converts every input as a document of its own. */
static int run_batch(const char **args, int count) {
  static const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
  struct job_list list = {NULL, 0, 0};
  struct sigaction action;
  size_t walk_failures, i;
  int status;
  out_dir_len = strlen(settings.out_dir);
  while (out_dir_len > 0 && settings.out_dir[out_dir_len - 1] == '/')
    out_dir_len--;
  if (!make_out_dir(settings.out_dir))
    return STATUS_TROUBLE;
  file_mode = umask(0);
  umask(file_mode);
  file_mode = 0666 & ~file_mode;
  show_progress = isatty(STDERR_FILENO);
  for (i = 0; i < (size_t)count; i++)
    add_argument(&list, args[i]);
  mark_same_outputs(&list);
  walk_failures = batch_failures;

  /* A first interrupt removes the temporary files and lets the workers
   * stop after the file they are on; a second one ends the run at once. */
  memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  action.sa_flags = (int)SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (i = 0; i < sizeof stop_signals / sizeof stop_signals[0]; i++)
    sigaction(stop_signals[i], &action, NULL);
  run_jobs(&list);
  if (stopping()) {
    int sig = __atomic_load_n(&stop_signal, __ATOMIC_SEQ_CST);
    signal(sig, SIG_DFL);
    raise(sig);
  }

  if (batch_failures)
    fprintf(stderr, "%s: %lu of %lu files failed\n", PROGRAM,
            (unsigned long)batch_failures,
            (unsigned long)(list.count + walk_failures));
  status = batch_failures ? STATUS_SOME_FAILED : STATUS_OK;
  for (i = 0; i < list.count; i++) {
    free(list.jobs[i].input);
    free(list.jobs[i].output);
  }
  free(list.jobs);
  free(temp_files);
  return status;
}

/* ------------------------------------------------------------------------
 * Options
 * --------------------------------------------------------------------- */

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

/* Options that only some modes or formats take, refused elsewhere rather
 * than ignored. */
static int check_combination(const char **files, int file_count) {
  int i;
  if (settings.stylesheet_count > 0 && !settings.full_html)
    return usage_error("--css needs --full-html", NULL);
  if (settings.full_html && settings.format->render != render_html)
    return usage_error("--full-html needs HTML output", NULL);
  if (!settings.out_dir) {
    if (settings.jobs)
      return usage_error("--jobs needs --out-dir", NULL);
    return STATUS_OK;
  }
  if (settings.output)
    return usage_error("--output and --out-dir exclude each other", NULL);
  if (file_count == 0)
    return usage_error("--out-dir needs at least one FILE or DIR", NULL);
  for (i = 0; i < file_count; i++)
    if (strcmp(files[i], "-") == 0)
      return usage_error("--out-dir cannot read standard input", NULL);
  return STATUS_OK;
}

/* Releases what the extensions hold; returns status. */
static int done(int status) {
  ledra_llist_free(ledra_get_default_mem_allocator(), attached_extensions);
  free(settings.stylesheets);
  ledra_release_plugins();
  return status;
}

int main(int argc, char **argv) {
  int file_count = 0;
  int only_files = 0;
  int i;
  size_t f;
  const char **files;
  int status = STATUS_OK;

  settings.format = &formats[0];
#ifdef LEDRA_RENDER_PLUGIN
  ledra_register_plugin(LEDRA_RENDER_PLUGIN);
#endif
#ifdef LEDRA_RENDER_WITH_PACK
  ledra_extensions_ensure_registered();
#endif
  /* Options and file names may come in any order; "--" ends the options. */
  files = allocate(((size_t)argc + 1) * sizeof *files);
  settings.stylesheets =
      allocate(((size_t)argc + 1) * sizeof *settings.stylesheets);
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
      return done(STATUS_OK);
    }
    if (strcmp(arg, "--list-extensions") == 0) {
      list_extensions();
      free(files);
      return done(STATUS_OK);
    }
    if (strcmp(arg, "--version") == 0) {
      printf("%s %s\n", PROGRAM, ledra_version_string());
      free(files);
      return done(STATUS_OK);
    }
#ifdef LEDRA_RENDER_WITH_PACK
    if (strcmp(arg, "--gfm") == 0) {
      for (f = 0; f < GFM_COUNT; f++)
        attach_by_name(gfm_extensions[f]);
      continue;
    }
#endif
    if (strcmp(arg, "--full-html") == 0 || strcmp(arg, "-f") == 0) {
      settings.full_html = 1;
      continue;
    }
    for (f = 0; f < FLAG_COUNT && !known; f++) {
      if (strcmp(arg, flags[f].name) == 0) {
        settings.options |= flags[f].option;
        known = 1;
      }
    }
    if (known)
      continue;
    if ((value = option_value(argc, argv, &i, "--to", &missing)) != NULL) {
      settings.format = find_format(value);
      if (!settings.format)
        status = usage_error("unknown format", value);
    } else if (missing) {
      status = usage_error("missing value for option", arg);
    } else if ((value = option_value(argc, argv, &i, "--width", &missing)) !=
               NULL) {
      if (!parse_count(value, &settings.width))
        status = usage_error("invalid width", value);
    } else if (missing) {
      status = usage_error("missing value for option", arg);
    } else if ((value = option_value(argc, argv, &i, "-o", &missing)) != NULL ||
               (value = option_value(argc, argv, &i, "--output", &missing)) !=
                   NULL) {
      settings.output = value;
    } else if (missing) {
      status = usage_error("missing value for option", arg);
    } else if ((value = option_value(argc, argv, &i, "--out-dir", &missing)) !=
               NULL) {
      if (*value == '\0')
        status = usage_error("invalid output directory", value);
      settings.out_dir = value;
    } else if (missing) {
      status = usage_error("missing value for option", arg);
    } else if ((value = option_value(argc, argv, &i, "--jobs", &missing)) !=
               NULL) {
      if (!parse_count(value, &settings.jobs) || settings.jobs == 0)
        status = usage_error("invalid number of jobs", value);
    } else if (missing) {
      status = usage_error("missing value for option", arg);
    } else if ((value = option_value(argc, argv, &i, "--css", &missing)) !=
               NULL) {
      settings.stylesheets[settings.stylesheet_count++] = value;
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
  if (status == STATUS_OK)
    status = check_combination(files, file_count);
  if (status == STATUS_OK)
    status = settings.out_dir ? run_batch(files, file_count)
                              : render_joined(files, file_count);
  free(files);
  return done(status);
}
