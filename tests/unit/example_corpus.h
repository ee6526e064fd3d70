// Loads the CommonMark 0.28 examples from tests/data, one JSON object per
// line, with a decoder just large enough for that file: objects of string
// and integer members, strings with every JSON escape including \uXXXX
// surrogate pairs.
#ifndef LEDRA_EXAMPLE_CORPUS_H
#define LEDRA_EXAMPLE_CORPUS_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace example_corpus {

struct Example {
  int number = 0;
  std::string section;
  std::string markdown;
  std::string html;
};

// Reads a JSON string whose opening quote is at s[pos]; leaves pos after
// the closing quote.  Returns false on malformed input.
inline bool decode_string(const std::string &s, size_t &pos, std::string &out) {
  auto put_utf8 = [&out](uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  };
  auto hex4 = [&s](size_t at, uint32_t &value) {
    if (at + 4 > s.size())
      return false;
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
      char c = s[i];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0)
        return false;
      value = value * 16 + uint32_t(digit);
    }
    return true;
  };

  if (pos >= s.size() || s[pos] != '"')
    return false;
  out.clear();
  for (++pos; pos < s.size();) {
    char c = s[pos++];
    if (c == '"')
      return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= s.size())
      return false;
    char e = s[pos++];
    switch (e) {
    case '"':
    case '\\':
    case '/':
      out += e;
      break;
    case 'b':
      out += '\b';
      break;
    case 'f':
      out += '\f';
      break;
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case 'u': {
      uint32_t cp;
      if (!hex4(pos, cp))
        return false;
      pos += 4;
      if (cp >= 0xD800 && cp < 0xDC00) {
        // A high surrogate must be followed by an escaped low one.
        uint32_t low;
        if (pos + 6 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u' ||
            !hex4(pos + 2, low) || low < 0xDC00 || low >= 0xE000)
          return false;
        pos += 6;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else if (cp >= 0xDC00 && cp < 0xE000) {
        return false;
      }
      put_utf8(cp);
      break;
    }
    default:
      return false;
    }
  }
  return false;
}

// Decodes one line holding a flat object; unknown members are skipped.
inline bool decode_object(const std::string &line, Example &ex) {
  size_t pos = line.find('{');
  if (pos == std::string::npos)
    return false;
  ++pos;
  auto skip_space = [&] {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
      ++pos;
  };
  for (;;) {
    skip_space();
    if (pos < line.size() && line[pos] == '}')
      return true;
    std::string key, value;
    if (!decode_string(line, pos, key))
      return false;
    skip_space();
    if (pos >= line.size() || line[pos++] != ':')
      return false;
    skip_space();
    if (pos < line.size() && line[pos] == '"') {
      if (!decode_string(line, pos, value))
        return false;
      if (key == "section")
        ex.section = value;
      else if (key == "markdown")
        ex.markdown = value;
      else if (key == "html")
        ex.html = value;
    } else {
      long n = 0;
      bool any = false;
      while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        n = n * 10 + (line[pos++] - '0');
        any = true;
      }
      if (!any)
        return false;
      if (key == "example")
        ex.number = int(n);
    }
    skip_space();
    if (pos < line.size() && line[pos] == ',')
      ++pos;
    else if (pos >= line.size() || line[pos] != '}')
      return false;
  }
}

// All examples of the file, in order; empty when the file cannot be read
// or a line is malformed.
inline std::vector<Example> load(const char *path) {
  std::vector<Example> out;
  FILE *f = fopen(path, "rb");
  if (!f)
    return out;
  std::string text;
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, got);
  fclose(f);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.find('{') == std::string::npos)
      continue;
    Example ex;
    if (!decode_object(line, ex))
      return {};
    out.push_back(std::move(ex));
  }
  return out;
}

inline const std::vector<Example> &all() {
  static const std::vector<Example> examples =
      load(LEDRA_TEST_DATA_DIR "/commonmark-0.28-examples.json");
  return examples;
}

} // namespace example_corpus

#endif
