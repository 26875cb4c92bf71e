/*
 * Opens and releases engine handles over a test's GnuPG home. close_engine releases the handle
 * before it ends the agent, and the Handle constructors report a failed open with EXPECT, because
 * the ASSERT macros compile only in functions that return void.
 */
#include "support/engine_fixture.h"

#include <gtest/gtest.h>

namespace zk::test {

void open_engine(zelkorw_handle **h, const GnupgHome &home, Archivers with) {
  ASSERT_EQ(zelkorw_initialize(h, home.program().c_str(), home.path().c_str(), nullptr), 0);
  ASSERT_EQ(zelkorw_initialize_tar(*h, kTar.c_str()), 0);
  if (with == Archivers::tar_and_7zip) ASSERT_EQ(zelkorw_initialize_7Zip(*h, kSevenZip.c_str()), 0);
}

void close_engine(zelkorw_handle **h, GnupgHome &home) {
  zelkorw_release(h);
  home.kill_agent();
}

Handle::Handle(const GnupgHome &home) {
  EXPECT_EQ(zelkorw_initialize(&h, home.program().c_str(), home.path().c_str(), nullptr), 0);
}

Handle::Handle(const std::string &gpg, const std::string &home, const std::string &pubkey_dir) {
  EXPECT_EQ(zelkorw_initialize(&h, gpg.c_str(), home.c_str(), pubkey_dir.empty() ? nullptr : pubkey_dir.c_str()), 0);
}

}  // namespace zk::test
