// The key generation run in the progress window, with real gpg 2.2 and
// 1.4: the fingerprint of the new secret key, the window's text, when the
// worker ends the window itself and when it leaves it to the user, the
// close box and Cancel during generation, and the refusals.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/modal_driver.h"
#include "support/processes.h"
#include "support/trace_boxes.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using zk::test::cmdline_of;
using zk::test::Gpg;
using zk::test::GnupgHome;

constexpr char kName[] = "Genkey Run";
constexpr char kEmail[] = "genkey-run@example.org";
constexpr char kComment[] = "テスト";  // UTF-8, as the dialog passes it
constexpr char kPassphrase[] = "genkey-run-secret";
// The characters gpg writes as PROGRESS marks while it looks for primes.
constexpr char kProgressMarks[] = ".+-<>^X!*";

// ---- the window, seen from inside its modal loop --------------------------

using zk::test::ModalWindow;
using zk::test::parent_of;
using zk::test::Handle;

// What a driver saw of the window.
struct Seen {
  bool driven = false;
  bool ended_by_worker = false;  // the window went away without the driver
  std::string text;              // edit 1000 when the driver let go
  pid_t gpg = 0;                 // the published child, when asked for
  std::string gpg_cmdline;       // its command line, arguments joined by blanks
};

// Processes whose command line holds every one of needles (a gpg of this
// test still running, say).
std::vector<pid_t> processes_with(const std::vector<std::string> &needles) {
  std::vector<pid_t> pids;
  for (const zk::test::ProcessCmdline &p : zk::test::command_lines()) {
    std::string cmdline = p.cmdline;
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    bool all = !cmdline.empty();
    for (const std::string &n : needles) all = all && cmdline.find(n) != std::string::npos;
    if (all) pids.push_back(p.pid);
  }
  return pids;
}

// Runs call (which runs the key generation) while driver works the window
// from inside its modal loop.  The driver returns when it has ended the
// window or seen the worker end it.
HRESULT run_driven(const std::function<HRESULT()> &call, Seen &seen,
                   const std::function<void(ModalWindow &, Seen &)> &driver) {
  HRESULT hr = zk::test::run_modal(call, {[&](ModalWindow &w) {
                                     seen.driven = true;
                                     EXPECT_EQ(w.name(), "dialog113");
                                     driver(w, seen);
                                   }}).hr;
  EXPECT_TRUE(seen.driven) << "the window never ran its loop";
  return hr;
}

// Waits for the worker to end the window itself and keeps its last text.
void wait_for_worker_to_end(ModalWindow &w, Seen &seen) {
  ASSERT_TRUE(w.wait_for([&] { return !w.shown(); })) << "the window stayed open:\n" << w.log();
  seen.ended_by_worker = true;
  seen.text = w.log();
}

// Waits until gpg runs for home and has been published (Cancel enabled)
// and notes its process and command line.  Once gpg exists the worker's
// own disabling of Cancel has been carried out (its calls on the window
// wait), so an enabled Cancel is the worker's publication.
void note_gpg(ModalWindow &w, Seen &seen, const std::string &home) {
  std::vector<pid_t> gpgs;
  ASSERT_TRUE(w.wait_for([&] {
    // Only our own child: gpg forks itself to start its agent, and for a
    // moment that fork carries the same command line.
    gpgs = processes_with({"--gen-key", home});
    std::erase_if(gpgs, [](pid_t pid) { return parent_of(pid) != ::getpid(); });
    return !gpgs.empty() && w.enabled("cancel");
  }));
  ASSERT_EQ(gpgs.size(), 1u);
  seen.gpg = gpgs[0];
  seen.gpg_cmdline = cmdline_of(seen.gpg);
}

// ---- the engine handle for a home ------------------------------------------

struct Fpr {
  char *p = nullptr;
  ~Fpr() { zelkorw_free(p); }
};

std::string secret_listing(const GnupgHome &home) {
  auto r = home.gpg({"--with-colons", "--with-fingerprint", "--list-secret-keys"});
  return r.out;
}

bool is_fingerprint(const char *s) {
  if (!s || std::strlen(s) != 40) return false;
  for (const char *c = s; *c; ++c)
    if (!std::isxdigit(static_cast<unsigned char>(*c))) return false;
  return true;
}

class GenkeyRunTest : public ::testing::TestWithParam<Gpg> {};

// ---- a real generation ------------------------------------------------------

// The worker ends the window once gpg is done; the new secret key is in
// the home under the fingerprint returned, with the user ID asked for.
// gpg 2 gets a passphrase (the key comes out protected), gpg 1.4 none.
TEST_P(GenkeyRunTest, CreatesTheKeyAndReturnsItsFingerprint) {
  zk::test::TraceBoxes boxes;
  GnupgHome home(GetParam());
  const char *passphrase = GetParam() == Gpg::v2 ? kPassphrase : nullptr;
  Handle handle(home.program(), home.path());
  ASSERT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
  Fpr fpr;
  Seen seen;
  HRESULT hr = run_driven(
      [&] {
        return zelkorw_genkey(handle.h, nullptr, nullptr, nullptr, kName, kEmail, kComment, passphrase, &fpr.p);
      },
      seen, wait_for_worker_to_end);
  EXPECT_EQ(hr, 0);
  EXPECT_EQ(boxes.count(), 0u);
  ASSERT_TRUE(is_fingerprint(fpr.p)) << (fpr.p ? fpr.p : "(null)");

  // "Key Created.", the fingerprint, and before them only progress marks.
  const std::string tail = std::string("Key Created.\n") + fpr.p + "\n";
  ASSERT_GE(seen.text.size(), tail.size()) << seen.text;
  EXPECT_EQ(seen.text.substr(seen.text.size() - tail.size()), tail);
  std::string marks = seen.text.substr(0, seen.text.size() - tail.size());
  EXPECT_EQ(marks.find_first_not_of(kProgressMarks), std::string::npos) << marks;
  if (GetParam() == Gpg::v1) {
    EXPECT_FALSE(marks.empty()) << "gpg 1.4 reports its prime search";
  }

  const std::string listing = secret_listing(home);
  EXPECT_NE(listing.find(std::string(":") + fpr.p + ":"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Genkey Run (テスト) <genkey-run@example.org>"),
            std::string::npos)
      << listing;

  // The engine finds the key as the user's own, locked by its passphrase.
  Handle again(home.program(), home.path());
  ASSERT_NE(zelkorw_getMyFpr(again.h), nullptr);
  EXPECT_STREQ(zelkorw_getMyFpr(again.h), fpr.p);
  EXPECT_EQ(zelkorw_fNeedPassphrase(again.h), passphrase ? 1 : 0);
}

// The handle's expiry for new keys reaches gpg: an outside listing shows
// the primary key expiring a year (365 days) from now.
TEST_P(GenkeyRunTest, TheHandlesExpiryIsTheNewKeys) {
  zk::test::TraceBoxes boxes;
  GnupgHome home(GetParam());
  const char *passphrase = GetParam() == Gpg::v2 ? kPassphrase : nullptr;
  Handle handle(home.program(), home.path());
  EXPECT_STREQ(zelkorw_getKeyExpiry(handle.h), "");
  ASSERT_EQ(zelkorw_setKeyExpiry(handle.h, "1y"), 0);
  EXPECT_STREQ(zelkorw_getKeyExpiry(handle.h), "1y");
  const int64_t before = static_cast<int64_t>(time(nullptr));
  Fpr fpr;
  Seen seen;
  HRESULT hr = run_driven(
      [&] {
        return zelkorw_genkey(handle.h, nullptr, nullptr, nullptr, kName, kEmail, kComment, passphrase, &fpr.p);
      },
      seen, wait_for_worker_to_end);
  ASSERT_EQ(hr, 0);
  ASSERT_TRUE(is_fingerprint(fpr.p));
  auto r = home.gpg({"--with-colons", "--fixed-list-mode", "--list-keys", fpr.p});
  ASSERT_TRUE(r.ok()) << r.describe();
  const size_t pub = r.out.find("pub:");
  ASSERT_NE(pub, std::string::npos) << r.out;
  std::vector<std::string> f;
  std::istringstream record(r.out.substr(pub, r.out.find('\n', pub) - pub));
  for (std::string field; std::getline(record, field, ':');) f.push_back(field);
  ASSERT_GE(f.size(), 7u) << r.out;
  ASSERT_FALSE(f[6].empty()) << r.out;
  EXPECT_GE(std::stoll(f[6]), before + 364 * 86400LL) << r.out;
  EXPECT_LE(std::stoll(f[6]), before + 367 * 86400LL) << r.out;
}

// ---- the close box and Cancel during the generation ------------------------

enum class Stop { close_box, cancel };

struct StopCase {
  const char *what;
  Gpg version;
  Stop stop;
  HRESULT status;
};

// gpg is ended; nothing of it is left running, no fingerprint comes back,
// no key is made, and the passphrase was on no command line.  After the
// close box the run returns the window's cancel; after Cancel the worker
// ends the window itself and the run returns 0.
TEST(GenkeyRunStop, StoppedGenerationLeavesNoGpgAndNoFingerprint) {
  const StopCase cases[] = {
      {"close box, gpg 2", Gpg::v2, Stop::close_box, ZK_E_CANCELLED},
      {"close box, gpg 1.4 while it reports progress", Gpg::v1, Stop::close_box, ZK_E_CANCELLED},
      {"Cancel, gpg 1.4 while it reports progress", Gpg::v1, Stop::cancel, 0},
  };
  for (const StopCase &c : cases) {
    SCOPED_TRACE(c.what);
    zk::test::TraceBoxes boxes;
    GnupgHome home(c.version);
    Handle handle(home.program(), home.path());
    char marker = 0;
    Fpr fpr;
    fpr.p = &marker;  // the run sets it to null first
    Seen seen;
    HRESULT hr = run_driven(
        [&] {
          return zelkorw_genkey(handle.h, nullptr, nullptr, nullptr, kName, kEmail, nullptr, kPassphrase,
                                &fpr.p);
        },
        seen,
        [&](ModalWindow &w, Seen &s) {
          note_gpg(w, s, home.path());
          if (c.version == Gpg::v1) {
            // gpg 1.4 writes its first progress mark once it is generating.
            ASSERT_TRUE(w.wait_for([&] { return !w.log().empty(); }));
          } else {
            // gpg 2 reports nothing before the key: give it time to begin.
            w.pause(200ms);
          }
          ASSERT_TRUE(w.shown()) << "the generation ended before it could be stopped:\n" << w.log();
          if (c.stop == Stop::close_box) {
            w.close_box();
            s.text = w.log();
          } else {
            w.press("cancel");
            wait_for_worker_to_end(w, s);
          }
        });
    if (fpr.p == &marker) fpr.p = nullptr;  // not ours to free
    EXPECT_EQ(hr, c.status);
    EXPECT_EQ(fpr.p, nullptr);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(seen.text.find("Key Created."), std::string::npos) << seen.text;
    EXPECT_EQ(seen.text.find_first_not_of(kProgressMarks), std::string::npos) << seen.text;

    ASSERT_GT(seen.gpg, 0);
    EXPECT_NE(seen.gpg_cmdline.find("--gen-key"), std::string::npos) << seen.gpg_cmdline;
    EXPECT_EQ(seen.gpg_cmdline.find(kPassphrase), std::string::npos) << seen.gpg_cmdline;
    EXPECT_EQ(::kill(seen.gpg, 0), -1) << "gpg is gone and reaped";
    EXPECT_TRUE(processes_with({"--gen-key", home.path()}).empty());
    EXPECT_EQ(secret_listing(home).find("sec:"), std::string::npos) << "no key was made";
  }
}

// ---- gpg fails --------------------------------------------------------------

struct FailCase {
  const char *what;
  bool missing_gpg;       // the handle names a gpg that does not exist
  const char *shown;      // edit 1000 when the worker is done
  bool traced;            // a failure of the run's own (a box)
};

// The window stays open with its text, read-only, OK enabled and Cancel
// disabled; after OK the run returns 0 and no fingerprint.
TEST(GenkeyRunFail, FailedGenerationLeavesTheWindowToTheUser) {
  const FailCase cases[] = {
      {"gpg reports KEY_NOT_CREATED (its home folder is missing)", false, "Key Not Created.\n", false},
      // A run that fails after the checks still ends with the closing line.
      {"gpg cannot be started", true, "Key Not Created.\n", true},
  };
  for (const FailCase &c : cases) {
    SCOPED_TRACE(c.what);
    zk::test::TraceBoxes boxes;
    GnupgHome home;
    const std::string missing_home = home.path() + "/missing";
    const std::string gpg = c.missing_gpg ? home.path() + "/no-such-gpg" : home.program();
    Handle handle(gpg, missing_home);
    Fpr fpr;
    Seen seen;
    HRESULT hr = run_driven(
        [&] {
          return zelkorw_genkey(handle.h, nullptr, nullptr, nullptr, kName, kEmail, kComment, nullptr, &fpr.p);
        },
        seen,
        [&](ModalWindow &w, Seen &s) {
          ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
          // The worker is done and leaves the window as it is.
          w.pause(100ms);
          ASSERT_TRUE(w.shown());
          s.text = w.log();
          EXPECT_TRUE(w.find("edit1000")->property("readOnly").toBool());
          w.press("ok");
        });
    EXPECT_EQ(hr, 0);
    EXPECT_EQ(fpr.p, nullptr);
    EXPECT_EQ(seen.text, c.shown);
    EXPECT_EQ(boxes.count() > 0, c.traced) << boxes.count();
    EXPECT_TRUE(processes_with({"--gen-key", home.path()}).empty());
  }
}

// ---- refusals ----------------------------------------------------------------

TEST(GenkeyRunRefusal, NoHandleOrNoWindowThread) {
  zk::test::TraceBoxes boxes;
  char marker = 0;
  char *fpr = &marker;
  EXPECT_EQ(zelkorw_genkey(nullptr, nullptr, nullptr, nullptr, kName, kEmail, nullptr, nullptr, &fpr),
            ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(fpr, nullptr) << "the out pointer is cleared first";
  EXPECT_GE(boxes.count(), 1u);

  // Off the window's thread no window can be made: -1, and no gpg starts.
  GnupgHome home;
  Handle handle(home.program(), home.path());
  HRESULT from_thread = 0;
  fpr = &marker;
  std::thread([&] {
    from_thread = zelkorw_genkey(handle.h, nullptr, nullptr, nullptr, kName, kEmail, nullptr, nullptr, &fpr);
  }).join();
  EXPECT_EQ(from_thread, -1);
  EXPECT_EQ(fpr, nullptr);
  EXPECT_TRUE(processes_with({"--gen-key", home.path()}).empty());
}

// The run needs no registration by its caller: the worker is in the
// window's table once the library is loaded.
TEST(GenkeyRunRefusal, WorkerIsRegisteredWithTheLibrary) {
  progress_worker_fn current = nullptr;
  ASSERT_EQ(zelkorw_progress_register_worker(ZK_PM_GENKEY, nullptr, &current), 0);
  EXPECT_NE(current, nullptr);
  zelkorw_progress_register_worker(ZK_PM_GENKEY, current, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Gpg, GenkeyRunTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         ::testing::PrintToStringParamName());

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
