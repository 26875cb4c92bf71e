// What came of an operation, beyond the window's status: for an encrypt, a
// decrypt and a tar pipeline, each ended by success, a failing child,
// Cancel and the close box, the status, whether the deciding child
// succeeded with its result in place, and its gpg status lines, as the
// members' entries give them (zelkorw_ops_take_outcome).  Real gpg 2.2 and
// bsdtar behind the real progress window, driven offscreen.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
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
using zk::test::Step;
using zk::test::TempDir;
using zk::test::close_engine;
using zk::test::open_engine;
using zk::test::kTar;
using zk::test::kSevenZip;
using zk::test::Archivers;


// What zelkorw_ops_take_outcome gives.
struct Taken {
  HRESULT status = 1;
  int succeeded = -1;
  std::vector<std::string> lines;
  bool has(const std::string &keyword) const {
    for (const std::string &l : lines)
      if (l.rfind("[GNUPG:] " + keyword, 0) == 0) return true;
    return false;
  }
};

Taken take_outcome() {
  Taken t;
  stringlist *lines = nullptr;
  t.status = zelkorw_ops_take_outcome(&t.succeeded, &lines);
  for (stringlist_node *n = lines ? stringlist_get_head(lines) : nullptr; n; n = stringlist_get_next(n))
    t.lines.emplace_back(stringlist_get_string(n));
  stringlist_release(&lines);
  return t;
}

// ---- the cases --------------------------------------------------------------

enum class Member { encrypt, decrypt, tarencrypt };
enum class End { success, failing_child, cancel, close_box };

const char *name_of(Member m) {
  switch (m) {
    case Member::encrypt: return "encrypt";
    case Member::decrypt: return "decrypt";
    case Member::tarencrypt: return "tarencrypt";
  }
  return "?";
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

// The steps for the window: OK when done, or Cancel or the close box once
// the child Cancel stops runs and is published (Cancel is enabled while
// the window starts, disabled by the worker, enabled again once the child
// runs); for the tar pipeline once bsdtar has begun.
Step step_for(End end, Member member) {
  if (end == End::success || end == End::failing_child) return zk::test::press_ok_when_done();
  return [end, member](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] {
      if (member == Member::tarencrypt) return w.enabled("cancel") && w.log().find("adding big1") != std::string::npos;
      return child_running("gpg") && w.enabled("cancel");
    }));
    if (end == End::close_box) return w.close_box();
    w.press("cancel");
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    w.press("ok");
  };
}

// Inputs shared by the whole program: small and big random files, and
// their encryptions to the own key.
struct Inputs {
  TempDir dir{"zk-outcome-in-"};
  std::string small, big, small_gpg, big_gpg, garbage;
};
Inputs *g_inputs = nullptr;

class OutcomeTest : public ::testing::TestWithParam<std::tuple<Member, End>> {
 protected:
  static void SetUpTestSuite() {
    g_inputs = new Inputs;
    Inputs &in = *g_inputs;
    in.small = in.dir.write("small.txt", "a few words\n");
    in.big = in.dir.write("big1", random_bytes(48 << 20, 1));
    in.dir.write("big2", random_bytes(48 << 20, 2));
    in.garbage = in.dir.write("garbage.gpg", "this is no OpenPGP data\n");
    GnupgHome home;
    home.import_public(Key::own);
    for (auto [plain, enc] : {std::pair{&in.small, &in.small_gpg}, std::pair{&in.big, &in.big_gpg}}) {
      *enc = *plain + ".gpg";
      auto r = home.gpg({"--yes", "--always-trust", "-z", "0", "-o", *enc, "-e", "-r",
                         FixtureKeys::get().own().fingerprint, *plain});
      ASSERT_TRUE(r.ok()) << r.describe();
    }
  }
  static void TearDownTestSuite() {
    delete g_inputs;
    g_inputs = nullptr;
  }

  void SetUp() override {
    home_.import_secret(Key::own);
    ASSERT_NO_FATAL_FAILURE(open_engine(&h_, home_, Archivers::tar));
    ResetDebugError();
  }
  void TearDown() override {
    close_engine(&h_, home_);
  }

  // Runs the member for the case; out is the output file it is to write
  // (the folder's "out" file for every member here).
  ModalRun run_case(Member member, End end) {
    const Inputs &in = *g_inputs;
    const bool big = end == End::cancel || end == End::close_box;
    auto to = std::make_shared<StringList>(std::vector<std::string>{
        end == End::failing_child && member == Member::encrypt ? std::string(40, '0')
                                                               : FixtureKeys::get().own().fingerprint});
    std::function<HRESULT()> call;
    switch (member) {
      case Member::encrypt:
        call = [&, big, to] {
          return zelkorw_encrypt(h_, nullptr, nullptr, nullptr, (big ? in.big : in.small).c_str(), out_.c_str(),
                                 to->list, nullptr, 0, 0);
        };
        break;
      case Member::decrypt: {
        const std::string &input = end == End::failing_child ? in.garbage : big ? in.big_gpg : in.small_gpg;
        call = [&, input] {
          return zelkorw_decrypt(h_, nullptr, nullptr, nullptr, nullptr, input.c_str(), out_.c_str());
        };
        break;
      }
      case Member::tarencrypt: {
        auto files = std::make_shared<StringList>(end == End::failing_child ? std::vector<std::string>{"small.txt", "not-there"}
                                                  : big ? std::vector<std::string>{"big1", "big2"}
                                                        : std::vector<std::string>{"small.txt"});
        call = [&, files, to] {
          return zelkorw_tarencrypt(h_, nullptr, nullptr, nullptr, in.dir.path().c_str(), files->list, out_.c_str(),
                                    to->list, nullptr, 0, 0);
        };
        break;
      }
    }
    return zk::test::run_modal(call, {step_for(end, member)});
  }

  GnupgHome home_;
  TempDir dir_{"zk-outcome-"};
  const std::string out_ = dir_.file("out");
  zelkorw_handle *h_ = nullptr;
};

TEST_P(OutcomeTest, TellsTheStatusTheVerdictAndGpgsLines) {
  const auto [member, end] = GetParam();
  zk::test::MessageBoxes boxes;
  ModalRun run = run_case(member, end);
  Taken t = take_outcome();

  const HRESULT want_status = end == End::close_box ? ZK_E_CANCELLED : 0;
  EXPECT_EQ(run.hr, want_status);
  EXPECT_EQ(t.status, want_status) << "the outcome's status is what the member returned";
  EXPECT_EQ(t.succeeded, end == End::success ? 1 : 0) << run.log;
  EXPECT_EQ(zk::test::file_exists(out_), end == End::success) << "the output is in place exactly when it succeeded";

  const char *proof = member == Member::decrypt ? "DECRYPTION_OKAY" : "END_ENCRYPTION";
  if (end == End::success) {
    EXPECT_TRUE(t.has(proof)) << "the deciding gpg job's lines";
  }
  if (end == End::failing_child) {
    EXPECT_FALSE(t.lines.empty()) << "gpg's lines also when the run failed";
    // In the tar pipeline bsdtar fails while gpg still encrypts what came:
    // gpg's lines prove an encryption, yet nothing is in place.
    EXPECT_EQ(t.has(proof), member == Member::tarencrypt);
  }
  if (end == End::success || end == End::failing_child || end == End::cancel) {
    const char *closing = end == End::success ? (member == Member::decrypt ? "Decryption Completed\n" : "Encryption Completed\n")
                          : member == Member::tarencrypt ? "Tar Archive Failed\n"
                          : member == Member::decrypt    ? "Decryption Failed\n"
                                                         : "Encryption Failed\n";
    EXPECT_TRUE(ends_with(run.log, closing)) << run.log;
  }
  EXPECT_EQ(boxes.count(), 0u) << "a child's failure is no failure of the run";

  // Taken once: there is nothing to take a second time.
  int succeeded = 7;
  EXPECT_EQ(zelkorw_ops_take_outcome(&succeeded, nullptr), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(succeeded, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Members, OutcomeTest,
    ::testing::Combine(::testing::Values(Member::encrypt, Member::decrypt, Member::tarencrypt),
                       ::testing::Values(End::success, End::failing_child, End::cancel, End::close_box)),
    [](const ::testing::TestParamInfo<OutcomeTest::ParamType> &info) {
      return std::string(name_of(std::get<0>(info.param))) + "_" + name_of(std::get<1>(info.param));
    });

// ---- members without a gpg verdict, and refusals ----------------------------

class OutcomeOtherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_engine(&h_, home_));
  }
  void TearDown() override {
    close_engine(&h_, home_);
  }
  GnupgHome home_;
  TempDir dir_{"zk-outcome-"};
  zelkorw_handle *h_ = nullptr;
};

// bsdtar and 7-Zip decide alone: the verdict is theirs and no gpg lines
// come with it.
TEST_F(OutcomeOtherTest, ArchiversDecideWithoutStatusLines) {
  dir_.write("t.txt", "t\n");
  StringList files({"t.txt"}), missing({"missing"});
  const std::string tar = dir_.file("t.tar"), zip = dir_.file("t.zip");
  struct Row {
    const char *what;
    std::function<HRESULT()> call;
    int succeeded;
  } rows[] = {
      {"tar", [&] { return zelkorw_tar(h_, nullptr, dir_.path().c_str(), files.list, tar.c_str(), 0); }, 1},
      {"tar of a missing item",
       [&] { return zelkorw_tar(h_, nullptr, dir_.path().c_str(), missing.list, dir_.file("m.tar").c_str(), 0); }, 0},
      {"untar", [&] { return zelkorw_untar(h_, nullptr, tar.c_str(), dir_.path().c_str(), 0, 1); }, 1},
      {"zip", [&] { return zelkorw_zipencrypt(h_, nullptr, dir_.path().c_str(), files.list, zip.c_str(), "pw"); }, 1},
      {"7z extraction with a wrong password",
       [&] { return zelkorw_7zdecrypt(h_, nullptr, "wrong", zip.c_str(), dir_.path().c_str(), 1); }, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ModalRun run = zk::test::run_modal(row.call);
    Taken t = take_outcome();
    EXPECT_EQ(run.hr, 0);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.succeeded, row.succeeded) << run.log;
    EXPECT_TRUE(t.lines.empty());
  }
}

// A member that cannot run leaves its refusal as the outcome, and a taken
// list must start out null.
TEST_F(OutcomeOtherTest, RefusalsAreOutcomesToo) {
  zk::test::MessageBoxes boxes;
  EXPECT_EQ(zelkorw_encrypt(nullptr, nullptr, nullptr, nullptr, "a", "b", nullptr, nullptr, 0, 0), ZK_E_INVALIDARG);
  Taken t = take_outcome();
  EXPECT_EQ(t.status, ZK_E_INVALIDARG);
  EXPECT_EQ(t.succeeded, 0);
  EXPECT_TRUE(t.lines.empty());

  EXPECT_EQ(zelkorw_genkey(nullptr, nullptr, nullptr, nullptr, "n", "e@x", nullptr, nullptr, nullptr),
            ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(take_outcome().status, ZK_E_INVALID_FUNCTION);

  stringlist *lines = nullptr;
  ASSERT_EQ(stringlist_create(&lines), 0);
  EXPECT_EQ(zelkorw_ops_take_outcome(nullptr, &lines), ZK_E_INVALIDARG);
  stringlist_release(&lines);
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
