// The command line of a verb, in the form the main program's verbs take.
#include <string>
#include <vector>

#include "Quillon/quillon_internal.h"
#include "util/argv.h"

namespace quillon {

HRESULT build_command_line(const std::string &program, UINT verb,
                           const std::vector<std::string> &paths, std::string &line) {
  line.clear();
  // The program name is split at the next double quote, without escapes:
  // a folder holding one cannot be named.
  if (program.empty() || program.find('"') != std::string::npos) return E_INVALIDARG;

  std::vector<std::string> quoted;
  const char *option = verb == kVerbDecrypt ? " -d" : verb == kVerbSign ? " -s" : verb == kVerbVerify ? " -v" : " -e";
  if (verb == kVerbDecrypt || verb == kVerbSign || verb == kVerbVerify) {
    if (paths.size() != 1) return E_INVALIDARG;
    quoted.push_back(zk::quote_windows(paths[0]));
  } else if (verb == kVerbEncrypt) {
    if (paths.empty()) return E_INVALIDARG;
    size_t cut = paths[0].rfind('/');
    if (cut == std::string::npos) return E_INVALIDARG;
    // An item directly under "/" has the base "/": an empty base would
    // make its name relative to the program's working folder.
    std::string base = cut == 0 ? std::string("/") : paths[0].substr(0, cut);
    std::string prefix = paths[0].substr(0, cut + 1);
    quoted.push_back(zk::quote_windows(base));
    for (const std::string &p : paths) {
      // Every name is relative to the base: an item of another folder
      // would name a different file there.
      if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0) return E_INVALIDARG;
      quoted.push_back(zk::quote_windows(std::string_view(p).substr(prefix.size())));
    }
  } else {
    return E_INVALIDARG;
  }

  size_t size = program.size() + 2 + 4;
  for (const std::string &q : quoted) size += q.size() + 1;
  line.reserve(size);
  line += '"';
  line += program;
  line += '"';
  line += option;
  for (const std::string &q : quoted) {
    line += ' ';
    line += q;
  }
  return S_OK;
}

}  // namespace quillon
