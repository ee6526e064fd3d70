// Pathological inputs: families of adversarial Markdown, each generated at
// sizes ten times apart, parsed, rendered as HTML and freed.  For every size it
// prints the time and the instructions per input byte, the peak of live
// allocator bytes per input byte, and the growth of the instruction count
// (of the time where no counter is available) when the input grows 10x.
// A growth above 12x means superlinear cost and is marked "!!".
//
//   pathological [--sizes 10000,100000,1000000] [--only NAME] [--hash]
//   pathological --file FILE      peak memory per byte of one document
//
// Instructions are counted with perf_event_open (user-space instructions of
// this process); where the kernel refuses, the column says "-" and growth is
// taken from time.  --hash prints a hash of the HTML (and, up to 10000 bytes,
// the XML) per family and size instead of measuring, to check that a change
// keeps every output byte.  Families marked PACK parse with the extension
// pack attached (tables, strikethrough, task lists, autolinks, tag filter).
#include <ledra.h>
#include <ledra_extensions.h>
#include <linux/perf_event.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_common.h"

namespace {

// ---------------------------------------------------------------------------
// Families
// ---------------------------------------------------------------------------

using generator = std::string (*)(size_t n);

// Not a ledra option: in a family's options it attaches the extension pack.
constexpr int PACK = 1 << 30;

struct family {
  const char *name;
  int options;
  generator make;
};

// Repeats unit until the text holds at least n bytes.
std::string S_repeat(const std::string &unit, size_t n) {
  std::string s;
  s.reserve(n + unit.size());
  while (s.size() < n)
    s += unit;
  return s;
}

// prefix, then unit repeated to about n bytes, then suffix.
std::string S_wrap(const std::string &prefix, const std::string &unit, size_t n,
                   const std::string &suffix) {
  return prefix + S_repeat(unit, n) + suffix;
}

// open repeated k times, middle, then close repeated k times, about n bytes.
std::string S_nest(const std::string &open, const std::string &middle,
                   const std::string &close, size_t n) {
  size_t k = n / (open.size() + close.size());
  std::string s;
  for (size_t i = 0; i < k; ++i)
    s += open;
  s += middle;
  for (size_t i = 0; i < k; ++i)
    s += close;
  return s;
}

// One line per i: unit(i), about n bytes.
template <typename F> std::string S_lines(size_t n, F unit) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i)
    s += unit(i);
  return s;
}

std::string S_num(size_t i) { return std::to_string(i); }

// Lists whose items each start one level deeper: the line grows with the
// depth, so the depth is about the square root of the size.
std::string S_staircase(size_t n, const char *marker) {
  std::string s;
  for (size_t depth = 0; s.size() < n; ++depth) {
    s += std::string(depth * 2, ' ') + marker + " a\n";
    if (s.size() > n / 2)
      depth = 0;
  }
  return s;
}

const family FAMILIES[] = {
    // Deep nesting of containers.
    {"nested_bullets", 0, [](size_t n) { return S_repeat("- ", n) + "a"; }},
    {"nested_ordered", 0, [](size_t n) { return S_repeat("1. ", n) + "a"; }},
    {"nested_bullets_indented", 0,
     [](size_t n) { return S_repeat("-   ", n) + "a"; }},
    {"nested_quotes", 0, [](size_t n) { return S_repeat(">", n) + " a"; }},
    {"nested_quotes_lazy", 0,
     [](size_t n) {
       return S_repeat("> ", n / 2) + "a\n" + S_repeat("b\n", n / 2);
     }},
    {"nested_list_blank_lines", 0,
     [](size_t n) {
       return S_repeat("- ", n / 2) + "a\n" + S_repeat("\n", n / 2);
     }},
    {"nested_list_indented_lines", 0,
     [](size_t n) {
       // Every item matches each line by its indentation.
       size_t depth = n / 40;
       return S_repeat("- ", 2 * depth) + "a\n" +
              S_repeat(std::string(2 * depth, ' ') + "b\n", n / 2);
     }},
    {"staircase_list", 0, [](size_t n) { return S_staircase(n, "-"); }},
    {"nested_quote_list", 0,
     [](size_t n) { return S_repeat("> - ", n) + "a"; }},
    {"nested_tabs", 0, [](size_t n) { return S_repeat(">\t-\t", n) + "a"; }},
    {"tabbed_list_lines", 0,
     [](size_t n) {
       return S_repeat("-\t", n / 2) + "a\n" + S_repeat("\t\tb\n", n / 8);
     }},
    {"nested_footnotes_blank_lines", LEDRA_OPT_FOOTNOTES,
     [](size_t n) {
       return S_repeat("[^a]: ", n / 2) + "b\n" + S_repeat("\n", n / 2);
     }},
    {"nested_footnotes", LEDRA_OPT_FOOTNOTES,
     [](size_t n) { return S_repeat("[^a]: ", n) + "b\n\n[^a]"; }},
    // Deep nesting of inline constructs.
    {"nested_emphasis", 0,
     [](size_t n) { return S_nest("*a ", "b", " c*", n); }},
    {"nested_strong_underscore", 0,
     [](size_t n) { return S_nest("__a ", "b", " c__", n); }},
    {"nested_links", 0, [](size_t n) { return S_nest("[", "a", "](b)", n); }},
    {"nested_images", 0, [](size_t n) { return S_nest("![", "a", "](b)", n); }},
    {"nested_brackets", 0, [](size_t n) { return S_nest("[", "a", "]", n); }},
    {"nested_link_text_refs", 0,
     [](size_t n) { return "[a]: /u\n\n" + S_nest("[", "a", "][a]", n); }},
    // Long runs of delimiters and brackets.
    {"star_run", 0, [](size_t n) { return "a " + S_repeat("*", n) + " a"; }},
    {"underscore_run", 0, [](size_t n) { return "a " + S_repeat("_", n); }},
    {"openers_then_closers", 0,
     [](size_t n) { return S_repeat("*a ", n / 2) + S_repeat(" a*", n / 2); }},
    {"mixed_delimiters", 0, [](size_t n) { return S_repeat("*_a", n); }},
    {"closers_only", 0, [](size_t n) { return S_repeat("a* ", n); }},
    {"many_emphasis_pairs", 0,
     [](size_t n) { return S_repeat("*a* _b_ ", n); }},
    {"open_brackets", 0, [](size_t n) { return S_repeat("[", n); }},
    {"close_brackets", 0, [](size_t n) { return S_repeat("]", n); }},
    {"bracket_pairs", 0, [](size_t n) { return S_repeat("[a]", n); }},
    {"image_openers", 0, [](size_t n) { return S_repeat("![", n); }},
    {"backtick_runs", 0,
     [](size_t n) {
       return S_lines(
           n, [](size_t i) { return std::string(i % 100 + 1, '`') + "a"; });
     }},
    {"backtick_ascending", 0,
     [](size_t n) {
       std::string s;
       for (size_t i = 1; s.size() < n; ++i)
         s += std::string(i, '`') + "a";
       return s;
     }},
    {"parens_in_destination", 0,
     [](size_t n) { return "[a](" + S_repeat("(", n); }},
    {"link_destination_openers", 0,
     [](size_t n) { return S_repeat("[a](", n); }},
    {"link_title_parens_unclosed", 0,
     [](size_t n) { return S_repeat("[a](b (", n); }},
    {"link_title_unclosed", 0,
     [](size_t n) { return S_repeat("[a](b \"", n); }},
    // Unclosed constructs.
    {"raw_html_pi", 0, [](size_t n) { return "a " + S_repeat("<?", n); }},
    {"raw_html_declaration", 0,
     [](size_t n) { return "a " + S_repeat("<!A ", n); }},
    {"raw_html_cdata", 0,
     [](size_t n) { return "a " + S_repeat("<![CDATA[", n); }},
    {"raw_html_comment", 0,
     [](size_t n) { return "a " + S_repeat("<!-- ", n); }},
    {"raw_html_attribute", 0,
     [](size_t n) { return "a " + S_repeat("<a b=\"", n); }},
    {"raw_html_liberal", LEDRA_OPT_LIBERAL_HTML_TAG,
     [](size_t n) { return "a " + S_repeat("<", n); }},
    {"raw_html_pi_invalid", 0,
     [](size_t n) { return "a " + S_repeat("<?", n) + "\xff?>"; }},
    {"autolink_unclosed", 0, [](size_t n) { return S_repeat("<http://a", n); }},
    {"email_unclosed", 0, [](size_t n) { return S_repeat("<a@b", n); }},
    {"code_span_unclosed", 0,
     [](size_t n) { return S_wrap("`", "a ", n, ""); }},
    {"fenced_code_unclosed", 0,
     [](size_t n) { return S_wrap("```\n", "a\n", n, ""); }},
    {"html_block_unclosed", 0,
     [](size_t n) { return S_wrap("<!--\n", "a\n", n, ""); }},
    {"html_block_starts", 0, [](size_t n) { return S_repeat("<div>\n", n); }},
    {"fence_lines", 0, [](size_t n) { return S_repeat("```\n", n); }},
    // Reference definitions and references.
    {"many_ref_defs", 0,
     [](size_t n) {
       return S_lines(n, [](size_t i) {
         return "[a" + S_num(i) + "]: /u" + S_num(i) + "\n";
       });
     }},
    {"missing_refs", 0,
     [](size_t n) {
       return S_lines(n, [](size_t i) { return "[a" + S_num(i) + "] "; });
     }},
    {"refs_and_defs", 0,
     [](size_t n) {
       std::string defs =
           S_lines(n / 2, [](size_t i) { return "[a" + S_num(i) + "]: /u\n"; });
       return defs + "\n" + S_lines(n / 2, [](size_t i) {
                return "[x][a" + S_num(i) + "] ";
              });
     }},
    {"same_ref_defs", 0,
     [](size_t n) { return S_repeat("[a]: /u\n", n) + "[a]"; }},
    // Lines and line endings.
    {"long_line", 0, [](size_t n) { return S_repeat("a", n); }},
    {"long_words", 0, [](size_t n) { return S_repeat("abc ", n); }},
    {"lf_lines", 0, [](size_t n) { return S_repeat("a\n", n); }},
    {"cr_lines", 0, [](size_t n) { return S_repeat("a\r", n); }},
    {"crlf_lines", 0, [](size_t n) { return S_repeat("a\r\n", n); }},
    {"lfcr_lines", 0, [](size_t n) { return S_repeat("a\n\r", n); }},
    {"blank_lines", 0, [](size_t n) { return S_repeat("\n", n); }},
    {"cr_only", 0, [](size_t n) { return S_repeat("\r", n); }},
    {"paragraphs", 0, [](size_t n) { return S_repeat("a\n\n", n); }},
    {"hard_breaks", 0, [](size_t n) { return S_repeat("a  \n", n); }},
    {"setext_headings", 0, [](size_t n) { return S_repeat("a\n=\n", n); }},
    {"atx_hashes", 0, [](size_t n) { return S_repeat("#", n) + " a"; }},
    {"thematic_breaks", 0, [](size_t n) { return S_repeat("* * *\n", n); }},
    {"long_thematic_break", 0,
     [](size_t n) { return S_repeat("- ", n) + "\n"; }},
    // NUL and malformed bytes.
    {"nul_bytes", 0,
     [](size_t n) { return S_repeat(std::string(1, '\0'), n); }},
    {"text_nul", 0,
     [](size_t n) { return S_repeat(std::string("a\0", 2), n); }},
    {"invalid_utf8", LEDRA_OPT_VALIDATE_UTF8,
     [](size_t n) { return S_repeat("\xff\xc3", n); }},
    {"invalid_utf8_raw", 0, [](size_t n) { return S_repeat("a\xe2\x80", n); }},
    // Entities and escapes.
    {"entity_named", 0, [](size_t n) { return S_repeat("&amp;", n); }},
    {"entity_numeric", 0, [](size_t n) { return S_repeat("&#x1F600;", n); }},
    {"entity_unterminated", 0,
     [](size_t n) {
       return S_repeat("&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", n);
     }},
    {"entity_in_links", 0,
     [](size_t n) { return "[a](" + S_repeat("&amp;", n) + ")"; }},
    {"backslashes", 0, [](size_t n) { return S_repeat("\\", n); }},
    {"escaped_punctuation", 0, [](size_t n) { return S_repeat("\\*", n); }},
    // Smart punctuation.
    {"smart_quotes", LEDRA_OPT_SMART,
     [](size_t n) { return S_repeat("\"'", n); }},
    {"smart_words", LEDRA_OPT_SMART,
     [](size_t n) { return S_repeat("'a \"b ", n); }},
    {"smart_dashes", LEDRA_OPT_SMART,
     [](size_t n) { return S_repeat("-", n); }},
    {"smart_ellipses", LEDRA_OPT_SMART,
     [](size_t n) { return S_repeat(".", n); }},
    // Footnotes.
    {"footnote_defs_refs", LEDRA_OPT_FOOTNOTES,
     [](size_t n) {
       std::string refs =
           S_lines(n / 2, [](size_t i) { return "[^" + S_num(i) + "] "; });
       return refs + "\n\n" + S_lines(n / 2, [](size_t i) {
                return "[^" + S_num(i) + "]: x\n";
              });
     }},
    {"footnote_missing", LEDRA_OPT_FOOTNOTES,
     [](size_t n) { return S_repeat("[^a] ", n); }},
    {"footnote_unclosed", LEDRA_OPT_FOOTNOTES,
     [](size_t n) { return S_repeat("[^", n); }},
    // The extension pack: tables (wide, long, short rows under a wide
    // header, whose padding is bounded), tilde runs, www. floods and
    // brackets around links.
    {"table_many_columns", PACK,
     [](size_t n) {
       size_t c = n / 6;
       return "|" + S_repeat("a|", c) + "\n|" + S_repeat("-|", c) + "\n|" +
              S_repeat("b|", c) + "\n";
     }},
    {"table_many_rows", PACK,
     [](size_t n) { return S_wrap("|a|b|\n|-|-|\n", "|c|d|\n", n, ""); }},
    {"table_short_rows", PACK,
     [](size_t n) {
       size_t c = n / 8;
       return "|" + S_repeat("a|", c) + "\n|" + S_repeat("-|", c) + "\n" +
              S_repeat("x\n", n / 2);
     }},
    {"table_escaped_pipes", PACK,
     [](size_t n) { return S_wrap("|a|\n|-|\n", "\\|`\\|", n, "\n"); }},
    {"table_delimiter_rows", PACK,
     [](size_t n) { return S_repeat("a|b\n-|-\n", n); }},
    {"tilde_run", PACK, [](size_t n) { return S_wrap("a", "~", n, "a"); }},
    {"tilde_pairs", PACK, [](size_t n) { return S_repeat("~a", n); }},
    {"tilde_openers", PACK, [](size_t n) { return S_repeat("~~a ", n); }},
    {"tilde_mixed_runs", PACK, [](size_t n) { return S_repeat("~~~a~", n); }},
    {"www_flood", PACK, [](size_t n) { return S_repeat("www.", n); }},
    {"www_underscores", PACK, [](size_t n) { return S_repeat("www.a_", n); }},
    {"www_openings", PACK, [](size_t n) { return S_repeat("(www.", n); }},
    {"autolink_closing_parens", PACK,
     [](size_t n) { return S_wrap("www.a.com/", ")", n, ""); }},
    {"autolink_nested_brackets", PACK,
     [](size_t n) { return S_nest("[(", "www.a.com", ")]", n); }},
    {"autolink_in_parens", PACK,
     [](size_t n) { return S_repeat("(www.a.com/(b) ", n); }},
    {"email_at_signs", PACK, [](size_t n) { return S_repeat("a@", n); }},
    {"email_tails", PACK, [](size_t n) { return S_repeat("a@b.", n); }},
    {"tagfilter_tags", PACK,
     [](size_t n) { return S_wrap("a ", "<script>", n, ""); }},
    {"task_items", PACK,
     [](size_t n) { return S_repeat("- [x] a\n  - [ ] b\n", n); }},
};

// ---------------------------------------------------------------------------
// Counting: instructions and peak memory
// ---------------------------------------------------------------------------

int S_perf_fd = -1;

void S_open_counter() {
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
}

void S_counter_start() {
  if (S_perf_fd < 0)
    return;
  ioctl(S_perf_fd, PERF_EVENT_IOC_RESET, 0);
  ioctl(S_perf_fd, PERF_EVENT_IOC_ENABLE, 0);
}

// Instructions since S_counter_start, or -1 without a counter.
double S_counter_stop() {
  if (S_perf_fd < 0)
    return -1;
  ioctl(S_perf_fd, PERF_EVENT_IOC_DISABLE, 0);
  uint64_t count = 0;
  if (read(S_perf_fd, &count, sizeof(count)) != sizeof(count))
    return -1;
  return static_cast<double>(count);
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
// One conversion
// ---------------------------------------------------------------------------

// Parses, renders HTML (and XML with xml), frees; returns the hash of the
// outputs.  XML indents every level by two spaces, so its size grows with
// depth times text: it is rendered only when asked for.
uint64_t S_convert(const std::string &text, int options, ledra_mem *mem,
                   bool xml_too = false) {
  const bool pack = options & PACK;
  options &= ~PACK;
  ledra_parser *parser = ledra_parser_new_with_mem(options, mem);
  if (pack)
    ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, text.data(), text.size());
  ledra_node *doc = ledra_parser_finish(parser);
  char *html = ledra_render_html_with_mem(
      doc, options, ledra_parser_get_syntax_extensions(parser), mem);
  char *xml = xml_too ? ledra_render_xml_with_mem(doc, options, mem) : nullptr;
  ledra_parser_free(parser);
  ledra_node_free(doc);
  uint64_t h = 1469598103934665603ull;
  for (const char *s : {html, xml})
    for (const char *c = s; c && *c; ++c)
      h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  mem->free(html);
  mem->free(xml);
  return h;
}

struct measure {
  size_t bytes;
  double seconds;
  double instructions; // -1 without a counter
  double peak_per_byte;
};

measure S_measure(const family &f, size_t n) {
  std::string text = f.make(n);
  measure m = {text.size(), 0, -1, 0};
  S_live = S_peak = 0;
  S_convert(text, f.options, &S_counting_mem);
  m.peak_per_byte =
      static_cast<double>(S_peak) / static_cast<double>(text.size());

  ledra_mem *mem = ledra_get_default_mem_allocator();
  int runs = text.size() < 200000 ? 5 : 1;
  double times[5];
  for (int i = 0; i < runs; ++i) {
    S_counter_start();
    double t0 = S_now();
    S_convert(text, f.options, mem);
    times[i] = S_now() - t0;
    double ins = S_counter_stop();
    if (ins >= 0 && (m.instructions < 0 || ins < m.instructions))
      m.instructions = ins;
  }
  m.seconds = S_median(times, runs);
  return m;
}

std::vector<size_t> S_parse_sizes(const char *list) {
  std::vector<size_t> sizes;
  for (const char *p = list; *p;) {
    sizes.push_back(strtoul(p, const_cast<char **>(&p), 10));
    if (*p == ',')
      ++p;
  }
  return sizes;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<size_t> sizes = S_parse_sizes("10000,100000,1000000");
  const char *only = nullptr;
  bool hash = false;
  double give_up = 5.0; // seconds: a size this slow ends its family's run
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--sizes") && i + 1 < argc)
      sizes = S_parse_sizes(argv[++i]);
    else if (!strcmp(argv[i], "--only") && i + 1 < argc)
      only = argv[++i];
    else if (!strcmp(argv[i], "--hash"))
      hash = true;
    else if (!strcmp(argv[i], "--file") && i + 1 < argc) {
      // An ordinary document, measured once, for comparison.
      size_t len = 0;
      char *text = S_read_file(argv[++i], &len);
      if (!text) {
        fprintf(stderr, "cannot read %s\n", argv[i]);
        return 2;
      }
      S_live = S_peak = 0;
      S_convert(std::string(text, len), 0, &S_counting_mem);
      printf("%s: %zu bytes, peak %.1f bytes of memory per input byte\n",
             argv[i], len,
             static_cast<double>(S_peak) / static_cast<double>(len));
      free(text);
      return 0;
    } else {
      fprintf(stderr,
              "usage: %s [--sizes N,N,...] [--only NAME] [--hash] | --file F\n",
              argv[0]);
      return 2;
    }
  }

  if (hash) {
    for (const family &f : FAMILIES) {
      if (only && strcmp(only, f.name))
        continue;
      for (size_t n : sizes)
        printf("%-28s %8zu %016llx\n", f.name, n,
               static_cast<unsigned long long>(
                   S_convert(f.make(n), f.options,
                             ledra_get_default_mem_allocator(), n <= 10000)));
    }
    return 0;
  }

  S_open_counter();
  printf("instructions: %s\n", S_perf_fd >= 0
                                   ? "perf_event_open, user space"
                                   : "unavailable (growth from time)");
  printf("%-28s %9s %10s %9s %9s %7s\n", "family", "bytes", "ms", "ins/B",
         "mem/B", "growth");
  double worst_ins = 0, worst_mem = 0, worst_growth = 0;
  const char *worst_ins_name = "", *worst_mem_name = "",
             *worst_growth_name = "";
  int marked = 0, families = 0;
  for (const family &f : FAMILIES) {
    if (only && strcmp(only, f.name))
      continue;
    ++families;
    measure prev = {0, 0, -1, 0};
    bool family_marked = false;
    for (size_t n : sizes) {
      measure m = S_measure(f, n);
      double ins_per_byte = m.instructions >= 0
                                ? m.instructions / static_cast<double>(m.bytes)
                                : -1;
      char growth[32] = "";
      if (prev.bytes) {
        // Growth of the work when the input grows by the ratio of sizes,
        // scaled to a 10x step.
        double ratio =
            static_cast<double>(m.bytes) / static_cast<double>(prev.bytes);
        double work = m.instructions >= 0 && prev.instructions >= 0
                          ? m.instructions / prev.instructions
                          : m.seconds / prev.seconds;
        double g = work * 10.0 / ratio;
        bool bad = g > 12.0;
        family_marked |= bad;
        snprintf(growth, sizeof(growth), "%.1fx%s", g, bad ? " !!" : "");
        if (g > worst_growth) {
          worst_growth = g;
          worst_growth_name = f.name;
        }
      }
      char ins[32] = "-";
      if (ins_per_byte >= 0)
        snprintf(ins, sizeof(ins), "%.0f", ins_per_byte);
      printf("%-28s %9zu %10.2f %9s %9.1f %7s\n", f.name, m.bytes,
             m.seconds * 1e3, ins, m.peak_per_byte, growth);
      fflush(stdout);
      if (ins_per_byte > worst_ins) {
        worst_ins = ins_per_byte;
        worst_ins_name = f.name;
      }
      if (m.peak_per_byte > worst_mem) {
        worst_mem = m.peak_per_byte;
        worst_mem_name = f.name;
      }
      prev = m;
      if (m.seconds > give_up) {
        printf("%-28s (larger sizes skipped: %.1f s)\n", f.name, m.seconds);
        family_marked = true;
        break;
      }
    }
    marked += family_marked ? 1 : 0;
  }
  printf("\n%d families; %d grow more than 12x per 10x\n", families, marked);
  printf("worst growth       %.1fx (%s)\n", worst_growth, worst_growth_name);
  if (worst_ins > 0)
    printf("worst ins/byte     %.0f (%s)\n", worst_ins, worst_ins_name);
  printf("worst peak mem/byte %.1f (%s)\n", worst_mem, worst_mem_name);
  return marked ? 1 : 0;
}
