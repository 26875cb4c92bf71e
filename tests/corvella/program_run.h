// Corvella as a real process for the tests: a copy of the program folder
// in a temporary folder with its own Corvella.ini (and, once it has
// started, its own GnuPG home conf/), the program started in it with its
// test log, and waits on that log.
//
//   ProgramFolder folder;
//   Started first(folder, {});                        // offscreen
//   ASSERT_TRUE(log_shows(folder, "ready")) << folder.log();
#ifndef ZK_TESTS_CORVELLA_PROGRAM_RUN_H
#define ZK_TESTS_CORVELLA_PROGRAM_RUN_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace zk::test {

// A program folder of its own: the program, the engine, the help page,
// bin/ with links to the tools, Corvella.ini.  The destructor ends the
// agent of the folder's GnuPG home.
class ProgramFolder {
 public:
  explicit ProgramFolder(const std::string &ini = "[Corvella]\r\ndebug=1\r\n");
  ~ProgramFolder();
  std::string program() const { return dir_.file("Corvella"); }
  std::string file(const std::string &name) const { return dir_.file(name); }
  const std::string &path() const { return dir_.path(); }
  // The program's test log so far ("" before it writes one).
  std::string log() const;

 private:
  TempDir dir_;
};

// A started program that is killed when the test ends without it.
class Started : public Spawned {
 public:
  // Starts the folder's program with args in workdir under the offscreen
  // platform with the folder's test log; lead goes ahead of the program
  // (a wrapper that execs it); extra_env entries "NAME=VALUE" replace the
  // caller's (QT_QPA_PLATFORM among them), "NAME" alone removes it.
  Started(const ProgramFolder &folder, const std::vector<std::string> &args, const std::string &workdir = "",
          const std::vector<std::string> &lead = {}, const std::vector<std::string> &extra_env = {});
};

// Waits until text appears in the folder's test log.
bool log_shows(const ProgramFolder &folder, const std::string &text, int limit_ms = 30000);

}  // namespace zk::test

#endif
