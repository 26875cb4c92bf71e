// Owners of the job layer's records for the command tests, a string list
// made from names, and a text in double quotes as a command line shows it.
#ifndef ZK_TESTS_SUPPORT_CMD_OWNERS_H
#define ZK_TESTS_SUPPORT_CMD_OWNERS_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zelkorw.h"

namespace zk::test {

struct CmdJobDeleter {
  void operator()(zelkor_cmd *job) const { zelkor_cmd_release(&job); }
};
using CmdJobPtr = std::unique_ptr<zelkor_cmd, CmdJobDeleter>;

struct GpgJobDeleter {
  void operator()(zelkor_gpg *job) const { zelkor_gpg_release(&job); }
};
using GpgJobPtr = std::unique_ptr<zelkor_gpg, GpgJobDeleter>;

struct OwnedListDeleter {
  void operator()(stringlist *list) const { stringlist_release(&list); }
};
using OwnedList = std::unique_ptr<stringlist, OwnedListDeleter>;

// A list of names in order; a step that fails fails the test.
inline OwnedList make_list(const std::vector<std::string> &names) {
  stringlist *list = nullptr;
  EXPECT_EQ(stringlist_create(&list), 0);
  for (const std::string &n : names) EXPECT_EQ(stringlist_add_node(list, n.c_str()), 0);
  return OwnedList(list);
}

inline std::string dq(const std::string &text) { return "\"" + text + "\""; }

}  // namespace zk::test

#endif
