// An empty string list for the engine to fill, released at the end.
#ifndef ZK_TESTS_SUPPORT_RESULT_LIST_H
#define ZK_TESTS_SUPPORT_RESULT_LIST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zelkorw.h"

namespace zk::test {

struct List {
  stringlist *list = nullptr;
  List() { EXPECT_EQ(stringlist_create(&list), 0); }
  List(const List &) = delete;
  List &operator=(const List &) = delete;
  ~List() { stringlist_release(&list); }
  // The strings the list holds now, in order.
  std::vector<std::string> items() const {
    std::vector<std::string> out;
    for (stringlist_node *n = stringlist_get_head(list); n; n = stringlist_get_next(n))
      out.push_back(stringlist_get_string(n));
    return out;
  }
};

}  // namespace zk::test

#endif
