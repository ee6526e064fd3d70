// Pathological inputs: families of adversarial Markdown, each generated at
// sizes ten times apart, parsed with and without the extension pack, and
// rendered in every output format: HTML by the tree and by the one-call
// conversion, XML, and CommonMark, LaTeX, man and plain text each unwrapped
// and at width 20.  A family, a pack setting and a format make a pair; for
// each pair and size it measures the user-space instructions of parsing
// plus rendering per input byte and the peak of live allocator bytes per
// input byte, and the growth of the instructions when the input grows 10x.
// A pair that grows more than 12x per 10x from its second largest size to
// its largest is superlinear and marked "!!" (the smaller steps show fixed
// costs and buffers that double at one size and not at the next).
//
//   pathological [--sizes 10000,100000,1000000] [--only NAME] [--format F]
//                [--pack on|off|both] [--jobs N] [--detail] [--sourcepos]
//                [--give-up SECONDS] [--max-mem BYTES]
//   pathological --hash [--sizes ...] [--only NAME]
//   pathological --file FILE
//
// Instructions are counted with perf_event_open (user-space instructions of
// the measuring process); where the kernel refuses, the columns say "-" and
// growth is taken from time.  The hardware counter counts a `rep movs` or
// `rep stos` as one instruction however many bytes it moves, so a pair
// whose time grows more than 25x per 10x (above 0.2 s) is marked as well.
//
// Without the hardware counter (--counter auto, the default), the program
// runs itself under callgrind when valgrind is installed: each measurement
// is then a dump of its own, read back by the worker, and only the
// instruction pass is instrumented.
//
// Families run in parallel worker processes (--jobs, default 6), one per
// family and pack setting; each parses a size once per pass and renders
// that tree in every format.  A pair stops growing when it cost more than
// --give-up (seconds, default 5, or under callgrind billions of
// instructions, default 10) or when its next size would (judged from its growth
// so far); it counts as superlinear if it grew more than 12x before, or was
// that costly at its first size.  A size is not tried when its memory,
// judged from the size before, would pass --max-mem (default 1.5 GB).  A
// worker that dies (a buffer cap, a crash) marks the pairs it had not
// finished.
//
// --hash prints one hash of every output per family, pack setting and size
// instead of measuring, to check that a change keeps every output byte;
// --file measures one ordinary document the same way, for comparison.
#include <ledra.h>
#include <ledra_extensions.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_common.h"
#include "hostile_families.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_HAVE_CALLGRIND 1
#else
#define BENCH_HAVE_CALLGRIND 0
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define RUNNING_ON_VALGRIND 0
#endif

namespace {

using hostile::FAMILIES;
using hostile::family;
using hostile::FAMILY_COUNT;

using hostile::road;
using hostile::road_kind;
using hostile::ROADS;
// The roads are the formats of the report.
constexpr int FORMAT_COUNT = static_cast<int>(hostile::ROAD_COUNT);

// ---------------------------------------------------------------------------
// Counting: instructions and peak memory
// ---------------------------------------------------------------------------

// Where instruction counts come from: the hardware counter of the
// measuring thread, callgrind (the program runs itself under valgrind, and
// each measurement is a dump of its own that the worker reads back), or
// nothing (growth from time).
enum class counter { perf, callgrind, time };
counter S_counter = counter::time;
int S_perf_fd = -1;
const char *S_dump_dir = nullptr; // callgrind's output directory
int S_dump_part = 0;              // the dumps this process has made

// The hardware counter counts the calling thread: each worker opens its
// own.  Returns whether the kernel gave one.
bool S_open_perf() {
  perf_event_attr attr;
  memset(&attr, 0, sizeof(attr));
  attr.type = PERF_TYPE_HARDWARE;
  attr.size = sizeof(attr);
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.disabled = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  S_perf_fd =
      static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  return S_perf_fd >= 0;
}

void S_counter_start() {
  if (S_counter == counter::perf) {
    ioctl(S_perf_fd, PERF_EVENT_IOC_RESET, 0);
    ioctl(S_perf_fd, PERF_EVENT_IOC_ENABLE, 0);
  } else if (S_counter == counter::callgrind) {
    CALLGRIND_ZERO_STATS;
  }
}

// The instructions of the dump just made ("summary:" line of its file),
// which is then removed.
double S_read_dump() {
  char path[4096];
  snprintf(path, sizeof(path), "%s/cg.%d.%d", S_dump_dir,
           static_cast<int>(getpid()), ++S_dump_part);
  FILE *f = fopen(path, "r");
  if (!f)
    return -1;
  double count = -1;
  char line[512];
  while (fgets(line, sizeof(line), f))
    if (!strncmp(line, "summary: ", 9))
      count = strtod(line + 9, nullptr);
  fclose(f);
  unlink(path);
  return count;
}

// Instructions since S_counter_start, or -1 without a counter.
double S_counter_stop() {
  if (S_counter == counter::perf) {
    ioctl(S_perf_fd, PERF_EVENT_IOC_DISABLE, 0);
    uint64_t count = 0;
    if (read(S_perf_fd, &count, sizeof(count)) != sizeof(count))
      return -1;
    return static_cast<double>(count);
  }
  if (S_counter == counter::callgrind) {
    CALLGRIND_DUMP_STATS;
    return S_read_dump();
  }
  return -1;
}

// An allocator that keeps each block's size in front of it and tracks the
// live bytes and their high-water mark.
size_t S_live = 0, S_peak = 0;
constexpr size_t HEADER = 16;

void S_account(size_t add, size_t remove) {
  S_live = S_live + add - remove;
  if (S_live > S_peak)
    S_peak = S_live;
}

void *S_calloc(size_t count, size_t size) {
  size_t bytes = count * size;
  auto *p = static_cast<unsigned char *>(calloc(1, bytes + HEADER));
  if (!p)
    abort();
  memcpy(p, &bytes, sizeof(bytes));
  S_account(bytes, 0);
  return p + HEADER;
}

void *S_realloc(void *block, size_t size) {
  size_t old = 0;
  unsigned char *base = nullptr;
  if (block) {
    base = static_cast<unsigned char *>(block) - HEADER;
    memcpy(&old, base, sizeof(old));
  }
  auto *p = static_cast<unsigned char *>(realloc(base, size + HEADER));
  if (!p)
    abort();
  memcpy(p, &size, sizeof(size));
  S_account(size, old);
  return p + HEADER;
}

void S_free(void *block) {
  if (!block)
    return;
  unsigned char *base = static_cast<unsigned char *>(block) - HEADER;
  size_t old;
  memcpy(&old, base, sizeof(old));
  S_account(0, old);
  free(base);
}

ledra_mem S_counting_mem = {S_calloc, S_realloc, S_free};

// ---------------------------------------------------------------------------
// Measuring one size
// ---------------------------------------------------------------------------

enum class status : int32_t {
  measured,
  failed,     // the renderer gave no output
  too_slow,   // stopped: this size took, or the next would take, too long
  too_big,    // stopped: the next size would pass the memory limit
  died,       // the worker ended before finishing this pair
  not_reached // a size after the pair stopped
};

struct sample {
  int32_t task, format, size_index;
  status state;
  double bytes;
  double instructions; // parse plus render; -1 without a counter
  double seconds;      // parse plus render
  double peak;         // live allocator bytes; -1 when not measured
};

struct settings {
  std::vector<size_t> sizes = {10000, 100000, 1000000};
  const char *only = nullptr;
  const char *format_only = nullptr;
  bool pack_off = true, pack_on = true;
  int jobs = 6;
  bool detail = false;
  int extra_options = 0;
  double give_up = -1; // 5 seconds, or under callgrind 10 G instructions
  double max_mem = 1.5e9;
};

// Parses text and renders it in every format whose want[] is set; fills
// out[] (bytes, instructions, seconds, peak, state) for those formats.
void S_measure_size(const std::string &text, int options, bool pack,
                    const bool *want, sample *out) {
  // Peak memory: the parse, then each rendering on top of the tree.
  S_live = S_peak = 0;
  ledra_parser *parser = hostile::new_parser(options, pack, &S_counting_mem);
  ledra_parser_feed(parser, text.data(), text.size());
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_llist *extensions = ledra_parser_get_syntax_extensions(parser);
  const size_t parse_peak = S_peak;
  for (int f = 0; f < FORMAT_COUNT; ++f) {
    if (!want[f])
      continue;
    out[f].bytes = static_cast<double>(text.size());
    out[f].state = status::measured;
    out[f].peak = -1;
    if (ROADS[f].kind == road_kind::one_call_html)
      continue; // its allocator is its own
    S_peak = S_live;
    char *s =
        hostile::render(ROADS[f], doc, options, extensions, &S_counting_mem);
    out[f].peak =
        static_cast<double>(S_peak > parse_peak ? S_peak : parse_peak);
    if (!s)
      out[f].state = status::failed;
    S_free(s);
  }
  ledra_parser_free(parser);
  ledra_node_free(doc);

  // Instructions and time, with the default allocator; the least of a few
  // runs on small inputs (callgrind's counts do not vary).  Under callgrind
  // only this pass is instrumented.
  ledra_mem *mem = ledra_get_default_mem_allocator();
  const int runs =
      S_counter != counter::callgrind && text.size() < 200000 ? 3 : 1;
  CALLGRIND_START_INSTRUMENTATION;
  for (int f = 0; f < FORMAT_COUNT; ++f)
    out[f].instructions = out[f].seconds = -1;
  for (int run = 0; run < runs; ++run) {
    S_counter_start();
    double t0 = S_now();
    parser = hostile::new_parser(options, pack, mem);
    ledra_parser_feed(parser, text.data(), text.size());
    doc = ledra_parser_finish(parser);
    extensions = ledra_parser_get_syntax_extensions(parser);
    const double parse_seconds = S_now() - t0;
    const double parse_ins = S_counter_stop();
    for (int f = 0; f < FORMAT_COUNT; ++f) {
      if (!want[f])
        continue;
      char *s;
      double ins, seconds;
      if (ROADS[f].kind == road_kind::one_call_html) {
        S_counter_start();
        t0 = S_now();
        s = ledra_markdown_to_html(text.data(), text.size(), options);
        seconds = S_now() - t0;
        ins = S_counter_stop();
      } else {
        S_counter_start();
        t0 = S_now();
        s = hostile::render(ROADS[f], doc, options, extensions, mem);
        seconds = S_now() - t0 + parse_seconds;
        ins = S_counter_stop();
        ins = ins >= 0 && parse_ins >= 0 ? ins + parse_ins : -1;
      }
      mem->free(s);
      if (out[f].seconds < 0 || seconds < out[f].seconds)
        out[f].seconds = seconds;
      if (ins >= 0 && (out[f].instructions < 0 || ins < out[f].instructions))
        out[f].instructions = ins;
    }
    ledra_parser_free(parser);
    ledra_node_free(doc);
  }
  CALLGRIND_STOP_INSTRUMENTATION;
}

// Growth of a pair's work from one size to the next, scaled to a 10x step:
// from instructions where both have them, else from time.
double S_growth(const sample &a, const sample &b) {
  double ratio = b.bytes / a.bytes;
  double work = a.instructions > 0 && b.instructions > 0
                    ? b.instructions / a.instructions
                    : b.seconds / a.seconds;
  return work * 10.0 / ratio;
}

double S_time_growth(const sample &a, const sample &b) {
  return b.seconds / a.seconds * 10.0 / (b.bytes / a.bytes);
}

// A step that shows superlinear work: the counted instructions, or, with
// the hardware counter (blind to the length of a `rep movs`), time long
// enough to be more than noise.
bool S_superlinear_step(const sample &a, const sample &b) {
  return S_growth(a, b) > 12.0 ||
         (S_counter == counter::perf && b.seconds > 0.2 &&
          S_time_growth(a, b) > 25.0);
}

// What a measurement cost, in the unit of --give-up: seconds, or under
// callgrind (where time says little) billions of instructions.
double S_cost(const sample &s) {
  return S_counter == counter::callgrind ? s.instructions / 1e9 : s.seconds;
}

// ---------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------

struct task {
  int family;
  bool pack;
};

void S_send(int fd, const sample &s) {
  const char *p = reinterpret_cast<const char *>(&s);
  size_t left = sizeof(s);
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0)
      _exit(3);
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// Whether the pair of this road and pack setting is measured.
bool S_wanted(const settings &cfg, int f, bool pack) {
  return hostile::road_takes(ROADS[f], pack) &&
         (!cfg.format_only || !strcmp(cfg.format_only, ROADS[f].name));
}

// Measures one family with one pack setting at every size, sending each
// sample as soon as it is known.
void S_run_task(const settings &cfg, int index, const task &t, int fd) {
  const family &fam = FAMILIES[t.family];
  const int options = fam.options | cfg.extra_options;
  bool live[FORMAT_COUNT];
  for (int f = 0; f < FORMAT_COUNT; ++f)
    live[f] = S_wanted(cfg, f, t.pack);
  std::vector<sample> last(FORMAT_COUNT);
  for (size_t i = 0; i < cfg.sizes.size(); ++i) {
    bool any = false;
    for (int f = 0; f < FORMAT_COUNT; ++f)
      any |= live[f];
    if (!any)
      break;
    std::string text = fam.make(cfg.sizes[i]);
    sample out[FORMAT_COUNT];
    S_measure_size(text, options, t.pack, live, out);
    const double next_bytes = i + 1 < cfg.sizes.size()
                                  ? static_cast<double>(text.size()) *
                                        static_cast<double>(cfg.sizes[i + 1]) /
                                        static_cast<double>(cfg.sizes[i])
                                  : 0;
    for (int f = 0; f < FORMAT_COUNT; ++f) {
      if (!live[f])
        continue;
      sample &s = out[f];
      s.task = index;
      s.format = f;
      s.size_index = static_cast<int32_t>(i);
      S_send(fd, s);
      // Whether the next size is worth trying: judged from this one's time
      // (and growth so far) and memory.
      double growth = i > 0 ? S_growth(last[f], s) : 10.0;
      double next_cost = S_cost(s) * (next_bytes / s.bytes) *
                         (growth > 10.0 ? growth / 10.0 : 1.0);
      sample stop = s;
      stop.state = status::measured;
      if (s.state == status::failed)
        live[f] = false;
      else if (next_bytes > 0 &&
               (S_cost(s) > cfg.give_up || next_cost > cfg.give_up))
        stop.state = status::too_slow;
      else if (next_bytes > 0 && s.peak > 0 &&
               s.peak / s.bytes * next_bytes > cfg.max_mem)
        stop.state = status::too_big;
      if (stop.state != status::measured) {
        stop.size_index = static_cast<int32_t>(i + 1);
        S_send(fd, stop);
        live[f] = false;
      }
      last[f] = s;
    }
  }
}

// Runs the tasks in up to cfg.jobs worker processes; returns every sample
// received, in no particular order, with a "died" sample for each pair a
// worker left unfinished.
std::vector<sample> S_run_all(const settings &cfg,
                              const std::vector<task> &tasks) {
  struct worker {
    pid_t pid;
    int fd;
    int task;
    std::vector<char> bytes;
  };
  std::vector<worker> running;
  std::vector<sample> samples;
  size_t next = 0;
  size_t done = 0;
  while (done < tasks.size()) {
    while (next < tasks.size() &&
           running.size() < static_cast<size_t>(cfg.jobs)) {
      int fds[2];
      if (pipe(fds) != 0) {
        perror("pipe");
        exit(2);
      }
      fflush(stdout);
      pid_t pid = fork();
      if (pid < 0) {
        perror("fork");
        exit(2);
      }
      if (pid == 0) {
        close(fds[0]);
        if (S_counter == counter::perf && !S_open_perf())
          S_counter = counter::time;
        S_run_task(cfg, static_cast<int>(next), tasks[next], fds[1]);
        _exit(0);
      }
      close(fds[1]);
      running.push_back({pid, fds[0], static_cast<int>(next), {}});
      ++next;
    }
    // Read whatever the workers have written; a closed pipe is a worker
    // that has finished (or died).
    std::vector<pollfd> polls;
    for (const worker &w : running)
      polls.push_back({w.fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), -1) < 0)
      continue;
    for (size_t k = running.size(); k-- > 0;) {
      if (!polls[k].revents)
        continue;
      worker &w = running[k];
      char chunk[4096];
      ssize_t n = read(w.fd, chunk, sizeof(chunk));
      if (n > 0) {
        w.bytes.insert(w.bytes.end(), chunk, chunk + n);
        continue;
      }
      close(w.fd);
      int wstatus = 0;
      waitpid(w.pid, &wstatus, 0);
      const size_t whole = w.bytes.size() / sizeof(sample);
      std::vector<bool> finished(FORMAT_COUNT, false);
      std::vector<int32_t> reached(FORMAT_COUNT, -1);
      for (size_t j = 0; j < whole; ++j) {
        sample s;
        memcpy(&s, w.bytes.data() + j * sizeof(sample), sizeof(s));
        samples.push_back(s);
        if (s.state == status::too_slow || s.state == status::too_big ||
            s.state == status::failed)
          finished[s.format] = true;
        if (s.size_index > reached[s.format])
          reached[s.format] = s.size_index;
      }
      const bool clean = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
      if (!clean) {
        for (int f = 0; f < FORMAT_COUNT; ++f) {
          const task &t = tasks[w.task];
          if (!S_wanted(cfg, f, t.pack) || finished[f] ||
              reached[f] + 1 >= static_cast<int32_t>(cfg.sizes.size()))
            continue;
          sample s = {};
          s.task = w.task;
          s.format = f;
          s.size_index = reached[f] + 1;
          s.state = status::died;
          s.instructions = s.seconds = s.peak = -1;
          samples.push_back(s);
        }
        fprintf(stderr, "%s (pack %s): worker %s %d\n",
                FAMILIES[tasks[w.task].family].name,
                tasks[w.task].pack ? "on" : "off",
                WIFSIGNALED(wstatus) ? "killed by signal" : "exited with",
                WIFSIGNALED(wstatus) ? WTERMSIG(wstatus)
                                     : WEXITSTATUS(wstatus));
      }
      running.erase(running.begin() + static_cast<long>(k));
      ++done;
    }
  }
  return samples;
}

// ---------------------------------------------------------------------------
// The report
// ---------------------------------------------------------------------------

// Everything known about one pair: its samples by size and its verdict.
struct pair {
  std::vector<sample> at;        // by size index; state not_reached if none
  status end = status::measured; // why it stopped early, if it did
  double growth = 0;             // growth per 10x of the last step
  bool superlinear = false;
  int last = -1; // the largest size index measured
};

const char *S_pack_name(bool pack) { return pack ? "on" : "off"; }

std::vector<std::vector<pair>> S_pairs(const settings &cfg,
                                       const std::vector<task> &tasks,
                                       const std::vector<sample> &samples) {
  std::vector<std::vector<pair>> pairs(tasks.size(),
                                       std::vector<pair>(FORMAT_COUNT));
  for (auto &row : pairs)
    for (pair &p : row) {
      sample none = {};
      none.state = status::not_reached;
      p.at.assign(cfg.sizes.size(), none);
    }
  for (const sample &s : samples) {
    pair &p = pairs[s.task][s.format];
    if (s.state == status::measured || s.state == status::failed) {
      if (s.size_index < static_cast<int32_t>(p.at.size()) &&
          p.at[s.size_index].state == status::not_reached)
        p.at[s.size_index] = s;
      else if (s.state == status::measured)
        continue;
    }
    if (s.state != status::measured)
      p.end = s.state;
  }
  for (auto &row : pairs)
    for (pair &p : row) {
      for (size_t i = 0; i < p.at.size(); ++i) {
        if (p.at[i].state != status::measured)
          break;
        p.last = static_cast<int>(i);
      }
      // The last step decides: at small sizes a buffer that happens to
      // double at one size and not at the other, or a fixed cost, can
      // make a step look steep that the next one shows linear.  A pair
      // stopped for its cost counts as superlinear when that step was too
      // steep, or when it was too slow at its first size already.
      if (p.last > 0) {
        p.growth = S_growth(p.at[p.last - 1], p.at[p.last]);
        p.superlinear = S_superlinear_step(p.at[p.last - 1], p.at[p.last]);
      }
      p.superlinear |= (p.end == status::too_slow && p.last <= 0) ||
                       p.end == status::died || p.end == status::failed;
    }
  return pairs;
}

const char *S_end_name(status s) {
  switch (s) {
  case status::failed:
    return "no output";
  case status::too_slow:
    return "too slow";
  case status::too_big:
    return "memory limit";
  case status::died:
    return "worker died";
  default:
    return "";
  }
}

// The worst value of one measure over the pairs, overall and among the
// pairs that grew linearly.
struct worst {
  double value = -1;
  int task = -1, format = -1, size = -1;
  void offer(double v, int t, int f, int s) {
    if (v > value) {
      value = v;
      task = t;
      format = f;
      size = s;
    }
  }
};

void S_print_worst(const char *what, const worst &w,
                   const std::vector<task> &tasks,
                   const std::vector<size_t> &sizes) {
  if (w.task < 0) {
    printf("%-26s -\n", what);
    return;
  }
  printf("%-26s %.1f (%s, pack %s, %s, %zu bytes)\n", what, w.value,
         FAMILIES[tasks[w.task].family].name, S_pack_name(tasks[w.task].pack),
         ROADS[w.format].name, sizes[w.size]);
}

int S_report(const settings &cfg, const std::vector<task> &tasks,
             const std::vector<sample> &samples) {
  auto pairs = S_pairs(cfg, tasks, samples);

  if (cfg.detail) {
    printf("%-36s %4s %-8s %9s %10s %9s %9s %8s\n", "family", "pack", "format",
           "bytes", "ms", "ins/B", "mem/B", "growth");
    for (size_t t = 0; t < tasks.size(); ++t)
      for (int f = 0; f < FORMAT_COUNT; ++f) {
        if (!S_wanted(cfg, f, tasks[t].pack))
          continue;
        const pair &p = pairs[t][f];
        for (int i = 0; i <= p.last; ++i) {
          const sample &s = p.at[i];
          char ins[32] = "-", mem[32] = "-", growth[32] = "";
          if (s.instructions >= 0)
            snprintf(ins, sizeof(ins), "%.0f", s.instructions / s.bytes);
          if (s.peak >= 0)
            snprintf(mem, sizeof(mem), "%.1f", s.peak / s.bytes);
          if (i > 0)
            snprintf(growth, sizeof(growth), "%.1fx%s",
                     S_growth(p.at[i - 1], s),
                     S_superlinear_step(p.at[i - 1], s) ? " !!" : "");
          printf("%-36s %4s %-8s %9.0f %10.2f %9s %9s %8s\n",
                 FAMILIES[tasks[t].family].name, S_pack_name(tasks[t].pack),
                 ROADS[f].name, s.bytes, s.seconds * 1e3, ins, mem, growth);
        }
        if (p.end != status::measured)
          printf("%-36s %4s %-8s (stopped: %s)\n",
                 FAMILIES[tasks[t].family].name, S_pack_name(tasks[t].pack),
                 ROADS[f].name, S_end_name(p.end));
      }
    printf("\n");
  }

  // One line per family and pack setting: instructions per byte of each
  // format at the largest size it reached ("!" marks a superlinear pair),
  // then the worst memory and the worst growth over the formats.
  printf("instructions per input byte at the largest size reached; "
         "\"!\" superlinear\n");
  printf("%-36s %4s", "family", "pack");
  for (int f = 0; f < FORMAT_COUNT; ++f)
    if (!cfg.format_only || !strcmp(cfg.format_only, ROADS[f].name))
      printf(" %7s", ROADS[f].name);
  printf(" %16s %16s\n", "mem/B", "growth");
  worst ins_all, ins_linear, mem_all, mem_linear, growth_all;
  int superlinear = 0, measured_pairs = 0;
  for (size_t t = 0; t < tasks.size(); ++t) {
    printf("%-36s %4s", FAMILIES[tasks[t].family].name,
           S_pack_name(tasks[t].pack));
    worst mem_row, growth_row;
    for (int f = 0; f < FORMAT_COUNT; ++f) {
      if (cfg.format_only && strcmp(cfg.format_only, ROADS[f].name))
        continue;
      if (!S_wanted(cfg, f, tasks[t].pack)) {
        printf(" %7s", "");
        continue;
      }
      ++measured_pairs;
      const pair &p = pairs[t][f];
      superlinear += p.superlinear ? 1 : 0;
      for (int i = 0; i <= p.last; ++i) {
        const sample &s = p.at[i];
        const int ti = static_cast<int>(t);
        if (s.instructions >= 0) {
          ins_all.offer(s.instructions / s.bytes, ti, f, i);
          if (!p.superlinear)
            ins_linear.offer(s.instructions / s.bytes, ti, f, i);
        }
        if (s.peak >= 0) {
          mem_all.offer(s.peak / s.bytes, ti, f, i);
          mem_row.offer(s.peak / s.bytes, ti, f, i);
          if (!p.superlinear)
            mem_linear.offer(s.peak / s.bytes, ti, f, i);
        }
      }
      growth_all.offer(p.growth, static_cast<int>(t), f, p.last);
      growth_row.offer(p.growth, static_cast<int>(t), f, p.last);
      char cell[32] = "-";
      if (p.last >= 0 && p.at[p.last].instructions >= 0)
        snprintf(cell, sizeof(cell), "%.0f%s",
                 p.at[p.last].instructions / p.at[p.last].bytes,
                 p.superlinear ? "!" : "");
      else if (p.superlinear)
        snprintf(cell, sizeof(cell), "!");
      printf(" %7s", cell);
    }
    char mem[48] = "-", growth[48] = "-";
    if (mem_row.task >= 0)
      snprintf(mem, sizeof(mem), "%.1f %s", mem_row.value,
               ROADS[mem_row.format].name);
    if (growth_row.task >= 0)
      snprintf(growth, sizeof(growth), "%.1fx %s", growth_row.value,
               ROADS[growth_row.format].name);
    printf(" %16s %16s\n", mem, growth);
    fflush(stdout);
  }

  const size_t settings_count = (cfg.pack_off ? 1 : 0) + (cfg.pack_on ? 1 : 0);
  printf("\n%zu families x %zu pack settings: %d pairs of a family, a pack "
         "setting and a format; %d superlinear\n",
         tasks.size() / settings_count, settings_count, measured_pairs,
         superlinear);
  S_print_worst("worst growth per 10x", growth_all, tasks, cfg.sizes);
  S_print_worst("worst ins/byte", ins_all, tasks, cfg.sizes);
  S_print_worst("worst ins/byte, linear", ins_linear, tasks, cfg.sizes);
  S_print_worst("worst peak mem/byte", mem_all, tasks, cfg.sizes);
  S_print_worst("worst peak mem/byte, linear", mem_linear, tasks, cfg.sizes);

  // The pairs that stopped early or grew too fast, with their figures.
  bool header = false;
  for (size_t t = 0; t < tasks.size(); ++t)
    for (int f = 0; f < FORMAT_COUNT; ++f) {
      const pair &p = pairs[t][f];
      if (!S_wanted(cfg, f, tasks[t].pack) ||
          (!p.superlinear && p.end == status::measured))
        continue;
      if (!header) {
        printf("\npairs that grew more than 12x per 10x or stopped early "
               "(ins/B and ms at each size):\n");
        header = true;
      }
      printf("  %s, pack %s, %s:", FAMILIES[tasks[t].family].name,
             S_pack_name(tasks[t].pack), ROADS[f].name);
      for (int i = 0; i <= p.last; ++i) {
        if (p.at[i].instructions >= 0)
          printf(" %.0f", p.at[i].instructions / p.at[i].bytes);
        else
          printf(" -");
        printf("/%.0fms", p.at[i].seconds * 1e3);
      }
      if (p.growth > 0)
        printf("; growth %.1fx", p.growth);
      if (p.end != status::measured)
        printf("; stopped: %s", S_end_name(p.end));
      printf("\n");
    }
  return superlinear ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Hashes and single files
// ---------------------------------------------------------------------------

uint64_t S_hash_into(uint64_t h, const char *s) {
  for (const char *c = s; c && *c; ++c)
    h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  return h * 1099511628211ull; // keeps the outputs apart
}

// The hash of every output of one text.
uint64_t S_hash_outputs(const std::string &text, int options, bool pack) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_parser *parser = hostile::new_parser(options, pack, mem);
  ledra_parser_feed(parser, text.data(), text.size());
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_llist *extensions = ledra_parser_get_syntax_extensions(parser);
  uint64_t h = 1469598103934665603ull;
  for (const road &f : ROADS) {
    if (!hostile::road_takes(f, pack))
      continue;
    char *s = f.kind == road_kind::one_call_html
                  ? ledra_markdown_to_html(text.data(), text.size(), options)
                  : hostile::render(f, doc, options, extensions, mem);
    h = S_hash_into(h, s);
    mem->free(s);
  }
  ledra_parser_free(parser);
  ledra_node_free(doc);
  return h;
}

// One ordinary document, measured like a family at one size.
int S_measure_file(const char *path, int options) {
  size_t len = 0;
  char *bytes = S_read_file(path, &len);
  if (!bytes) {
    fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  std::string text(bytes, len);
  free(bytes);
  if (S_counter == counter::perf && !S_open_perf())
    S_counter = counter::time;
  printf("%s: %zu bytes\n%-8s %4s %9s %9s\n", path, len, "format", "pack",
         "ins/B", "mem/B");
  for (bool pack : {false, true}) {
    bool want[FORMAT_COUNT];
    for (int f = 0; f < FORMAT_COUNT; ++f)
      want[f] = hostile::road_takes(ROADS[f], pack);
    sample out[FORMAT_COUNT];
    S_measure_size(text, options, pack, want, out);
    for (int f = 0; f < FORMAT_COUNT; ++f) {
      if (!want[f])
        continue;
      char ins[32] = "-", mem[32] = "-";
      if (out[f].instructions >= 0)
        snprintf(ins, sizeof(ins), "%.0f", out[f].instructions / out[f].bytes);
      if (out[f].peak >= 0)
        snprintf(mem, sizeof(mem), "%.1f", out[f].peak / out[f].bytes);
      printf("%-8s %4s %9s %9s\n", ROADS[f].name, S_pack_name(pack), ins, mem);
    }
  }
  return 0;
}

std::vector<size_t> S_parse_sizes(const char *list) {
  std::vector<size_t> sizes;
  for (const char *p = list; *p;) {
    sizes.push_back(strtoul(p, const_cast<char **>(&p), 10));
    if (*p == ',')
      ++p;
    else if (*p)
      break;
  }
  return sizes;
}

const char *S_counter_name() {
  switch (S_counter) {
  case counter::perf:
    return "perf_event_open, user space";
  case counter::callgrind:
    return "callgrind (times are not native)";
  case counter::time:
    break;
  }
  return "unavailable (growth from time)";
}

bool S_valgrind_installed() {
  return BENCH_HAVE_CALLGRIND &&
         system("valgrind --version >/dev/null 2>&1") == 0;
}

// Runs this program again under callgrind, with its dumps in a fresh
// directory that is removed afterwards; returns its exit status.
int S_run_under_callgrind(int argc, char **argv) {
  char dir[] = "/tmp/ledra-pathological.XXXXXX";
  if (!mkdtemp(dir)) {
    perror("mkdtemp");
    return 2;
  }
  std::string out = std::string("--callgrind-out-file=") + dir + "/cg.%p";
  std::vector<char *> args = {const_cast<char *>("valgrind"),
                              const_cast<char *>("-q"),
                              const_cast<char *>("--tool=callgrind"),
                              const_cast<char *>("--instr-atstart=no"),
                              const_cast<char *>(out.c_str())};
  for (int i = 0; i < argc; ++i)
    args.push_back(argv[i]);
  args.push_back(const_cast<char *>("--counter"));
  args.push_back(const_cast<char *>("callgrind"));
  args.push_back(nullptr);
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("LEDRA_PATHOLOGICAL_DUMPS", dir, 1);
    execvp("valgrind", args.data());
    perror("valgrind");
    _exit(2);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // What is left are the dumps valgrind writes when a process ends.
  std::string clean = std::string("rm -rf '") + dir + "'";
  if (system(clean.c_str()) != 0)
    fprintf(stderr, "could not remove %s\n", dir);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 2;
}

int S_usage(const char *program) {
  fprintf(stderr,
          "usage: %s [--sizes N,N,...] [--only NAME] [--format F] "
          "[--pack on|off|both]\n"
          "       [--jobs N] [--detail] [--sourcepos] [--give-up SECONDS] "
          "[--max-mem BYTES]\n"
          "       [--counter auto|perf|callgrind|time]\n"
          "   or: %s --hash [--sizes N,...] [--only NAME] [--pack ...]\n"
          "   or: %s --file FILE [--sourcepos]\n",
          program, program, program);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  settings cfg;
  bool hash = false;
  const char *file = nullptr;
  const char *counter_name = "auto";
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (!strcmp(arg, "--sizes") && has_value)
      cfg.sizes = S_parse_sizes(argv[++i]);
    else if (!strcmp(arg, "--only") && has_value)
      cfg.only = argv[++i];
    else if (!strcmp(arg, "--format") && has_value)
      cfg.format_only = argv[++i];
    else if (!strcmp(arg, "--pack") && has_value) {
      const char *v = argv[++i];
      cfg.pack_off = !strcmp(v, "off") || !strcmp(v, "both");
      cfg.pack_on = !strcmp(v, "on") || !strcmp(v, "both");
      if (!cfg.pack_off && !cfg.pack_on) {
        fprintf(stderr, "--pack takes on, off or both, not '%s'\n", v);
        return 2;
      }
    } else if (!strcmp(arg, "--jobs") && has_value)
      cfg.jobs = atoi(argv[++i]);
    else if (!strcmp(arg, "--give-up") && has_value)
      cfg.give_up = atof(argv[++i]);
    else if (!strcmp(arg, "--max-mem") && has_value)
      cfg.max_mem = atof(argv[++i]);
    else if (!strcmp(arg, "--counter") && has_value)
      counter_name = argv[++i];
    else if (!strcmp(arg, "--detail"))
      cfg.detail = true;
    else if (!strcmp(arg, "--sourcepos"))
      cfg.extra_options |= LEDRA_OPT_SOURCEPOS;
    else if (!strcmp(arg, "--hash"))
      hash = true;
    else if (!strcmp(arg, "--file") && has_value)
      file = argv[++i];
    else
      return S_usage(argv[0]);
  }
  if (cfg.sizes.empty() || cfg.jobs < 1 || cfg.give_up == 0) {
    fprintf(stderr, "sizes, jobs and give-up must be positive\n");
    return 2;
  }
  if (cfg.format_only) {
    bool known = false;
    for (const road &f : ROADS)
      known |= !strcmp(f.name, cfg.format_only);
    if (!known) {
      fprintf(stderr, "unknown format '%s'\n", cfg.format_only);
      return 2;
    }
  }
  // The counter: the hardware one where the kernel gives it, else
  // callgrind where valgrind is installed, else time.
  if (!strcmp(counter_name, "callgrind") && RUNNING_ON_VALGRIND) {
    S_counter = counter::callgrind;
    S_dump_dir = getenv("LEDRA_PATHOLOGICAL_DUMPS");
    if (!S_dump_dir) {
      fprintf(stderr, "run without valgrind: with --counter callgrind the "
                      "program runs itself under callgrind\n");
      return 2;
    }
  } else if (!hash && (!strcmp(counter_name, "callgrind") ||
                       !strcmp(counter_name, "auto"))) {
    bool perf = !strcmp(counter_name, "auto") && S_open_perf();
    if (perf) {
      close(S_perf_fd);
      S_counter = counter::perf;
    } else if (S_valgrind_installed()) {
      return S_run_under_callgrind(argc, argv);
    } else if (!strcmp(counter_name, "callgrind")) {
      fprintf(stderr, "--counter callgrind: valgrind is not installed\n");
      return 2;
    }
  } else if (!strcmp(counter_name, "perf")) {
    if (!S_open_perf()) {
      fprintf(stderr, "--counter perf: the kernel gives no instruction "
                      "counter\n");
      return 2;
    }
    close(S_perf_fd);
    S_counter = counter::perf;
  } else if (strcmp(counter_name, "time") && strcmp(counter_name, "auto")) {
    fprintf(stderr,
            "--counter takes auto, perf, callgrind or time, not "
            "'%s'\n",
            counter_name);
    return 2;
  }

  // Under callgrind a pair costs about ten times its native time, but its
  // budget is counted in instructions: 10 G measure the deepest XML at
  // 1 MB (7 G).
  if (cfg.give_up < 0)
    cfg.give_up = S_counter == counter::callgrind ? 10.0 : 5.0;

  // Registered before the workers fork, so that each has the pack.
  ledra_extensions_ensure_registered();
  if (file)
    return S_measure_file(file, cfg.extra_options);

  std::vector<task> tasks;
  for (size_t f = 0; f < FAMILY_COUNT; ++f) {
    if (cfg.only && strcmp(cfg.only, FAMILIES[f].name))
      continue;
    if (cfg.pack_off)
      tasks.push_back({static_cast<int>(f), false});
    if (cfg.pack_on)
      tasks.push_back({static_cast<int>(f), true});
  }
  if (tasks.empty()) {
    fprintf(stderr, "no family named '%s'\n", cfg.only ? cfg.only : "");
    return 2;
  }

  if (hash) {
    for (const task &t : tasks)
      for (size_t n : cfg.sizes) {
        const family &fam = FAMILIES[t.family];
        printf("%-36s %4s %8zu %016llx\n", fam.name, S_pack_name(t.pack), n,
               static_cast<unsigned long long>(S_hash_outputs(
                   fam.make(n), fam.options | cfg.extra_options, t.pack)));
      }
    return 0;
  }

  printf("instructions: %s; %d workers\n", S_counter_name(), cfg.jobs);
  const double t0 = S_now();
  std::vector<sample> samples = S_run_all(cfg, tasks);
  const int status = S_report(cfg, tasks, samples);
  printf("run time %.0f s\n", S_now() - t0);
  return status;
}
