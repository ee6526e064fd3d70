// Task markers, the tilde-run rule and the raw-HTML tag filter.
#include <gtest/gtest.h>

#include <string.h>

#include "syntax_rules.h"

namespace {

using namespace ledra::extensions;

TEST(InlineRules, ReadsTaskMarkers) {
  struct {
    const char *text;
    // Bytes the marker itself takes, so white space after it is not counted: "[x]\n" gives 3. Zero
    // means no marker, as for "[x]foo", where neither white space nor the end of the text follows
    // the bracket.
    int32_t length;
    bool checked;
  } cases[] = {
      {"[ ] foo", 3, false}, {"[x] foo", 3, true},  {"[X] foo", 3, true},
      {"[ ]", 3, false},     {"[x]\n", 3, true},    {"[\t]\tfoo", 3, false},
      {"[x]foo", 0, false},  {"[y] foo", 0, false}, {"[  ] foo", 0, false},
      {"[] foo", 0, false},  {"[x", 0, false},      {"(x) foo", 0, false},
  };
  for (const auto &c : cases) {
    // Starts as the opposite of the expected state, so a match that never writes the flag fails
    // the check below.
    bool checked = !c.checked;
    int32_t n = task_marker(reinterpret_cast<const unsigned char *>(c.text),
                            static_cast<int32_t>(strlen(c.text)), &checked);
    EXPECT_EQ(n, c.length) << c.text;
    // The flag is compared only after a match; its value after a refusal is left open here.
    if (n) {
      EXPECT_EQ(checked, c.checked) << c.text;
    }
  }
}

TEST(InlineRules, OnlyShortEqualTildeRunsPair) {
  // Checked while compiling, so both functions must stay constexpr or the test no longer builds.
  static_assert(tilde_runs_pair(1, 1) && tilde_runs_pair(2, 2));
  static_assert(!tilde_runs_pair(1, 2) && !tilde_runs_pair(2, 1));
  // Equal lengths are not enough: 3 and 3 do not pair, and an empty run delimits nothing.
  static_assert(!tilde_runs_pair(3, 3) && !tilde_run_delimits(0));
  EXPECT_FALSE(tilde_run_delimits(1000));
}

TEST(InlineRules, FiltersTheDisarmedTags) {
  struct {
    const char *tag;
    // The whole name decides, in either case: "<scripts>" passes though it begins with a filtered
    // name, while "<script" is caught because the end of the input also ends a name.
    bool filtered;
  } cases[] = {
      {"<script>", true},
      {"</script>", true},
      {"<SCRIPT src=x>", true},
      {"<Title>", true},
      {"<textarea/>", true},
      {"<style\n>", true},
      {"<xmp>", true},
      {"<iframe src=x>", true},
      {"<noembed>", true},
      {"<noframes>", true},
      {"<plaintext>", true},
      {"<script", true},
      {"<scripts>", false},
      {"<strong>", false},
      {"<s>", false},
      {"<titles>", false},
      {"<!-- script -->", false},
      {"< script>", false},
      {"<", false},
      {"</", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(tag_is_filtered(reinterpret_cast<const unsigned char *>(c.tag),
                              strlen(c.tag)),
              c.filtered)
        << c.tag;
}

} // namespace
