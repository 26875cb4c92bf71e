// Outputs that never destroy what was there: every member that writes a
// file, run onto an existing output that fails, is cancelled or is closed
// with the close box, leaves that output byte for byte and mode for mode
// (the same file, not a copy) and no part file beside it; run to success
// it replaces the output and keeps its mode.  Regression tests of the
// fault that a failed, cancelled or closed encryption had already emptied
// the chosen file, and that key export of an absent key reported "Key
// Exported" over an empty file.  Real gpg 2.2, bsdtar and 7-Zip behind the
// real progress window, driven offscreen.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/modal_driver.h"
#include "support/op_helpers.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::child_running;
using zk::test::ends_with;
using zk::test::ModalRun;
using zk::test::random_bytes;
using zk::test::StringList;
using zk::test::ModalWindow;
using zk::test::read_file;
using zk::test::Step;
using zk::test::TempDir;
using zk::test::close_engine;
using zk::test::open_engine;
using zk::test::kTar;
using zk::test::kSevenZip;

constexpr char kPrecious[] = "precious contents\n";
constexpr mode_t kMode = 0640;

// The names in folder that are part files.
std::vector<std::string> part_files(const std::string &folder) {
  std::vector<std::string> out;
  DIR *d = opendir(folder.c_str());
  while (struct dirent *e = d ? readdir(d) : nullptr)
    if (std::strstr(e->d_name, ".corvella-part-")) out.emplace_back(e->d_name);
  if (d) closedir(d);
  return out;
}

// ---- the members ------------------------------------------------------------

// What a member is given: an input that makes its child fail, a small one,
// or a big one that keeps the child busy.
enum class Input { failing, small, big };
enum class End { success, failing_child, cancel, close_box };

struct Env;
struct Member {
  const char *name;
  std::function<HRESULT(Env &, const std::string &out, Input)> call;
  const char *success;  // closing lines
  const char *failure;
  bool can_fail;       // a failing child can be had
  bool can_interrupt;  // the child runs long enough for Cancel and the close box
};

// Inputs shared by the whole program.
struct Inputs {
  TempDir dir{"zk-outputs-in-"};
  std::string small, sparse, armoured;
};
Inputs *g_in = nullptr;

struct Env {
  zelkorw_handle *h;
  std::string own;
};

std::vector<Member> members() {
  auto input = [](Input i) { return i == Input::big ? g_in->sparse : g_in->small; };
  auto files = [](Input i) {
    return i == Input::failing ? std::vector<std::string>{"small.txt", "not-there"}
           : i == Input::big   ? std::vector<std::string>{"big1", "big2", "big3"}
                               : std::vector<std::string>{"small.txt"};
  };
  auto sevenzip = [files](int mode) {
    return [files, mode](Env &e, const std::string &out, Input i) {
      StringList names(i == Input::big ? std::vector<std::string>{"sparse.bin"} : files(i));
      return zelkorw_7zencrypt(e.h, nullptr, g_in->dir.path().c_str(), names.list, out.c_str(), "pw", mode);
    };
  };
  return {
      {"encrypt",
       [input](Env &e, const std::string &out, Input i) {
         StringList to({i == Input::failing ? std::string(40, '0') : e.own});
         return zelkorw_encrypt(e.h, nullptr, nullptr, nullptr, input(i).c_str(), out.c_str(), to.list, nullptr, 0, 0);
       },
       "Encryption Completed\n", "Encryption Failed\n", true, true},
      {"tarencrypt",
       [files](Env &e, const std::string &out, Input i) {
         StringList names(files(i)), to({e.own});
         return zelkorw_tarencrypt(e.h, nullptr, nullptr, nullptr, g_in->dir.path().c_str(), names.list, out.c_str(),
                                   to.list, nullptr, 0, 0);
       },
       "Encryption Completed\n", "Tar Archive Failed\n", true, true},
      {"detach_sign",
       [input](Env &e, const std::string &out, Input i) {
         if (i != Input::failing)
           return zelkorw_detach_sign(e.h, nullptr, nullptr, nullptr, input(i).c_str(), out.c_str(), nullptr, 1);
         // A home without a secret key: gpg has nothing to sign with.
         GnupgHome empty;
         zelkorw_handle *h = nullptr;
         zelkorw_initialize(&h, empty.program().c_str(), empty.path().c_str(), nullptr);
         HRESULT hr = zelkorw_detach_sign(h, nullptr, nullptr, nullptr, g_in->small.c_str(), out.c_str(), nullptr, 1);
         zelkorw_release(&h);
         empty.kill_agent();
         return hr;
       },
       "Signature File Created\n", "Sign Process Failed\n", true, true},
      {"enarmor",
       [input](Env &e, const std::string &out, Input i) {
         return zelkorw_armor(e.h, nullptr, input(i).c_str(), out.c_str(), 1);
       },
       "Ascii Armored\n", "Ascii Armor Failed\n", false, true},
      {"dearmor",
       [](Env &e, const std::string &out, Input i) {
         return zelkorw_armor(e.h, nullptr, (i == Input::failing ? g_in->small : g_in->armoured).c_str(), out.c_str(),
                              0);
       },
       "Ascii DeArmored\n", "Ascii DeArmor Failed\n", true, false},
      {"7z", sevenzip(ZELKOR_7Z_7Z), "Encryption Completed\n", "Encryption Failed\n", true, true},
      {"zip", sevenzip(ZELKOR_7Z_ZIP), "Encryption Completed\n", "Encryption Failed\n", true, true},
      {"sfx", sevenzip(ZELKOR_7Z_SFX), "Encryption Completed\n", "Encryption Failed\n", true, true},
      {"tar",
       [files](Env &e, const std::string &out, Input i) {
         StringList names(files(i));
         return zelkorw_tar(e.h, nullptr, g_in->dir.path().c_str(), names.list, out.c_str(), 1);
       },
       "Tar Archive Completed\n", "Tar Archive Failed\n", true, true},
      // gpg ends with 0 for a key it does not have, writing nothing.
      {"export",
       [](Env &e, const std::string &out, Input i) {
         const std::string key = i == Input::failing ? std::string(40, 'A') : e.own;
         return zelkorw_export(e.h, nullptr, nullptr, nullptr, key.c_str(), out.c_str(), 1);
       },
       "Key Exported\n", "Key Export Process Failed\n", true, false},
  };
}

const char *name_of(End e) {
  switch (e) {
    case End::success: return "success";
    case End::failing_child: return "failing_child";
    case End::cancel: return "cancel";
    case End::close_box: return "close_box";
  }
  return "?";
}

// Cancel or the close box once the child Cancel stops is running and
// published: the worker disables Cancel before it starts any child, so
// Cancel enabled while a child runs means published.
Step step_for(End end) {
  if (end == End::success || end == End::failing_child) return zk::test::press_ok_when_done();
  return [end](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return child_running() && w.enabled("cancel"); }));
    if (end == End::close_box) return w.close_box();
    w.press("cancel");
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    w.press("ok");
  };
}

class OutputsTest : public ::testing::TestWithParam<std::tuple<int, End>> {
 protected:
  static void SetUpTestSuite() {
    g_in = new Inputs;
    g_in->small = g_in->dir.write("small.txt", "a few words\n");
    // A big file of zeros that takes no room: the children read it a while.
    g_in->sparse = g_in->dir.file("sparse.bin");
    int fd = open(g_in->sparse.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(1) << 30), 0);
    close(fd);
    for (int i = 1; i <= 3; ++i) g_in->dir.write("big" + std::to_string(i), random_bytes(32 << 20, i));
    GnupgHome home;
    g_in->armoured = g_in->dir.file("small.asc");
    auto r = home.gpg({"--yes", "-o", g_in->armoured, "--enarmor", g_in->small});
    ASSERT_TRUE(r.ok()) << r.describe();
  }
  static void TearDownTestSuite() {
    delete g_in;
    g_in = nullptr;
  }

  void SetUp() override {
    home_.import_secret(Key::own);
    ASSERT_NO_FATAL_FAILURE(open_engine(&h_, home_));
    ResetDebugError();
  }
  void TearDown() override {
    close_engine(&h_, home_);
  }

  GnupgHome home_;
  TempDir dir_{"zk-outputs-"};
  zelkorw_handle *h_ = nullptr;
};

TEST_P(OutputsTest, AnExistingOutputIsReplacedOnlyBySuccess) {
  const auto [index, end] = GetParam();
  const Member member = members()[size_t(index)];
  zk::test::MessageBoxes boxes;

  const std::string out = dir_.write("out.dat", kPrecious);
  ASSERT_EQ(chmod(out.c_str(), kMode), 0);
  struct stat before;
  ASSERT_EQ(stat(out.c_str(), &before), 0);

  Env env{h_, FixtureKeys::get().own().fingerprint};
  const Input input = end == End::failing_child ? Input::failing : end == End::success ? Input::small : Input::big;
  ModalRun run = zk::test::run_modal([&] { return member.call(env, out, input); }, {step_for(end)});

  EXPECT_EQ(run.hr, end == End::close_box ? ZK_E_CANCELLED : 0);
  struct stat after;
  ASSERT_EQ(stat(out.c_str(), &after), 0) << "the output is still there";
  // A self-extracting archive that succeeded is a program: it may also be
  // run by whoever may read it.
  const bool program = end == End::success && std::string(member.name) == "sfx";
  EXPECT_EQ(after.st_mode & 07777, program ? kMode | ((kMode & 0444) >> 2) : kMode) << "mode for mode";
  if (end == End::success) {
    EXPECT_TRUE(ends_with(run.log, member.success)) << run.log;
    EXPECT_NE(read_file(out), kPrecious) << "replaced by the result";
  } else {
    if (end != End::close_box) {
      EXPECT_TRUE(ends_with(run.log, member.failure)) << run.log;
    }
    EXPECT_EQ(read_file(out), kPrecious) << "byte for byte";
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, never replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "never written";
  }
  EXPECT_EQ(part_files(dir_.path()), std::vector<std::string>{}) << "no part file remains";
  EXPECT_EQ(boxes.count(), 0u);
}

// Every member with every end it can have: some children give no failure
// to provoke (--enarmor) or end before Cancel could reach them (export,
// --dearmor of a small file).
std::vector<std::tuple<int, End>> cases() {
  std::vector<std::tuple<int, End>> out;
  const std::vector<Member> all = members();
  for (int i = 0; i < int(all.size()); ++i) {
    out.emplace_back(i, End::success);
    if (all[size_t(i)].can_fail) out.emplace_back(i, End::failing_child);
    if (all[size_t(i)].can_interrupt) {
      out.emplace_back(i, End::cancel);
      out.emplace_back(i, End::close_box);
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Members, OutputsTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<OutputsTest::ParamType> &info) {
                           return std::string(members()[size_t(std::get<0>(info.param))].name) + "_" +
                                  name_of(std::get<1>(info.param));
                         });

// ---- the part file's name and the chosen path -------------------------------

class OutputPathTest : public OutputsTest {};

// 7-Zip adds an extension to an archive name without one; the part file's
// name has its own, and the archive lands under the very name chosen.  The
// self-extracting archive is a program that extracts itself.
TEST_F(OutputPathTest, SevenZipWritesTheChosenNameAndTheSfxRuns) {
  StringList names({"small.txt"});
  const std::string plain = dir_.file("archive");
  ModalRun run = zk::test::run_modal([&] {
    return zelkorw_7zencrypt(h_, nullptr, g_in->dir.path().c_str(), names.list, plain.c_str(), nullptr,
                             ZELKOR_7Z_7Z_PLAIN);
  });
  EXPECT_EQ(run.log, "Encryption Completed\n");
  EXPECT_TRUE(zk::test::file_exists(plain));
  EXPECT_FALSE(zk::test::file_exists(plain + ".7z"));

  const std::string sfx = dir_.file("self.run");
  run = zk::test::run_modal(
      [&] { return zelkorw_encryptsfx(h_, nullptr, g_in->dir.path().c_str(), names.list, sfx.c_str(), "pw"); });
  EXPECT_EQ(run.log, "Encryption Completed\n");
  struct stat made {};
  ASSERT_EQ(stat(sfx.c_str(), &made), 0);
  EXPECT_TRUE(made.st_mode & S_IXUSR) << "a program the user can run";
  TempDir where("zk-outputs-sfx-");
  zk::test::RunOptions in_where;
  in_where.workdir = where.path();
  auto r = zk::test::run({sfx, "x", "-ppw", "-y"}, in_where);
  EXPECT_TRUE(r.ok()) << r.describe();
  EXPECT_EQ(read_file(where.file("small.txt")), "a few words\n");
  EXPECT_EQ(part_files(dir_.path()), std::vector<std::string>{});
}

// A relative archive path is taken from the base folder, where 7-Zip runs.
TEST_F(OutputPathTest, SevenZipRelativeArchiveLandsInTheBaseFolder) {
  TempDir base("zk-outputs-base-");
  base.write("f.txt", "f\n");
  StringList names({"f.txt"});
  ModalRun run = zk::test::run_modal(
      [&] { return zelkorw_zipencrypt(h_, nullptr, base.path().c_str(), names.list, "rel.zip", nullptr); });
  EXPECT_EQ(run.log, "Encryption Completed\n");
  EXPECT_TRUE(zk::test::file_exists(base.file("rel.zip")));
  EXPECT_EQ(part_files(base.path()), std::vector<std::string>{});
}

// ---- closing lines that tell what was written --------------------------------

class VerdictTest : public OutputsTest {};

// Regression: bsdtar refused an entry ("../f": the path contains ".."),
// nothing was moved into the folder, and the window still ended with
// "Decryption Completed".
TEST_F(VerdictTest, RefusedEntriesEndWithTheFailureLine) {
  TempDir tree("zk-outputs-tree-");
  tree.write("good.txt", "good\n");
  tree.write("f", "escaping\n");
  const std::string tarfile = dir_.file("entry_leaving_the_folder_by_dot_dot.tar");
  ASSERT_TRUE(zk::test::run({kTar, "-cf", tarfile, "-C", tree.path(), "-s", ",^f$,../f,", "good.txt", "f"}).ok());
  const std::string enc = tarfile + ".gpg";
  auto r = home_.gpg({"--yes", "--always-trust", "-o", enc, "-e", "-r", FixtureKeys::get().own().fingerprint, tarfile});
  ASSERT_TRUE(r.ok()) << r.describe();
  const std::string nothing = "Nothing was written: the data could not be verified.\n";

  TempDir dest("zk-outputs-dest-");
  ModalRun run = zk::test::run_modal(
      [&] { return zelkorw_decrypttar(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), dest.path().c_str(), 1); });
  EXPECT_EQ(run.hr, 0);
  EXPECT_NE(run.log.find("extracting good.txt"), std::string::npos) << run.log;
  EXPECT_TRUE(ends_with(run.log, nothing + "Decryption Failed\n")) << run.log;
  EXPECT_FALSE(zk::test::file_exists(dest.file("good.txt")));

  // untar has no closing line; it says that nothing was written.
  run = zk::test::run_modal(
      [&] { return zelkorw_untar(h_, nullptr, tarfile.c_str(), dest.path().c_str(), 0, 1); });
  EXPECT_TRUE(ends_with(run.log, nothing)) << run.log;
  EXPECT_FALSE(zk::test::file_exists(dest.file("good.txt")));
  EXPECT_FALSE(zk::test::file_exists(dir_.file("f")));
}

// Regression: gpg ends with 0 for a key it does not have and writes
// nothing; the window said "Key Exported" over an empty file.  gpg 2
// reports what it exported in status lines, gpg 1.4 does not.
TEST(ExportVerdict, KeyExportedOnlyWhenAKeyWasWritten) {
  for (zk::test::Gpg version : {zk::test::Gpg::v2, zk::test::Gpg::v1}) {
    SCOPED_TRACE(::testing::PrintToString(version));
    GnupgHome home(version);
    home.import_public(Key::own);
    zelkorw_handle *h = nullptr;
    ASSERT_EQ(zelkorw_initialize(&h, home.program().c_str(), home.path().c_str(), nullptr), 0);
    TempDir dir("zk-outputs-export-");
    struct Row {
      std::string key;
      bool written;
    } rows[] = {{FixtureKeys::get().own().fingerprint, true}, {std::string(40, 'A'), false}, {"nobody@nowhere", false}};
    for (const Row &row : rows) {
      SCOPED_TRACE(row.key);
      const std::string out = dir.file("key.asc");
      ::unlink(out.c_str());
      ModalRun run =
          zk::test::run_modal([&] { return zelkorw_export(h, nullptr, nullptr, nullptr, row.key.c_str(), out.c_str(), 1); });
      int succeeded = -1;
      EXPECT_EQ(zelkorw_ops_take_outcome(&succeeded, nullptr), 0);
      EXPECT_EQ(succeeded, row.written ? 1 : 0);
      EXPECT_TRUE(ends_with(run.log, row.written ? "Key Exported\n" : "Key Export Process Failed\n")) << run.log;
      EXPECT_EQ(zk::test::file_exists(out), row.written);
      if (row.written) {
        EXPECT_EQ(read_file(out).rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0), 0u);
      }
      EXPECT_EQ(part_files(dir.path()), std::vector<std::string>{});
    }
    zelkorw_release(&h);
    home.kill_agent();
  }
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
