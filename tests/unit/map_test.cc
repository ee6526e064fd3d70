// Tests of the label maps and of what feeds them: label normalization and
// lookup (case folding, white space, first definition wins, length
// limits), footnote entries and their nodes, the reference definition
// reader, and the cleaning of destinations and titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunk.h"
#include "crowded_labels.h"
#include "inlines.h"
#include "ledra.h"
#include "map.h"
#include "node.h"
#include "test_support.h"

namespace {

using test_support::counting;

// Runs the label maps, the definition reader and the cleaners on blocks from a counting allocator,
// so tests can compare the live count before and after. Text goes in through chunk_of, which
// borrows a string's bytes without owning them, so the string must outlive the chunk; str_of
// copies results back out. The MapTest cases share a fixture that builds a fresh reference map for
// each test, while the footnote and reader tests build and free their own. Lookups return a
// general map entry, which is cast to the reference or footnote holding it.
ledra_chunk chunk_of(const std::string &s) {
  ledra_chunk c = {
      reinterpret_cast<unsigned char *>(const_cast<char *>(s.data())),
      static_cast<int32_t>(s.size()), 0};
  return c;
}

// A chunk with null bytes comes back as an empty string, so comparing with "" cannot tell the two
// apart; tests that care look at bytes directly.
std::string str_of(const ledra_chunk &c) {
  return c.bytes ? std::string(reinterpret_cast<const char *>(c.bytes),
                               static_cast<size_t>(c.length))
                 : std::string();
}

class MapTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Counted before the map is made, so the map's own blocks are part of the balance checked in
    // TearDown.
    live_before = counting::live;
    map = ledra_reference_map_new(counting::mem());
  }
  void TearDown() override {
    // The map has to go before the counts are compared, since it holds its blocks until then.
    ledra_map_free(map);
    EXPECT_EQ(live_before, counting::live);
    EXPECT_EQ(0, counting::bad_frees);
  }
  void define(const std::string &label, const std::string &url,
              const std::string &title = "") {
    // These chunks borrow from the arguments, often temporaries, so the map must hold its own
    // copies by the time the call returns.
    ledra_chunk l = chunk_of(label), u = chunk_of(url), t = chunk_of(title);
    ledra_reference_create(map, &l, &u, &t);
  }
  // The url of the entry found for label, or "<none>".
  std::string find(const std::string &label) {
    ledra_chunk l = chunk_of(label);
    // The cast relies on a reference beginning with its map entry.
    auto *ref = reinterpret_cast<ledra_reference *>(ledra_map_lookup(map, &l));
    return ref ? str_of(ref->url) : "<none>";
  }
  long live_before = 0;
  ledra_map *map = nullptr;
};

TEST_F(MapTest, LabelsMatchCaseFoldedWithWhiteSpaceCollapsed) {
  define("Foo Bar", "/fb");
  // The literal is split because "e" is a hex digit and would be read as part of the \x9F escape.
  // The two bytes are a sharp s, which folds to "ss", hence the match with STRASSE below.
  define("Stra\xC3\x9F"
         "e",
         "/street");
  define("\xC3\x84pfel", "/apples");
  const struct {
    const char *label;
    const char *url;
  } cases[] = {
      {"foo bar", "/fb"},     {"FOO   BAR", "/fb"},
      {"Foo\nBar", "/fb"},    {" foo\t bar ", "/fb"},
      {"foobar", "<none>"},   {"STRASSE", "/street"},
      {"strasse", "/street"}, {"\xC3\xA4PFEL", "/apples"},
      {"", "<none>"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.url, find(c.label)) << c.label;
}

// Four definitions give two labels, since "A" and " a " both normalize to "a". The size is read on
// both sides of a lookup, which must not change it.
TEST_F(MapTest, FirstDefinitionWins) {
  define("a", "/first");
  define("A", "/second");
  define("b", "/b");
  define(" a ", "/third");
  // The map keeps one entry per label; later definitions go at once.
  EXPECT_EQ(2u, map->size);
  EXPECT_EQ("/first", find("a"));
  EXPECT_EQ(2u, map->size);
  EXPECT_EQ("/b", find("B"));
}

// Definitions and lookups alternate: whatever the first lookup sets up must not hide "b", and "a"
// must stay reachable once "b" is in.
TEST_F(MapTest, EntryAddedAfterFirstLookupIsFound) {
  define("a", "/a");
  define("A", "/dup");
  EXPECT_EQ("/a", find("a"));
  define("b", "/b");
  EXPECT_EQ("/b", find("b"));
  EXPECT_EQ("/a", find("a"));
  EXPECT_EQ(2u, map->size);
}

// "/" followed by s (built by appending: g++ 12 warns falsely on the
// operator+ form).
std::string url_of(const std::string &s) {
  std::string url = "/";
  url += s;
  return url;
}

// Labels whose hashes share their low bits pile up in one run of slots;
// past the probe limit the map gives the table up and still finds every
// label, the first definition winning, through its sorted index.
TEST_F(MapTest, CrowdedLabelsFallBackToSortedIndex) {
  const std::vector<std::string> labels = test_support::crowded_labels(40);
  for (const std::string &label : labels)
    define(label, url_of(label));
  // Without this check the test could pass on the hash table alone and never reach the sorted
  // index.
  EXPECT_TRUE(map->unhashed);
  // Folds to "k0", already present, so duplicates must lose after the table is given up as well.
  define("K0", "/again");
  for (const std::string &label : labels)
    EXPECT_EQ(url_of(label), find(label)) << label;
  // Added after lookups have already used the sorted index, so the index has to take in new
  // entries.
  define("later", "/later");
  EXPECT_EQ("/later", find("LATER"));
  EXPECT_EQ("/k0", find("k0"));
  EXPECT_EQ("<none>", find("k"));
}

// Enough labels to grow the table several times: each is found, and only
// under its own label.
TEST_F(MapTest, ManyLabelsAreAllFound) {
  for (int i = 0; i < 3000; ++i)
    define("L " + std::to_string(i), url_of(std::to_string(i)));
  // The map must still be hashed here, so it is growth and not the fallback that serves these
  // lookups.
  EXPECT_FALSE(map->unhashed);
  EXPECT_EQ(3000u, map->size);
  for (int i = 0; i < 3000; i += 7)
    EXPECT_EQ(url_of(std::to_string(i)), find("l  " + std::to_string(i)));
  EXPECT_EQ("<none>", find("l 3000"));
  EXPECT_EQ("<none>", find("l"));
}

TEST_F(MapTest, LabelsThatNormalizeToNothingAreNotStored) {
  define("", "/x");
  define(" \t\n ", "/y");
  EXPECT_EQ(0u, map->size);
  EXPECT_EQ(nullptr, map->entries);
}

TEST_F(MapTest, LookupRefusesRawLabelsOverThousandBytes) {
  // The limit is inclusive: 1000 bytes are found, 1001 are not.
  const std::string label(1000, 'x');
  define(label, "/long");
  define("a b", "/ab");
  EXPECT_EQ("/long", find(label));
  EXPECT_EQ("<none>", find(label + "x"));
  // The raw length counts, before white space is collapsed.
  EXPECT_EQ("/ab", find(std::string("a") + std::string(998, ' ') + "b"));
  // 1 + 999 + 1 = 1001 raw bytes. Collapsed, this would be "a b", which is defined, so only the
  // length check can make it fail; one space fewer gives 1000 and succeeds.
  EXPECT_EQ("<none>", find(std::string("a") + std::string(999, ' ') + "b"));
}

TEST_F(MapTest, EntriesKeepCleanedOwnedStrings) {
  // The url is trimmed, its entity decoded and its backslash escape resolved. The title loses its
  // outer quotes only, since the inner one is escaped.
  define("x", " /a&amp;b\\*c ", "'t \\' &quot;'");
  ledra_chunk l = ledra_chunk_from_literal("x");
  auto *ref = reinterpret_cast<ledra_reference *>(ledra_map_lookup(map, &l));
  ASSERT_NE(nullptr, ref);
  EXPECT_EQ("/a&b*c", str_of(ref->url));
  EXPECT_EQ("t ' \"", str_of(ref->title));
  EXPECT_EQ(1, ref->url.owned);
  EXPECT_EQ("x", std::string(reinterpret_cast<char *>(ref->entry.label)));
}

TEST(FootnoteMap, OwnsDefinitionNodes) {
  long before = counting::live;
  ledra_map *map = ledra_footnote_map_new(counting::mem());
  auto make = [](const char *label) {
    ledra_node *n = ledra_node_new_with_mem(LEDRA_NODE_FOOTNOTE_DEFINITION,
                                            counting::mem());
    // The footnote's label is read from the node's literal.
    n->variant.literal = ledra_chunk_from_literal(label);
    return n;
  };
  ledra_node *first = make("Note");
  // The map owns the node from here on, so the test never frees it; ledra_map_free does.
  ledra_footnote_create(map, first);
  // A later definition of the same label, and one never nameable: both
  // handed over and discarded at once (the counting allocator sees their
  // nodes go).
  ledra_footnote_create(map, make("NOTE"));
  ledra_footnote_create(map, make("  "));
  EXPECT_EQ(1u, map->size);

  ledra_chunk l = ledra_chunk_from_literal("note");
  auto *fn = reinterpret_cast<ledra_footnote *>(ledra_map_lookup(map, &l));
  ASSERT_NE(nullptr, fn);
  EXPECT_EQ(first, fn->node);
  // Neither creating nor looking up a footnote gives it a number.
  EXPECT_EQ(0u, fn->reference_number);
  ledra_map_free(map);
  ledra_map_free(nullptr); // nothing to free, and no crash
  EXPECT_EQ(before, counting::live);
}

// ---------------------------------------------------------------------------
// Reference definitions

struct DefCase {
  const char *input;
  const char *consumed; // the prefix the definition occupies ("" for none)
  const char *url;
  const char *title;
};

TEST(ReferenceDefinition, Forms) {
  // Parentheses may nest 32 deep in a bare destination; one level more refuses the whole
  // definition.
  const std::string parens32 =
      std::string(32, '(') + "x" + std::string(32, ')');
  const std::string parens33 =
      std::string(33, '(') + "x" + std::string(33, ')');
  const std::string def32 = "[foo]: " + parens32 + "\n";
  const std::string def33 = "[foo]: " + parens33 + "\n";
  // A bad title on its own line is left out and the definition ends after the destination, as with
  // "t" x. On the destination's line it spoils the whole definition, as with 'x' y.
  const DefCase cases[] = {
      {"[foo]: /url \"title\"\nrest", "[foo]: /url \"title\"\n", "/url",
       "title"},
      {"[Foo]:\n/u\n", "[Foo]:\n/u\n", "/u", ""},
      {"[foo]: /u\n'title'\nrest", "[foo]: /u\n'title'\n", "/u", "title"},
      {"[foo]: /u\n\"t\" x\n", "[foo]: /u\n", "/u", ""},
      {"[foo]: /u (paren title)\r\n", "[foo]: /u (paren title)\r\n", "/u",
       "paren title"},
      {"[foo]: /u \"a \\\" b\"\n", "[foo]: /u \"a \\\" b\"\n", "/u", "a \" b"},
      {"[foo]: /a&amp;b\\*c\n", "[foo]: /a&amp;b\\*c\n", "/a&b*c", ""},
      {"[foo]: <a b>\n", "", "", ""},
      {"[foo]: <>\n", "", "", ""},
      {"[foo]: <a>\n", "[foo]: <a>\n", "a", ""},
      {"[foo]: /u 't'", "[foo]: /u 't'", "/u", "t"},
      {"[foo]: /u 'x' y\n", "", "", ""},
      {"[foo] /u\n", "", "", ""},
      {"[ ]: /u\n", "", "", ""},
      {"[foo]:\n\n/u\n", "", "", ""},
      {"[a[b]: /u\n", "", "", ""},
      {def32.c_str(), def32.c_str(), parens32.c_str(), ""},
      {def33.c_str(), "", "", ""},
  };
  for (const DefCase &c : cases) {
    long before = counting::live;
    ledra_map *map = ledra_reference_map_new(counting::mem());
    std::string text = c.input;
    ledra_chunk input = chunk_of(text);
    int32_t n = ledra_parse_reference_inline(counting::mem(), &input, map);
    EXPECT_EQ(static_cast<int32_t>(strlen(c.consumed)), n) << c.input;
    if (n > 0) {
      // The inputs spell the label "foo" or "Foo", so this lookup also depends on case folding.
      ledra_chunk label = ledra_chunk_from_literal("FOO");
      auto *ref =
          reinterpret_cast<ledra_reference *>(ledra_map_lookup(map, &label));
      ASSERT_NE(nullptr, ref) << c.input;
      EXPECT_EQ(c.url, str_of(ref->url)) << c.input;
      EXPECT_EQ(c.title, str_of(ref->title)) << c.input;
    } else {
      // A refused definition must leave nothing in the map.
      EXPECT_EQ(0u, map->size) << c.input;
    }
    ledra_map_free(map);
    EXPECT_EQ(before, counting::live) << c.input;
  }
}

TEST(ReferenceDefinition, LabelOfThousandCountedBytes) {
  for (int len : {999, 1000, 1001}) {
    // Each escaped bracket counts two.
    const std::string label =
        std::string(static_cast<size_t>(len - 2), 'a') + "\\]";
    std::string text = "[" + label + "]: /u\n";
    ledra_map *map = ledra_reference_map_new(counting::mem());
    ledra_chunk input = chunk_of(text);
    int32_t n = ledra_parse_reference_inline(counting::mem(), &input, map);
    // The text is 7 bytes longer than the label, so a label of 1000 consumes 1007 and one of 1001
    // consumes nothing.
    EXPECT_EQ(len <= 1000 ? static_cast<int32_t>(text.size()) : 0, n) << len;
    ledra_map_free(map);
  }
}

// ---------------------------------------------------------------------------
// Cleaning

TEST(Cleaning, UrlsAndTitles) {
  // In the first row "\\b" keeps its backslash because b is not punctuation, and only the url is
  // trimmed. Quotes come off a title only as a matching pair, so a single quote character stays.
  const struct {
    const char *raw;
    const char *url;
    const char *title;
  } cases[] = {
      {" a&amp;\\*\\b ", "a&*\\b", " a&*\\b "},
      {"\"a\"", "\"a\"", "a"},
      {"'a'", "'a'", "a"},
      {"(a)", "(a)", "a"},
      {"\"a'", "\"a'", "\"a'"},
      {"\"", "\"", "\""},
      {"\"\"", "\"\"", ""},
  };
  ledra_mem *mem = counting::mem();
  long before = counting::live;
  for (const auto &c : cases) {
    std::string text = c.raw;
    ledra_chunk raw = chunk_of(text);
    // The title is cleaned first because ledra_clean_url trims raw in place; the other way round,
    // the first row's title would lose its outer spaces.
    ledra_chunk title = ledra_clean_title(mem, &raw);
    EXPECT_EQ(c.title, str_of(title)) << c.raw;
    // Holds even for the empty title made from two quotes, so each title is released below.
    EXPECT_EQ(1, title.owned) << c.raw;
    ledra_chunk url = ledra_clean_url(mem, &raw);
    EXPECT_EQ(c.url, str_of(url)) << c.raw;
    ledra_chunk_release(mem, &title);
    ledra_chunk_release(mem, &url);
  }
  // Blank input gives a null, unowned chunk, so there is nothing to release.
  for (const char *blank : {"", "  \n"}) {
    std::string text = blank;
    ledra_chunk raw = chunk_of(text);
    ledra_chunk url = ledra_clean_url(mem, &raw);
    EXPECT_EQ(nullptr, url.bytes);
    EXPECT_EQ(0, url.owned);
    EXPECT_EQ(0, raw.length); // trimmed in place
  }
  std::string empty;
  ledra_chunk raw = chunk_of(empty);
  EXPECT_EQ(nullptr, ledra_clean_title(mem, &raw).bytes);
  EXPECT_EQ(before, counting::live);
}

} // namespace
