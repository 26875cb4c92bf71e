// The engine handle against real gpg 2.2 and gpg 1.4: the states after
// initialisation (no home, empty home, unprotected and protected own key,
// a home that is a file), the tool setters, the writers of the dialogs,
// the forwarded key listing and release.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/box_counter.h"
#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/temp_dir.h"
#include "support/strings.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::Gpg;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::TempDir;
using zk::test::Handle;
using zk::test::BoxCounter;
using zk::test::str;

// GoogleTest builds a new object of this class for each test and version, so home_ starts fresh
// and keys imported by one test don't reach another. The fixture keys are shared by reference.
class HandleTest : public ::testing::TestWithParam<Gpg> {
 protected:
  HandleTest() : home_(GetParam()) {}

  // The gpg program comes from home_, but the folder is the caller's choice, so a test can point
  // the engine at a missing path or at a plain file.
  HRESULT init(Handle &handle, const std::string &conf_dir, const char *pubkey_dir = nullptr) {
    handle.h = reinterpret_cast<zelkorw_handle *>(1);  // overwritten in every case
    return zelkorw_initialize(&handle.h, home_.program().c_str(), conf_dir.c_str(), pubkey_dir);
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
};

// One row lists the keys to import and what the handle must then report. A null my_fpr_of means
// that no own key is expected.
struct StateRow {
  const char *what;
  std::vector<Key> secret_keys;  // imported in this order
  const char *my_fpr_of;         // "own", "protected" or null
  int need_passphrase;
};

TEST_P(HandleTest, StateAfterInitialisation) {
  // The last two rows hold the same two keys in opposite order. The key imported first is expected
  // to be the own key, so need_passphrase is 0 in one and 1 in the other.
  const StateRow rows[] = {
      {"empty home", {}, nullptr, 0},
      {"unprotected own key", {Key::own}, "own", 0},
      {"protected own key", {Key::protected_key}, "protected", 1},
      {"unprotected key first", {Key::own, Key::protected_key}, "own", 0},
      {"protected key first", {Key::protected_key, Key::own}, "protected", 1},
  };
  for (const StateRow &row : rows) {
    SCOPED_TRACE(row.what);
    // Each row needs its own home: in a shared one the keys of earlier rows would remain and
    // decide which key comes first.
    GnupgHome home(GetParam());
    for (Key k : row.secret_keys) home.import_secret(k);
    BoxCounter boxes;
    Handle handle;
    ASSERT_EQ(zelkorw_initialize(&handle.h, home.program().c_str(), home.path().c_str(), nullptr), 0);
    ASSERT_NE(handle.h, nullptr);
    if (row.my_fpr_of) {
      // The std::string makes this a comparison of text; == on two const char pointers would
      // compare addresses.
      const auto &key = std::string(row.my_fpr_of) == "own" ? keys_.own() : keys_.protected_key();
      EXPECT_EQ(str(zelkorw_getMyFpr(handle.h)), key.fingerprint);
      EXPECT_EQ(zelkorw_fHasMyKey(handle.h), 1);
    } else {
      EXPECT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
      EXPECT_EQ(zelkorw_fHasMyKey(handle.h), 0);
    }
    EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), row.need_passphrase);
    // Even for a protected key the handle holds no passphrase yet; it reports just that one is
    // needed.
    EXPECT_EQ(zelkorw_getPassphrase(handle.h), nullptr);
    EXPECT_EQ(boxes.boxes, 0);
  }
}

// A folder that does not exist is no error: the call returns 0 and the handle keeps both paths as
// given, with no own key.
TEST_P(HandleTest, MissingHomeGivesHandleWithoutOwnKey) {
  BoxCounter boxes;
  const std::string missing = home_.path() + "/not-yet";
  Handle handle;
  ASSERT_EQ(init(handle, missing, "/keys"), 0);
  ASSERT_NE(handle.h, nullptr);
  EXPECT_EQ(zelkorw_getMyFpr(handle.h), nullptr);
  EXPECT_EQ(zelkorw_fNeedPassphrase(handle.h), 0);
  EXPECT_EQ(zelkorw_fHasMyKey(handle.h), 0);
  EXPECT_EQ(str(zelkorw_getConfDir(handle.h)), missing);
  EXPECT_EQ(str(zelkorw_getPubKeyDir(handle.h)), "/keys");
  EXPECT_EQ(str(zelkorw_getGpgPath(handle.h)), home_.program());
  // Initialisation takes no tool paths, so these three stay null until their setters run.
  EXPECT_EQ(zelkorw_getTarPath(handle.h), nullptr);
  EXPECT_EQ(zelkorw_get7ZipPath(handle.h), nullptr);
  EXPECT_EQ(zelkorw_getNkfPath(handle.h), nullptr);
  EXPECT_EQ(boxes.boxes, 0);
}

TEST_P(HandleTest, HomeThatIsAFileFailsTraced) {
  BoxCounter boxes;
  TempDir dir;
  Handle handle;
  // init presets the handle to 1, so the null below shows that the failing call cleared it. Unlike
  // a null argument, this failure raises one box.
  EXPECT_EQ(init(handle, dir.write("conf", "a file\n")), ZK_E_INVALID_DATA);
  EXPECT_EQ(handle.h, nullptr);
  EXPECT_EQ(boxes.boxes, 1);
}

TEST_P(HandleTest, MissingGpgOrHomeIsRefusedUntraced) {
  BoxCounter boxes;
  zelkorw_handle *h = reinterpret_cast<zelkorw_handle *>(1);
  EXPECT_EQ(zelkorw_initialize(&h, nullptr, home_.path().c_str(), nullptr), ZK_E_INVALID_DATA);
  EXPECT_EQ(h, nullptr);
  // Set to non-null again, because the first refusal left null and the second check would
  // otherwise prove nothing.
  h = reinterpret_cast<zelkorw_handle *>(1);
  EXPECT_EQ(zelkorw_initialize(&h, home_.program().c_str(), nullptr, nullptr), ZK_E_INVALID_DATA);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(boxes.boxes, 0);
}

TEST_P(HandleTest, ListingUsesTheHandlesGpgAndHome) {
  home_.import_secret(Key::own);
  home_.import_public(Key::correspondent);
  Handle handle;
  ASSERT_EQ(init(handle, home_.path()), 0);
  stringlist *out = nullptr;
  ASSERT_EQ(stringlist_create(&out), 0);
  // The last argument selects the listing: 0 gives both keys, 1 just the one with a secret part.
  EXPECT_EQ(zelkorw_listkeys(handle.h, nullptr, nullptr, 0, 0, out), 0);
  EXPECT_EQ(stringlist_get_len(out), 2);
  // The list is not emptied between the calls: 2 entries plus 1 make 3, so the secret key's entry
  // is at index 2.
  EXPECT_EQ(zelkorw_listkeys(handle.h, nullptr, nullptr, 0, 1, out), 0);
  ASSERT_EQ(stringlist_get_len(out), 3);
  const char **table = stringlist_get_table(out);
  EXPECT_EQ(std::string(table[2]), keys_.own().fingerprint + ":" + keys_.own().user_ids[0]);
  // Released last, since the table read above comes from this list.
  stringlist_release(&out);
}

INSTANTIATE_TEST_SUITE_P(Dialects, HandleTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         ::testing::PrintToStringParamName());

// ---- without gpg runs -----------------------------------------------------

// A handle on a home that does not exist: nothing runs gpg.
struct Bare : Handle {
  TempDir dir;
  Bare() {
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor. The folder "none" is never created under dir.
    EXPECT_EQ(zelkorw_initialize(&h, "/nonexistent/gpg", (dir.path() + "/none").c_str(), nullptr), 0);
  }
};

TEST(HandleTools, SettersCopyAndNullChangesNothing) {
  Bare b;
  using Setter = HRESULT (*)(zelkorw_handle *, const char *);
  using Getter = const char *(*)(const zelkorw_handle *);
  // Pairing each setter with its getter lets one sequence of checks serve all three tools.
  struct Row {
    const char *what;
    Setter set;
    Getter get;
  } rows[] = {{"bsdtar", zelkorw_initialize_tar, zelkorw_getTarPath},
              {"7-Zip", zelkorw_initialize_7Zip, zelkorw_get7ZipPath},
              {"nkf", zelkorw_initialize_nkf, zelkorw_getNkfPath}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.set(b.h, nullptr), 0);
    EXPECT_EQ(row.get(b.h), nullptr);
    std::string path = std::string("/opt/") + row.what;
    EXPECT_EQ(row.set(b.h, path.c_str()), 0);
    // For bsdtar the caller's string becomes "/Xpt/bsdtar", while the getter must still give
    // "/opt/bsdtar".
    path[1] = 'X';  // the handle keeps its own copy
    EXPECT_EQ(str(row.get(b.h)), std::string("/opt/") + row.what);
    // Null after a path was set is accepted too, but does not clear it.
    EXPECT_EQ(row.set(b.h, nullptr), 0);
    EXPECT_EQ(str(row.get(b.h)), std::string("/opt/") + row.what);
  }
}

TEST(HandleWriters, KeyCreationThenPassphrasePrompt) {
  Bare b;
  // Only an own key can be locked.
  BoxCounter boxes;
  // Refused because the handle has no fingerprint yet. It is the one call in this test that
  // returns an error, which accounts for the single box counted at the end.
  EXPECT_EQ(zelkorw_setNeedPassphrase(b.h, 1), ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(zelkorw_fNeedPassphrase(b.h), 0);
  // The key generation: own key known, not locked.
  const std::string fpr(40, 'C');
  EXPECT_EQ(zelkorw_setMyFpr(b.h, fpr.c_str()), 0);
  EXPECT_EQ(str(zelkorw_getMyFpr(b.h)), fpr);
  EXPECT_EQ(zelkorw_fHasMyKey(b.h), 1);
  // The value is kept as a flag: 7 reads back as 1.
  EXPECT_EQ(zelkorw_setNeedPassphrase(b.h, 7), 0);
  EXPECT_EQ(zelkorw_fNeedPassphrase(b.h), 1);
  // The passphrase prompt: unlocked with the confirmed passphrase.
  EXPECT_EQ(zelkorw_setPassphrase(b.h, "confirmed"), 0);
  // Taking the lock off leaves the passphrase set just before in place.
  EXPECT_EQ(zelkorw_setNeedPassphrase(b.h, 0), 0);
  EXPECT_EQ(str(zelkorw_getPassphrase(b.h)), "confirmed");
  // The passphrase change to an empty one keeps none.
  EXPECT_EQ(zelkorw_setPassphrase(b.h, ""), 0);
  EXPECT_EQ(zelkorw_getPassphrase(b.h), nullptr);
  // Stores a passphrase again so that the null after it has something to clear. Here null clears,
  // unlike in the tool setters.
  EXPECT_EQ(zelkorw_setPassphrase(b.h, "new"), 0);
  EXPECT_EQ(zelkorw_setPassphrase(b.h, nullptr), 0);
  EXPECT_EQ(zelkorw_getPassphrase(b.h), nullptr);
  // Forgetting the own key unlocks nothing that is not there.
  EXPECT_EQ(zelkorw_setNeedPassphrase(b.h, 1), 0);
  // The key was locked again just before, so the 0 read below shows that dropping the fingerprint
  // resets the lock as well.
  EXPECT_EQ(zelkorw_setMyFpr(b.h, nullptr), 0);
  EXPECT_EQ(zelkorw_getMyFpr(b.h), nullptr);
  EXPECT_EQ(zelkorw_fHasMyKey(b.h), 0);
  EXPECT_EQ(zelkorw_fNeedPassphrase(b.h), 0);
  EXPECT_EQ(boxes.boxes, 1);
}

TEST(HandleRelease, ReleaseSetsNullAndAcceptsNull) {
  zelkorw_handle *h = nullptr;
  EXPECT_EQ(zelkorw_release(&h), 0);
  EXPECT_EQ(zelkorw_release(nullptr), 0);
  TempDir dir;
  ASSERT_EQ(zelkorw_initialize(&h, "gpg", (dir.path() + "/none").c_str(), "/pub"), 0);
  EXPECT_EQ(zelkorw_setPassphrase(h, "secret"), 0);
  EXPECT_EQ(zelkorw_release(&h), 0);
  EXPECT_EQ(h, nullptr);
  // A second release is harmless because the first set h to null.
  EXPECT_EQ(zelkorw_release(&h), 0);
  zelkorw_free(nullptr);
  zelkorw_free(util_strdup("block of the engine"));
}

}  // namespace

// The own key's expiry as the engine reads it equals what gpg set: none
// for the fixture key, ten days from now after "--quick-set-expire".
TEST(HandleExpiry, OwnKeyExpiryIsTheOneGpgSet) {
  struct Row {
    const char *set;   // the --quick-set-expire value, null for none
    int64_t seconds;   // from now; 0 for never
  };
  // A year counts as 365 days here, so "2y" is 730 days.
  const Row rows[] = {{nullptr, 0}, {"10d", 10 * 86400LL}, {"2y", 2 * 365 * 86400LL}};
  const auto &keys = FixtureKeys::get();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.set ? row.set : "never");
    GnupgHome home(Gpg::v2);
    home.import_secret(Key::own);
    // Taken before gpg runs, so the expiry is counted from this moment or slightly later.
    const int64_t before = static_cast<int64_t>(time(nullptr));
    if (row.set) {
      auto r = home.gpg({"--batch", "--pinentry-mode", "loopback", "--passphrase", "", "--quick-set-expire",
                         keys.own().fingerprint, row.set});
      ASSERT_TRUE(r.ok()) << r.describe();
    }
    Handle handle;
    ASSERT_EQ(zelkorw_initialize(&handle.h, home.program().c_str(), home.path().c_str(), nullptr), 0);
    // Starts at -1 so that a 0 must have been written by the call.
    int64_t expires = -1;
    ASSERT_EQ(zelkorw_getMyKeyExpiry(handle.h, &expires), 0);
    if (row.seconds == 0) {
      EXPECT_EQ(expires, 0);
    } else {
      // For "10d" the accepted range runs from before + 863940 to before + 950400 seconds: a
      // minute of slack below, a day above.
      EXPECT_GE(expires, before + row.seconds - 60);
      EXPECT_LE(expires, before + row.seconds + 86400);
    }
    EXPECT_TRUE(home.kill_agent());
  }
  Handle empty;
  GnupgHome bare(Gpg::v2);
  ASSERT_EQ(zelkorw_initialize(&empty.h, bare.program().c_str(), bare.path().c_str(), nullptr), 0);
  int64_t none = -1;
  // A home without an own key also succeeds with 0, so 0 alone does not tell "never expires" from
  // "no key".
  EXPECT_EQ(zelkorw_getMyKeyExpiry(empty.h, &none), 0);
  EXPECT_EQ(none, 0);
}
