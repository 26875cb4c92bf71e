// Small text helpers of the tests: a C string that may be null, a unit
// repeated, a text cut at a separator, line ends as CR LF.
#ifndef ZK_TESTS_SUPPORT_STRINGS_H
#define ZK_TESTS_SUPPORT_STRINGS_H

#include <string>
#include <vector>

namespace zk::test {

// s, or "(null)" for a null pointer.
inline std::string str(const char *s) { return s ? s : "(null)"; }

// text with CR LF for each line feed, as text stands inside encrypted
// data and on the clipboard.
inline std::string crlf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// unit n times over.
inline std::string repeat(const std::string &unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// The pieces of text between the separators (an empty text is one empty
// piece).
inline std::vector<std::string> split(const std::string &text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace zk::test

#endif
