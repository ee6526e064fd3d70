// Side-by-side benchmark: md4c and ledra's two roads to HTML in one process,
// on the same bytes.  The roads are
//   md4c  md_html into a growable buffer, freed inside the timing;
//   tree  ledra_parse_document, ledra_render_html, ledra_node_free and the
//         string freed: the public tree interface with the default allocator;
//   once  ledra_markdown_to_html, its result freed;
// and for the extension pack
//   md4c-gfm  md_html with its table, strikethrough, task-list and
//             permissive-autolink flags;
//   pack      a parser with the pack attached, the tree rendered to HTML
//             with it, everything freed.
// Modes (see bench/README.md):
//   compare_bench [--rounds R] FILE       throughput, every round printed
//   compare_bench --pack [--rounds R] FILE
//                                         the same for md4c-gfm and pack,
//                                         after the tables each built
//   compare_bench --threads N [--rounds R] FILE
//                                         N threads against 1, a copy of the
//                                         document per thread
//   compare_bench --path P [--calls C] [--instr] FILE
//                                         P (a road above, free: the tree
//                                         road's free alone, or none) C
//                                         times, one line per call; under
//                                         callgrind each call is a dump of its
//                                         own, with --instr the hardware
//                                         counter's instructions are printed,
//                                         and when built with alloc_count.c
//                                         the heap's high-water mark and
//                                         calls; every call's page faults
//                                         (minor and major) are printed.
#include <errno.h>
#include <ledra.h>
#include <ledra_extensions.h>
#include <linux/perf_event.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_HAVE_CALLGRIND 1
#else
#define BENCH_HAVE_CALLGRIND 0
#endif

#include "alloc_count.h"
#include "bench_common.h"
#include "md4c_convert.h"

// Present only in the counting build (alloc_count.c linked in).
extern "C" void bench_alloc_snapshot(bench_alloc_stats *stats)
    __attribute__((weak));
extern "C" void bench_alloc_reset_peak(void) __attribute__((weak));

namespace {

// ---------------------------------------------------------------------------
// The three roads
// ---------------------------------------------------------------------------

// Each road converts the whole buffer, frees everything it made and returns
// the size of the HTML, so that the work cannot be optimised away.  md4c's is
// S_md4c_convert.
size_t S_tree(const char *text, size_t len) {
  ledra_node *doc = ledra_parse_document(text, len, LEDRA_OPT_DEFAULT);
  char *html = ledra_render_html(doc, LEDRA_OPT_DEFAULT, nullptr);
  ledra_node_free(doc);
  size_t n = strlen(html);
  ledra_get_default_mem_allocator()->free(html);
  return n;
}

// The tree road's last step alone, for the instruction count: the tree is
// built and written first, and the counts up to the free are dropped (so
// under callgrind this call's dump holds ledra_node_free and nothing else).
size_t S_free(const char *text, size_t len) {
  ledra_node *doc = ledra_parse_document(text, len, LEDRA_OPT_DEFAULT);
  char *html = ledra_render_html(doc, LEDRA_OPT_DEFAULT, nullptr);
  size_t n = strlen(html);
  ledra_get_default_mem_allocator()->free(html);
#if BENCH_HAVE_CALLGRIND
  CALLGRIND_ZERO_STATS;
#endif
  ledra_node_free(doc);
  return n;
}

size_t S_once(const char *text, size_t len) {
  char *html = ledra_markdown_to_html(text, len, LEDRA_OPT_DEFAULT);
  size_t n = strlen(html);
  ledra_get_default_mem_allocator()->free(html);
  return n;
}

size_t S_none(const char *, size_t) { return 0; }

// The extension pack against md4c's nearest flags: both build tables,
// strikethrough, task lists and extended autolinks (ledra also runs its tag
// filter, which md4c has no counterpart of).
constexpr unsigned MD4C_GFM_FLAGS = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH |
                                    MD_FLAG_TASKLISTS |
                                    MD_FLAG_PERMISSIVEAUTOLINKS;

size_t S_md4c_gfm(const char *text, size_t len) {
  return S_md4c_convert_with(text, len, MD4C_GFM_FLAGS);
}

// The pack's road: a parser with the five extensions, the tree rendered to
// HTML with them, everything freed.  Returns the HTML itself when asked.
size_t S_pack_html(const char *text, size_t len, char **keep) {
  ledra_parser *parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
  ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, text, len);
  ledra_node *doc = ledra_parser_finish(parser);
  char *html = ledra_render_html(doc, LEDRA_OPT_DEFAULT,
                                 ledra_parser_get_syntax_extensions(parser));
  ledra_node_free(doc);
  ledra_parser_free(parser);
  size_t n = strlen(html);
  if (keep)
    *keep = html;
  else
    ledra_get_default_mem_allocator()->free(html);
  return n;
}

size_t S_pack(const char *text, size_t len) {
  return S_pack_html(text, len, nullptr);
}

using road_fn = size_t (*)(const char *, size_t);

struct road {
  const char *name;
  road_fn run;
};

constexpr road ROADS[] = {
    {"md4c", S_md4c_convert}, {"tree", S_tree}, {"once", S_once}};
// Roads for one measure only (--path), not compared.
constexpr road PART_ROADS[] = {{"free", S_free}};
constexpr int NROADS = 3;
constexpr road PACK_ROADS[] = {{"md4c-gfm", S_md4c_gfm}, {"pack", S_pack}};
constexpr int NPACK_ROADS = 2;

double S_time(road_fn run, const char *text, size_t len) {
  double t0 = S_now();
  run(text, len);
  return S_now() - t0;
}

// Round i of a throughput run: each of the n roads once, into t[road], the
// first road rotating from round to round.
void S_time_round(const road *roads, int n, int i, const char *text, size_t len,
                  double *t) {
  for (int k = 0; k < n; k++) {
    int which = (i + k) % n;
    t[which] = S_time(roads[which].run, text, len);
  }
}

// The two ledra roads must give the same HTML, or one of them measures the
// wrong thing.
void S_check_roads_agree(const char *text, size_t len) {
  ledra_node *doc = ledra_parse_document(text, len, LEDRA_OPT_DEFAULT);
  char *tree = ledra_render_html(doc, LEDRA_OPT_DEFAULT, nullptr);
  ledra_node_free(doc);
  char *once = ledra_markdown_to_html(text, len, LEDRA_OPT_DEFAULT);
  bool same = strcmp(tree, once) == 0;
  ledra_mem *mem = ledra_get_default_mem_allocator();
  mem->free(tree);
  mem->free(once);
  if (!same) {
    fprintf(stderr, "compare_bench: parse+render and markdown_to_html "
                    "differ\n");
    exit(1);
  }
}

// ---------------------------------------------------------------------------
// Throughput: each round runs the three roads once each, the starting road
// rotating from round to round so that none always runs first (after the
// others' frees) or last.  Ratios are taken within a round, where the
// machine's load is the most alike, and their median is reported.
// ---------------------------------------------------------------------------

void S_throughput(const char *path, const char *text, size_t len, int rounds,
                  int warmups) {
  S_check_roads_agree(text, len);
  for (int w = 0; w < warmups; w++)
    for (const road &r : ROADS)
      r.run(text, len);
  double mb = static_cast<double>(len) / 1e6;
  auto *rate = static_cast<double *>(
      calloc(static_cast<size_t>(rounds) * NROADS, sizeof(double)));
  auto *ratio = static_cast<double *>(
      calloc(static_cast<size_t>(rounds) * (NROADS - 1), sizeof(double)));
  printf("%s: %zu bytes, %d rounds (the first road rotates), MB/s "
         "(MB = 10^6 bytes of input)\n",
         path, len, rounds);
  printf("%6s %9s %9s %9s %10s %10s\n", "round", "md4c", "tree", "once",
         "tree/md4c", "once/md4c");
  for (int i = 0; i < rounds; i++) {
    double t[NROADS];
    S_time_round(ROADS, NROADS, i, text, len, t);
    for (int k = 0; k < NROADS; k++)
      rate[k * rounds + i] = mb / t[k];
    for (int k = 1; k < NROADS; k++)
      ratio[(k - 1) * rounds + i] = t[0] / t[k];
    printf("%6d %9.1f %9.1f %9.1f %10.3f %10.3f\n", i + 1, mb / t[0], mb / t[1],
           mb / t[2], t[0] / t[1], t[0] / t[2]);
  }
  double med[NROADS], med_ratio[NROADS - 1];
  for (int k = 0; k < NROADS; k++)
    med[k] = S_median(rate + k * rounds, rounds);
  for (int k = 0; k < NROADS - 1; k++)
    med_ratio[k] = S_median(ratio + k * rounds, rounds);
  printf("%6s %9.1f %9.1f %9.1f %10.3f %10.3f\n", "median", med[0], med[1],
         med[2], med_ratio[0], med_ratio[1]);
  free(rate);
  free(ratio);
}

// ---------------------------------------------------------------------------
// The pack against md4c with its flags: the same rotation and same-round
// ratios, after counting the tables each program built (md4c refuses some
// delimiter rows the pack accepts, such as one-dash cells, so a corpus on
// which the counts differ compares different work).
// ---------------------------------------------------------------------------

size_t S_count(const char *haystack, const char *needle) {
  size_t n = 0, k = strlen(needle);
  for (const char *p = strstr(haystack, needle); p; p = strstr(p + k, needle))
    n++;
  return n;
}

void S_pack_throughput(const char *path, const char *text, size_t len,
                       int rounds, int warmups) {
  md4c_out_buf out = {nullptr, 0, 0};
  if (md_html(text, static_cast<MD_SIZE>(len), S_md4c_append, &out,
              MD4C_GFM_FLAGS, 0) != 0) {
    fprintf(stderr, "compare_bench: md_html failed\n");
    exit(1);
  }
  char *html = nullptr;
  S_pack_html(text, len, &html);
  printf("%s: %zu bytes; tables built: md4c %zu, ledra+pack %zu%s\n", path, len,
         out.data ? S_count(out.data, "<table>") : 0, S_count(html, "<table>"),
         out.data && S_count(out.data, "<table>") == S_count(html, "<table>")
             ? " (agree)"
             : " (DIFFER)");
  free(out.data);
  ledra_get_default_mem_allocator()->free(html);
  for (int w = 0; w < warmups; w++)
    for (const road &r : PACK_ROADS)
      r.run(text, len);
  double mb = static_cast<double>(len) / 1e6;
  auto *rate = static_cast<double *>(
      calloc(static_cast<size_t>(rounds) * NPACK_ROADS, sizeof(double)));
  auto *ratio = static_cast<double *>(
      calloc(static_cast<size_t>(rounds), sizeof(double)));
  printf("%6s %9s %11s %12s\n", "round", "md4c-gfm", "ledra+pack", "pack/md4c");
  for (int i = 0; i < rounds; i++) {
    double t[NPACK_ROADS];
    S_time_round(PACK_ROADS, NPACK_ROADS, i, text, len, t);
    for (int k = 0; k < NPACK_ROADS; k++)
      rate[k * rounds + i] = mb / t[k];
    ratio[i] = t[0] / t[1];
    printf("%6d %9.1f %11.1f %12.3f\n", i + 1, mb / t[0], mb / t[1], ratio[i]);
  }
  printf("%6s %9.1f %11.1f %12.3f\n", "median", S_median(rate, rounds),
         S_median(rate + rounds, rounds), S_median(ratio, rounds));
  free(rate);
  free(ratio);
}

// ---------------------------------------------------------------------------
// Threads: N threads, each converting its own copy of the document, started
// together behind a barrier; the gain is N times the time of one thread alone
// over the wall time of the N together (N means perfect scaling).  One thread
// and N threads alternate within each round, for each road.
// ---------------------------------------------------------------------------

struct thread_job {
  road_fn run;
  const char *text;
  size_t len;
  pthread_barrier_t *start;
};

void *S_thread_main(void *arg) {
  auto *job = static_cast<thread_job *>(arg);
  pthread_barrier_wait(job->start);
  job->run(job->text, job->len);
  return nullptr;
}

// Wall time of n threads converting copies[0..n-1] at once.
double S_time_threads(road_fn run, char **copies, size_t len, int n) {
  pthread_barrier_t start;
  pthread_barrier_init(&start, nullptr, static_cast<unsigned>(n) + 1);
  auto *threads = static_cast<pthread_t *>(
      calloc(static_cast<size_t>(n), sizeof(pthread_t)));
  auto *jobs = static_cast<thread_job *>(
      calloc(static_cast<size_t>(n), sizeof(thread_job)));
  for (int i = 0; i < n; i++) {
    jobs[i] = {run, copies[i], len, &start};
    if (pthread_create(&threads[i], nullptr, S_thread_main, &jobs[i]) != 0) {
      fprintf(stderr, "compare_bench: cannot start thread %d\n", i);
      exit(1);
    }
  }
  pthread_barrier_wait(&start);
  double t0 = S_now();
  for (int i = 0; i < n; i++)
    pthread_join(threads[i], nullptr);
  double t = S_now() - t0;
  pthread_barrier_destroy(&start);
  free(threads);
  free(jobs);
  return t;
}

void S_threads(const char *path, const char *text, size_t len, int nthreads,
               int rounds) {
  auto **copies = static_cast<char **>(
      calloc(static_cast<size_t>(nthreads), sizeof(char *)));
  for (int i = 0; i < nthreads; i++) {
    copies[i] = static_cast<char *>(malloc(len ? len : 1));
    memcpy(copies[i], text, len);
  }
  // One untimed round warms every thread count up.
  for (const road &r : ROADS)
    S_time_threads(r.run, copies, len, nthreads);
  auto *gain = static_cast<double *>(
      calloc(static_cast<size_t>(rounds) * NROADS, sizeof(double)));
  auto *one = static_cast<double *>(
      calloc(static_cast<size_t>(rounds) * NROADS, sizeof(double)));
  auto *many = static_cast<double *>(
      calloc(static_cast<size_t>(rounds) * NROADS, sizeof(double)));
  printf("%s: %zu bytes per thread, %d threads against 1, %d rounds; gain = "
         "%d x t(1 thread) / t(%d threads)\n",
         path, len, nthreads, rounds, nthreads, nthreads);
  printf("%6s %9s %9s %9s\n", "round", "md4c", "tree", "once");
  double mb = static_cast<double>(len) / 1e6;
  for (int i = 0; i < rounds; i++) {
    for (int j = 0; j < NROADS; j++) {
      int k = (i + j) % NROADS;
      double t1 = S_time_threads(ROADS[k].run, copies, len, 1);
      double tn = S_time_threads(ROADS[k].run, copies, len, nthreads);
      gain[k * rounds + i] = nthreads * t1 / tn;
      one[k * rounds + i] = mb / t1;
      many[k * rounds + i] = nthreads * mb / tn;
    }
    printf("%6d %9.2f %9.2f %9.2f\n", i + 1, gain[i], gain[rounds + i],
           gain[2 * rounds + i]);
  }
  double g[NROADS], r1[NROADS], rn[NROADS];
  for (int k = 0; k < NROADS; k++) {
    g[k] = S_median(gain + k * rounds, rounds);
    r1[k] = S_median(one + k * rounds, rounds);
    rn[k] = S_median(many + k * rounds, rounds);
  }
  printf("%6s %9.2f %9.2f %9.2f\n", "median", g[0], g[1], g[2]);
  printf("%6s %9.1f %9.1f %9.1f   (MB/s, 1 thread)\n", "", r1[0], r1[1], r1[2]);
  printf("%6s %9.1f %9.1f %9.1f   (MB/s, %d threads together)\n", "", rn[0],
         rn[1], rn[2], nthreads);
  for (int i = 0; i < nthreads; i++)
    free(copies[i]);
  free(copies);
  free(gain);
  free(one);
  free(many);
}

// ---------------------------------------------------------------------------
// One road, call by call: the unit of the instruction and memory figures.
// The first call of a process meets an empty heap; later ones find whatever
// the earlier calls left behind, which is why both are reported.
// ---------------------------------------------------------------------------

// The hardware instruction counter of this thread in user space, or -1 where
// the machine (a virtual one, often) or the kernel's settings offer none.
int S_open_instruction_counter() {
  perf_event_attr attr;
  memset(&attr, 0, sizeof attr);
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.disabled = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  return static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
}

void S_calls(const char *name, const char *text, size_t len, int calls,
             bool instr) {
  road_fn run = nullptr;
  for (const road &r : ROADS)
    if (!strcmp(r.name, name))
      run = r.run;
  for (const road &r : PACK_ROADS)
    if (!strcmp(r.name, name))
      run = r.run;
  for (const road &r : PART_ROADS)
    if (!strcmp(r.name, name))
      run = r.run;
  if (!strcmp(name, "none"))
    run = S_none;
  if (!run) {
    fprintf(stderr, "compare_bench: unknown road %s\n", name);
    exit(2);
  }
  int counter = -1;
  if (instr) {
    counter = S_open_instruction_counter();
    if (counter < 0) {
      fprintf(stderr, "compare_bench: no instruction counter (%s)\n",
              strerror(errno));
      exit(3);
    }
  }
  bench_alloc_stats before = {}, after = {};
  for (int i = 0; i < calls; i++) {
    rusage usage_before, usage_after;
    getrusage(RUSAGE_SELF, &usage_before);
    if (bench_alloc_snapshot) {
      bench_alloc_reset_peak();
      bench_alloc_snapshot(&before);
    }
#if BENCH_HAVE_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
    if (counter >= 0) {
      ioctl(counter, PERF_EVENT_IOC_RESET, 0);
      ioctl(counter, PERF_EVENT_IOC_ENABLE, 0);
    }
    run(text, len);
    getrusage(RUSAGE_SELF, &usage_after);
    uint64_t count = 0;
    if (counter >= 0) {
      ioctl(counter, PERF_EVENT_IOC_DISABLE, 0);
      if (read(counter, &count, sizeof count) != sizeof count)
        count = 0;
    }
#if BENCH_HAVE_CALLGRIND
    if (i == 0)
      CALLGRIND_DUMP_STATS_AT("first");
    else
      CALLGRIND_DUMP_STATS_AT("later");
#endif
    // Read before printing: the first printf allocates stdout's buffer.
    if (bench_alloc_snapshot)
      bench_alloc_snapshot(&after);
    printf("call %d road %s bytes %zu faults %ld", i + 1, name, len,
           (usage_after.ru_minflt - usage_before.ru_minflt) +
               (usage_after.ru_majflt - usage_before.ru_majflt));
    if (counter >= 0)
      printf(" instructions %llu", static_cast<unsigned long long>(count));
    if (bench_alloc_snapshot) {
      printf(" heap_peak %zu heap_left %zu malloc %zu calloc %zu realloc %zu "
             "free %zu",
             after.peak - before.live, after.live - before.live,
             after.malloc_calls - before.malloc_calls,
             after.calloc_calls - before.calloc_calls,
             after.realloc_calls - before.realloc_calls,
             after.free_calls - before.free_calls);
    }
    printf("\n");
  }
  if (counter >= 0)
    close(counter);
}

[[noreturn]] void S_usage() {
  fprintf(stderr,
          "usage: compare_bench [--rounds R] [-w warmups] FILE\n"
          "       compare_bench --threads N [--rounds R] FILE\n"
          "       compare_bench --pack [--rounds R] FILE\n"
          "       compare_bench --path md4c|tree|once|md4c-gfm|pack|free|none "
          "[--calls C] [--instr] FILE\n");
  exit(2);
}

} // namespace

int main(int argc, char **argv) {
  int rounds = 11, warmups = 1, threads = 0, calls = 1;
  bool instr = false, pack = false;
  const char *road_name = nullptr, *path = nullptr;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = atoi(argv[++i]);
    else if (!strcmp(argv[i], "-w") && i + 1 < argc)
      warmups = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--threads") && i + 1 < argc)
      threads = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--path") && i + 1 < argc)
      road_name = argv[++i];
    else if (!strcmp(argv[i], "--calls") && i + 1 < argc)
      calls = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--instr"))
      instr = true;
    else if (!strcmp(argv[i], "--pack"))
      pack = true;
    else if (argv[i][0] == '-' || path)
      S_usage();
    else
      path = argv[i];
  }
  if (!path || rounds < 1 || warmups < 0 || threads < 0 || calls < 1)
    S_usage();

  size_t len;
  char *text = S_read_file(path, &len);
  if (!text) {
    fprintf(stderr, "compare_bench: cannot read %s\n", path);
    return 1;
  }
  if (road_name)
    S_calls(road_name, text, len, calls, instr);
  else if (threads > 0)
    S_threads(path, text, len, threads, rounds);
  else if (pack)
    S_pack_throughput(path, text, len, rounds, warmups);
  else
    S_throughput(path, text, len, rounds, warmups);
  free(text);
  return 0;
}
