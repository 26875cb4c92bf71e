// The single-step operations end to end: every member on real files with
// real gpg 2.2, bsdtar and 7-Zip behind a real progress window (offscreen),
// checking the files made and the text the window shows; failing children,
// the embedded names of the tar pipeline, Cancel and the close box.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/op_helpers.h"
#include "support/processes.h"
#include "support/run.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zk::test::FixtureKeys;
using zk::test::live_children;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::run_modal;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::read_file;
using zk::test::TempDir;
using zk::test::write_file;
using zk::test::close_engine;
using zk::test::open_engine;
using zk::test::kTar;
using zk::test::kSevenZip;
using zk::test::ends_with;
using zk::test::StringList;

// The trace's message boxes of the whole run (main keeps the recorder).
zk::test::MessageBoxes *g_boxes = nullptr;
// Dereferences g_boxes, which starts null and whose address main hands to qt_test_main, so call it
// from a running test and not from a static initialiser. The count covers the whole run; a test
// takes it before its call and compares afterwards.
int count_boxes() { return static_cast<int>(g_boxes->count()); }

// ---- the engine handle over a fresh GnuPG home ----------------------------

class OpsTest : public ::testing::Test {
 protected:
  // Runs before each OpsTest body. The secret key goes into the home before the engine opens on
  // it, because most tests encrypt to or sign with that key. If opening fails, GoogleTest skips
  // the body but still runs TearDown.
  void SetUp() override {
    keys_ = &FixtureKeys::get();
    home_.import_secret(Key::own);
    // A fatal assertion inside a helper returns from the helper alone. The macro passes that
    // failure on, so SetUp stops here and the test body does not run with an unopened handle.
    ASSERT_NO_FATAL_FAILURE(open_engine(&h_, home_));
    ResetDebugError();
  }
  void TearDown() override {
    close_engine(&h_, home_);
    ResetDebugError();
  }

  // gpg of the test's home, failing the test when it fails.
  std::string gpg_ok(const std::vector<std::string> &args) {
    auto r = home_.gpg(args);
    EXPECT_TRUE(r.ok()) << r.describe();
    // Both streams are joined, stdout first, so that a caller can search for a packet line, a
    // status line or a diagnostic without knowing which stream gpg wrote it to. A failed run is
    // reported but does not end the test.
    return r.out + r.err;
  }
  // Makes ciphertext with gpg directly and not with the library, so the decrypt and armour tests
  // do not depend on zelkorw_encrypt. It returns the output path so that the call can stand in an
  // initialiser.
  std::string encrypt_to_own(const std::string &in, const std::string &out) {
    gpg_ok({"--yes", "-o", out, "-e", "-r", keys_->own().fingerprint, in});
    return out;
  }

  const FixtureKeys *keys_ = nullptr;
  GnupgHome home_;
  TempDir dir_{"zk-ops-"};
  // Filled by open_engine in SetUp and given back through close_engine in TearDown. That happens
  // before home_ and dir_ are destroyed, so the engine does not outlive the folders it works in.
  zelkorw_handle *h_ = nullptr;
};

// ---- gpg members ----------------------------------------------------------

TEST_F(OpsTest, EncryptWritesTheFileAndNamesTheInput) {
  std::string in = dir_.write("letter.txt", "dear correspondent\n");
  std::string out = dir_.file("letter.txt.gpg");
  StringList to{keys_->own().fingerprint};
  ModalRun o = run_modal([&] {
    return zelkorw_encrypt(h_, nullptr, nullptr, nullptr, in.c_str(), out.c_str(), to.list, nullptr, 0, 0);
  });
  EXPECT_EQ(o.hr, 0);
  EXPECT_TRUE(ends_with(o.log, "Encryption Completed\n")) << o.log;
  std::string clear = dir_.file("clear");
  // Plain gpg does the decryption, so the check does not rest on the library's own decrypt.
  gpg_ok({"-o", clear, "-d", out});
  EXPECT_EQ(read_file(clear), "dear correspondent\n");
  // gpg stores a file name in the literal packet, and listing the packets decrypts the message
  // with the home's secret key to reach it. The expected name is the bare letter.txt, without the
  // temporary folder.
  EXPECT_NE(gpg_ok({"--list-packets", out}).find("name=\"letter.txt\""), std::string::npos);
}

// Same call as the plain encryption test, but with both closing flags at 1. One run therefore has
// to give armoured output and a signature inside the encrypted message.
TEST_F(OpsTest, EncryptArmouredAndSigned) {
  std::string in = dir_.write("a.txt", "signed text\n");
  std::string out = dir_.file("a.asc");
  StringList to{keys_->own().fingerprint};
  ModalRun o = run_modal([&] {
    return zelkorw_encrypt(h_, nullptr, nullptr, nullptr, in.c_str(), out.c_str(), to.list, nullptr, 1, 1);
  });
  EXPECT_TRUE(ends_with(o.log, "Encryption Completed\n")) << o.log;
  // rfind with position 0 can match at the very start alone, so a result of 0 means "starts with".
  // Other tests check their armour headers the same way.
  EXPECT_EQ(read_file(out).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  // With --status-fd 1 gpg prints its machine-readable status on stdout, while the clear text goes
  // to the -o file. GOODSIG among the status lines shows that the inner signature verified.
  EXPECT_NE(gpg_ok({"--status-fd", "1", "-o", dir_.file("c"), "-d", out}).find("GOODSIG"), std::string::npos);
}

TEST_F(OpsTest, EncryptToAnUnknownKeyShowsGpgsWordsAndTheFailureLine) {
  std::string in = dir_.write("a.txt", "x");
  std::string out = dir_.file("a.gpg");
  StringList to{"0000000000000000000000000000000000000000"};
  ModalRun o = run_modal([&] {
    return zelkorw_encrypt(h_, nullptr, nullptr, nullptr, in.c_str(), out.c_str(), to.list, nullptr, 0, 0);
  });
  // A failing gpg still gives 0 as the call's result; the log is what tells success from failure.
  // Tests of failing children therefore look at the closing line.
  EXPECT_EQ(o.hr, 0);
  EXPECT_TRUE(ends_with(o.log, "Encryption Failed\n")) << o.log;
  // The closing line alone would satisfy the check above. A longer log shows that something from
  // gpg came before it.
  EXPECT_GT(o.log.size(), std::string("Encryption Failed\n").size()) << "gpg's diagnostics are shown";
}

TEST_F(OpsTest, DecryptWritesThePlainText) {
  std::string in = dir_.write("p.txt", "plain words\n");
  std::string enc = encrypt_to_own(in, dir_.file("p.gpg"));
  std::string out = dir_.file("out.txt");
  ModalRun o = run_modal([&] { return zelkorw_decrypt(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), out.c_str()); });
  EXPECT_EQ(o.hr, 0);
  EXPECT_TRUE(ends_with(o.log, "Decryption Completed\n")) << o.log;
  EXPECT_EQ(read_file(out), "plain words\n");
}

// The steps build on one another: the export needs the imported key, and the delete removes that
// same key. After the import and the delete, gpg --list-keys is asked directly; it exits with an
// error when the key is not in the home.
TEST_F(OpsTest, KeyImportExportDelete) {
  const auto &corr = keys_->correspondent();
  ModalRun o = run_modal([&] { return zelkorw_import(h_, nullptr, nullptr, nullptr, 0, corr.public_file.c_str()); });
  EXPECT_TRUE(ends_with(o.log, "Key Imported\n")) << o.log;
  EXPECT_TRUE(home_.gpg({"--list-keys", corr.fingerprint}).ok());

  std::string out = dir_.file("corr.asc");
  o = run_modal([&] { return zelkorw_export(h_, nullptr, nullptr, nullptr, corr.fingerprint.c_str(), out.c_str(), 1); });
  EXPECT_TRUE(ends_with(o.log, "Key Exported\n")) << o.log;
  EXPECT_EQ(read_file(out).rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0), 0u);

  o = run_modal([&] { return zelkorw_delete(h_, nullptr, nullptr, nullptr, 0, corr.fingerprint.c_str()); });
  EXPECT_TRUE(ends_with(o.log, "Key Deleted\n")) << o.log;
  EXPECT_FALSE(home_.gpg({"--list-keys", corr.fingerprint}).ok());

  // gpg refuses to delete a public key whose secret key is present.
  o = run_modal([&] { return zelkorw_delete(h_, nullptr, nullptr, nullptr, 0, keys_->own().fingerprint.c_str()); });
  EXPECT_TRUE(ends_with(o.log, "Key Delete Process Failed\n")) << o.log;

  std::string garbage = dir_.write("garbage.asc", "not a key\n");
  o = run_modal([&] { return zelkorw_import(h_, nullptr, nullptr, nullptr, 0, garbage.c_str()); });
  EXPECT_TRUE(ends_with(o.log, "Key Import Process Failed\n")) << o.log;
}

TEST_F(OpsTest, DetachSignThenVerify) {
  std::string data = dir_.write("data.bin", "signed bytes");
  std::string sig = dir_.file("data.bin.sig");
  ModalRun o = run_modal([&] { return zelkorw_detach_sign(h_, nullptr, nullptr, nullptr, data.c_str(), sig.c_str(), nullptr, 0); });
  EXPECT_TRUE(ends_with(o.log, "Signature File Created\n")) << o.log;
  o = run_modal([&] { return zelkorw_verify(h_, nullptr, nullptr, nullptr, data.c_str(), sig.c_str(), nullptr); });
  EXPECT_TRUE(ends_with(o.log, "Signature Verified\n")) << o.log;
  EXPECT_NE(o.log.find("Good signature"), std::string::npos) << o.log;

  // The signature file stays as it was while the data under it changes, so verifying the same pair
  // must now fail.
  write_file(data, "changed bytes");
  o = run_modal([&] { return zelkorw_verify(h_, nullptr, nullptr, nullptr, data.c_str(), sig.c_str(), nullptr); });
  EXPECT_TRUE(ends_with(o.log, "Verify Process Failed\n")) << o.log;

  std::string asc = dir_.file("data.asc");
  // This signs the changed data again, now with the last argument at 1, which gives an armoured
  // signature in place of the binary one above.
  o = run_modal([&] { return zelkorw_detach_sign(h_, nullptr, nullptr, nullptr, data.c_str(), asc.c_str(), nullptr, 1); });
  EXPECT_TRUE(ends_with(o.log, "Signature File Created\n")) << o.log;
  EXPECT_EQ(read_file(asc).rfind("-----BEGIN PGP SIGNATURE-----", 0), 0u);
}

TEST_F(OpsTest, ArmourAndDearmour) {
  std::string in = encrypt_to_own(dir_.write("x.txt", "x"), dir_.file("x.gpg"));
  std::string asc = dir_.file("x.asc");
  std::string back = dir_.file("x.back");
  ModalRun o = run_modal([&] { return zelkorw_armor(h_, nullptr, in.c_str(), asc.c_str(), 1); });
  EXPECT_TRUE(ends_with(o.log, "Ascii Armored\n")) << o.log;
  // gpg's generic armouring does not look at what it wraps, so an encrypted message gets the
  // ARMORED FILE header and not the MESSAGE header that an armoured encryption writes.
  EXPECT_EQ(read_file(asc).rfind("-----BEGIN PGP ARMORED FILE-----", 0), 0u);
  o = run_modal([&] { return zelkorw_armor(h_, nullptr, asc.c_str(), back.c_str(), 0); });
  EXPECT_TRUE(ends_with(o.log, "Ascii DeArmored\n")) << o.log;
  // Armouring and then dearmouring must give back the same bytes, which also shows that the
  // armoured file held the complete input.
  EXPECT_EQ(read_file(back), read_file(in));
  // A file that is not armoured.
  std::string text = dir_.write("plain.txt", "hello\n");
  o = run_modal([&] { return zelkorw_armor(h_, nullptr, text.c_str(), back.c_str(), 0); });
  EXPECT_TRUE(ends_with(o.log, "Ascii DeArmor Failed\n")) << o.log;
}

// A refusal is the user's to read, in the window, not a fault to trace.
TEST_F(OpsTest, MissingInputFailsBeforeAnyChild) {
  std::string out = dir_.file("never");
  const int boxes = count_boxes();
  ModalRun o = run_modal([&] {
    return zelkorw_decrypt(h_, nullptr, nullptr, nullptr, nullptr, dir_.file("missing.gpg").c_str(), out.c_str());
  });
  EXPECT_EQ(o.hr, 0);
  // The log is compared as a whole, so a line from a started gpg would fail the test. The result
  // is 0 here too, as with a failing child.
  EXPECT_EQ(o.log, "The input file does not exist: " + dir_.file("missing.gpg") + "\nDecryption Failed\n")
      << "no child; the refusal and the closing line";
  EXPECT_EQ(count_boxes(), boxes) << "a refusal is not traced";
  EXPECT_FALSE(zk::test::file_exists(out));
}

// ---- the tar pipelines ----------------------------------------------------

struct NameRow {
  // Borrowed text. The two long rows point into at_252 and at_256, so those strings have to live
  // as long as the table does.
  const char *item;
  std::string embedded;
};

// Runs the whole pipeline once per row and checks three things: the name gpg embedded, the exact
// log, and that the decrypted stream is a tar archive listing both items in the order they were
// selected.
TEST_F(OpsTest, TarEncryptEmbedsTheFirstItemsNameWithTar) {
  // The extension's position counts from the start of the item name, a
  // path within the base folder: from byte 256 on the name is kept.
  const std::string d100(100, 'd');
  // The dot's position adds up as 100 + 1 + 100 + 1 + 43 + 1 + 6 = 252, the 6 being "report"; four
  // more r's move it to 256. The length is spread over folders because a single file name on
  // common Linux file systems ends at 255 bytes.
  const std::string at_252 = d100 + "/" + d100 + "/" + std::string(43, 'r') + "/report.doc";
  const std::string at_256 = d100 + "/" + d100 + "/" + std::string(47, 'r') + "/report.doc";
  ASSERT_EQ(at_252.rfind('.'), 252u);
  ASSERT_EQ(at_256.rfind('.'), 256u);
  // The last extension is replaced, so archive.tar.gz becomes archive.tar.tar. A name without an
  // extension gains .tar, and the leading dot of .profile does not count as the start of one.
  const NameRow rows[] = {
      {"report.doc", "report.tar"},
      {"notes", "notes.tar"},
      {"archive.tar.gz", "archive.tar.tar"},
      {".profile", ".profile.tar"},
      // gpg keeps only the last part of a path as the literal name.
      {at_252.c_str(), "report.tar"},
      {at_256.c_str(), "report.doc"},
  };
  for (const NameRow &row : rows) {
    SCOPED_TRACE(std::string(row.item).substr(0, 40));
    TempDir base("zk-ops-base-");
    std::string item = row.item;
    if (item.find('/') != std::string::npos) {
      // Cutting the item at its last slash leaves the folders alone, and -p makes both levels in
      // one go. Rows without a slash need no folder.
      ASSERT_TRUE(zk::test::run({"mkdir", "-p", base.file(item.substr(0, item.rfind('/')))}).ok());
    }
    base.write(row.item, "content of the item\n");
    base.write("second.txt", "second\n");
    StringList files{row.item, "second.txt"};
    StringList to{keys_->own().fingerprint};
    std::string out = dir_.file("out.gpg");
    ModalRun o = run_modal([&] {
      return zelkorw_tarencrypt(h_, nullptr, nullptr, nullptr, base.path().c_str(), files.list, out.c_str(), to.list,
                                nullptr, 0, 0);
    });
    EXPECT_EQ(o.hr, 0);
    // Exact comparison: one line per item in selection order, then the closing line, and nothing
    // about compression for such small inputs.
    EXPECT_EQ(o.log, std::string("adding ") + row.item + "\nadding second.txt\nEncryption Completed\n");
    EXPECT_NE(gpg_ok({"--list-packets", out}).find("name=\"" + row.embedded + "\""), std::string::npos);
    // The stream is a tar archive of both items.
    std::string tarfile = dir_.file("out.tar");
    // out.tar is left over from the row before, and --yes lets gpg overwrite it. Without that, the
    // second row would fail here.
    gpg_ok({"--yes", "-o", tarfile, "-d", out});
    auto listing = zk::test::run({kTar, "-tf", tarfile});
    EXPECT_EQ(listing.out, std::string(row.item) + "\nsecond.txt\n");
  }
}

TEST_F(OpsTest, TarEncryptWhereBsdtarFailsShowsTarArchiveFailed) {
  TempDir base("zk-ops-base-");
  base.write("here.txt", "here\n");
  // One good item and one missing item: bsdtar starts and has something to archive, but ends with
  // an error.
  StringList files{"here.txt", "not-there.txt"};
  StringList to{keys_->own().fingerprint};
  std::string out = dir_.file("out.gpg");
  ModalRun o = run_modal([&] {
    return zelkorw_tarencrypt(h_, nullptr, nullptr, nullptr, base.path().c_str(), files.list, out.c_str(), to.list,
                              nullptr, 0, 0);
  });
  EXPECT_EQ(o.hr, 0);
  // The closing line names the tar step and not the encryption, because bsdtar is the child that
  // failed. Its own message, with the missing name, must be in the log as well.
  EXPECT_TRUE(ends_with(o.log, "Tar Archive Failed\n")) << o.log;
  EXPECT_NE(o.log.find("not-there.txt"), std::string::npos) << o.log;
}

TEST_F(OpsTest, DecryptTarUnpacksIntoTheFolder) {
  TempDir base("zk-ops-base-");
  base.write("one.txt", "1\n");
  mkdir(base.file("sub").c_str(), 0755);
  base.write("sub/two.txt", "2\n");
  std::string tarfile = dir_.file("in.tar");
  // With -C the archive holds names relative to the base folder, so unpacking puts one.txt and sub
  // directly into the target. It is built with bsdtar itself, independently of the library.
  ASSERT_TRUE(zk::test::run({kTar, "-cf", tarfile, "-C", base.path(), "one.txt", "sub"}).ok());
  std::string enc = encrypt_to_own(tarfile, dir_.file("in.tar.gpg"));
  TempDir out("zk-ops-out-");
  ModalRun o = run_modal([&] {
    return zelkorw_decrypttar(h_, nullptr, nullptr, nullptr, nullptr, enc.c_str(), out.path().c_str(), 1);
  });
  EXPECT_EQ(o.hr, 0);
  // The entries are searched for one at a time, which leaves open what else is logged, such as a
  // line for the folder sub itself.
  EXPECT_NE(o.log.find("extracting one.txt\n"), std::string::npos) << o.log;
  EXPECT_NE(o.log.find("extracting sub/two.txt\n"), std::string::npos) << o.log;
  EXPECT_TRUE(ends_with(o.log, "Decryption Completed\n")) << o.log;
  EXPECT_EQ(read_file(out.file("one.txt")), "1\n");
  EXPECT_EQ(read_file(out.file("sub/two.txt")), "2\n");
}

// Cancel stops bsdtar; gpg then encrypts what it got and ends.
TEST_F(OpsTest, CancelDuringALongTarPipeline) {
  TempDir base("zk-ops-big-");
  // The fixed seed gives the same bytes on each run. Random data cannot be compressed, so gpg has
  // to handle the full 4 x 32 MiB = 128 MiB, which leaves time to press Cancel midway.
  std::mt19937_64 rng(3);
  std::string block(32 << 20, '\0');
  for (size_t i = 0; i + 8 <= block.size(); i += 8) {
    uint64_t v = rng();
    std::memcpy(&block[i], &v, 8);
  }
  for (const char *name : {"big1", "big2", "big3", "big4"}) write_file(base.file(name), block);
  StringList files{"big1", "big2", "big3", "big4"};
  StringList to{keys_->own().fingerprint};
  std::string out = dir_.file("big.gpg");
  ModalRun o = run_modal(
      [&] {
        return zelkorw_tarencrypt(h_, nullptr, nullptr, nullptr, base.path().c_str(), files.list, out.c_str(), to.list,
                                  nullptr, 0, 0);
      },
      {[](ModalWindow &w) {
        // Waiting for the first "adding" line as well as for the button makes sure bsdtar is
        // already at work, so that Cancel interrupts a running pipeline and not one about to
        // start.
        ASSERT_TRUE(w.wait_for([&] { return w.enabled("cancel") && w.contains("edit1000", "adding big1"); }));
        w.press("cancel");
        // Cancel does not close the window. The run has to wind down first, and OK then ends the
        // modal call; pressing it earlier would come before the closing line was written.
        ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
        w.press("ok");
      }});
  EXPECT_EQ(o.hr, 0);
  EXPECT_TRUE(ends_with(o.log, "Tar Archive Failed\n")) << o.log;
  // The last of the four files must not have been reached. Its line would mean that bsdtar ran on
  // through the data in spite of Cancel.
  EXPECT_EQ(o.log.find("adding big4"), std::string::npos) << "bsdtar was stopped early";
  EXPECT_TRUE(live_children().empty());
}

TEST_F(OpsTest, CloseBoxDuringARunEndsTheChild) {
  TempDir base("zk-ops-big-");
  std::string block(64 << 20, 'z');
  for (size_t i = 0; i < block.size(); i += 4096) block[i] = static_cast<char>(i * 7919);
  for (const char *name : {"a", "b"}) write_file(base.file(name), block);
  StringList files{"a", "b"};
  StringList to{keys_->own().fingerprint};
  std::string out = dir_.file("big.gpg");
  ModalRun o = run_modal(
      [&] {
        return zelkorw_tarencrypt(h_, nullptr, nullptr, nullptr, base.path().c_str(), files.list, out.c_str(), to.list,
                                  nullptr, 0, 0);
      },
      {[](ModalWindow &w) {
        // An enabled Cancel button is the sign that a run is under way, so the close box hits a
        // live child.
        ASSERT_TRUE(w.wait_for([&] { return w.enabled("cancel"); }));
        w.close_box();
      }});
  // The close box ends the call with a cancelled result, whereas Cancel followed by OK returns 0
  // and leaves a closing line. No child may be left once the call is back, since nothing would be
  // watching it any more.
  EXPECT_EQ(o.hr, ZK_E_CANCELLED);
  EXPECT_TRUE(live_children().empty());
}

// ---- bsdtar alone ---------------------------------------------------------

TEST_F(OpsTest, TarWithEachCompression) {
  TempDir base("zk-ops-base-");
  base.write("t.txt", "tar me\n");
  StringList files{"t.txt"};
  // The setting shows in the first bytes of the archive: 1 must give the gzip mark 1f 8b, and 2
  // the bzip2 mark BZh. For 0 the listing alone is checked. bsdtar recognises the compression by
  // itself when it lists.
  for (int compression : {0, 1, 2}) {
    SCOPED_TRACE(compression);
    std::string archive = dir_.file("t.tar." + std::to_string(compression));
    ModalRun o = run_modal([&] { return zelkorw_tar(h_, nullptr, base.path().c_str(), files.list, archive.c_str(), compression); });
    EXPECT_EQ(o.log, "adding t.txt\nTar Archive Completed\n");
    auto listing = zk::test::run({kTar, "-tvf", archive});
    EXPECT_NE(listing.out.find("t.txt"), std::string::npos);
    std::string head = read_file(archive).substr(0, 3);
    if (compression == 1) {
      EXPECT_EQ(head.substr(0, 2), "\x1f\x8b");
    }
    if (compression == 2) {
      EXPECT_EQ(head, "BZh");
    }
  }
  std::string archive = dir_.file("bad.tar");
  // With no item that exists, bsdtar ends with an error, and the closing line changes to the
  // failed one.
  StringList missing{"missing"};
  ModalRun o = run_modal([&] { return zelkorw_tar(h_, nullptr, base.path().c_str(), missing.list, archive.c_str(), 0); });
  EXPECT_TRUE(ends_with(o.log, "Tar Archive Failed\n")) << o.log;
}

// A step that fails after the checks passed (no part file can be made, a
// tool that cannot be started) still ends the window with the member's
// failure closing line, never with a window that says nothing.
TEST_F(OpsTest, AFailureAfterTheChecksStillEndsWithTheClosingLine) {
  TempDir base("zk-ops-base-");
  const std::string input = base.write("in.txt", "plain\n");
  const std::string not_a_program = dir_.write("not-a-program", "#!/bin/sh\nexit 0\n");  // mode 0600: no exec
  // A second handle whose three tools all point to a file that exists but cannot be executed.
  // Setting it up succeeds, as the asserts require, so the failure comes later, when a child is to
  // be started. The fixture's own handle stays usable.
  zelkorw_handle *broken = nullptr;
  ASSERT_EQ(zelkorw_initialize(&broken, not_a_program.c_str(), dir_.file("no-home").c_str(), nullptr), 0);
  ASSERT_EQ(zelkorw_initialize_tar(broken, not_a_program.c_str()), 0);
  ASSERT_EQ(zelkorw_initialize_7Zip(broken, not_a_program.c_str()), 0);
  StringList to{keys_->own().fingerprint}, names{"in.txt"};
  struct Row {
    const char *what;
    // The lambdas capture the test's locals by reference and run in the loop below, while those
    // locals are still alive. Paths built with c_str() on a temporary last until the call they are
    // passed to returns.
    std::function<HRESULT()> call;
    const char *closing;
  };
  // The first row uses the working handle, so its failure comes from the output folder: ordinary
  // files cannot be created in /proc. The other rows use the broken handle with good paths, so
  // there the tool is what fails.
  const std::vector<Row> rows = {
      {"no part file beside an output in /proc",
       [&] { return zelkorw_encrypt(h_, nullptr, nullptr, nullptr, input.c_str(), "/proc/zk-out.gpg", to.list, nullptr, 0, 0); },
       "Encryption Failed\n"},
      {"gpg cannot be started",
       [&] {
         return zelkorw_encrypt(broken, nullptr, nullptr, nullptr, input.c_str(), dir_.file("a.gpg").c_str(), to.list,
                                nullptr, 0, 0);
       },
       "Encryption Failed\n"},
      {"bsdtar cannot be started",
       [&] { return zelkorw_tar(broken, nullptr, base.path().c_str(), names.list, dir_.file("a.tar").c_str(), 0); },
       "Tar Archive Failed\n"},
      {"bsdtar cannot be started before gpg",
       [&] {
         // Here the closing line is the encryption's. "Tar Archive Failed" appears in the earlier
         // test, where bsdtar did start and then reported an error.
         return zelkorw_tarencrypt(broken, nullptr, nullptr, nullptr, base.path().c_str(), names.list,
                                   dir_.file("b.gpg").c_str(), to.list, nullptr, 0, 0);
       },
       "Encryption Failed\n"},
      {"7-Zip cannot be started",
       [&] {
         return zelkorw_7zencrypt(broken, nullptr, base.path().c_str(), names.list, dir_.file("a.7z").c_str(), "pw",
                                  ZELKOR_7Z_7Z);
       },
       "Encryption Failed\n"},
  };
  for (const Row &row : rows) {
    // Same reset as in SetUp, so that each row starts from the state a fresh test would have.
    ResetDebugError();
    ModalRun o = run_modal([&] { return row.call(); });
    EXPECT_TRUE(ends_with(o.log, row.closing)) << row.what << ": " << o.log;
  }
  zelkorw_release(&broken);
  // A failed run must not leave a file under the output's final name, where it could be taken for
  // a finished result.
  EXPECT_FALSE(zk::test::file_exists(dir_.file("a.gpg")));
  EXPECT_FALSE(zk::test::file_exists(dir_.file("a.tar")));
}

TEST_F(OpsTest, UntarUnpacksACompressedArchive) {
  TempDir base("zk-ops-base-");
  base.write("u.txt", "untar me\n");
  std::string archive = dir_.file("u.tgz");
  ASSERT_TRUE(zk::test::run({kTar, "-czf", archive, "-C", base.path(), "u.txt"}).ok());
  TempDir out("zk-ops-out-");
  // The first of the two closing flags is 1 for this gzip-compressed archive and 0 in the tests
  // that use a plain .tar name.
  ModalRun o = run_modal([&] { return zelkorw_untar(h_, nullptr, archive.c_str(), out.path().c_str(), 1, 1); });
  EXPECT_EQ(o.hr, 0);
  EXPECT_EQ(o.log, "extracting u.txt\n") << "no closing line";
  EXPECT_EQ(read_file(out.file("u.txt")), "untar me\n");
}

TEST_F(OpsTest, UntarIntoAFolderThatDoesNotExistLeavesAnEmptyWindow) {
  TempDir base("zk-ops-base-");
  base.write("u.txt", "u\n");
  std::string archive = dir_.file("u.tar");
  ASSERT_TRUE(zk::test::run({kTar, "-cf", archive, "-C", base.path(), "u.txt"}).ok());
  const int boxes = count_boxes();
  // The archive itself is good, so the missing target folder is the one thing wrong. The expected
  // outcome is a result of 0, an empty log and no message box.
  ModalRun o = run_modal([&] { return zelkorw_untar(h_, nullptr, archive.c_str(), dir_.file("no/such").c_str(), 0, 1); });
  EXPECT_EQ(o.hr, 0);
  EXPECT_EQ(o.log, "");
  EXPECT_EQ(count_boxes(), boxes) << "nothing was traced";
}

// untar has no closing line: the refusal's line alone.
TEST_F(OpsTest, UntarOfAnArchiveThatCannotBeOpenedShowsOnlyTheRefusal) {
  TempDir out("zk-ops-out-");
  const int boxes = count_boxes();
  ModalRun o = run_modal(
      [&] { return zelkorw_untar(h_, nullptr, dir_.file("none.tar").c_str(), out.path().c_str(), 0, 1); },
      {[&](ModalWindow &w) {
        // OK enabled and Cancel disabled is the state of a window whose run is over. The refusal
        // has to bring the window there without any child having run.
        ASSERT_TRUE(w.wait_for([&] { return w.enabled("ok"); }));
        EXPECT_FALSE(w.enabled("cancel"));
        w.press("ok");
      }});
  EXPECT_EQ(o.hr, 0);
  EXPECT_EQ(o.log, "The input file does not exist: " + dir_.file("none.tar") + "\n");
  EXPECT_EQ(count_boxes(), boxes) << "nothing was traced";
  DIR *d = opendir(out.path().c_str());
  // The loop counts what is in the folder apart from "." and "..". A hidden name such as ".x"
  // counts because its second character is not a dot, so a hidden staging folder would be noticed
  // as well.
  int entries = 0;
  while (struct dirent *e = readdir(d)) entries += e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.');
  closedir(d);
  EXPECT_EQ(entries, 0) << "no staging folder was made";
}

// ---- 7-Zip ----------------------------------------------------------------

TEST_F(OpsTest, SevenZipArchivesShowOnlyTheClosingLine) {
  TempDir base("zk-ops-base-");
  base.write("z.txt", "zip me\n");
  StringList files{"z.txt"};
  struct Row {
    const char *what;
    // Takes the archive path, so the loop can choose a new name for each row while the lambda
    // fixes the member, the password and the mode.
    std::function<HRESULT(const std::string &)> op;
    // Handed to the extraction. Null stands for a row archived without a password, whether that
    // row passed an empty string or null when archiving.
    const char *password;
    const char *ext;  // 7-Zip adds one to a name without
  } rows[] = {
      {"zip with password",
       [&](const std::string &a) { return zelkorw_zipencrypt(h_, nullptr, base.path().c_str(), files.list, a.c_str(), "pw"); },
       "pw", ".zip"},
      {"zip without password",
       [&](const std::string &a) { return zelkorw_zipencrypt(h_, nullptr, base.path().c_str(), files.list, a.c_str(), ""); },
       nullptr, ".zip"},
      {"7z mode 2",
       [&](const std::string &a) {
         return zelkorw_7zencrypt(h_, nullptr, base.path().c_str(), files.list, a.c_str(), "pw", ZELKOR_7Z_7Z);
       },
       "pw", ".7z"},
      {"7z mode 4, no password",
       [&](const std::string &a) {
         return zelkorw_7zencrypt(h_, nullptr, base.path().c_str(), files.list, a.c_str(), nullptr, ZELKOR_7Z_7Z_PLAIN);
       },
       nullptr, ".7z"},
      {"self-extracting",
       [&](const std::string &a) { return zelkorw_encryptsfx(h_, nullptr, base.path().c_str(), files.list, a.c_str(), "pw"); },
       "pw", ".sfx"},
  };
  int n = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // The counter gives arc0.zip, arc1.zip, arc2.7z, arc3.7z and arc4.sfx, so no row meets an
    // archive made by another.
    std::string archive = dir_.file("arc" + std::to_string(n++) + row.ext);
    ModalRun o = run_modal([&] { return row.op(archive); });
    EXPECT_EQ(o.hr, 0);
    // Exact comparison: unlike the tar members, which log a line per item, the 7-Zip members show
    // nothing but the result.
    EXPECT_EQ(o.log, "Encryption Completed\n");
    // The archive extracts with its password.
    TempDir out("zk-ops-out-");
    // One member unpacks all the kinds, the self-extracting one included, without being told which
    // it gets. Note the order of its arguments: the password comes before the archive.
    ModalRun x = run_modal([&] { return zelkorw_7zdecrypt(h_, nullptr, row.password, archive.c_str(), out.path().c_str(), 1); });
    EXPECT_EQ(x.log, "Decryption Completed\n");
    EXPECT_EQ(read_file(out.file("z.txt")), "zip me\n");
  }
  // An item that does not exist makes 7-Zip fail.
  StringList missing{"missing.txt"};
  std::string failed = dir_.file("failed.7z");
  ModalRun o = run_modal([&] {
    return zelkorw_7zencrypt(h_, nullptr, base.path().c_str(), missing.list, failed.c_str(), nullptr, ZELKOR_7Z_7Z_PLAIN);
  });
  EXPECT_EQ(o.log, "Encryption Failed\n");
}

TEST_F(OpsTest, SevenZipGunzipWritesTheStream) {
  std::string plain = dir_.write("g.txt", "gunzip me\n");
  // With -k gzip keeps g.txt and writes g.txt.gz beside it.
  ASSERT_TRUE(zk::test::run({"gzip", "-k", plain}).ok());
  std::string out = dir_.file("g.out");
  ModalRun o = run_modal([&] { return zelkorw_7zgunzip(h_, nullptr, (plain + ".gz").c_str(), out.c_str()); });
  EXPECT_EQ(o.log, "Unzip Completed\n");
  EXPECT_EQ(read_file(out), "gunzip me\n");
  std::string junk = dir_.write("junk.gz", "not gzip at all");
  // Deliberately aimed at the output of the successful run, so the check below can tell whether a
  // failure touches a file that is already there.
  o = run_modal([&] { return zelkorw_7zgunzip(h_, nullptr, junk.c_str(), out.c_str()); });
  EXPECT_EQ(o.log, "Unzip Failed\n");
  EXPECT_EQ(read_file(out), "gunzip me\n") << "a failed unzip leaves the output as it was";
}

// The workers are in the table without anyone registering them.
// ---- the progress bar ------------------------------------------------------

// What bar 1001 showed while a window ran, looked at as often as the
// driver polls, and at the end.
struct BarSeen {
  bool busy_seen = false;         // a busy bar (no total) at some look
  bool between_seen = false;      // a value strictly between 0 and 100%
  bool time_left_seen = false;    // the time left in its text
  std::string time_left_text;     // the first such text
  // The -1 start values match no end state the tests expect. If the watching step stops early at
  // an assertion, the end checks fail too instead of passing on defaults.
  int end_maximum = -1, end_value = -1;
  bool end_text_visible = false;
  std::string end_text;
};

// Builds the step that drives the window: it samples the bar until the run is done, records the
// final state and presses OK. It keeps a reference to seen, so that object must outlive the
// run_modal call.
zk::test::Step watching_bar(BarSeen &seen) {
  return [&seen](ModalWindow &w) {
    auto *bar = w.find<QProgressBar>("bar1001");
    ASSERT_NE(bar, nullptr);
    auto look = [&] {
      // Qt draws a progress bar as busy when its range is 0 to 0, so a maximum of 0 means that no
      // total is known yet.
      if (bar->maximum() == 0) seen.busy_seen = true;
      if (bar->maximum() > 0 && bar->value() > 0 && bar->value() < bar->maximum()) seen.between_seen = true;
      // The colon of a time such as 0:02 gives the time left away, whatever the language around
      // it. The first such text is kept for the format check.
      if (!seen.time_left_seen && bar->text().contains(u':')) {
        seen.time_left_seen = true;
        seen.time_left_text = bar->text().toStdString();
      }
    };
    // The predicate doubles as the sampler: each poll looks at the bar before it asks whether the
    // run is over. States shorter than the polling interval can be missed, so the inputs are made
    // large.
    ASSERT_TRUE(w.wait_for([&] {
      look();
      return w.done();
    }));
    // Read before OK is pressed, because closing the window may take the bar with it.
    seen.end_maximum = bar->maximum();
    seen.end_value = bar->value();
    seen.end_text_visible = bar->isTextVisible();
    seen.end_text = bar->text().toStdString();
    w.press("ok");
  };
}

// Text-like bytes that gpg compresses slowly enough to be watched.
std::string text_like(size_t size) {
  std::string data(size, ' ');
  std::mt19937 rng(11);
  // One of 26 letters carries about 4.7 of a byte's 8 bits, so a compressor can bring the text
  // down to roughly 60 per cent but has to work for it. The fixed seed keeps the data the same on
  // each run.
  for (char &c : data) c = static_cast<char>('a' + rng() % 26);
  // Puts newlines at 70, 141, 212 and so on, which makes lines of 70 letters.
  for (size_t i = 70; i < size; i += 71) data[i] = '\n';
  return data;
}

TEST_F(OpsTest, BarFollowsALargeFileToAHundredPerCent) {
  // 96 MiB, enough work for gpg that the polling should catch the bar between its two ends.
  std::string in = dir_.write("large.txt", text_like(size_t{96} << 20));
  std::string out = dir_.file("large.gpg");
  StringList to{keys_->own().fingerprint};
  BarSeen seen;
  ModalRun o = run_modal(
      [&] { return zelkorw_encrypt(h_, nullptr, nullptr, nullptr, in.c_str(), out.c_str(), to.list, nullptr, 0, 0); },
      {watching_bar(seen)});
  EXPECT_TRUE(ends_with(o.log, "Encryption Completed\n")) << o.log;
  EXPECT_TRUE(seen.between_seen) << "the bar never showed a value on its way";
  // The bar counts in tenths of a per cent, so a finished run stands at 1000 of 1000 and its text
  // reads 100%.
  EXPECT_EQ(seen.end_maximum, 1000);
  EXPECT_EQ(seen.end_value, 1000);
  EXPECT_TRUE(seen.end_text_visible);
  EXPECT_EQ(seen.end_text, "100%");
  // "49% (about 0:02 left)", or the Japanese form of the string table.
  if (seen.time_left_seen) {
    // Checked if a time was seen at all, since a fast machine may finish before one is shown. The
    // fragment "% (" is expected in both languages.
    EXPECT_NE(seen.time_left_text.find("% ("), std::string::npos) << seen.time_left_text;
  }

  // Decrypting it: the bar follows gpg through the encrypted file.
  BarSeen back;
  std::string clear = dir_.file("large.out");
  o = run_modal([&] { return zelkorw_decrypt(h_, nullptr, nullptr, nullptr, nullptr, out.c_str(), clear.c_str()); },
                {watching_bar(back)});
  EXPECT_TRUE(ends_with(o.log, "Decryption Completed\n")) << o.log;
  EXPECT_EQ(back.end_value, 1000);
  EXPECT_EQ(back.end_text, "100%");
}

TEST_F(OpsTest, BarOfATarStreamCountsTheSelectedFiles) {
  TempDir base("zk-ops-base-");
  base.write("big.txt", text_like(size_t{24} << 20));
  ASSERT_TRUE(zk::test::run({"mkdir", "-p", base.file("folder/inner")}).ok());
  base.write("folder/inner/small.txt", "small\n");
  // One selected item is a folder with its file two levels down. The total has to take in what
  // lies inside, or the bar would not match the bytes that pass through.
  StringList files{"big.txt", "folder"};
  StringList to{keys_->own().fingerprint};
  std::string out = dir_.file("out.gpg");
  BarSeen seen;
  ModalRun o = run_modal(
      [&] {
        return zelkorw_tarencrypt(h_, nullptr, nullptr, nullptr, base.path().c_str(), files.list, out.c_str(),
                                  to.list, nullptr, 0, 0);
      },
      {watching_bar(seen)});
  EXPECT_TRUE(ends_with(o.log, "Encryption Completed\n")) << o.log;
  EXPECT_EQ(seen.end_maximum, 1000);
  EXPECT_EQ(seen.end_value, 1000);
  EXPECT_EQ(seen.end_text, "100%");
}

// More entries than the compression sample looks at: the total comes
// from the count of the whole selection, which starts once the stream
// has run a while, and the bar then moves to 100%.
TEST_F(OpsTest, BarOfAStreamBeyondTheSampleGetsItsCount) {
  TempDir base("zk-ops-base-");
  ASSERT_TRUE(zk::test::run({"mkdir", "-p", base.file("many")}).ok());
  // 4200 files of 2 bytes add 8400 bytes in all, so they matter by number and not by size. Their
  // folder is also the first selected item, ahead of the big file.
  for (int i = 0; i < 4200; ++i) base.write("many/f" + std::to_string(i) + ".txt", "x\n");
  // Enough for gpg's compression to take several seconds.
  base.write("big.txt", text_like(size_t{128} << 20));
  StringList files{"many", "big.txt"};
  StringList to{keys_->own().fingerprint};
  std::string out = dir_.file("out.gpg");
  BarSeen seen;
  ModalRun o = run_modal(
      [&] {
        return zelkorw_tarencrypt(h_, nullptr, nullptr, nullptr, base.path().c_str(), files.list, out.c_str(),
                                  to.list, nullptr, 0, 0);
      },
      {watching_bar(seen)});
  // The log holds thousands of "adding" lines, so a failure prints just the last 400 characters;
  // the min keeps the start position valid when the log is shorter.
  EXPECT_TRUE(ends_with(o.log, "Encryption Completed\n")) << o.log.substr(o.log.size() - std::min<size_t>(o.log.size(), 400));
  // Both phases must be seen: first busy, while no total is known, then a real value once the
  // count is in. Missing either would mean that the total came too early or not at all.
  EXPECT_TRUE(seen.busy_seen) << "the total was known before any count";
  EXPECT_TRUE(seen.between_seen) << "the count never gave the bar its total";
  EXPECT_EQ(seen.end_maximum, 1000);
  EXPECT_EQ(seen.end_value, 1000);
  EXPECT_EQ(seen.end_text, "100%");
}

TEST_F(OpsTest, BarFollowsSevenZipsOwnPercentage) {
  TempDir base("zk-ops-base-");
  // Distinct contents that deflate does not shrink: 7-Zip works through
  // every byte.
  std::string data(size_t{48} << 20, '\0');
  std::mt19937_64 rng(3);
  // Copies 8 random bytes at a time; 48 MiB divides evenly by 8, so no zero bytes remain at the
  // end.
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    const uint64_t v = rng();
    std::memcpy(&data[i], &v, 8);
  }
  base.write("photo.raw", data);
  StringList files{"photo.raw"};
  std::string archive = dir_.file("photos.zip");
  BarSeen seen;
  ModalRun o = run_modal(
      [&] { return zelkorw_zipencrypt(h_, nullptr, base.path().c_str(), files.list, archive.c_str(), "pw"); },
      {watching_bar(seen)});
  EXPECT_EQ(o.log, "Encryption Completed\n");
  // Asked of the archiving run alone. For the extraction below the final state is enough, as it
  // may be too quick to catch midway.
  EXPECT_TRUE(seen.between_seen) << "7-Zip's percentage never reached the bar";
  EXPECT_EQ(seen.end_value, 1000);
  EXPECT_EQ(seen.end_text, "100%");

  TempDir out("zk-ops-out-");
  BarSeen back;
  ModalRun x = run_modal(
      [&] { return zelkorw_7zdecrypt(h_, nullptr, "pw", archive.c_str(), out.path().c_str(), 1); },
      {watching_bar(back)});
  EXPECT_EQ(x.log, "Decryption Completed\n");
  EXPECT_EQ(back.end_value, 1000);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 48 MiB.
  EXPECT_TRUE(read_file(out.file("photo.raw")) == data);
}

TEST_F(OpsTest, BarIsBusyWhereNoTotalExists) {
  // A key export has no input whose size could be known.
  std::string out = dir_.file("own.asc");
  BarSeen seen;
  ModalRun o = run_modal(
      [&] {
        return zelkorw_export(h_, nullptr, nullptr, nullptr, keys_->own().fingerprint.c_str(), out.c_str(), 1);
      },
      {watching_bar(seen)});
  EXPECT_TRUE(ends_with(o.log, "Key Exported\n")) << o.log;
  EXPECT_TRUE(seen.busy_seen);
  EXPECT_FALSE(seen.between_seen);
  // At the end the busy bar stops, empty and without a percentage.
  EXPECT_EQ(seen.end_maximum, 1);
  // A range of 0 to 1 with the value 0 is drawn as an empty, still bar, whereas leaving the
  // maximum at 0 would keep it looking busy. The text is hidden because a percentage would claim a
  // measure that was not there.
  EXPECT_EQ(seen.end_value, 0);
  EXPECT_FALSE(seen.end_text_visible);
}

// ---- compression only where it pays -----------------------------------------

std::string random_bytes(size_t size) {
  std::string data(size, '\0');
  std::mt19937_64 rng(5);
  // Fills whole groups of 8 bytes; a remainder would stay zero. The 3 MiB asked for below divides
  // evenly.
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t v = rng();
    std::memcpy(&data[i], &v, 8);
  }
  return data;
}

// Checks the choice in two places for each row: the reason given in the window and the packets gpg
// really wrote. The data is then unpacked and compared, since compression must not change the
// content.
TEST_F(OpsTest, CompressionOnlyWherePaysAndAsSet) {
  enum class Input { random, text };
  struct Row {
    const char *what;
    Input input;
    int mode;
    bool tar;
    // Set by the data in the sampling rows, and by the mode in the last two, where the content
    // would have led to the opposite choice.
    bool compressed;       // a compressed packet in gpg's output
    // The window's language may be either one, so a match in one form is enough.
    const char *says_en;   // in the decision's line, English or Japanese form
    const char *says_ja;
  };
  const Row rows[] = {
      {"random data: no compression", Input::random, ZK_COMPRESS_SAMPLE, false, false, "only", "しか"},
      {"text: compressed as before", Input::text, ZK_COMPRESS_SAMPLE, false, true, "shrinks by", "小さくなります"},
      {"random files in a tar stream", Input::random, ZK_COMPRESS_SAMPLE, true, false, "only", "しか"},
      {"text files in a tar stream", Input::text, ZK_COMPRESS_SAMPLE, true, true, "shrinks by", "小さくなります"},
      {"set never: text stays uncompressed", Input::text, ZK_COMPRESS_NEVER, false, false, "as set", "設定"},
      {"set always: random data compressed", Input::random, ZK_COMPRESS_ALWAYS, true, true, "as set", "設定"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // The mode belongs to the handle and holds until it is set again, so each row sets its own.
    // The last row leaves it at always, which the final check relies on.
    ASSERT_EQ(zelkorw_set_compression(h_, row.mode), 0);
    TempDir base("zk-ops-base-");
    const std::string data = row.input == Input::random ? random_bytes(3 << 20) : text_like(3 << 20);
    base.write("data.bin", data);
    base.write("small.txt", "small\n");
    std::string out = dir_.file("out.gpg");
    StringList to{keys_->own().fingerprint};
    StringList files{"data.bin", "small.txt"};
    const std::string in = base.file("data.bin");
    ModalRun o = run_modal([&] {
      return row.tar ? zelkorw_tarencrypt(h_, nullptr, nullptr, nullptr, base.path().c_str(), files.list, out.c_str(),
                                          to.list, nullptr, 0, 0)
                     : zelkorw_encrypt(h_, nullptr, nullptr, nullptr, in.c_str(), out.c_str(), to.list, nullptr, 0, 0);
    });
    EXPECT_TRUE(ends_with(o.log, "Encryption Completed\n")) << o.log;
    // The decision comes before any other output, so it is the log's first line, ahead of the
    // "adding" lines of a tar run.
    const std::string first = o.log.substr(0, o.log.find('\n'));
    EXPECT_TRUE(first.find(row.says_en) != std::string::npos || first.find(row.says_ja) != std::string::npos)
        << first;
    const std::string packets = gpg_ok({"--list-packets", out});
    // gpg lists a compressed packet just when it compressed the message, which makes this a check
    // on the file itself and not on what the window claimed.
    EXPECT_EQ(packets.find(":compressed packet:") != std::string::npos, row.compressed) << packets.substr(0, 800);
    // Whatever the choice, the data comes back whole.
    std::string clear = dir_.file("clear");
    // The file is there already from the second row on, hence --yes. For a tar row it holds the
    // archive, which has to be unpacked before the comparison.
    gpg_ok({"--yes", "-o", clear, "-d", out});
    if (!row.tar) {
      EXPECT_TRUE(read_file(clear) == data);
    } else {
      TempDir x("zk-ops-x-");
      ASSERT_TRUE(zk::test::run({kTar, "-xf", clear, "-C", x.path()}).ok());
      EXPECT_TRUE(read_file(x.file("data.bin")) == data);
    }
  }
  EXPECT_EQ(zelkorw_set_compression(h_, 3), ZK_E_INVALIDARG);
  // The refused value 3 must leave the setting alone, so it still reads as the last row set it.
  EXPECT_EQ(zelkorw_get_compression(h_), ZK_COMPRESS_ALWAYS);
}

TEST_F(OpsTest, SmallInputIsCompressedAsAlwaysWithoutAWord) {
  std::string in = dir_.write("note.txt", "a short note\n");
  std::string out = dir_.file("note.gpg");
  StringList to{keys_->own().fingerprint};
  ModalRun o = run_modal([&] {
    return zelkorw_encrypt(h_, nullptr, nullptr, nullptr, in.c_str(), out.c_str(), to.list, nullptr, 0, 0);
  });
  // The full log is the closing line, so no compression decision is shown for this 13-byte input,
  // although the packets prove that it was compressed. The handle is fresh and keeps the mode it
  // opened with.
  EXPECT_EQ(o.log, "Encryption Completed\n");
  EXPECT_NE(gpg_ok({"--list-packets", out}).find(":compressed packet:"), std::string::npos);
}

// Uses no fixture and no handle: the worker table has to be filled by the time main runs the
// tests.
TEST(OpsRegistration, WorkersAreRegisteredAtLoad) {
  for (uint32_t m = ZK_PM_ENCRYPT; m <= ZK_PM_ARMOR; ++m) {
    progress_worker_fn old = nullptr;
    // Registering hands back the previous entry, which is the way this test reads the table. For a
    // moment the slot holds null.
    ASSERT_EQ(zelkorw_progress_register_worker(m, nullptr, &old), 0);
    EXPECT_NE(old, nullptr) << m;
    // Puts the worker back straight away, since the table is shared by the whole process and later
    // runs need it.
    zelkorw_progress_register_worker(m, old, nullptr);
  }
  // Registering again over a filled table must be accepted and report success.
  EXPECT_EQ(zelkorw_ops_register_workers(), 0);
}

}  // namespace

#include "support/qt_main.h"

// Passes the address of g_boxes together with the request to record, so that count_boxes can reach
// the recorder from within the tests.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.record_boxes = true, .boxes = &g_boxes}); }
