// The extended autolink scanner: recognises «www.» links, «http://»,
// «https://» and «ftp://» links, «mailto:» and «xmpp:» addresses and bare
// e-mail addresses at their trigger byte in the text as written.  Triggers
// are the «w» of «www.», the colon after a scheme and the «@» of an
// address; from each the scanner checks the left boundary, reads a domain
// of bounded length and then, for web links, a path that ends at white
// space or «<», from which trailing punctuation is trimmed.
#include "syntax_rules.h"

namespace ledra::extensions {

namespace {

enum : unsigned char {
  kAlnum = 1,      // ASCII letters and digits
  kDomain = 2,     // may appear in a domain: alnum, "-", "_", ".", UTF-8
  kLocal = 4,      // may appear before the "@" of an address
  kTrailing = 8,   // punctuation never taken as a link's last byte
  kBoundary = 16,  // a link may start right after it
  kPathEnd = 32,   // ends a path: white space, controls and "<"
  kAlpha = 64,     // ASCII letters, of which schemes are made
  kPathStop = 128, // a path byte that is more than one to pass: kPathEnd,
                   // "]" and the parentheses
};

constexpr auto kClasses = [] {
  struct table {
    unsigned char v[256];
  } t{};
  for (int c = 0; c < 256; c++) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool alnum = alpha || (c >= '0' && c <= '9');
    unsigned char k = 0;
    if (alpha)
      k |= kAlpha;
    if (alnum)
      k |= kAlnum | kDomain | kLocal;
    if (c == '-' || c == '_' || c == '.' || c >= 0x80)
      k |= kDomain;
    if (c == '-' || c == '_' || c == '.' || c == '+')
      k |= kLocal;
    if (c <= ' ' || c == '<' || c == 0x7f)
      k |= kPathEnd;
    t.v[c] = k;
  }
  for (const char *p = "?!.,:*_~"; *p; p++)
    t.v[(unsigned char)*p] |= kTrailing;
  for (const char *p = " \t\n\r\f\v*_~("; *p; p++)
    t.v[(unsigned char)*p] |= kBoundary;
  for (int c = 0; c < 256; c++)
    if ((t.v[c] & kPathEnd) || c == ']' || c == '(' || c == ')')
      t.v[c] |= kPathStop;
  return t;
}();

constexpr bool S_is(unsigned char c, unsigned char cls) {
  return (kClasses.v[c] & cls) != 0;
}

static_assert(S_is('a', kDomain) && S_is(0xC3, kDomain));
static_assert(S_is('+', kLocal) && !S_is('+', kDomain));
static_assert(S_is('<', kPathEnd) && S_is(' ', kPathEnd));
static_assert(S_is('(', kBoundary) && !S_is(')', kBoundary));
static_assert(S_is('x', kAlpha) && !S_is('1', kAlpha));

// The start of a text counts as white space.
bool S_boundary_before(const unsigned char *text, int32_t i) {
  return i == 0 || S_is(text[i - 1], kBoundary);
}

bool S_has_prefix(const unsigned char *text, int32_t length, int32_t at,
                  const char *prefix) {
  for (int32_t k = 0; prefix[k]; k++)
    if (at + k >= length || text[at + k] != (unsigned char)prefix[k])
      return false;
  return true;
}

// End of the run of domain bytes starting at `start`, or -1 when it is
// empty or longer than a domain may be.
int32_t S_domain_end(const unsigned char *text, int32_t length, int32_t start) {
  int32_t limit = length - start > kMaxDomainLength + 1
                      ? start + kMaxDomainLength + 1
                      : length;
  int32_t i = start;
  while (i < limit && S_is(text[i], kDomain))
    i++;
  if (i - start > kMaxDomainLength || i == start)
    return -1;
  return i;
}

// Whether text[start, end) is a valid domain: segments of alnum, "-", "_"
// (and UTF-8) bytes separated by periods, with at least one letter or
// digit, no underscore in the last two segments, and a period at or after
// `period_from` when that is not negative («www.» links need one after
// their «www.»: «www.x» is not linked).
bool S_domain_valid(const unsigned char *text, int32_t start, int32_t end,
                    int32_t period_from) {
  int32_t periods = 0;
  int32_t underscore_segment = -1;
  bool period_after = period_from < 0;
  bool letter_or_digit = false;
  for (int32_t i = start; i < end; i++) {
    unsigned char c = text[i];
    if (S_is(c, kAlnum)) {
      letter_or_digit = true;
    } else if (c == '.') {
      periods++;
      period_after = period_after || i >= period_from;
    } else if (c == '_') {
      underscore_segment = periods;
    } else if (c != '-') {
      letter_or_digit = true;
    }
  }
  return end > start && period_after && letter_or_digit &&
         (underscore_segment < 0 || underscore_segment < periods - 1);
}

// The parentheses of a link, which decide whether a closing one at its end
// belongs to it.  Only a path holds any: they are counted while it is read.
struct parens {
  int32_t opens = 0;
  int32_t closes = 0;
};

// Trims the tail of a web link [start, end): trailing punctuation, closing
// parentheses that have no opener inside the link, and an entity-like
// «&name;».  Linear in the length of what it trims.
int32_t S_trim_path(const unsigned char *text, int32_t start, int32_t end,
                    parens p) {
  while (end > start) {
    unsigned char last = text[end - 1];
    if (S_is(last, kTrailing)) {
      end--;
    } else if (last == ')' && p.closes > p.opens) {
      end--;
      p.closes--;
    } else if (last == ';') {
      int32_t j = end - 2;
      while (j >= start && S_is(text[j], kAlnum))
        j--;
      if (j < start || text[j] != '&' || j == end - 2)
        break;
      end = j;
    } else {
      break;
    }
  }
  return end;
}

// Where a path ends: at white space or «<», and inside the text of a
// possible link also at the «]» that may close it.
bool S_ends_path(unsigned char c, bool in_brackets) {
  return S_is(c, kPathEnd) || (in_brackets && c == ']');
}

// Most path bytes are none of those that end a path or count as a
// parenthesis: they are passed with one test each.
int32_t S_path_end(const unsigned char *text, int32_t length, int32_t from,
                   bool in_brackets, parens *p) {
  for (; from < length; from++) {
    const unsigned char c = text[from];
    if (!S_is(c, kPathStop))
      continue;
    if (S_ends_path(c, in_brackets))
      break;
    p->opens += c == '(';
    p->closes += c == ')';
  }
  return from;
}

// The end of the path from `from` when the trimming would take all of it
// (trailing punctuation, closing parentheses and «&name;», nothing else:
// a domain holds no opening parenthesis, so every closing one goes), or -1
// as soon as a byte shows it would not.  The bytes read hold no trigger of
// another link, so no byte is read for two candidates.
int32_t S_trimmed_path_end(const unsigned char *text, int32_t length,
                           int32_t from, bool in_brackets, parens *p) {
  int32_t i = from;
  while (i < length && !S_ends_path(text[i], in_brackets)) {
    unsigned char c = text[i];
    if (S_is(c, kTrailing) || c == ')') {
      p->closes += c == ')';
      i++;
    } else if (c == '&') {
      int32_t j = i + 1;
      while (j < length && S_is(text[j], kAlnum))
        j++;
      if (j == i + 1 || j >= length || text[j] != ';')
        return -1;
      i = j + 1;
    } else {
      return -1;
    }
  }
  return i;
}

// A web link from `start` whose domain is the run [host, domain_end): the
// path runs on to white space or «<» and is trimmed, and the domain that is
// left must be valid.  When the whole run is not a valid domain, only a
// link whose path trims away entirely can be (its domain loses a trailing
// "." or "_"), which is decided without reading past that path: a failed
// candidate never reads a long path that later candidates read again.
bool S_web_link(const unsigned char *text, int32_t length, autolink_kind kind,
                int32_t start, int32_t host, int32_t domain_end,
                int32_t period_from, bool in_brackets, autolink_match *out) {
  bool whole_valid = S_domain_valid(text, host, domain_end, period_from);
  parens p;
  int32_t path_end =
      whole_valid
          ? S_path_end(text, length, domain_end, in_brackets, &p)
          : S_trimmed_path_end(text, length, domain_end, in_brackets, &p);
  if (path_end < 0)
    return false;
  int32_t end = S_trim_path(text, start, path_end, p);
  if (end <= host)
    return false;
  if ((!whole_valid || end < domain_end) &&
      !S_domain_valid(text, host, end < domain_end ? end : domain_end,
                      period_from))
    return false;
  *out = {kind, start, end, start};
  return true;
}

// A «www.» link whose «w» is at i.
bool S_match_www(const unsigned char *text, int32_t length, int32_t i,
                 bool in_brackets, autolink_match *out) {
  if (!S_has_prefix(text, length, i, "www.") || !S_boundary_before(text, i))
    return false;
  if (i + 4 >= length || text[i + 4] == '.' || !S_is(text[i + 4], kDomain))
    return false;
  int32_t domain_end = S_domain_end(text, length, i);
  if (domain_end < 0)
    return false;
  return S_web_link(text, length, autolink_kind::www, i, i, domain_end, i + 4,
                    in_brackets, out);
}

// End of the domain of an address whose «@» is at i, or -1: alnum, "-" and
// "_" in segments separated by periods, at least one period, not ending in
// "-" or "_"; a trailing period is left out, and so are trailing
// underscores when they close emphasis that opened before the address.
int32_t S_email_domain_end(const unsigned char *text, int32_t length, int32_t i,
                           bool closing_underscores) {
  int32_t limit = length - (i + 1) > kMaxDomainLength + 1
                      ? i + 1 + kMaxDomainLength + 1
                      : length;
  int32_t end = i + 1;
  while (end < limit && (S_is(text[end], kAlnum) || text[end] == '-' ||
                         text[end] == '_' || text[end] == '.'))
    end++;
  if (end - (i + 1) > kMaxDomainLength)
    return -1;
  while (closing_underscores && end > i + 1 && text[end - 1] == '_')
    end--;
  while (end > i + 1 && text[end - 1] == '.')
    end--;
  bool period = false;
  for (int32_t k = i + 2; k < end && !period; k++)
    period = text[k] == '.' && text[k - 1] != '.';
  if (!period || text[end - 1] == '-' || text[end - 1] == '_')
    return -1;
  return end;
}

// The resource of an «xmpp:» address: "/" and letters, digits, "@" and
// ".", without a trailing period.  Returns the end of the link.
int32_t S_xmpp_resource_end(const unsigned char *text, int32_t length,
                            int32_t at) {
  if (at >= length || text[at] != '/')
    return at;
  int32_t end = at + 1;
  while (end < length &&
         (S_is(text[end], kAlnum) || text[end] == '@' || text[end] == '.'))
    end++;
  while (end > at + 1 && text[end - 1] == '.')
    end--;
  return end > at + 1 ? end : at;
}

// A «mailto:» or «xmpp:» address after the colon i; the scheme starts at
// scheme_start.
bool S_match_address_scheme(const unsigned char *text, int32_t length,
                            int32_t scheme_start, int32_t i, bool xmpp,
                            autolink_match *out) {
  int32_t at = i + 1;
  while (at < length && S_is(text[at], kLocal))
    at++;
  if (at == i + 1 || at >= length || text[at] != '@')
    return false;
  int32_t end = S_email_domain_end(text, length, at, false);
  if (end < 0)
    return false;
  if (xmpp)
    end = S_xmpp_resource_end(text, length, end);
  *out = {autolink_kind::address, scheme_start, end, i};
  return true;
}

// A scheme link whose colon is at i: «http://», «https://», «ftp://»,
// «mailto:» or «xmpp:».
bool S_match_scheme(const unsigned char *text, int32_t length, int32_t i,
                    bool in_brackets, autolink_match *out) {
  // The scheme is the whole run of letters before the colon: «xhttp://» has
  // none of ours.
  constexpr int32_t kLongestScheme = 6;
  int32_t start = i;
  while (start > 0 && i - start <= kLongestScheme &&
         S_is(text[start - 1], kAlpha))
    start--;
  int32_t n = i - start;
  if (n == 0 || n > kLongestScheme || !S_boundary_before(text, start))
    return false;
  auto is = [&](const char *scheme) {
    int32_t k = 0;
    while (scheme[k] && k < n && text[start + k] == (unsigned char)scheme[k])
      k++;
    return k == n && !scheme[k];
  };
  if (is("mailto") || is("xmpp"))
    return S_match_address_scheme(text, length, start, i, is("xmpp"), out);
  if (!(is("http") || is("https") || is("ftp")) ||
      !S_has_prefix(text, length, i, "://"))
    return false;
  int32_t host = i + 3;
  int32_t domain_end = S_domain_end(text, length, host);
  if (domain_end < 0)
    return false;
  return S_web_link(text, length, autolink_kind::url, start, host, domain_end,
                    -1, in_brackets, out);
}

// An e-mail address whose «@» is at i.  The local part reaches back to the
// previous byte that cannot be in one («@» cannot), so every byte is looked
// at by at most one backward and one forward scan.
bool S_match_email(const unsigned char *text, int32_t length, int32_t i,
                   autolink_match *out) {
  int32_t start = i;
  while (start > 0 && S_is(text[start - 1], kLocal))
    start--;
  // Underscores before the local part and after the domain are emphasis
  // around the address, «_x@y.com_», not part of it.
  int32_t underscores = start;
  while (underscores < i && text[underscores] == '_')
    underscores++;
  int32_t end = S_email_domain_end(text, length, i, underscores > start);
  if (end >= 0 && underscores > start && end < length && text[end] == '_')
    start = underscores;
  if (start == i || end < 0)
    return false;
  *out = {autolink_kind::email, start, end, i};
  return true;
}

} // namespace

autolink_match match_autolink(const unsigned char *text, int32_t length,
                              int32_t at, bool in_brackets) {
  autolink_match m = {autolink_kind::none, at, at, at};
  bool found = false;
  switch (text[at]) {
  case 'w':
    found = S_match_www(text, length, at, in_brackets, &m);
    break;
  case ':':
    found = S_match_scheme(text, length, at, in_brackets, &m);
    break;
  case '@':
    found = S_match_email(text, length, at, &m);
    break;
  default:
    break;
  }
  m.trigger = at;
  return found ? m : autolink_match{autolink_kind::none, at, at, at};
}

autolink_match clip_autolink(const autolink_match &m, int32_t from) {
  if (m.kind == autolink_kind::none || m.start >= from)
    return m;
  // An address may give up the start of its local part (the bytes from
  // there to its «@» are all local-part bytes); a scheme is whole or none.
  if (m.kind == autolink_kind::email && from < m.trigger)
    return {m.kind, from, m.end, m.trigger};
  return {autolink_kind::none, m.trigger, m.trigger, m.trigger};
}

} // namespace ledra::extensions
