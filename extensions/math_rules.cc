// Where formulas end: the forward scans from an opening "$", with what
// each failed scan teaches the later ones (math_memo), so that a line of
// many unclosed "$" is read once, not once per "$".
#include "math_rules.h"

#include "work_count.h"

namespace ledra::extensions {

namespace {

bool S_is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

bool S_is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int32_t S_run(const unsigned char *text, int32_t length, int32_t pos,
              unsigned char c) {
  int32_t end = pos;
  while (end < length && text[end] == c)
    end++;
  return end - pos;
}

// Inline: from the byte after the "$".  Stops at the first closing "$", or
// fails at a backtick, a line end or the end of the text; *stop is where.
bool S_scan_inline(const unsigned char *text, int32_t length, int32_t from,
                   int32_t *close, int32_t *stop) {
  int32_t i = from;
  for (; i < length; i++) {
    unsigned char c = text[i];
    if (c == '\\') {
      if (i + 1 < length && text[i + 1] != '\n')
        i++;
      continue;
    }
    if (c == '`' || c == '\n')
      break;
    if (c == '$' && i > from && !S_is_space(text[i - 1]) &&
        (i + 1 >= length || !S_is_digit(text[i + 1]))) {
      count_work(i - from);
      *close = i;
      return true;
    }
  }
  count_work(i - from);
  *stop = i;
  return false;
}

// Display: the first "$$" after some text that is not all white space;
// fails at a backtick or the end.
bool S_scan_display(const unsigned char *text, int32_t length, int32_t from,
                    int32_t *close, int32_t *stop) {
  bool blank = true;
  int32_t i = from;
  for (; i < length; i++) {
    unsigned char c = text[i];
    if (c == '\\') {
      blank = false;
      if (i + 1 < length)
        i++;
      continue;
    }
    if (c == '`')
      break;
    if (c == '$' && i + 1 < length && text[i + 1] == '$' && !blank) {
      count_work(i - from);
      *close = i;
      return true;
    }
    blank = blank && S_is_space(c);
  }
  count_work(i - from);
  *stop = i;
  return false;
}

// The offset of the run of exactly n backticks that closes a code span
// opened by n backticks before from, or -1; as the inline parser pairs
// them.  A scan that reaches the end records the last run of each length,
// and a later search whose length was last seen before it fails at once:
// the forward scans together read the text once.
int32_t S_closing_ticks(const unsigned char *text, int32_t length, int32_t from,
                        int32_t n, math_memo *memo) {
  if (n > math_memo::kMaxTicks)
    return -1;
  if (memo->ticks_scanned_to >= length && memo->last_ticks[n] < from)
    return -1;
  for (int32_t i = from; i < length;) {
    if (text[i] != '`') {
      i++;
      continue;
    }
    int32_t run = S_run(text, length, i, '`');
    count_work(run);
    if (run <= math_memo::kMaxTicks)
      memo->last_ticks[run] = i;
    if (run == n) {
      count_work(i - from);
      return i;
    }
    i += run;
  }
  count_work(length - from);
  memo->ticks_scanned_to = length;
  return -1;
}

} // namespace

void math_memo::reset() {
  inline_fails_before = -1;
  display_fails_before = -1;
  for (int32_t &t : last_ticks)
    t = -1;
  ticks_scanned_to = -1;
}

int32_t dollar_run(const unsigned char *text, int32_t length, int32_t pos) {
  return S_run(text, length, pos, '$');
}

bool scan_math(const unsigned char *text, int32_t length, int32_t pos,
               math_memo *memo, math_span *out) {
  int32_t run = dollar_run(text, length, pos);
  int32_t after = pos + run;
  if (run == 2) {
    if (pos < memo->display_fails_before)
      return false;
    int32_t close = 0, stop = 0;
    if (!S_scan_display(text, length, after, &close, &stop)) {
      memo->display_fails_before = stop;
      return false;
    }
    *out = {math_form::display_dollar, close + 2, after, close - after};
    return true;
  }
  if (run != 1 || after >= length || S_is_space(text[after]))
    return false;
  if (text[after] == '`') {
    int32_t ticks = S_run(text, length, after, '`');
    int32_t close = S_closing_ticks(text, length, after + ticks, ticks, memo);
    if (close < 0 || close + ticks >= length || text[close + ticks] != '$')
      return false;
    *out = {math_form::code, close + ticks + 1, after + ticks,
            close - (after + ticks)};
    return true;
  }
  if (pos < memo->inline_fails_before)
    return false;
  int32_t close = 0, stop = 0;
  if (!S_scan_inline(text, length, after, &close, &stop)) {
    memo->inline_fails_before = stop;
    return false;
  }
  *out = {math_form::dollar, close + 1, after, close - after};
  return true;
}

int32_t code_form_tex(const unsigned char *tex, int32_t tex_length,
                      unsigned char *out) {
  int32_t n = 0;
  for (int32_t i = 0; i < tex_length; i++) {
    unsigned char c = tex[i];
    if (c == '\r' && i + 1 < tex_length && tex[i + 1] == '\n')
      continue;
    out[n++] = c == '\n' || c == '\r' ? ' ' : c;
  }
  bool all_spaces = true;
  for (int32_t i = 0; i < n && all_spaces; i++)
    all_spaces = out[i] == ' ';
  if (n >= 2 && out[0] == ' ' && out[n - 1] == ' ' && !all_spaces) {
    for (int32_t i = 1; i < n - 1; i++)
      out[i - 1] = out[i];
    n -= 2;
  }
  return n;
}

} // namespace ledra::extensions
