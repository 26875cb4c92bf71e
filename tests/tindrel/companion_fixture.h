// The companion for tests: a companion folder laid out as an unpacked
// package in a temporary folder, the window opened in-process over the
// settings its start-up would read there, and the program started as a
// real process.
//
//   zk::test::CompanionFolder folder;                  // program, libzelkorw.so, bin/, help, read-me
//   folder.add_keyring(home, {keys.own().fingerprint}); // conf/pubring.gpg, as the export writes it
//   auto window = zk::test::open_companion(folder);     // in-process, tools from folder's bin/
//   zk::test::CompanionProcess p(folder, {"-e", "x"});  // the program itself, offscreen
//   ASSERT_TRUE(folder.log_shows("ready"));
//   // ~CompanionFolder ends the agent of the folder's conf/ and removes it.
#ifndef ZK_TESTS_TINDREL_COMPANION_FIXTURE_H
#define ZK_TESTS_TINDREL_COMPANION_FIXTURE_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "Tindrel/main_window.h"
#include "support/gnupg_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace zk::test {

class CompanionFolder {
 public:
  enum class Fill {
    package,  // the files of the build's companion folder, libzelkorw.so beside the program
    empty,    // nothing: the caller unpacks a package into it
  };
  // With inner, the companion folder is that folder inside the temporary
  // one (a package that unpacks into a folder of its own).
  explicit CompanionFolder(Fill fill = Fill::package, const std::string &inner = "");
  ~CompanionFolder();
  CompanionFolder(const CompanionFolder &) = delete;
  CompanionFolder &operator=(const CompanionFolder &) = delete;

  const std::string &path() const { return root_; }
  std::string file(const std::string &name) const { return root_ + "/" + name; }
  // Where a package is unpacked: the temporary folder itself.
  const std::string &unpack_into() const { return dir_.path(); }
  std::string program() const { return file("Tindrel"); }
  // Writes (or, with remove_ini, removes) Tindrel.ini.
  void write_ini(const std::string &text) const;
  void remove_ini() const;
  // conf/pubring.gpg holding the public keys fingerprints exported from
  // home, not armoured, as the main program's export writes it.
  void add_keyring(const GnupgHome &from, const std::vector<std::string> &fingerprints) const;
  // The test log the program writes (ZK_TINDREL_TEST_LOG), and a wait
  // until text is in it.
  std::string log_file() const { return file("test.log"); }
  std::string log() const;
  bool log_shows(const std::string &text, int limit_ms = 30000) const;

 private:
  TempDir dir_;
  std::string root_;
};

// The settings the start-up reads in folder (its Tindrel.ini, else the
// defaults: bin/ and conf/ there).  A test failure when they cannot be read.
tindrel::Settings companion_settings(const CompanionFolder &folder);
tindrel::Settings companion_settings(const std::string &folder);

// Creates the window (a test failure when that fails) and shows it.
std::unique_ptr<tindrel::MainWindow> open_companion(const tindrel::Settings &settings);
std::unique_ptr<tindrel::MainWindow> open_companion(const CompanionFolder &folder);

// Ends the gpg-agent of a GnuPG home folder (when one runs).
void end_agent(const std::string &home);

// The program of folder started under the offscreen platform with args,
// its test log and message boxes on standard error; killed when this
// object ends while it still runs.  lead goes ahead of the program (a
// wrapper that execs it); extra_env entries "NAME=VALUE" replace the
// caller's, "NAME" alone removes it.
class CompanionProcess : public Spawned {
 public:
  CompanionProcess(const CompanionFolder &folder, const std::vector<std::string> &args,
                   const std::vector<std::string> &lead = {}, const std::vector<std::string> &extra_env = {});
};

}  // namespace zk::test

#endif
