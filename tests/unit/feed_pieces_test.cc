// Feeding a text in pieces must build the same tree as feeding it whole.
// Each example of the CommonMark corpus (and variants of it with CR, CR LF
// and zero bytes) is fed split at every byte and at seeded random places,
// and the XML with source positions is compared with that of a whole feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "example_corpus.h"
#include "test_support.h"

namespace {

using test_support::counting;

constexpr int kOptions = LEDRA_OPT_SOURCEPOS;

// Parses text fed as the pieces between the given cut positions (sorted,
// strictly inside the text) and returns the XML.
std::string xml_of_pieces(const std::string &text,
                          const std::vector<size_t> &cuts) {
  ledra_parser *parser = ledra_parser_new_with_mem(kOptions, counting::mem());
  size_t from = 0;
  for (size_t cut : cuts) {
    ledra_parser_feed(parser, text.data() + from, cut - from);
    from = cut;
  }
  ledra_parser_feed(parser, text.data() + from, text.size() - from);
  ledra_node *doc = ledra_parser_finish(parser);
  ledra_parser_free(parser);
  char *xml = ledra_render_xml(doc, kOptions);
  std::string out = xml ? xml : "";
  counting::mem()->free(xml);
  ledra_node_free(doc);
  return out;
}

std::string xml_whole(const std::string &text) {
  return xml_of_pieces(text, {});
}

std::string replace_all(std::string s, const std::string &from,
                        const std::string &to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos;
       at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

std::string shown(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else
      out += char(c);
  }
  return out;
}

std::string shown_cuts(const std::vector<size_t> &cuts) {
  std::string out;
  for (size_t c : cuts) {
    if (!out.empty())
      out += ',';
    out += std::to_string(c);
  }
  return out;
}

// n - 1 distinct cut positions in (0, size), sorted, so no piece is empty.
std::vector<size_t> random_cuts(std::mt19937 &rng, size_t size, int pieces) {
  std::vector<size_t> cuts;
  if (size < 2)
    return cuts;
  std::uniform_int_distribution<size_t> pick(1, size - 1);
  for (int i = 1; i < pieces; ++i)
    cuts.push_back(pick(rng));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

// The corpus in the line ending or byte variant under test.
enum class Variant { Lf, CrLf, Cr, ZeroBytes };

const char *variant_name(Variant v) {
  switch (v) {
  case Variant::Lf:
    return "LF";
  case Variant::CrLf:
    return "CRLF";
  case Variant::Cr:
    return "CR";
  case Variant::ZeroBytes:
    return "NUL";
  }
  return "?";
}

std::string make_variant(const std::string &md, Variant v, std::mt19937 &rng) {
  switch (v) {
  case Variant::Lf:
    return md;
  case Variant::CrLf:
    return replace_all(md, "\n", "\r\n");
  case Variant::Cr:
    return replace_all(md, "\n", "\r");
  case Variant::ZeroBytes: {
    // A zero byte before some line ends, at the very end, and in the
    // middle of a line.
    std::string out;
    std::bernoulli_distribution coin(0.5);
    for (char c : md) {
      if (c == '\n' && coin(rng))
        out += '\0';
      out += c;
    }
    out.insert(out.size() / 2, 1, '\0');
    out += '\0';
    return out;
  }
  }
  return md;
}

class FeedPieces : public testing::TestWithParam<Variant> {
protected:
  void SetUp() override {
    live_before_ = counting::live;
    ASSERT_EQ(example_corpus::all().size(), 624u);
  }
  void TearDown() override {
    EXPECT_EQ(counting::live, live_before_);
    EXPECT_EQ(counting::bad_frees, 0);
  }
  long live_before_ = 0;
};

// Two pieces, cut at every inner byte position, and one byte per piece.
TEST_P(FeedPieces, EveryCutPosition) {
  std::mt19937 rng(20261220);
  int failures = 0;
  for (const auto &ex : example_corpus::all()) {
    std::string text = make_variant(ex.markdown, GetParam(), rng);
    std::string whole = xml_whole(text);
    for (size_t cut = 1; cut < text.size() && failures < 10; ++cut) {
      std::string split = xml_of_pieces(text, {cut});
      if (split != whole) {
        ++failures;
        ADD_FAILURE() << "example " << ex.number << " cut at " << cut << ": "
                      << shown(text) << "\nwhole:\n"
                      << whole << "split:\n"
                      << split;
        break;
      }
    }
    std::vector<size_t> bytewise;
    for (size_t i = 1; i < text.size(); ++i)
      bytewise.push_back(i);
    if (failures < 10 && xml_of_pieces(text, bytewise) != whole) {
      ++failures;
      ADD_FAILURE() << "example " << ex.number
                    << " fed byte by byte: " << shown(text);
    }
  }
}

// Several pieces at seeded random places.
TEST_P(FeedPieces, RandomCuts) {
  std::mt19937 rng(42 + int(GetParam()));
  std::uniform_int_distribution<int> piece_count(3, 9);
  int failures = 0;
  for (const auto &ex : example_corpus::all()) {
    std::string text = make_variant(ex.markdown, GetParam(), rng);
    std::string whole = xml_whole(text);
    for (int round = 0; round < 12 && failures < 10; ++round) {
      auto cuts = random_cuts(rng, text.size(), piece_count(rng));
      std::string split = xml_of_pieces(text, cuts);
      if (split != whole) {
        ++failures;
        ADD_FAILURE() << "example " << ex.number << " cuts " << shown_cuts(cuts)
                      << ": " << shown(text) << "\nwhole:\n"
                      << whole << "split:\n"
                      << split;
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LineEndings, FeedPieces,
                         testing::Values(Variant::Lf, Variant::CrLf,
                                         Variant::Cr, Variant::ZeroBytes),
                         [](const testing::TestParamInfo<Variant> &param_info) {
                           return std::string(variant_name(param_info.param));
                         });

// CR and CR LF end lines just as LF does, wherever the pieces are cut, so
// the tree (source positions included) matches the LF text.
TEST(FeedPiecesLineEnds, CrAndCrLfMatchLf) {
  long live_before = counting::live;
  int failures = 0;
  for (const auto &ex : example_corpus::all()) {
    std::string lf = xml_whole(ex.markdown);
    for (const char *ending : {"\r\n", "\r"}) {
      std::string text = replace_all(ex.markdown, "\n", ending);
      if (failures < 10 && xml_whole(text) != lf) {
        ++failures;
        ADD_FAILURE() << "example " << ex.number << " with " << shown(ending)
                      << " line ends differs from LF";
      }
    }
  }
  EXPECT_EQ(counting::live, live_before);
}

// Boundaries that fall inside or right after a line ending or zero byte,
// each compared with the same document written with LF and U+FFFD.
TEST(FeedPiecesLineEnds, BoundaryCases) {
  struct Case {
    std::vector<std::string> pieces;
    std::string same_as;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {{"a\r", "\nb"}, "a\nb"},
      {{"a", "\r", "\n", "b"}, "a\nb"},
      {{"a\r", "\n", "\nb"}, "a\n\nb"},
      {{"a\r", "\rb"}, "a\n\nb"},
      {{"a\n", "\rb"}, "a\n\nb"},
      {{"a\r", "\r", "\n", "b\r"}, "a\n\nb\n"},
      {{"> q\r", "\n> r"}, "> q\n> r"},
      {{"```\r", "\ncode\r", "\n```\r", "\n"}, "```\ncode\n```\n"},
      {{"- a\r", "\n\r", "\n  b"}, "- a\n\n  b"},
      {{"a", std::string("\0", 1), "b"}, "a" + fffd + "b"},
      {{std::string("a\0", 2), "b\n"}, "a" + fffd + "b\n"},
      {{"a", std::string("\0\n", 2)}, "a" + fffd + "\n"},
      {{std::string("a\0", 2)}, "a" + fffd},
      {{std::string("\0", 1), std::string("\0", 1)}, fffd + fffd},
      {{std::string("# h\0", 4), "\r", "\nx"}, "# h" + fffd + "\nx"},
      {{"Heading\r", "===\r", "\n"}, "Heading\n===\n"},
  };
  long live_before = counting::live;
  for (const auto &c : cases) {
    std::string text;
    std::vector<size_t> cuts;
    for (const auto &p : c.pieces) {
      if (!text.empty())
        cuts.push_back(text.size());
      text += p;
    }
    EXPECT_EQ(xml_of_pieces(text, cuts), xml_whole(c.same_as))
        << shown(text) << " cut at " << shown_cuts(cuts);
  }
  EXPECT_EQ(counting::live, live_before);
}

} // namespace
