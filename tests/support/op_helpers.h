// Small helpers of the operation tests: an owned string list, random
// bytes, a suffix test; the child probes come along from processes.h.
#ifndef ZK_TESTS_SUPPORT_OP_HELPERS_H
#define ZK_TESTS_SUPPORT_OP_HELPERS_H

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "support/processes.h"
#include "zelkorw.h"

namespace zk::test {

// A string list of the engine, released at the end.
struct StringList {
  stringlist *list = nullptr;
  StringList(const std::vector<std::string> &items) {  // NOLINT: a list from its items
    stringlist_create(&list);
    for (const std::string &s : items) stringlist_add_node(list, s.c_str());
  }
  StringList(std::initializer_list<std::string> items) : StringList(std::vector<std::string>(items)) {}  // NOLINT
  StringList(const StringList &) = delete;
  StringList &operator=(const StringList &) = delete;
  ~StringList() { stringlist_release(&list); }
};

inline bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// n random bytes from seed (no compression shrinks them).
inline std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

}  // namespace zk::test

#endif
