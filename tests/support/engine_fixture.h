// An engine handle over a test's GnuPG home: opened with the home's gpg
// and the distribution's archivers, released with the home's agent ended.
#ifndef ZK_TESTS_SUPPORT_ENGINE_FIXTURE_H
#define ZK_TESTS_SUPPORT_ENGINE_FIXTURE_H

#include <string>

#include "support/gnupg_fixture.h"
#include "support/tools.h"
#include "zelkorw.h"

namespace zk::test {

enum class Archivers { tar, tar_and_7zip };

// Opens *h over home and names bsdtar (and 7za with tar_and_7zip); each
// step that fails is a fatal failure of the test (call it inside
// ASSERT_NO_FATAL_FAILURE to stop there).
void open_engine(zelkorw_handle **h, const GnupgHome &home, Archivers with = Archivers::tar_and_7zip);

// Releases *h (null afterwards) and ends home's gpg-agent.
void close_engine(zelkorw_handle **h, GnupgHome &home);

// Owns a handle for a test: over a home, over a gpg program and home
// folder (with a public-key folder when not empty), one taken over, or
// none yet (h set by the test).
struct Handle {
  zelkorw_handle *h = nullptr;
  Handle() = default;
  explicit Handle(zelkorw_handle *taken) : h(taken) {}
  explicit Handle(const GnupgHome &home);
  Handle(const std::string &gpg, const std::string &home, const std::string &pubkey_dir = "");
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  ~Handle() { zelkorw_release(&h); }
};

}  // namespace zk::test

#endif
