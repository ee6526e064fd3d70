// Work grows linearly with hostile input on every road through the library:
// each hostile family is parsed with and without the extension pack and
// taken down each road (HTML by the one-call conversion and by the tree,
// XML, CommonMark, LaTeX, man and plain text, unwrapped and at width 20) at
// two sizes, and the steps counted may grow at most 12 times per 10 times
// the input.  The steps are the
// library's and the pack's own counting points (bytes read by the scanners,
// the line splitter and the pack's scans, blanks walked, blocks and
// delimiters visited), the calls counted_calls.cc sees (C library string
// and memory work, allocations, the node interface and the iterator) and
// the bytes of the output.  None of it depends on the machine's speed, so
// the check is exact.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "hostile_families.h"
#include "ledra.h"
#include "ledra_extensions.h"
#include "work_count.h"

namespace {

using hostile::family;
using hostile::road;

// Pairs known to grow faster than linearly, each with what is quadratic.
// They are measured and skipped while they still are; once one grows
// linearly its test fails until its row is deleted, so that the guard
// takes it over.  roads: the road names, space separated, or "*".
struct known_superlinear {
  const char *family;
  int pack; // 0 without the pack, 1 with it, -1 either
  const char *roads;
  const char *why;
};

// None at present.  A row reads, for example:
//   {"emphasis_single_run", -1, "cm cm20",
//    "one emphasis run: the CommonMark writer measures the run again at "
//    "every nested node"},
const std::vector<known_superlinear> KNOWN_SUPERLINEAR = {};

struct growth_case {
  int family;
  bool pack;
  int road;
};

std::string S_case_name(const growth_case &c) {
  return std::string(hostile::FAMILIES[c.family].name) +
         (c.pack ? "_pack_" : "_") + hostile::ROADS[c.road].name;
}

std::vector<growth_case> S_cases() {
  std::vector<growth_case> cases;
  for (size_t f = 0; f < hostile::FAMILY_COUNT; ++f)
    for (bool pack : {false, true})
      for (size_t r = 0; r < hostile::ROAD_COUNT; ++r)
        if (hostile::road_takes(hostile::ROADS[r], pack))
          cases.push_back({static_cast<int>(f), pack, static_cast<int>(r)});
  return cases;
}

bool S_lists(const char *names, const char *name) {
  if (!strcmp(names, "*"))
    return true;
  const size_t len = strlen(name);
  for (const char *p = names; *p;) {
    const char *end = strchr(p, ' ');
    const size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
    if (n == len && !strncmp(p, name, n))
      return true;
    p += n;
    while (*p == ' ')
      ++p;
  }
  return false;
}

const known_superlinear *S_known(const growth_case &c) {
  for (const known_superlinear &k : KNOWN_SUPERLINEAR)
    if (!strcmp(k.family, hostile::FAMILIES[c.family].name) &&
        (k.pack < 0 || k.pack == (c.pack ? 1 : 0)) &&
        S_lists(k.roads, hostile::ROADS[c.road].name))
      return &k;
  return nullptr;
}

// Parses and renders the text on the case's road; returns the steps.
uint64_t S_convert(const growth_case &c, const std::string &text) {
  const family &fam = hostile::FAMILIES[c.family];
  const road &r = hostile::ROADS[c.road];
  ledra::work_count = 0;
  char *out;
  if (r.kind == hostile::road_kind::one_call_html) {
    out = ledra_markdown_to_html(text.data(), text.size(), fam.options);
  } else {
    ledra_mem *mem = ledra_get_default_mem_allocator();
    ledra_parser *parser = hostile::new_parser(fam.options, c.pack, mem);
    ledra_parser_feed(parser, text.data(), text.size());
    ledra_node *doc = ledra_parser_finish(parser);
    out = hostile::render(r, doc, fam.options,
                          ledra_parser_get_syntax_extensions(parser), mem);
    ledra_node_free(doc);
    ledra_parser_free(parser);
  }
  // Every byte written is a step, whether or not a counted call wrote it.
  ledra::count_work(out ? strlen(out) : 0);
  free(out);
  return ledra::work_count;
}

// The steps of about n bytes of the family.  The one-call conversion keeps
// the memory it freed for the next (its region's chunks): the conversion
// counted follows one of the same text, so that what it finds there does
// not depend on the size converted before.
uint64_t S_steps(const growth_case &c, size_t n) {
  const std::string text = hostile::FAMILIES[c.family].make(n);
  S_convert(c, text);
  return S_convert(c, text);
}

class WorkGrowth : public testing::TestWithParam<growth_case> {};

// The two sizes are a power of two apart: buffers that double then stand
// at the same fraction of their capacity at both, so the copies of their
// growth cost the same per byte.  12x per 10x is an exponent of
// log10(12); 8x the input may cost 8 to that power, 9.45x.
constexpr size_t SMALL = 4096, LARGE = 8 * SMALL;
const double ALLOWED = pow(static_cast<double>(LARGE) / SMALL, log10(12.0));

TEST_P(WorkGrowth, AtMostTwelveTimesPerTenTimesTheInput) {
  const growth_case &c = GetParam();
  const uint64_t small = S_steps(c, SMALL);
  const uint64_t large = S_steps(c, LARGE);
  ASSERT_GT(small, SMALL) << "the counter counts nothing";
  const double growth = static_cast<double>(large) / static_cast<double>(small);
  const std::string figures =
      std::to_string(small) + " steps at " + std::to_string(SMALL) +
      " bytes, " + std::to_string(large) + " at " + std::to_string(LARGE) +
      " (" + std::to_string(growth) + "x, allowed " + std::to_string(ALLOWED) +
      "x)";
  if (const known_superlinear *k = S_known(c)) {
    if (growth > ALLOWED)
      GTEST_SKIP() << "known superlinear (" << k->why << "): " << figures;
    FAIL() << "known as superlinear (" << k->why << ") but now " << figures
           << ": delete its row from KNOWN_SUPERLINEAR";
  }
  EXPECT_LE(growth, ALLOWED) << figures;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, WorkGrowth, testing::ValuesIn(S_cases()),
    [](const testing::TestParamInfo<growth_case> &param_info) {
      return S_case_name(param_info.param);
    });

// The wrapped calls reach the counter: from this file as from the library.
TEST(CountedCalls, ReachTheStepCounter) {
  const char *volatile text = "four";
  ledra::work_count = 0;
  EXPECT_EQ(strlen(text), 4u);
  EXPECT_GE(ledra::work_count, 4u);

  ledra_node *doc = ledra_parse_document("a\n\nb\n", 5, 0);
  const uint64_t before = ledra::work_count;
  EXPECT_NE(ledra_node_next(ledra_node_first_child(doc)), nullptr);
  EXPECT_EQ(ledra::work_count, before + 2);
  ledra_node_free(doc);
}

} // namespace

namespace {

// A caller asking the alignment of every cell of a wide header row: each
// answer takes constant time, so the work is the parse's.
uint64_t S_alignment_work(size_t n) {
  std::string md =
      hostile::repeat("a|", n / 2) + "\n" + hostile::repeat("-|", n / 2);
  ledra_parser *parser = ledra_parser_new(LEDRA_OPT_DEFAULT);
  ledra_extensions_attach_all(parser);
  ledra_parser_feed(parser, md.data(), md.size());
  ledra_node *doc = ledra_parser_finish(parser);
  ledra::work_count = 0;
  ledra_node *header = ledra_node_first_child(ledra_node_first_child(doc));
  int aligned = 0;
  for (ledra_node *cell = ledra_node_first_child(header); cell;
       cell = ledra_node_next(cell)) {
    ledra::count_work(1);
    aligned += ledra_extensions_table_get_cell_alignment(cell) ==
               LEDRA_EXTENSIONS_ALIGN_NONE;
  }
  EXPECT_GT(aligned, 0);
  ledra_node_free(doc);
  ledra_parser_free(parser);
  return ledra::work_count;
}

TEST(PackWork, CellAlignmentsOfAWideRowAreLinear) {
  uint64_t small = S_alignment_work(4000);
  uint64_t large = S_alignment_work(40000);
  EXPECT_LE(static_cast<double>(large) / static_cast<double>(small), 12.0)
      << small << " steps at 4000 bytes, " << large << " at 40000";
}

} // namespace
