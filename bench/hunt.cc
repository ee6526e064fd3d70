// Hunts for inputs whose cost grows faster than the input: documents made
// from small random alphabets (symbols drawn independently or by a random
// chain), short random units repeated, opened and closed, or nested, and
// random concatenations of snippets of the CommonMark examples; each case
// with random options and extensions (none, the whole pack, one of its
// extensions), fed whole or in chunks, at sizes ten times apart, taken down
// every road (HTML by the one-call conversion and by the tree, XML, and
// the four text formats unwrapped and at width 20).  A road is flagged when
// its steps grow more than 12x per 10x of input, when its peak memory per
// input byte is far above an ordinary document's or grows with the size,
// when it writes more than 200 bytes per input byte, or when the process
// dies (a crash, a sanitizer report, an abort, the time limit).
//
//   hunt [--seconds N] [--seed S] [--jobs N] [--sizes N,N,...] [--out DIR]
//        [--give-up STEPS] [--case-seconds N] [--mem-factor F]
//   hunt --case SEED:INDEX [--sizes ...]         one case, every road
//   hunt --case SEED:INDEX --save FILE           its text at the first size
//   hunt --unit TEXT [--then TEXT | --close TEXT [--mid TEXT]]
//        [--options LIST] [--pack off|all|NAME] [--chunk N] [--sizes ...]
//   hunt --minimize SEED:INDEX --road ROAD       a short unit whose
//                                                repetition grows as fast
//
// Steps are counted exactly, whatever the machine's load: the library and
// the pack of this program are built with a step at every basic block, and
// the C library's string, memory and allocation calls are counted where the
// linker wraps them (hunt_count.c).  Built with the sanitizers (where the
// step counter is left out), the program only looks for processes that die.
// Each case runs in a process of its own, so that a crash or a runaway case
// costs one case; a finding is written to DIR/findings.txt with the line
// that replays it, and its input at the smallest size to DIR.
#include <ledra.h>
#include <ledra_extension.h>
#include <ledra_extensions.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_common.h"
#include "hostile_families.h"

#ifdef HUNT_COUNTED
extern "C" {
extern uint64_t hunt_steps;
extern size_t hunt_live, hunt_peak;
}
#else
namespace {
uint64_t hunt_steps = 0;
size_t hunt_live = 0, hunt_peak = 0;
} // namespace
#endif

namespace {

using hostile::road;
using hostile::road_kind;
using hostile::ROADS;
constexpr int ROAD_COUNT = static_cast<int>(hostile::ROAD_COUNT);
// The parse alone is reported as a road of its own, after the others, so
// that a finding shows whether the parser or a renderer grows.
constexpr int PARSE = ROAD_COUNT;
constexpr int ROWS = ROAD_COUNT + 1;
constexpr int MAX_SIZES = 6;

const char *S_road_name(int r) { return r == PARSE ? "parse" : ROADS[r].name; }

// ---------------------------------------------------------------------------
// Random numbers (splitmix64: the same case on every machine)
// ---------------------------------------------------------------------------

struct rng {
  uint64_t state;
  explicit rng(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return n ? static_cast<size_t>(next() % n) : 0; }
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
};

// ---------------------------------------------------------------------------
// Symbols
// ---------------------------------------------------------------------------

#define SYM(s)                                                                 \
  std::string { s, sizeof(s) - 1 }

// Single bytes: Markdown's punctuation, the pack's, white space, line
// endings, letters, digits, a NUL and bytes of broken UTF-8.
const std::string SINGLE[] = {
    SYM("*"),  SYM("_"),  SYM("~"),    SYM("`"),   SYM("["), SYM("]"),
    SYM("("),  SYM(")"),  SYM("<"),    SYM(">"),   SYM("!"), SYM("&"),
    SYM("#"),  SYM(";"),  SYM(":"),    SYM("|"),   SYM("-"), SYM("+"),
    SYM("="),  SYM("."),  SYM("\n"),   SYM("\t"),  SYM(" "), SYM(" "),
    SYM("a"),  SYM("a"),  SYM("b"),    SYM("x"),   SYM("1"), SYM("0"),
    SYM("\\"), SYM("\""), SYM("'"),    SYM("/"),   SYM("^"), SYM("$"),
    SYM("@"),  SYM("{"),  SYM("}"),    SYM("%"),   SYM("?"), SYM(","),
    SYM("\r"), SYM("\0"), SYM("\xc3"), SYM("\xff")};

// Longer pieces: link and address openings, block markers and indentation,
// delimiter runs, raw HTML, entities, references and footnotes, table
// cells, math and front matter fences, attribute braces.
const std::string MULTI[] = {
    SYM("www."),       SYM("http://"),  SYM("https://"), SYM("mailto:"),
    SYM("ftp://"),     SYM(".com"),     SYM("a@b"),      SYM("a@b.c"),
    SYM("---"),        SYM("***"),      SYM("___"),      SYM("- "),
    SYM("* "),         SYM("+ "),       SYM("1. "),      SYM("2) "),
    SYM("> "),         SYM("    "),     SYM("  "),       SYM("\n\n"),
    SYM("\n- "),       SYM("\n> "),     SYM("\n    "),   SYM("\n1. "),
    SYM("[^"),         SYM("[^a]"),     SYM("[^a]: "),   SYM("]:"),
    SYM("[a]"),        SYM("[a]: /u"),  SYM("]("),       SYM("!["),
    SYM("$$"),         SYM("~~"),       SYM("**"),       SYM("__"),
    SYM("```"),        SYM("~~~"),      SYM("<!--"),     SYM("-->"),
    SYM("<a>"),        SYM("</a>"),     SYM("<div>"),    SYM("<?"),
    SYM("<![CDATA["),  SYM("&amp;"),    SYM("&#"),       SYM("&#x"),
    SYM("[ ]"),        SYM("[x]"),      SYM("|-"),       SYM(":-"),
    SYM("-:"),         SYM("# "),       SYM("\\\n"),     SYM("  \n"),
    SYM("<http://a>"), SYM("\"a\""),    SYM("'a'"),      SYM("..."),
    SYM("--"),         SYM("<script>"), SYM("{#a}"),     SYM("---\n"),
    SYM("+++\n"),      SYM("$a$"),      SYM("\\("),      SYM("\\["),
    SYM("\xc3\xa9"),   SYM("&nbsp;"),   SYM("\n|"),      SYM("|\n"),
    SYM("\n```\n"),    SYM("\n$$\n"),   SYM("`a`"),      SYM("\n=\n")};

#undef SYM

constexpr size_t SINGLE_COUNT = sizeof(SINGLE) / sizeof(SINGLE[0]);
constexpr size_t MULTI_COUNT = sizeof(MULTI) / sizeof(MULTI[0]);

// The Markdown of the CommonMark examples, read once at the start.
std::vector<std::string> S_examples;

// The "markdown" strings of the examples file (a JSON array of objects).
bool S_load_examples(const char *path) {
  size_t len = 0;
  char *bytes = S_read_file(path, &len);
  if (!bytes)
    return false;
  const std::string text(bytes, len);
  free(bytes);
  const std::string key = "\"markdown\":";
  for (size_t at = text.find(key); at != std::string::npos;
       at = text.find(key, at)) {
    at = text.find('"', at + key.size());
    if (at == std::string::npos)
      break;
    std::string md;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] != '\\') {
        md += text[at];
        continue;
      }
      const char e = text[++at];
      switch (e) {
      case 'n':
        md += '\n';
        break;
      case 't':
        md += '\t';
        break;
      case 'r':
        md += '\r';
        break;
      case 'u': {
        const unsigned long cp =
            strtoul(text.substr(at + 1, 4).c_str(), nullptr, 16);
        at += 4;
        if (cp < 0x80) {
          md += static_cast<char>(cp);
        } else if (cp < 0x800) {
          md += static_cast<char>(0xc0 | (cp >> 6));
          md += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
          md += static_cast<char>(0xe0 | (cp >> 12));
          md += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
          md += static_cast<char>(0x80 | (cp & 0x3f));
        }
        break;
      }
      default:
        md += e;
      }
    }
    S_examples.push_back(md);
  }
  return !S_examples.empty();
}

// A text as a C string literal, for reports and replays.
std::string S_quote(const std::string &s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    char hex[8];
    switch (c) {
    case '\n':
      q += "\\n";
      break;
    case '\t':
      q += "\\t";
      break;
    case '\r':
      q += "\\r";
      break;
    case '"':
      q += "\\\"";
      break;
    case '\\':
      q += "\\\\";
      break;
    default:
      if (c >= 0x20 && c < 0x7f) {
        q += static_cast<char>(c);
      } else {
        snprintf(hex, sizeof(hex), "\\x%02x", c);
        q += hex;
      }
    }
  }
  return q + "\"";
}

// ---------------------------------------------------------------------------
// Configurations: options, extensions, feeding
// ---------------------------------------------------------------------------

struct option_name {
  const char *name;
  int bit;
};

const option_name OPTIONS[] = {
    {"smart", LEDRA_OPT_SMART},
    {"footnotes", LEDRA_OPT_FOOTNOTES},
    {"liberal", LEDRA_OPT_LIBERAL_HTML_TAG},
    {"sourcepos", LEDRA_OPT_SOURCEPOS},
    {"hardbreaks", LEDRA_OPT_HARDBREAKS},
    {"nobreaks", LEDRA_OPT_NOBREAKS},
    {"safe", LEDRA_OPT_SAFE},
    {"utf8", LEDRA_OPT_VALIDATE_UTF8},
    {"prelang", LEDRA_OPT_PRE_LANG},
};

// The registered extensions, by name (the pack's, and any registered
// beside it), read once at the start.
std::vector<std::string> S_extension_names;

constexpr int PACK_OFF = -1, PACK_ALL = -2;

struct config {
  int options = 0;
  int pack = PACK_OFF; // PACK_OFF, PACK_ALL, or one extension's index
  size_t chunk = 0;    // feed in chunks of this many bytes; 0: whole
};

std::string S_options_text(int options) {
  std::string s;
  for (const option_name &o : OPTIONS)
    if (options & o.bit)
      s += (s.empty() ? "" : ",") + std::string(o.name);
  return s.empty() ? "none" : s;
}

std::string S_pack_text(int pack) {
  return pack == PACK_OFF   ? "off"
         : pack == PACK_ALL ? "all"
                            : S_extension_names[pack];
}

// "--options L --pack P [--chunk N]", as the replay line takes it.
std::string S_config_args(const config &cfg) {
  std::string s = "--options " + S_options_text(cfg.options) + " --pack " +
                  S_pack_text(cfg.pack);
  if (cfg.chunk)
    s += " --chunk " + std::to_string(cfg.chunk);
  return s;
}

bool S_parse_options(const char *list, int *options) {
  *options = 0;
  std::string rest = list;
  if (rest == "none")
    return true;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string name = rest.substr(0, comma);
    bool known = false;
    for (const option_name &o : OPTIONS)
      if (name == o.name) {
        *options |= o.bit;
        known = true;
      }
    if (!known) {
      fprintf(stderr, "unknown option '%s'\n", name.c_str());
      return false;
    }
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  return true;
}

bool S_parse_pack(const char *name, int *pack) {
  if (!strcmp(name, "off")) {
    *pack = PACK_OFF;
    return true;
  }
  if (!strcmp(name, "all")) {
    *pack = PACK_ALL;
    return true;
  }
  for (size_t i = 0; i < S_extension_names.size(); ++i)
    if (S_extension_names[i] == name) {
      *pack = static_cast<int>(i);
      return true;
    }
  fprintf(stderr, "no extension named '%s'\n", name);
  return false;
}

ledra_parser *S_new_parser(const config &cfg, ledra_mem *mem) {
  ledra_parser *parser = ledra_parser_new_with_mem(cfg.options, mem);
  if (cfg.pack == PACK_ALL)
    for (const std::string &name : S_extension_names)
      ledra_parser_attach_syntax_extension(
          parser, ledra_find_syntax_extension(name.c_str()));
  else if (cfg.pack >= 0)
    ledra_parser_attach_syntax_extension(
        parser,
        ledra_find_syntax_extension(S_extension_names[cfg.pack].c_str()));
  return parser;
}

// The one-call conversion takes no extension.
bool S_takes(const config &cfg, int r) {
  return r == PARSE || cfg.pack == PACK_OFF ||
         ROADS[r].kind != road_kind::one_call_html;
}

// ---------------------------------------------------------------------------
// Cases: how a document is made at any size
// ---------------------------------------------------------------------------

enum class shape {
  stream,      // symbols drawn independently, by weight
  chain,       // each symbol drawn by weight given the one before
  repeat,      // a unit repeated
  two_phase,   // one unit for half the size, then another
  nest,        // an opening k times, a middle, a closing k times
  prefix,      // a fixed start, then a unit repeated
  depth_cycle, // lines of a unit repeated 0, 1, ... m-1 times, then a tail
};

const char *const SHAPE_NAMES[] = {
    "stream", "chain", "repeat", "two-phase", "nest", "prefix", "depth-cycle"};

struct hunt_case {
  uint64_t seed = 0, index = 0;
  bool snippets = false; // symbols are snippets of the examples
  shape kind = shape::repeat;
  std::vector<std::string> symbols;
  std::vector<uint32_t> weights;                  // stream
  std::vector<std::vector<uint32_t>> transitions; // chain
  uint64_t text_seed = 0;
  std::string a, b, mid; // the units of the other shapes
  size_t cycle = 0;      // depth_cycle: lines per cycle; 0: the square root
  config cfg;
};

size_t S_pick(rng &r, const std::vector<uint32_t> &weights) {
  uint64_t total = 0;
  for (uint32_t w : weights)
    total += w;
  uint64_t at = r.below(total);
  for (size_t i = 0; i < weights.size(); ++i) {
    if (at < weights[i])
      return i;
    at -= weights[i];
  }
  return weights.size() - 1;
}

std::string S_text(const hunt_case &c, size_t n) {
  std::string s;
  s.reserve(n + 64);
  rng r(c.text_seed);
  switch (c.kind) {
  case shape::stream:
    while (s.size() < n)
      s += c.symbols[S_pick(r, c.weights)];
    break;
  case shape::chain: {
    size_t state = 0;
    while (s.size() < n) {
      state = S_pick(r, c.transitions[state]);
      s += c.symbols[state];
    }
    break;
  }
  case shape::repeat:
    s = hostile::repeat(c.a, n);
    break;
  case shape::two_phase:
    s = hostile::repeat(c.a, n / 2) + hostile::repeat(c.b, n / 2);
    break;
  case shape::nest:
    s = hostile::nest(c.a, c.mid, c.b, n);
    break;
  case shape::prefix:
    s = c.mid + hostile::repeat(c.a, n);
    break;
  case shape::depth_cycle: {
    size_t cycle = c.cycle;
    if (!cycle) // depth up to the square root of the size
      for (cycle = 1; cycle * cycle * c.a.size() < n;)
        ++cycle;
    for (size_t i = 0; s.size() < n; ++i) {
      for (size_t k = 0; k < i % cycle; ++k)
        s += c.a;
      s += c.b;
    }
    break;
  }
  }
  return s;
}

std::string S_describe(const hunt_case &c) {
  std::string d = SHAPE_NAMES[static_cast<int>(c.kind)];
  if (c.snippets)
    d += " of snippets";
  switch (c.kind) {
  case shape::stream:
  case shape::chain:
    d += " over";
    for (size_t i = 0; i < c.symbols.size(); ++i) {
      d += " " + S_quote(c.symbols[i]);
      if (c.kind == shape::stream)
        d += ":" + std::to_string(c.weights[i]);
    }
    break;
  case shape::repeat:
  case shape::prefix:
    if (c.kind == shape::prefix)
      d += " " + S_quote(c.mid) + " then";
    d += " " + S_quote(c.a);
    break;
  case shape::two_phase:
    d += " " + S_quote(c.a) + " then " + S_quote(c.b);
    break;
  case shape::nest:
    d += " " + S_quote(c.a) + " " + S_quote(c.mid) + " " + S_quote(c.b);
    break;
  case shape::depth_cycle:
    d += " " + S_quote(c.a) + " x (i mod " +
         (c.cycle ? std::to_string(c.cycle) : std::string("sqrt n")) +
         ") then " + S_quote(c.b);
    break;
  }
  return d + "; " + S_config_args(c.cfg);
}

// A snippet of the examples: a whole short one, or a few bytes of any.
std::string S_snippet(rng &r) {
  const std::string &ex = S_examples[r.below(S_examples.size())];
  if (ex.size() <= 80 && r.chance(40))
    return ex;
  if (ex.empty())
    return "\n";
  const size_t len = 1 + r.below(24);
  const size_t at = r.below(ex.size());
  return ex.substr(at, len);
}

std::string S_symbol(rng &r, bool snippets) {
  if (snippets)
    return S_snippet(r);
  return r.chance(60) ? SINGLE[r.below(SINGLE_COUNT)]
                      : MULTI[r.below(MULTI_COUNT)];
}

// k distinct symbols.
std::vector<std::string> S_alphabet(rng &r, size_t k, bool snippets) {
  std::vector<std::string> symbols;
  for (int tries = 0; symbols.size() < k && tries < 100; ++tries) {
    std::string s = S_symbol(r, snippets);
    bool seen = s.empty();
    for (const std::string &t : symbols)
      seen |= t == s;
    if (!seen)
      symbols.push_back(s);
  }
  return symbols;
}

// A unit of 1 to max symbols of the alphabet.
std::string S_unit(rng &r, const std::vector<std::string> &symbols,
                   size_t max) {
  std::string u;
  const size_t len = 1 + r.below(max);
  for (size_t i = 0; i < len; ++i)
    u += symbols[r.below(symbols.size())];
  return u;
}

config S_random_config(rng &r) {
  config cfg;
  const size_t roll = r.below(100);
  cfg.pack = roll < 35   ? PACK_OFF
             : roll < 80 ? PACK_ALL
                         : static_cast<int>(r.below(S_extension_names.size()));
  const int chances[] = {30, 30, 20, 20, 7, 7, 10, 10, 5};
  for (size_t i = 0; i < sizeof(OPTIONS) / sizeof(OPTIONS[0]); ++i)
    if (r.chance(chances[i]))
      cfg.options |= OPTIONS[i].bit;
  if (r.chance(10)) {
    const size_t chunks[] = {1, 3, 64, 4096};
    cfg.chunk = chunks[r.below(4)];
  }
  return cfg;
}

hunt_case S_make_case(uint64_t seed, uint64_t index) {
  rng r(seed * 0x100000001b3ull ^ (index + 1) * 0x9e3779b97f4a7c15ull);
  hunt_case c;
  c.seed = seed;
  c.index = index;
  c.cfg = S_random_config(r);
  c.text_seed = r.next();
  const uint32_t shape_weights[] = {30, 20, 15, 12, 8, 5, 5};
  c.kind = static_cast<shape>(
      S_pick(r, std::vector<uint32_t>(std::begin(shape_weights),
                                      std::end(shape_weights))));
  c.snippets = !S_examples.empty() && r.chance(25);
  const bool drawn = c.kind == shape::stream || c.kind == shape::chain;
  c.symbols =
      S_alphabet(r, drawn ? 3 + r.below(4) : 2 + r.below(4), c.snippets);
  const size_t k = c.symbols.size();
  const size_t unit_max = c.snippets ? 4 : 12;
  switch (c.kind) {
  case shape::stream:
    for (size_t i = 0; i < k; ++i)
      c.weights.push_back(1 + static_cast<uint32_t>(r.below(8)));
    break;
  case shape::chain:
    for (size_t i = 0; i < k; ++i) {
      std::vector<uint32_t> row;
      for (size_t j = 0; j < k; ++j)
        row.push_back(r.chance(40) ? 0 : 1 + static_cast<uint32_t>(r.below(8)));
      row[r.below(k)] += 1; // every symbol has a way on
      c.transitions.push_back(row);
    }
    break;
  case shape::repeat:
    c.a = S_unit(r, c.symbols, unit_max);
    break;
  case shape::two_phase:
    c.a = S_unit(r, c.symbols, unit_max);
    c.b = S_unit(r, c.symbols, unit_max);
    break;
  case shape::nest:
    c.a = S_unit(r, c.symbols, 4);
    c.mid = r.chance(50) ? S_unit(r, c.symbols, 3) : "a";
    c.b = S_unit(r, c.symbols, 4);
    break;
  case shape::prefix:
    c.mid = S_unit(r, c.symbols, 4);
    c.a = S_unit(r, c.symbols, unit_max);
    break;
  case shape::depth_cycle: {
    c.a = S_unit(r, c.symbols, 2);
    c.b = S_unit(r, c.symbols, 4) + "\n";
    const size_t cycles[] = {2, 5, 20, 100, 1000, 0};
    c.cycle = cycles[r.below(6)];
    break;
  }
  }
  return c;
}

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------

struct reading {
  double bytes = 0;
  double steps = -1; // parse plus render
  double peak = -1;  // live bytes, parse plus render
  double out = -1;   // output bytes
};

// Parses text and takes it down every road whose want[] is set; before
// each, progress(road) is called (it reports what runs, should the process
// die there).
template <typename F>
void S_measure(const std::string &text, const config &cfg, const bool *want,
               reading *out, F progress) {
  ledra_mem *mem = ledra_get_default_mem_allocator();
  for (int r = 0; r < ROWS; ++r)
    out[r].bytes = static_cast<double>(text.size());
  bool tree = false;
  for (int r = 0; r < ROAD_COUNT; ++r)
    tree |= want[r] && ROADS[r].kind != road_kind::one_call_html;
  if (want[PARSE] || tree) {
    progress(PARSE);
    const size_t base = hunt_live;
    hunt_peak = hunt_live;
    const uint64_t s0 = hunt_steps;
    ledra_parser *parser = S_new_parser(cfg, mem);
    if (cfg.chunk)
      for (size_t at = 0; at < text.size(); at += cfg.chunk)
        ledra_parser_feed(parser, text.data() + at,
                          text.size() - at < cfg.chunk ? text.size() - at
                                                       : cfg.chunk);
    else
      ledra_parser_feed(parser, text.data(), text.size());
    ledra_node *doc = ledra_parser_finish(parser);
    const double parse_steps = static_cast<double>(hunt_steps - s0);
    const size_t parse_peak = hunt_peak - base;
    out[PARSE].steps = parse_steps;
    out[PARSE].peak = static_cast<double>(parse_peak);
    out[PARSE].out = 0;
    ledra_llist *extensions = ledra_parser_get_syntax_extensions(parser);
    for (int r = 0; r < ROAD_COUNT; ++r) {
      if (!want[r] || ROADS[r].kind == road_kind::one_call_html)
        continue;
      progress(r);
      hunt_peak = hunt_live;
      const uint64_t r0 = hunt_steps;
      char *s = hostile::render(ROADS[r], doc, cfg.options, extensions, mem);
      out[r].steps = parse_steps + static_cast<double>(hunt_steps - r0);
      const size_t peak = hunt_peak - base;
      out[r].peak = static_cast<double>(peak > parse_peak ? peak : parse_peak);
      out[r].out = s ? static_cast<double>(strlen(s)) : -1;
      mem->free(s);
    }
    ledra_node_free(doc);
    ledra_parser_free(parser);
  }
  for (int r = 0; r < ROAD_COUNT; ++r) {
    if (!want[r] || ROADS[r].kind != road_kind::one_call_html)
      continue;
    progress(r);
    const size_t base = hunt_live;
    hunt_peak = hunt_live;
    const uint64_t s0 = hunt_steps;
    char *s = ledra_markdown_to_html(text.data(), text.size(), cfg.options);
    out[r].steps = static_cast<double>(hunt_steps - s0);
    out[r].peak = static_cast<double>(hunt_peak - base);
    out[r].out = s ? static_cast<double>(strlen(s)) : -1;
    free(s);
  }
}

// Growth of the steps from one size to the next, as the same power of
// the size would grow over a 10x step (10 for linear cost).
double S_growth(const reading &a, const reading &b) {
  const double per_byte = b.steps / b.bytes / (a.steps / a.bytes);
  return 10.0 * pow(per_byte, log(10.0) / log(b.bytes / a.bytes));
}

struct settings {
  std::vector<size_t> sizes = {30000, 300000, 3000000};
  double give_up = 2e10; // steps a road may be predicted to cost
  double seconds = 600;
  double case_seconds = 300;
  double mem_factor = 20;
  uint64_t seed = 0;
  int jobs = 6;
  const char *out_dir = "hunt-findings";
  bool counted = false;
};

// What a case gave on every road at every size.
struct results {
  reading at[ROWS][MAX_SIZES + 1]; // and the confirming size
  bool stopped[ROWS] = {};         // its next size would have cost too much
  int reached[ROWS];               // the largest size index measured, or -1
  results() {
    for (int &r : reached)
      r = -1;
  }
};

// Steps of a road at a size factor times the last, predicted from the
// last step's growth.
double S_predict(const reading &last, double growth, double factor) {
  return last.steps * factor *
         (growth > 10.0 ? pow(growth / 10.0, log(factor) / log(10.0)) : 1.0);
}

constexpr double STEEP = 12.0; // growth per 10x that is flagged

// Runs the case at every size, stopping a road once its next size is
// predicted to cost more than the budget; report(size index, road,
// reading) after each road, progress(input bytes, road) before it.  A road
// whose last step grew steeply is measured once more at twice its last size
// (when the budget allows), so that a cost that steps up once between two sizes
// (a buffer or table passing a threshold) is told from one that keeps
// growing.
template <typename P, typename R>
void S_run_case(const settings &cfg, const hunt_case &c, P progress, R report) {
  bool live[ROWS];
  for (int r = 0; r < ROWS; ++r)
    live[r] = S_takes(c.cfg, r);
  reading last[ROWS];
  double growth[ROWS];
  int reached[ROWS];
  for (int r = 0; r < ROWS; ++r) {
    growth[r] = 10.0;
    reached[r] = -1;
  }
  for (size_t i = 0; i < cfg.sizes.size(); ++i) {
    bool any = false;
    for (bool l : live)
      any |= l;
    if (!any)
      break;
    const std::string text = S_text(c, cfg.sizes[i]);
    reading out[ROWS];
    S_measure(text, c.cfg, live, out, [&](int r) { progress(text.size(), r); });
    for (int r = 0; r < ROWS; ++r) {
      if (!live[r])
        continue;
      report(i, r, out[r]);
      growth[r] = i > 0 ? S_growth(last[r], out[r]) : 10.0;
      last[r] = out[r];
      reached[r] = static_cast<int>(i);
      if (!cfg.counted || i + 1 == cfg.sizes.size())
        continue;
      const double factor = static_cast<double>(cfg.sizes[i + 1]) /
                            static_cast<double>(cfg.sizes[i]);
      if (S_predict(out[r], growth[r], factor) > cfg.give_up) {
        live[r] = false;
        report(i + 1, r, reading()); // steps -1: stopped
      }
    }
  }
  if (!cfg.counted)
    return;
  for (int r = 0; r < ROWS; ++r) {
    if (reached[r] < 1 || growth[r] <= STEEP ||
        S_predict(last[r], growth[r], 2.0) > cfg.give_up)
      continue;
    const int i = reached[r] + 1;
    const std::string text = S_text(c, 2 * static_cast<size_t>(last[r].bytes));
    bool want[ROWS] = {};
    want[r] = true;
    reading out[ROWS];
    S_measure(text, c.cfg, want, out, [&](int) { progress(text.size(), r); });
    report(i, r, out[r]);
  }
}

// Baselines of an ordinary document: peak memory and output per input
// byte of each road, without and with the pack, on the CommonMark examples
// repeated to the largest size, and the most memory of any road.  A road
// is judged by the most: the one-call road frees each block's nodes as it
// goes, so its own figure is far below what a document of one block takes
// there, a linear amount.
struct baseline {
  double mem[2][ROWS] = {};
  double out[2][ROWS] = {};
  double most[2] = {};
};

// The verdict on one road of a case.
struct verdict {
  bool superlinear = false, memory = false, memory_growth = false,
       output = false;
  double growth = 0; // the last step's, per 10x
  int last = -1;
  bool any() const { return superlinear || memory || memory_growth || output; }
  std::string text() const {
    std::string t;
    if (superlinear)
      t += " superlinear";
    if (memory)
      t += " memory";
    if (memory_growth)
      t += " memory-growth";
    if (output)
      t += " output";
    return t.empty() ? "" : t.substr(1);
  }
};

verdict S_judge(const settings &cfg, const results &res, const baseline &base,
                const config &cc, int r) {
  verdict v;
  v.last = res.reached[r];
  if (v.last < 0)
    return v;
  const reading &top = res.at[r][v.last];
  if (cfg.counted && v.last > 0) {
    // The last step decides: the confirming one where there is one, the
    // one before the stop where the road was stopped for its cost.
    v.growth = S_growth(res.at[r][v.last - 1], top);
    v.superlinear = v.growth > STEEP;
  }
  const int pack = cc.pack == PACK_OFF ? 0 : 1;
  if (top.peak >= 0 && base.most[pack] > 0)
    v.memory = top.peak / top.bytes > cfg.mem_factor * base.most[pack];
  if (v.last > 0 && top.peak > 64e6) {
    const reading &prev = res.at[r][v.last - 1];
    v.memory_growth = top.peak / top.bytes > 2.0 * prev.peak / prev.bytes;
    // A road that holds no more than the whole tree does, at the same
    // size, is bounded by it: the one-call road frees blocks as it goes,
    // so on a document of one long block its figure climbs to the tree's.
    const int tree = res.reached[PARSE];
    if (r != PARSE && tree == v.last &&
        top.peak <= 1.5 * res.at[PARSE][tree].peak *
                        (top.bytes / res.at[PARSE][tree].bytes))
      v.memory_growth = false;
  }
  v.output = top.out / top.bytes > 200.0;
  return v;
}

// ---------------------------------------------------------------------------
// Workers: each case in a child process that writes lines to a pipe:
//   "S bytes road"                      starting (for crash reports)
//   "R size road bytes steps peak out"  a reading (steps -1: stopped)
// ---------------------------------------------------------------------------

void S_write_all(int fd, const std::string &line) {
  const char *p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n <= 0)
      _exit(3);
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void S_child(const settings &cfg, const hunt_case &c, int fd) {
  // A runaway allocation ends this case, not the machine.
  rlimit limit = {static_cast<rlim_t>(4) << 30, static_cast<rlim_t>(4) << 30};
  if (cfg.counted)
    setrlimit(RLIMIT_AS, &limit);
  char line[256];
  S_run_case(
      cfg, c,
      [&](size_t bytes, int r) {
        snprintf(line, sizeof(line), "S %zu %d\n", bytes, r);
        S_write_all(fd, line);
      },
      [&](size_t i, int r, const reading &m) {
        snprintf(line, sizeof(line), "R %zu %d %.0f %.0f %.0f %.0f\n", i, r,
                 m.bytes, m.steps, m.peak, m.out);
        S_write_all(fd, line);
      });
}

struct running {
  pid_t pid;
  int fd;
  hunt_case c;
  double started;
  std::string pending; // bytes after the last whole line
  results res;
  size_t size = 0; // what runs now: its input's size and road
  int road = -1;
  bool killed = false;
};

void S_read_line(running &w, const char *line) {
  size_t i;
  int r;
  reading m;
  if (sscanf(line, "S %zu %d", &i, &r) == 2) {
    w.size = i;
    w.road = r;
  } else if (sscanf(line, "R %zu %d %lf %lf %lf %lf", &i, &r, &m.bytes,
                    &m.steps, &m.peak, &m.out) == 6 &&
             i <= MAX_SIZES && r >= 0 && r < ROWS) {
    if (m.bytes == 0) {
      w.res.stopped[r] = true;
    } else {
      w.res.at[r][i] = m;
      w.res.reached[r] = static_cast<int>(i);
    }
  }
}

// ---------------------------------------------------------------------------
// The hunt: cases in up to --jobs children at a time, until --seconds
// ---------------------------------------------------------------------------

struct hunt {
  settings cfg;
  baseline base;
  FILE *findings = nullptr;
  uint64_t cases = 0, flagged = 0, died = 0;
  bool verbose = false; // one case: its whole table
};

std::string S_size_name(double bytes) {
  char s[32];
  if (bytes >= 1e6)
    snprintf(s, sizeof(s), "%.3gM", bytes / 1e6);
  else if (bytes >= 1e3)
    snprintf(s, sizeof(s), "%.3gK", bytes / 1e3);
  else
    snprintf(s, sizeof(s), "%.0f", bytes);
  return s;
}

// "road: 30K 52 300K 53 3M 55 st/B, 1.0x, mem 12.1 B/B, out 2.0 B/B".
std::string S_road_line(const hunt &h, const results &res, int r,
                        const verdict &v) {
  std::string line = std::string(S_road_name(r)) + ":";
  char cell[96];
  for (int i = 0; i <= res.reached[r]; ++i) {
    const reading &m = res.at[r][i];
    if (h.cfg.counted)
      snprintf(cell, sizeof(cell), " %s %.0f", S_size_name(m.bytes).c_str(),
               m.steps / m.bytes);
    else
      snprintf(cell, sizeof(cell), " %s", S_size_name(m.bytes).c_str());
    line += cell;
  }
  if (h.cfg.counted)
    line += " st/B";
  if (v.last > 0 && h.cfg.counted) {
    line += ", growth";
    for (int i = 1; i <= v.last; ++i) {
      snprintf(cell, sizeof(cell), " %.1f",
               S_growth(res.at[r][i - 1], res.at[r][i]));
      line += cell;
    }
    line += " per 10x";
  }
  if (res.stopped[r])
    line += " (stopped: the next size would cost too much)";
  if (v.last >= 0) {
    // Without the counted allocator there is no memory figure.
    const reading &top = res.at[r][v.last];
    if (h.cfg.counted)
      snprintf(cell, sizeof(cell), ", mem %.1f B/B, out %.1f B/B",
               top.peak / top.bytes, top.out / top.bytes);
    else
      snprintf(cell, sizeof(cell), ", out %.1f B/B", top.out / top.bytes);
    line += cell;
  }
  const std::string flags = v.text();
  if (!flags.empty())
    line += "  !! " + flags;
  return line;
}

std::string S_case_id(const hunt_case &c) {
  return std::to_string(c.seed) + ":" + std::to_string(c.index);
}

// How a finished child's case is judged, reported and kept.
void S_conclude(hunt &h, running &w, int wstatus) {
  ++h.cases;
  const bool clean =
      !w.killed && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
  std::string why;
  if (!clean) {
    char s[160];
    if (w.killed)
      snprintf(s, sizeof(s), "over the time limit of %.0f s",
               h.cfg.case_seconds);
    else if (WIFSIGNALED(wstatus))
      snprintf(s, sizeof(s), "killed by signal %d", WTERMSIG(wstatus));
    else
      snprintf(s, sizeof(s), "exit status %d", WEXITSTATUS(wstatus));
    why = std::string("died (") + s + ")";
    if (w.size > 0)
      why += " at " + S_size_name(static_cast<double>(w.size)) + " on " +
             (w.road >= 0 ? S_road_name(w.road) : "?");
    ++h.died;
  }
  std::vector<std::string> lines;
  for (int r = 0; r < ROWS; ++r) {
    if (w.res.reached[r] < 0)
      continue;
    const verdict v = S_judge(h.cfg, w.res, h.base, w.c.cfg, r);
    if (v.any() || h.verbose)
      lines.push_back(S_road_line(h, w.res, r, v));
  }
  if (!h.verbose && why.empty() && lines.empty())
    return;
  if (!h.verbose)
    ++h.flagged;
  std::string report = "case " + S_case_id(w.c) + ": " + S_describe(w.c) + "\n";
  if (!why.empty())
    report += "  " + why + "\n";
  for (const std::string &l : lines)
    report += "  " + l + "\n";
  if (h.verbose) {
    fputs(report.c_str(), stdout);
    return;
  }
  // The input at the smallest size, or at the size the process died at
  // when that is small enough to keep.
  size_t keep = h.cfg.sizes[0];
  if (w.size > 0 && w.size <= 300000 && !why.empty())
    keep = w.size;
  const std::string path = std::string(h.cfg.out_dir) + "/" +
                           std::to_string(w.c.seed) + "-" +
                           std::to_string(w.c.index) + ".md";
  const std::string text = S_text(w.c, keep);
  if (FILE *f = fopen(path.c_str(), "wb")) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  report += "  replay: hunt --case " + S_case_id(w.c) + "; input (" +
            S_size_name(static_cast<double>(keep)) + "): " + path + "\n";
  fputs(report.c_str(), stdout);
  fflush(stdout);
  if (h.findings) {
    fputs(report.c_str(), h.findings);
    fflush(h.findings);
  }
}

// Runs the cases made by next() (false: no more) in children, up to
// jobs at a time, until the deadline; done(child, wait status) is called
// for each as it ends.
template <typename N, typename D>
void S_run_children(const settings &cfg, double deadline, N next, D done) {
  std::vector<running> live;
  bool more = true;
  while (!live.empty() || more) {
    while (more && live.size() < static_cast<size_t>(cfg.jobs)) {
      running w;
      if (S_now() >= deadline || !next(&w.c)) {
        more = false;
        break;
      }
      int fds[2];
      if (pipe(fds) != 0) {
        perror("pipe");
        exit(2);
      }
      fflush(stdout);
      w.pid = fork();
      if (w.pid < 0) {
        perror("fork");
        exit(2);
      }
      if (w.pid == 0) {
        close(fds[0]);
        S_child(cfg, w.c, fds[1]);
#ifdef HUNT_COUNTED
        _exit(0);
#else
        // Under the sanitizers the leak checker runs at exit: a leak
        // makes the case die with its exit status.
        exit(0);
#endif
      }
      close(fds[1]);
      w.fd = fds[0];
      w.started = S_now();
      live.push_back(w);
    }
    if (live.empty())
      break;
    std::vector<pollfd> polls;
    for (const running &w : live)
      polls.push_back({w.fd, POLLIN, 0});
    poll(polls.data(), polls.size(), 1000);
    const double now = S_now();
    for (size_t k = live.size(); k-- > 0;) {
      running &w = live[k];
      if (!w.killed && now - w.started > cfg.case_seconds) {
        kill(w.pid, SIGKILL);
        w.killed = true;
      }
      if (!polls[k].revents)
        continue;
      char chunk[4096];
      const ssize_t n = read(w.fd, chunk, sizeof(chunk));
      if (n > 0) {
        w.pending.append(chunk, static_cast<size_t>(n));
        size_t eol;
        while ((eol = w.pending.find('\n')) != std::string::npos) {
          S_read_line(w, w.pending.substr(0, eol).c_str());
          w.pending.erase(0, eol + 1);
        }
        continue;
      }
      close(w.fd);
      int wstatus = 0;
      waitpid(w.pid, &wstatus, 0);
      done(w, wstatus);
      live.erase(live.begin() + static_cast<long>(k));
    }
  }
}

// Runs one case in a child and concludes it (printing its whole table).
void S_run_one(hunt &h, const hunt_case &c) {
  bool given = false;
  S_run_children(
      h.cfg, S_now() + 1e9,
      [&](hunt_case *out) {
        if (given)
          return false;
        given = true;
        *out = c;
        return true;
      },
      [&](running &w, int wstatus) { S_conclude(h, w, wstatus); });
}

// The ordinary document: every CommonMark example, each followed by a
// blank line.
std::string S_ordinary() {
  std::string s;
  for (const std::string &md : S_examples)
    s += md + "\n";
  return s;
}

// Measures the ordinary document at the largest size, without and with
// the pack: the memory and output baselines.
void S_measure_baseline(hunt &h) {
  for (int pack = 0; pack < 2; ++pack) {
    settings one = h.cfg;
    one.sizes = {h.cfg.sizes.back()};
    bool given = false;
    S_run_children(
        one, S_now() + 1e9,
        [&](hunt_case *out) {
          if (given)
            return false;
          given = true;
          out->kind = shape::repeat;
          out->a = S_ordinary();
          out->cfg.pack = pack ? PACK_ALL : PACK_OFF;
          return true;
        },
        [&](running &w, int) {
          for (int r = 0; r < ROWS; ++r) {
            const reading &m = w.res.at[r][0];
            if (w.res.reached[r] < 0)
              continue;
            h.base.mem[pack][r] = m.peak / m.bytes;
            h.base.out[pack][r] = m.out / m.bytes;
            if (h.base.mem[pack][r] > h.base.most[pack])
              h.base.most[pack] = h.base.mem[pack][r];
          }
        });
  }
  printf("ordinary document (the CommonMark examples repeated to %s), "
         "peak memory per input byte, pack off / on:\n",
         S_size_name(static_cast<double>(h.cfg.sizes.back())).c_str());
  for (int r = 0; r < ROWS; ++r)
    printf("  %-8s %6.1f %6.1f\n", S_road_name(r), h.base.mem[0][r],
           h.base.mem[1][r]);
  printf("flagged: memory above %.0f times the most of these (%.1f B/B pack "
         "off, %.1f on), or more than 200 output bytes per input byte\n",
         h.cfg.mem_factor, h.cfg.mem_factor * h.base.most[0],
         h.cfg.mem_factor * h.base.most[1]);
}

void S_hunt(hunt &h) {
  mkdir(h.cfg.out_dir, 0777);
  const std::string path = std::string(h.cfg.out_dir) + "/findings.txt";
  h.findings = fopen(path.c_str(), "a");
  if (!h.findings) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(2);
  }
  if (h.cfg.counted)
    S_measure_baseline(h);
  printf("seed %llu, %d workers, sizes",
         static_cast<unsigned long long>(h.cfg.seed), h.cfg.jobs);
  for (size_t n : h.cfg.sizes)
    printf(" %s", S_size_name(static_cast<double>(n)).c_str());
  printf(", %.0f s; findings in %s\n", h.cfg.seconds, path.c_str());
  fprintf(h.findings, "# hunt seed %llu, %.0f s\n",
          static_cast<unsigned long long>(h.cfg.seed), h.cfg.seconds);
  const double start = S_now();
  double progress_at = start + 60;
  uint64_t index = 0;
  S_run_children(
      h.cfg, start + h.cfg.seconds,
      [&](hunt_case *out) {
        *out = S_make_case(h.cfg.seed, index++);
        return true;
      },
      [&](running &w, int wstatus) {
        S_conclude(h, w, wstatus);
        if (S_now() > progress_at) {
          printf("[%.0f s] %llu cases, %llu flagged (%llu died)\n",
                 S_now() - start, static_cast<unsigned long long>(h.cases),
                 static_cast<unsigned long long>(h.flagged),
                 static_cast<unsigned long long>(h.died));
          fflush(stdout);
          progress_at = S_now() + 60;
        }
      });
  printf("%llu cases in %.0f s: %llu flagged (%llu died); findings in %s\n",
         static_cast<unsigned long long>(h.cases), S_now() - start,
         static_cast<unsigned long long>(h.flagged),
         static_cast<unsigned long long>(h.died), path.c_str());
  fclose(h.findings);
}

// ---------------------------------------------------------------------------
// Minimising: a short window of a case's text whose repetition grows as
// fast on the same road
// ---------------------------------------------------------------------------

// Steps of repeat(unit) at n bytes on road r (the parse included).
double S_unit_steps(const std::string &unit, const config &cfg, int r, size_t n,
                    std::string *text) {
  *text = hostile::repeat(unit, n);
  bool want[ROWS] = {};
  want[r] = true;
  reading out[ROWS];
  S_measure(*text, cfg, want, out, [](int) {});
  return out[r].steps;
}

int S_minimize(const settings &cfg, const hunt_case &c, int r) {
  if (!S_takes(c.cfg, r)) {
    fprintf(stderr, "the case's configuration does not take road %s\n",
            S_road_name(r));
    return 2;
  }
  const std::string text = S_text(c, 100000);
  rng pick(c.text_seed ^ 0x5bd1e995u);
  const size_t small = 16384, large = 10 * small;
  for (size_t len = 1; len <= 64 && len < text.size(); ++len) {
    std::vector<std::string> tried;
    for (int t = 0; t < 40; ++t) {
      const std::string unit = text.substr(pick.below(text.size() - len), len);
      bool seen = false;
      for (const std::string &u : tried)
        seen |= u == unit;
      if (seen)
        continue;
      tried.push_back(unit);
      std::string a, b;
      const double sa = S_unit_steps(unit, c.cfg, r, small, &a);
      const double sb = S_unit_steps(unit, c.cfg, r, large, &b);
      const double growth =
          sb / sa * 10.0 / (static_cast<double>(b.size()) / a.size());
      if (growth < 12.0)
        continue;
      printf("%s: %.0f st/B at %s, %.0f at %s: %.1fx per 10x\n",
             S_quote(unit).c_str(), sa / a.size(),
             S_size_name(static_cast<double>(a.size())).c_str(), sb / b.size(),
             S_size_name(static_cast<double>(b.size())).c_str(), growth);
      fflush(stdout);
      // Confirmed a size further on, unless that would cost too much.
      if (sb * 10 * growth / 10 > cfg.give_up) {
        printf("unit %s (not confirmed at %s: too costly)\n",
               S_quote(unit).c_str(), S_size_name(10.0 * large).c_str());
        return 0;
      }
      std::string d;
      const double sd = S_unit_steps(unit, c.cfg, r, 10 * large, &d);
      const double g2 =
          sd / sb * 10.0 / (static_cast<double>(d.size()) / b.size());
      printf("  %.0f st/B at %s: %.1fx per 10x\n", sd / d.size(),
             S_size_name(static_cast<double>(d.size())).c_str(), g2);
      if (g2 > 12.0) {
        printf("unit %s; replay: hunt --unit %s %s\n", S_quote(unit).c_str(),
               S_quote(unit).c_str(), S_config_args(c.cfg).c_str());
        return 0;
      }
    }
  }
  printf("no window of up to 64 bytes repeats into superlinear growth\n");
  return 1;
}

int S_usage(const char *program) {
  fprintf(stderr,
          "usage: %s [--seconds N] [--seed S] [--jobs N] [--sizes N,N,...] "
          "[--out DIR]\n"
          "          [--give-up STEPS] [--case-seconds N] [--mem-factor F]\n"
          "   or: %s --case SEED:INDEX [--sizes ...] [--save FILE]\n"
          "   or: %s --unit TEXT [--then TEXT | --close TEXT [--mid TEXT]]\n"
          "          [--options LIST] [--pack off|all|NAME] [--chunk N]\n"
          "   or: %s --minimize SEED:INDEX --road ROAD\n"
          "options: none or a comma-separated list of",
          program, program, program, program);
  for (const option_name &o : OPTIONS)
    fprintf(stderr, " %s", o.name);
  fprintf(stderr, "\nroads:");
  for (int r = 0; r < ROWS; ++r)
    fprintf(stderr, " %s", S_road_name(r));
  fprintf(stderr, "\n");
  return 2;
}

bool S_parse_case_id(const char *id, uint64_t *seed, uint64_t *index) {
  char *end;
  *seed = strtoull(id, &end, 10);
  if (*end != ':')
    return false;
  *index = strtoull(end + 1, &end, 10);
  return *end == 0;
}

// Reads C escapes (\n, \t, \r, \\, \", \xHH, \0) in a unit given on the
// command line.
std::string S_unquote(const char *s) {
  std::string u;
  for (; *s; ++s) {
    if (*s != '\\' || !s[1]) {
      u += *s;
      continue;
    }
    switch (*++s) {
    case 'n':
      u += '\n';
      break;
    case 't':
      u += '\t';
      break;
    case 'r':
      u += '\r';
      break;
    case '0':
      u += '\0';
      break;
    case 'x': {
      char hex[3] = {s[1], s[1] ? s[2] : '\0', 0};
      u += static_cast<char>(strtoul(hex, nullptr, 16));
      s += strlen(hex);
      break;
    }
    default:
      u += *s;
    }
  }
  return u;
}

std::vector<size_t> S_parse_sizes(const char *list) {
  std::vector<size_t> sizes;
  for (const char *p = list; *p;) {
    char *end;
    sizes.push_back(strtoul(p, &end, 10));
    p = end;
    if (*p == ',')
      ++p;
    else if (*p)
      return {};
  }
  return sizes;
}

} // namespace

int main(int argc, char **argv) {
  hunt h;
#ifdef HUNT_COUNTED
  h.cfg.counted = true;
#else
  h.cfg.sizes = {1000, 30000, 300000};
#endif
  h.cfg.seed = static_cast<uint64_t>(time(nullptr));
  const char *case_id = nullptr, *minimize = nullptr, *road_name = nullptr;
  const char *unit = nullptr, *then = nullptr, *close = nullptr, *mid = nullptr;
  const char *options = nullptr, *pack = nullptr;
  const char *examples = LEDRA_HUNT_EXAMPLES;
  const char *save = nullptr;
  size_t chunk = 0;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value)
      return S_usage(argv[0]);
    ++i;
    if (!strcmp(arg, "--seconds"))
      h.cfg.seconds = atof(value);
    else if (!strcmp(arg, "--seed"))
      h.cfg.seed = strtoull(value, nullptr, 10);
    else if (!strcmp(arg, "--jobs"))
      h.cfg.jobs = atoi(value);
    else if (!strcmp(arg, "--sizes"))
      h.cfg.sizes = S_parse_sizes(value);
    else if (!strcmp(arg, "--out"))
      h.cfg.out_dir = value;
    else if (!strcmp(arg, "--give-up"))
      h.cfg.give_up = atof(value);
    else if (!strcmp(arg, "--case-seconds"))
      h.cfg.case_seconds = atof(value);
    else if (!strcmp(arg, "--mem-factor"))
      h.cfg.mem_factor = atof(value);
    else if (!strcmp(arg, "--examples"))
      examples = value;
    else if (!strcmp(arg, "--case"))
      case_id = value;
    else if (!strcmp(arg, "--minimize"))
      minimize = value;
    else if (!strcmp(arg, "--road"))
      road_name = value;
    else if (!strcmp(arg, "--unit"))
      unit = value;
    else if (!strcmp(arg, "--then"))
      then = value;
    else if (!strcmp(arg, "--close"))
      close = value;
    else if (!strcmp(arg, "--mid"))
      mid = value;
    else if (!strcmp(arg, "--options"))
      options = value;
    else if (!strcmp(arg, "--pack"))
      pack = value;
    else if (!strcmp(arg, "--chunk"))
      chunk = strtoul(value, nullptr, 10);
    else if (!strcmp(arg, "--save"))
      save = value;
    else
      return S_usage(argv[0]);
  }
  if (h.cfg.sizes.empty() || h.cfg.sizes.size() > MAX_SIZES || h.cfg.jobs < 1 ||
      h.cfg.seconds <= 0) {
    fprintf(stderr,
            "give 1 to %d sizes, and a positive number of jobs and "
            "seconds\n",
            MAX_SIZES);
    return 2;
  }
  if (!S_load_examples(examples))
    fprintf(stderr, "cannot read the examples (%s): no snippets\n", examples);

  // Registered before the children fork, so that each has the pack.
  ledra_extensions_ensure_registered();
  ledra_mem *mem = ledra_get_default_mem_allocator();
  ledra_llist *registered = ledra_list_syntax_extensions(mem);
  for (ledra_llist *l = registered; l; l = l->next)
    S_extension_names.push_back(ledra_syntax_extension_get_name(
        static_cast<ledra_syntax_extension *>(l->payload)));
  ledra_llist_free(mem, registered);

  hunt_case given;
  if (unit) {
    given.a = S_unquote(unit);
    if (then) {
      given.kind = shape::two_phase;
      given.b = S_unquote(then);
    } else if (close) {
      given.kind = shape::nest;
      given.b = S_unquote(close);
      given.mid = mid ? S_unquote(mid) : "";
    }
    if ((options && !S_parse_options(options, &given.cfg.options)) ||
        (pack && !S_parse_pack(pack, &given.cfg.pack)))
      return 2;
    given.cfg.chunk = chunk;
  } else if (case_id || minimize) {
    uint64_t seed, index;
    if (!S_parse_case_id(case_id ? case_id : minimize, &seed, &index)) {
      fprintf(stderr, "a case is SEED:INDEX\n");
      return 2;
    }
    given = S_make_case(seed, index);
  }
  if (minimize) {
    int road = -1;
    for (int r = 0; road_name && r < ROWS; ++r)
      if (!strcmp(road_name, S_road_name(r)))
        road = r;
    if (road < 0)
      return S_usage(argv[0]);
    return S_minimize(h.cfg, given, road);
  }
  if (save && (unit || case_id)) {
    // The case's text at the first size, to look at or to feed elsewhere.
    const std::string text = S_text(given, h.cfg.sizes[0]);
    FILE *f = fopen(save, "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() ||
        fclose(f) != 0) {
      fprintf(stderr, "cannot write %s\n", save);
      return 2;
    }
    return 0;
  }
  if (unit || case_id) {
    h.verbose = true;
    S_run_one(h, given);
    return 0;
  }
  S_hunt(h);
  return h.flagged ? 1 : 0;
}
