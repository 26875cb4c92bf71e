// Windows command-line quoting and splitting.
//
// quote_windows quotes a text so that split_windows (the rules of
// CommandLineToArgvW and the C runtime) gives it back unchanged as one
// argument; the runner builds one command-line text and splits it into
// argv, so both sides must agree exactly.  This file uses the standard
// library alone: the context-menu library builds it in as well.
#include <string>
#include <vector>

#include "util/argv.h"

namespace zk {

std::string quote_windows(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    size_t run = 0;
    while (i + run < text.size() && text[i + run] == '\\') ++run;
    if (i + run == text.size()) {  // backslashes before the closing quote
      out.append(run * 2, '\\');
      i += run;
      break;
    }
    if (text[i + run] == '"') {  // backslashes before an inner quote
      out.append(run * 2 + 1, '\\');
      out.push_back('"');
      i += run + 1;
      continue;
    }
    out.append(run, '\\');
    out.push_back(text[i + run]);
    i += run + 1;
  }
  out.push_back('"');
  return out;
}

std::vector<std::string> split_windows(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = line.size();
  auto blank = [&](size_t k) { return k < n && (line[k] == ' ' || line[k] == '\t'); };

  // The program name: up to the next quote when quoted, no escapes.
  std::string first;
  if (i < n && line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') first.push_back(line[i++]);
    if (i < n) ++i;
  } else {
    while (i < n && !blank(i)) first.push_back(line[i++]);
  }
  args.push_back(first);

  for (;;) {
    while (blank(i)) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      if (!quoted && blank(i)) break;
      size_t run = 0;
      while (i + run < n && line[i + run] == '\\') ++run;
      if (i + run < n && line[i + run] == '"') {
        arg.append(run / 2, '\\');
        i += run;
        if (run % 2 == 1) {
          arg.push_back('"');
          ++i;
        } else if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg.push_back('"');  // "" inside quotes is a literal quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      if (run) {
        arg.append(run, '\\');
        i += run;
        continue;
      }
      arg.push_back(line[i++]);
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace zk
