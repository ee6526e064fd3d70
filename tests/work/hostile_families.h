// The hostile input families: adversarial Markdown that a careless parser
// or renderer handles in more than linear time or memory (deep nesting of
// every container and inline construct, delimiter and bracket runs,
// unclosed constructs, reference and footnote floods, line endings, NUL and
// malformed bytes, entities, smart punctuation, tabs, the extension pack's
// syntax, shapes the writers find hard).  Each family makes about n bytes.
// Then the roads a document takes through the library: HTML by the
// one-call conversion and by the tree, XML, and the four text formats
// unwrapped and at width 20.  Shared by the work-counting guard of the
// tests (small sizes, exact step counts) and by the pathological benchmark
// (large sizes, instructions and memory), so that both look at the same
// inputs on the same roads.
#ifndef LEDRA_HOSTILE_FAMILIES_H
#define LEDRA_HOSTILE_FAMILIES_H

#include <stddef.h>

#include <string>

#include "ledra.h"
#include "ledra_extensions.h"

namespace hostile {

using generator = std::string (*)(size_t n);

struct family {
  const char *name;
  int options; // the parser's and renderers' options
  generator make;
};

// Repeats unit until the text holds at least n bytes.
inline std::string repeat(const std::string &unit, size_t n) {
  std::string s;
  s.reserve(n + unit.size());
  while (s.size() < n)
    s += unit;
  return s;
}

// prefix, then unit repeated to about n bytes, then suffix.
inline std::string wrap(const std::string &prefix, const std::string &unit,
                        size_t n, const std::string &suffix) {
  return prefix + repeat(unit, n) + suffix;
}

// open repeated k times, middle, then close repeated k times, about n bytes.
inline std::string nest(const std::string &open, const std::string &middle,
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
template <typename F> std::string lines(size_t n, F unit) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i)
    s += unit(i);
  return s;
}

inline std::string num(size_t i) { return std::to_string(i); }

// Lists whose items each start one level deeper: the line grows with the
// depth, so the depth is about the square root of the size.
inline std::string staircase(size_t n, const char *marker) {
  std::string s;
  for (size_t depth = 0; s.size() < n; ++depth) {
    s += std::string(depth * 2, ' ') + marker + " a\n";
    if (s.size() > n / 2)
      depth = 0;
  }
  return s;
}

inline const family FAMILIES[] = {
    // Deep nesting of containers.
    {"nested_bullets", 0, [](size_t n) { return repeat("- ", n) + "a"; }},
    {"nested_ordered", 0, [](size_t n) { return repeat("1. ", n) + "a"; }},
    {"nested_ordered_from_two", 0,
     [](size_t n) { return repeat("2) ", n) + "a"; }},
    {"nested_bullets_indented", 0,
     [](size_t n) { return repeat("-   ", n) + "a"; }},
    {"nested_quotes", 0, [](size_t n) { return repeat(">", n) + " a"; }},
    {"nested_quotes_lazy", 0,
     [](size_t n) {
       return repeat("> ", n / 2) + "a\n" + repeat("b\n", n / 2);
     }},
    {"nested_list_blank_lines", 0,
     [](size_t n) {
       return repeat("- ", n / 2) + "a\n" + repeat("\n", n / 2);
     }},
    {"nested_list_blank_lines_with_spaces", 0,
     [](size_t n) {
       return repeat("- ", n / 2) + "a\n" + repeat(" \n\n", n / 2);
     }},
    {"nested_list_indented_lines", 0,
     [](size_t n) {
       // Every item matches each line by its indentation.
       size_t depth = n / 40;
       return repeat("- ", 2 * depth) + "a\n" +
              repeat(std::string(2 * depth, ' ') + "b\n", n / 2);
     }},
    {"staircase_list", 0, [](size_t n) { return staircase(n, "-"); }},
    {"nested_quote_list", 0, [](size_t n) { return repeat("> - ", n) + "a"; }},
    {"nested_tabs", 0, [](size_t n) { return repeat(">\t-\t", n) + "a"; }},
    {"tabbed_list_lines", 0,
     [](size_t n) {
       return repeat("-\t", n / 2) + "a\n" + repeat("\t\tb\n", n / 8);
     }},
    {"nested_footnotes_blank_lines", LEDRA_OPT_FOOTNOTES,
     [](size_t n) {
       return repeat("[^a]: ", n / 2) + "b\n" + repeat("\n", n / 2);
     }},
    {"nested_footnotes", LEDRA_OPT_FOOTNOTES,
     [](size_t n) { return repeat("[^a]: ", n) + "b\n\n[^a]"; }},
    // Deep nesting of inline constructs.
    {"nested_emphasis", 0, [](size_t n) { return nest("*a ", "b", " c*", n); }},
    {"nested_strong_underscore", 0,
     [](size_t n) { return nest("__a ", "b", " c__", n); }},
    {"nested_links", 0, [](size_t n) { return nest("[", "a", "](b)", n); }},
    {"nested_images", 0, [](size_t n) { return nest("![", "a", "](b)", n); }},
    {"nested_brackets", 0, [](size_t n) { return nest("[", "a", "]", n); }},
    {"nested_link_text_refs", 0,
     [](size_t n) { return "[a]: /u\n\n" + nest("[", "a", "][a]", n); }},
    // Long runs of delimiters and brackets.
    {"star_run", 0, [](size_t n) { return "a " + repeat("*", n) + " a"; }},
    {"underscore_run", 0, [](size_t n) { return "a " + repeat("_", n); }},
    {"openers_then_closers", 0,
     [](size_t n) { return repeat("*a ", n / 2) + repeat(" a*", n / 2); }},
    {"mixed_delimiters", 0, [](size_t n) { return repeat("*_a", n); }},
    {"closers_only", 0, [](size_t n) { return repeat("a* ", n); }},
    {"many_emphasis_pairs", 0, [](size_t n) { return repeat("*a* _b_ ", n); }},
    {"open_brackets", 0, [](size_t n) { return repeat("[", n); }},
    {"close_brackets", 0, [](size_t n) { return repeat("]", n); }},
    {"bracket_pairs", 0, [](size_t n) { return repeat("[a]", n); }},
    {"image_openers", 0, [](size_t n) { return repeat("![", n); }},
    {"backtick_runs", 0,
     [](size_t n) {
       return lines(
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
     [](size_t n) { return "[a](" + repeat("(", n); }},
    {"link_destination_openers", 0, [](size_t n) { return repeat("[a](", n); }},
    {"link_title_parens_unclosed", 0,
     [](size_t n) { return repeat("[a](b (", n); }},
    {"link_title_unclosed", 0, [](size_t n) { return repeat("[a](b \"", n); }},
    // Unclosed constructs.
    {"raw_html_pi", 0, [](size_t n) { return "a " + repeat("<?", n); }},
    {"raw_html_declaration", 0,
     [](size_t n) { return "a " + repeat("<!A ", n); }},
    {"raw_html_cdata", 0,
     [](size_t n) { return "a " + repeat("<![CDATA[", n); }},
    {"raw_html_comment", 0, [](size_t n) { return "a " + repeat("<!-- ", n); }},
    {"raw_html_attribute", 0,
     [](size_t n) { return "a " + repeat("<a b=\"", n); }},
    {"raw_html_liberal", LEDRA_OPT_LIBERAL_HTML_TAG,
     [](size_t n) { return "a " + repeat("<", n); }},
    {"raw_html_liberal_lines", LEDRA_OPT_LIBERAL_HTML_TAG,
     [](size_t n) { return repeat("<a\n", n); }},
    {"raw_html_pi_invalid", 0,
     [](size_t n) { return "a " + repeat("<?", n) + "\xff?>"; }},
    {"autolink_unclosed", 0, [](size_t n) { return repeat("<http://a", n); }},
    {"email_unclosed", 0, [](size_t n) { return repeat("<a@b", n); }},
    {"code_span_unclosed", 0, [](size_t n) { return wrap("`", "a ", n, ""); }},
    {"fenced_code_unclosed", 0,
     [](size_t n) { return wrap("```\n", "a\n", n, ""); }},
    {"html_block_unclosed", 0,
     [](size_t n) { return wrap("<!--\n", "a\n", n, ""); }},
    {"html_block_starts", 0, [](size_t n) { return repeat("<div>\n", n); }},
    {"fence_lines", 0, [](size_t n) { return repeat("```\n", n); }},
    // Reference definitions and references.
    {"many_ref_defs", 0,
     [](size_t n) {
       return lines(
           n, [](size_t i) { return "[a" + num(i) + "]: /u" + num(i) + "\n"; });
     }},
    {"missing_refs", 0,
     [](size_t n) {
       return lines(n, [](size_t i) { return "[a" + num(i) + "] "; });
     }},
    {"refs_and_defs", 0,
     [](size_t n) {
       std::string defs =
           lines(n / 2, [](size_t i) { return "[a" + num(i) + "]: /u\n"; });
       return defs + "\n" +
              lines(n / 2, [](size_t i) { return "[x][a" + num(i) + "] "; });
     }},
    {"same_ref_defs", 0,
     [](size_t n) { return repeat("[a]: /u\n", n) + "[a]"; }},
    // Lines and line endings.
    {"long_line", 0, [](size_t n) { return repeat("a", n); }},
    {"long_words", 0, [](size_t n) { return repeat("abc ", n); }},
    {"lf_lines", 0, [](size_t n) { return repeat("a\n", n); }},
    {"cr_lines", 0, [](size_t n) { return repeat("a\r", n); }},
    {"crlf_lines", 0, [](size_t n) { return repeat("a\r\n", n); }},
    {"lfcr_lines", 0, [](size_t n) { return repeat("a\n\r", n); }},
    {"blank_lines", 0, [](size_t n) { return repeat("\n", n); }},
    {"cr_only", 0, [](size_t n) { return repeat("\r", n); }},
    {"paragraphs", 0, [](size_t n) { return repeat("a\n\n", n); }},
    {"hard_breaks", 0, [](size_t n) { return repeat("a  \n", n); }},
    {"backslash_breaks", 0, [](size_t n) { return repeat("a\\\n", n); }},
    {"setext_headings", 0, [](size_t n) { return repeat("a\n=\n", n); }},
    {"atx_hashes", 0, [](size_t n) { return repeat("#", n) + " a"; }},
    {"thematic_breaks", 0, [](size_t n) { return repeat("* * *\n", n); }},
    {"long_thematic_break", 0, [](size_t n) { return repeat("- ", n) + "\n"; }},
    // NUL and malformed bytes.
    {"nul_bytes", 0, [](size_t n) { return repeat(std::string(1, '\0'), n); }},
    {"text_nul", 0, [](size_t n) { return repeat(std::string("a\0", 2), n); }},
    {"invalid_utf8", LEDRA_OPT_VALIDATE_UTF8,
     [](size_t n) { return repeat("\xff\xc3", n); }},
    {"invalid_utf8_raw", 0, [](size_t n) { return repeat("a\xe2\x80", n); }},
    // Entities and escapes.
    {"entity_named", 0, [](size_t n) { return repeat("&amp;", n); }},
    {"entity_numeric", 0, [](size_t n) { return repeat("&#x1F600;", n); }},
    {"entity_unterminated", 0,
     [](size_t n) {
       return repeat("&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", n);
     }},
    {"entity_in_links", 0,
     [](size_t n) { return "[a](" + repeat("&amp;", n) + ")"; }},
    {"backslashes", 0, [](size_t n) { return repeat("\\", n); }},
    {"escaped_punctuation", 0, [](size_t n) { return repeat("\\*", n); }},
    // Smart punctuation.
    {"smart_quotes", LEDRA_OPT_SMART,
     [](size_t n) { return repeat("\"'", n); }},
    {"smart_words", LEDRA_OPT_SMART,
     [](size_t n) { return repeat("'a \"b ", n); }},
    {"smart_dashes", LEDRA_OPT_SMART, [](size_t n) { return repeat("-", n); }},
    {"smart_ellipses", LEDRA_OPT_SMART,
     [](size_t n) { return repeat(".", n); }},
    // Footnotes.
    {"footnote_defs_refs", LEDRA_OPT_FOOTNOTES,
     [](size_t n) {
       std::string refs =
           lines(n / 2, [](size_t i) { return "[^" + num(i) + "] "; });
       return refs + "\n\n" +
              lines(n / 2, [](size_t i) { return "[^" + num(i) + "]: x\n"; });
     }},
    {"footnote_missing", LEDRA_OPT_FOOTNOTES,
     [](size_t n) { return repeat("[^a] ", n); }},
    {"footnote_unclosed", LEDRA_OPT_FOOTNOTES,
     [](size_t n) { return repeat("[^", n); }},
    // Aimed at the extension pack (they run without it too): tables (wide,
    // long, short rows under a wide header), tilde runs, www. floods,
    // brackets around links, task items.
    {"table_many_columns", 0,
     [](size_t n) {
       size_t c = n / 6;
       return "|" + repeat("a|", c) + "\n|" + repeat("-|", c) + "\n|" +
              repeat("b|", c) + "\n";
     }},
    {"table_many_rows", 0,
     [](size_t n) { return wrap("|a|b|\n|-|-|\n", "|c|d|\n", n, ""); }},
    {"table_short_rows", 0,
     [](size_t n) {
       size_t c = n / 8;
       return "|" + repeat("a|", c) + "\n|" + repeat("-|", c) + "\n" +
              repeat("x\n", n / 2);
     }},
    {"table_escaped_pipes", 0,
     [](size_t n) { return wrap("|a|\n|-|\n", "\\|`\\|", n, "\n"); }},
    {"table_delimiter_rows", 0,
     [](size_t n) { return repeat("a|b\n-|-\n", n); }},
    {"table_unmatched_delimiter_rows", 0,
     [](size_t n) { return repeat("a|b\n-|\n", n); }},
    {"table_long_header_then_delimiters", 0,
     [](size_t n) {
       return repeat("a|", n / 2) + "\n" + repeat("-|\n", n / 6);
     }},
    {"tilde_run", 0, [](size_t n) { return wrap("a", "~", n, "a"); }},
    {"tilde_pairs", 0, [](size_t n) { return repeat("~a", n); }},
    {"tilde_openers", 0, [](size_t n) { return repeat("~~a ", n); }},
    {"tilde_mixed_runs", 0, [](size_t n) { return repeat("~~~a~", n); }},
    // A pair takes out the delimiters between its opener and its closer.
    // Here a failed search of "~~" (or "__") leaves the lower bound of its
    // kind on the opener that the next single run then pairs with, while
    // the unmatched "*" (or '"') openers below stay on the stack for every
    // later search to pass over unless the bound moves down with the pair.
    {"pair_takes_bound_tilde", 0,
     [](size_t n) { return repeat("*a ~a a~~ a~ ", n); }},
    {"pair_takes_bound_smart", LEDRA_OPT_SMART,
     [](size_t n) { return repeat("\"a *a b__ c* ", n); }},
    {"www_flood", 0, [](size_t n) { return repeat("www.", n); }},
    {"www_underscores", 0, [](size_t n) { return repeat("www.a_", n); }},
    {"www_openings", 0, [](size_t n) { return repeat("(www.", n); }},
    {"autolink_closing_parens", 0,
     [](size_t n) { return wrap("www.a.com/", ")", n, ""); }},
    {"autolink_nested_brackets", 0,
     [](size_t n) { return nest("[(", "www.a.com", ")]", n); }},
    {"autolink_in_parens", 0,
     [](size_t n) { return repeat("(www.a.com/(b) ", n); }},
    {"email_at_signs", 0, [](size_t n) { return repeat("a@", n); }},
    {"email_tails", 0, [](size_t n) { return repeat("a@b.", n); }},
    {"tagfilter_tags", 0,
     [](size_t n) { return wrap("a ", "<script>", n, ""); }},
    {"task_items", 0,
     [](size_t n) { return repeat("- [x] a\n  - [ ] b\n", n); }},
    {"ordered_task_items", 0,
     [](size_t n) {
       return lines(n, [](size_t i) { return num(i + 1) + ". [ ] t\n"; });
     }},
    // Aimed at the writers: long lists (each item numbered or bulleted),
    // lists that must stay apart, one emphasis run holding everything.
    {"ordered_items", 0,
     [](size_t n) {
       return lines(n, [](size_t i) { return num(i + 1) + ". a\n"; });
     }},
    {"bullet_items", 0, [](size_t n) { return repeat("- a\n", n); }},
    {"adjacent_lists", 0,
     [](size_t n) { return repeat("- a\n+ b\n* c\n", n); }},
    {"emphasis_single_run", 0,
     [](size_t n) { return repeat("*", n / 2) + "a" + repeat("*", n / 2); }},
    {"emphasis_words", 0, [](size_t n) { return repeat("**a *b* c** ", n); }},
    {"long_words_wrapped", 0,
     [](size_t n) { return repeat(std::string(30, 'a') + " ", n); }},
    // Aimed at heading ids (repeats numbered through a hash table, ids a
    // number apart), front matter that never closes (the document is
    // parsed again once) and math ("$" runs, unclosed openers, code spans
    // between dollars).
    {"repeated_headings", 0, [](size_t n) { return repeat("# a\n", n); }},
    {"headings_a_number_apart", 0,
     [](size_t n) {
       return lines(n, [](size_t i) {
         return "# a\n# a-" + num(i % 100) + "\n";
       });
     }},
    {"long_heading", 0,
     [](size_t n) { return "# " + repeat("a \xC3\x9C*b* ", n); }},
    {"unclosed_front_matter", 0,
     [](size_t n) { return "---\n" + repeat("a: b\n# c\n", n); }},
    {"long_front_matter", 0,
     [](size_t n) { return "+++\n" + repeat("a = 1\n", n) + "+++\n"; }},
    {"dollar_run", 0, [](size_t n) { return repeat("$", n); }},
    {"unclosed_dollars", 0, [](size_t n) { return repeat("$a ", n); }},
    {"unclosed_display", 0, [](size_t n) { return "$$" + repeat("$a ", n); }},
    {"dollars_before_backticks", 0,
     [](size_t n) { return repeat("$a $a `", n); }},
    {"math_code_openers", 0, [](size_t n) { return repeat("$` ", n); }},
    {"math_code_lengths", 0,
     [](size_t n) {
       return lines(n, [](size_t i) {
         // Built by appending: g++ 12 warns (-Wrestrict, wrongly) about
         // the inlined copy of a literal put before a temporary string.
         std::string line = "$";
         line.append(1 + i % 40, '`');
         return line + "a ";
       });
     }},
    {"math_escaped_dollars", 0,
     [](size_t n) { return repeat("$a\\$", n); }},
    {"math_display_lines", 0,
     [](size_t n) { return "$$\n" + repeat("a\n", n) + "$$\n"; }},
    {"math_fences", 0,
     [](size_t n) { return repeat("```math\na\n```\n", n); }},
    {"math_formulas", 0, [](size_t n) { return repeat("$a$ $$b$$ ", n); }},
    {"math_in_table", 0,
     [](size_t n) { return wrap("|a|\n|-|\n", "|$x\\|y$ $$z$$|\n", n, ""); }},
};

constexpr size_t FAMILY_COUNT = sizeof(FAMILIES) / sizeof(FAMILIES[0]);

// ---------------------------------------------------------------------------
// Roads
// ---------------------------------------------------------------------------

enum class road_kind {
  one_call_html,
  tree_html,
  xml,
  commonmark,
  latex,
  man,
  plaintext
};

struct road {
  const char *name;
  road_kind kind;
  int width;
};

inline const road ROADS[] = {
    {"html1", road_kind::one_call_html, 0},
    {"html", road_kind::tree_html, 0},
    {"xml", road_kind::xml, 0},
    {"cm", road_kind::commonmark, 0},
    {"cm20", road_kind::commonmark, 20},
    {"latex", road_kind::latex, 0},
    {"latex20", road_kind::latex, 20},
    {"man", road_kind::man, 0},
    {"man20", road_kind::man, 20},
    {"text", road_kind::plaintext, 0},
    {"text20", road_kind::plaintext, 20},
};

constexpr size_t ROAD_COUNT = sizeof(ROADS) / sizeof(ROADS[0]);

// The one-call conversion takes no extensions: with the pack attached there
// is only the tree's road to HTML.
inline bool road_takes(const road &r, bool pack) {
  return !(pack && r.kind == road_kind::one_call_html);
}

// A parser with the pack attached or not: all eight of its extensions,
// GitHub's five and heading_ids, front_matter and math.
inline ledra_parser *new_parser(int options, bool pack, ledra_mem *mem) {
  ledra_parser *parser = ledra_parser_new_with_mem(options, mem);
  if (pack) {
    ledra_extensions_attach_all(parser);
    for (const char *name : {"heading_ids", "front_matter", "math"})
      ledra_extensions_attach(parser, name);
  }
  return parser;
}

// Renders a parsed tree on a road other than the one-call conversion
// (which is ledra_markdown_to_html of the text).  extensions is the
// parser's list, for the HTML renderer's filters.
inline char *render(const road &r, ledra_node *doc, int options,
                    ledra_llist *extensions, ledra_mem *mem) {
  switch (r.kind) {
  case road_kind::tree_html:
    return ledra_render_html_with_mem(doc, options, extensions, mem);
  case road_kind::xml:
    return ledra_render_xml_with_mem(doc, options, mem);
  case road_kind::commonmark:
    return ledra_render_commonmark_with_mem(doc, options, r.width, mem);
  case road_kind::latex:
    return ledra_render_latex_with_mem(doc, options, r.width, mem);
  case road_kind::man:
    return ledra_render_man_with_mem(doc, options, r.width, mem);
  case road_kind::plaintext:
    return ledra_render_plaintext_with_mem(doc, options, r.width, mem);
  case road_kind::one_call_html:
    break;
  }
  return nullptr;
}

} // namespace hostile

#endif
