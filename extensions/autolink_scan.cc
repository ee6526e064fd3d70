// The extended autolink scanner: finds «www.» links, «http://»,
// «https://» and «ftp://» links and bare e-mail addresses in a run of text.
// Triggers are the «w» of «www.», the colon of «://» and the «@» of an
// address; from each the scanner checks the left boundary, reads a domain
// of bounded length and then, for web links, a path that ends at white
// space or «<», from which trailing punctuation is trimmed.
#include "syntax_rules.h"

namespace ledra::extensions {

namespace {

enum : unsigned char {
  kAlnum = 1,     // ASCII letters and digits
  kDomain = 2,    // may appear in a domain: alnum, "-", "_", ".", UTF-8
  kLocal = 4,     // may appear before the "@" of an address
  kTrailing = 8,  // punctuation never taken as a link's last byte
  kBoundary = 16, // a link may start right after it
  kPathEnd = 32,  // ends a path: white space, controls and "<"
};

constexpr auto kClasses = [] {
  struct table {
    unsigned char v[256];
  } t{};
  for (int c = 0; c < 256; c++) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                 (c >= 'A' && c <= 'Z');
    unsigned char k = 0;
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
  return t;
}();

constexpr bool S_is(unsigned char c, unsigned char cls) {
  return (kClasses.v[c] & cls) != 0;
}

static_assert(S_is('a', kDomain) && S_is(0xC3, kDomain));
static_assert(S_is('+', kLocal) && !S_is('+', kDomain));
static_assert(S_is('<', kPathEnd) && S_is(' ', kPathEnd));
static_assert(S_is('(', kBoundary) && !S_is(')', kBoundary));

bool S_boundary_before(const unsigned char *text, int32_t i,
                       bool boundary_at_start) {
  return i == 0 ? boundary_at_start : S_is(text[i - 1], kBoundary);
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
// (and UTF-8) bytes separated by periods, no underscore in the last two
// segments, and at least one period when `need_period` is set.  The domain
// is checked after the link's tail is trimmed, so that «www.a.com_» keeps
// its domain «www.a.com».
bool S_domain_valid(const unsigned char *text, int32_t start, int32_t end,
                    bool need_period) {
  int32_t periods = 0;
  int32_t underscore_segment = -1;
  for (int32_t i = start; i < end; i++) {
    if (text[i] == '.')
      periods++;
    else if (text[i] == '_')
      underscore_segment = periods;
  }
  if (end == start || (need_period && periods == 0))
    return false;
  return underscore_segment < 0 || underscore_segment < periods - 1;
}

// Trims the tail of a web link [start, end): trailing punctuation, closing
// parentheses that have no opener inside the link, and an entity-like
// «&name;».  The parentheses are counted once, so the trimming is linear in
// the link's length.
int32_t S_trim_path(const unsigned char *text, int32_t start, int32_t end) {
  int32_t opens = 0, closes = 0;
  for (int32_t i = start; i < end; i++) {
    opens += text[i] == '(';
    closes += text[i] == ')';
  }
  while (end > start) {
    unsigned char last = text[end - 1];
    if (S_is(last, kTrailing)) {
      end--;
    } else if (last == ')' && closes > opens) {
      end--;
      closes--;
    } else if (last == ';') {
      int32_t j = end - 2;
      while (j >= start && S_is(text[j], kAlnum))
        j--;
      if (j < start || text[j] != '&' || j == end - 2)
        break;
      for (int32_t k = j; k < end; k++) {
        opens -= text[k] == '(';
        closes -= text[k] == ')';
      }
      end = j;
    } else {
      break;
    }
  }
  return end;
}

int32_t S_path_end(const unsigned char *text, int32_t length, int32_t from) {
  while (from < length && !S_is(text[from], kPathEnd))
    from++;
  return from;
}

// A «www.» link whose «w» is at i.
bool S_match_www(const unsigned char *text, int32_t length, int32_t i,
                 bool boundary_at_start, autolink_match *out) {
  if (!S_has_prefix(text, length, i, "www.") ||
      !S_boundary_before(text, i, boundary_at_start))
    return false;
  if (i + 4 >= length || text[i + 4] == '.' || !S_is(text[i + 4], kDomain))
    return false;
  int32_t domain_end = S_domain_end(text, length, i);
  if (domain_end < 0)
    return false;
  int32_t end = S_trim_path(text, i, S_path_end(text, length, domain_end));
  if (end <= i + 4 ||
      !S_domain_valid(text, i, end < domain_end ? end : domain_end, true))
    return false;
  *out = {autolink_kind::www, i, end};
  return true;
}

// A scheme link whose «://» starts at the colon i.
bool S_match_url(const unsigned char *text, int32_t length, int32_t from,
                 int32_t i, bool boundary_at_start, autolink_match *out) {
  if (!S_has_prefix(text, length, i, "://"))
    return false;
  constexpr const char *kSchemes[] = {"https", "http", "ftp"};
  int32_t start = -1;
  for (const char *scheme : kSchemes) {
    int32_t n = 0;
    while (scheme[n])
      n++;
    if (i - n >= from && S_has_prefix(text, length, i - n, scheme)) {
      start = i - n;
      break;
    }
  }
  if (start < 0 || !S_boundary_before(text, start, boundary_at_start))
    return false;
  int32_t host = i + 3;
  int32_t domain_end = S_domain_end(text, length, host);
  if (domain_end < 0)
    return false;
  int32_t end = S_trim_path(text, start, S_path_end(text, length, domain_end));
  if (end <= host ||
      !S_domain_valid(text, host, end < domain_end ? end : domain_end, false))
    return false;
  *out = {autolink_kind::url, start, end};
  return true;
}

// An e-mail address whose «@» is at i.  The local part reaches back to the
// previous byte that cannot be in one, so every byte is looked at by at most
// one backward and one forward scan.
bool S_match_email(const unsigned char *text, int32_t length, int32_t from,
                   int32_t i, autolink_match *out) {
  int32_t start = i;
  while (start > from && S_is(text[start - 1], kLocal))
    start--;
  if (start == i)
    return false;
  int32_t limit = length - (i + 1) > kMaxDomainLength + 1
                      ? i + 1 + kMaxDomainLength + 1
                      : length;
  int32_t end = i + 1;
  bool period = false;
  while (end < limit && (S_is(text[end], kAlnum) || text[end] == '-' ||
                         text[end] == '_' || text[end] == '.'))
    end++;
  if (end - (i + 1) > kMaxDomainLength)
    return false;
  while (end > i + 1 && text[end - 1] == '.')
    end--;
  for (int32_t k = i + 2; k < end && !period; k++)
    period = text[k] == '.' && text[k - 1] != '.';
  if (!period || text[end - 1] == '-' || text[end - 1] == '_')
    return false;
  *out = {autolink_kind::email, start, end};
  return true;
}

} // namespace

autolink_match find_autolink(const unsigned char *text, int32_t length,
                             int32_t from, bool boundary_at_start) {
  autolink_match m = {autolink_kind::none, length, length};
  for (int32_t i = from; i < length; i++) {
    unsigned char c = text[i];
    if (c == 'w') {
      if (S_match_www(text, length, i, boundary_at_start, &m))
        return m;
    } else if (c == ':') {
      if (S_match_url(text, length, from, i, boundary_at_start, &m))
        return m;
    } else if (c == '@') {
      if (S_match_email(text, length, from, i, &m))
        return m;
    }
  }
  return {autolink_kind::none, length, length};
}

} // namespace ledra::extensions
