// The keyring queries against real gpg 2.2 and gpg 1.4, bsdtar and 7-Zip:
// key listings, the own fingerprint, recipient detection from a file and
// from memory, decrypt-and-inspect (signers, stored name, size, tar test,
// passphrases, forged status text), the 7-Zip password test, armour and
// the key display form.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/box_counter.h"
#include "support/gnupg_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

// The display-form functions carry no family prefix; reach them weakly so
// that this program still links (and says so) while the export list
// lacks them.
#pragma weak format_fpr_for_list
#pragma weak parse_fpr_from_list

namespace {

using zk::test::FixtureKeys;
using zk::test::Gpg;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::RunResult;
using zk::test::TempDir;
using zk::test::BoxCounter;

const bool kSigpipeIgnored = [] {
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}();

constexpr HRESULT kInvalidPassword = static_cast<HRESULT>(0x80070056);
constexpr HRESULT kDecryptionFailed = static_cast<HRESULT>(0x80071771);
constexpr HRESULT kEncryptionFailed = static_cast<HRESULT>(0x80071770);

class List {
 public:
  List() { stringlist_create(&list_); }
  ~List() { stringlist_release(&list_); }
  List(const List &) = delete;
  List &operator=(const List &) = delete;
  stringlist *get() const { return list_; }
  std::vector<std::string> texts() const {
    std::vector<std::string> v;
    for (stringlist_node *n = stringlist_get_head(list_); n; n = stringlist_get_next(n))
      v.emplace_back(stringlist_get_string(n));
    return v;
  }

 private:
  stringlist *list_ = nullptr;
};

std::string entry(const zk::test::FixtureKey &k) { return k.fingerprint + ":" + k.user_ids.at(0); }

void check_run(const RunResult &r, const std::string &what) {
  if (!r.ok()) throw std::runtime_error(what + ": " + r.describe());
}

// A sign-only RSA key pair without passphrase for user ID uid, made in a
// scratch gpg 2 home (gpg 1.4 reads RSA keys made there) and imported into
// home; its fingerprint.
std::string add_signing_key(GnupgHome &home, const std::string &uid) {
  GnupgHome scratch(Gpg::v2);
  check_run(scratch.gpg({"--passphrase", "", "--quick-gen-key", uid, "rsa1024", "sign", "never"}),
            "generating a key");
  RunResult list = scratch.gpg({"--with-colons", "--list-keys"});
  check_run(list, "listing the key");
  size_t at = list.out.find("\nfpr:");
  if (at == std::string::npos) throw std::runtime_error("no fingerprint: " + list.out);
  std::string fpr = list.out.substr(at + 13, 40);
  RunResult sec = scratch.gpg({"--passphrase", "", "--armor", "--export-secret-keys", fpr});
  check_run(sec, "exporting the key");
  TempDir dir;
  check_run(home.gpg({"--import", dir.write("key.asc", sec.out)}), "importing the key");
  zk::test::RunOptions trust;
  trust.input = fpr + ":6:\n";
  check_run(home.gpg({"--import-ownertrust"}, trust), "trusting the key");
  return fpr;
}

class QueryTest : public ::testing::TestWithParam<Gpg> {
 protected:
  QueryTest() : home_(GetParam()) {}

  std::vector<std::string> list(bool secret, HRESULT expect = 0) {
    List out;
    EXPECT_EQ(zelkor_listkeys(home_.program().c_str(), home_.path().c_str(), nullptr, nullptr, 0,
                              secret ? 1 : 0, out.get()),
              expect);
    return out.texts();
  }

  // Encrypts plaintext (a file's content) to recipient, signed by signer
  // when given, stored under name; the path of the result.
  std::string encrypt(const std::string &plaintext, const std::string &recipient,
                      const std::string &signer, const std::string &name) {
    std::string in = dir_.write("plain.in", plaintext);
    std::string out = dir_.file("enc-" + std::to_string(++files_) + ".gpg");
    std::vector<std::string> args = {"--always-trust", "--recipient", recipient, "--output", out};
    if (!signer.empty()) args.insert(args.end(), {"--local-user", signer, "--sign"});
    if (!name.empty()) args.insert(args.end(), {"--set-filename", name});
    args.insert(args.end(), {"--encrypt", in});
    check_run(home_.gpg(args), "encrypting");
    return out;
  }

  struct Inspection {
    HRESULT hr = -1;
    std::vector<std::string> signers, fprs;
    std::string name;
    uint64_t bytes = 99;
    int is_tar = 99;
  };

  // counted: the byte count is asked for (else it stays 99).
  Inspection inspect(const std::string &path, const char *passphrase, bool counted = true) {
    Inspection r;
    List signers, fprs;
    char name[MAX_PATH] = "untouched";
    r.hr = zelkor_isdecryptverified(home_.program().c_str(), tar_.c_str(), home_.path().c_str(),
                                    nullptr, nullptr, passphrase, path.c_str(), signers.get(),
                                    fprs.get(), name, sizeof name, counted ? &r.bytes : nullptr,
                                    &r.is_tar);
    r.signers = signers.texts();
    r.fprs = fprs.texts();
    r.name = name;
    return r;
  }

  int public_flag(const std::string &path, HRESULT expect = 0) {
    int flag = 99;
    EXPECT_EQ(zelkor_ispublicencrypted(home_.program().c_str(), home_.path().c_str(), nullptr,
                                       nullptr, path.c_str(), &flag),
              expect);
    return flag;
  }

  int public_flag_buff(const std::string &data) {
    int flag = 99;
    EXPECT_EQ(zelkor_ispublicencrypted_buff(home_.program().c_str(), home_.path().c_str(), nullptr,
                                            nullptr, data.data(), data.size(), &flag),
              0);
    return flag;
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
  TempDir dir_;
  std::string tar_ = zk::test::find_program("bsdtar");
  int files_ = 0;
};

// ---- listing keys ---------------------------------------------------------

TEST_P(QueryTest, EmptyHomeListsNothing) {
  EXPECT_TRUE(list(false).empty());
  EXPECT_TRUE(list(true).empty());
  char *fpr = reinterpret_cast<char *>(1);
  EXPECT_EQ(zelkor_loadmyfpr(home_.program().c_str(), home_.path().c_str(), nullptr, nullptr, &fpr), 0);
  EXPECT_EQ(fpr, nullptr);
}

TEST_P(QueryTest, MissingOutputListIsRefusedUntraced) {
  BoxCounter boxes;
  EXPECT_EQ(zelkor_listkeys(home_.program().c_str(), home_.path().c_str(), nullptr, nullptr, 0, 0,
                            nullptr),
            ZK_E_INVALID_FUNCTION);
  EXPECT_EQ(boxes.boxes, 0);
}

TEST_P(QueryTest, EveryPrimaryKeyOnceWithItsFirstUserId) {
  home_.import_public(Key::correspondent);
  home_.import_public(Key::two_uids);
  home_.import_secret(Key::own);
  // Subkeys and their fingerprints never make entries; the second user ID
  // of the two-UID key is not listed.
  EXPECT_EQ(list(false), (std::vector<std::string>{entry(keys_.correspondent()),
                                                   entry(keys_.two_uids()), entry(keys_.own())}));
  // Secret listing: the "sec" records only.
  EXPECT_EQ(list(true), std::vector<std::string>{entry(keys_.own())});
}

TEST_P(QueryTest, OwnFingerprintIsTheFirstSecretKey) {
  home_.import_secret(Key::correspondent);
  home_.import_secret(Key::own);
  home_.import_secret(Key::two_uids);
  std::vector<std::string> secret = list(true);
  ASSERT_EQ(secret.size(), 3u);
  char *fpr = nullptr;
  ASSERT_EQ(zelkor_loadmyfpr(home_.program().c_str(), home_.path().c_str(), nullptr, nullptr, &fpr), 0);
  ASSERT_NE(fpr, nullptr);
  EXPECT_EQ(std::string(fpr), keys_.correspondent().fingerprint);
  EXPECT_EQ(secret[0].substr(0, 41), std::string(fpr) + ":");
  util_free(fpr);
}

// User IDs as gpg stores them (UTF-8) and the entry's part after the
// fingerprint.
struct UidRow {
  const char *what;
  std::string uid;
  std::string listed;  // in UTF-8, or the code page of `codepage`
  const char *codepage = nullptr;
};

std::vector<UidRow> uid_rows() {
  std::string long_ascii(495, 'a');  // 511 UTF-16 code units with the address
  std::string too_long_ascii(600, 'b');  // 600 UTF-16 code units
  std::string kanji;
  for (int i = 0; i < 400; ++i) kanji += "\xE6\x97\xA5";  // 1,200 bytes: a cut colon record
  return {
      {"colon escaped by gpg stays escaped", "Colon:Name <c@example.org>",
       "Colon\\x3aName <c@example.org>"},
      {"line feed escaped by gpg stays escaped", "Line\npub:x <n@example.org>",
       "Line\\npub\\x3ax <n@example.org>"},
      {"511 characters fit", long_ascii + " <l@example.org>", long_ascii + " <l@example.org>"},
      {"600 characters are too many", too_long_ascii + " <t@example.org>", ""},
      {"a record longer than a line piece", kanji + " <k@example.org>", ""},
      {"UTF-8 to Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC <j@example.org>",
       "\x93\xFA\x96\x7B <j@example.org>", "SHIFT_JIS"},
  };
}

TEST_P(QueryTest, UserIdsAreConvertedAndLimited) {
  for (const UidRow &row : uid_rows()) {
    SCOPED_TRACE(row.what);
    GnupgHome home(GetParam());
    std::string fpr = add_signing_key(home, row.uid);
    zelkorw_force_codepage(row.codepage);
    List out;
    EXPECT_EQ(zelkor_listkeys(home.program().c_str(), home.path().c_str(), nullptr, nullptr, 0, 0,
                              out.get()),
              0);
    zelkorw_force_codepage(nullptr);
    EXPECT_EQ(out.texts(), std::vector<std::string>{fpr + ":" + row.listed});
  }
}

// A key with a designated revoker has a "rvk" record between the key and
// its fingerprint; it must still be listed.
TEST_P(QueryTest, KeyWithDesignatedRevokerIsListed) {
  GnupgHome scratch(Gpg::v2);
  scratch.import_public(Key::correspondent);
  std::string params = scratch.path() + "/params";
  zk::test::write_file(params,
                       "%no-protection\nKey-Type: RSA\nKey-Length: 1024\nKey-Usage: sign\n"
                       "Name-Real: Revocable\nName-Email: r@example.org\nExpire-Date: 0\n"
                       "Revoker: 1:" + keys_.correspondent().fingerprint + "\n%commit\n");
  check_run(scratch.gpg({"--gen-key", params}), "generating");
  TempDir dir;
  RunResult pub = scratch.gpg({"--armor", "--export", "r@example.org"});
  check_run(pub, "exporting");
  check_run(home_.gpg({"--import", dir.write("r.asc", pub.out)}), "importing");
  RunResult colons = home_.gpg({"--with-colons", "--fixed-list-mode", "--list-keys"});
  ASSERT_NE(colons.out.find("\nrvk:"), std::string::npos) << colons.out;
  std::vector<std::string> listed = list(false);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].substr(40), ":Revocable <r@example.org>");
}

// ---- public-key detection -------------------------------------------------

TEST_P(QueryTest, PublicKeyDetection) {
  home_.import_public(Key::correspondent);
  std::string to_public = encrypt("secret text\n", keys_.correspondent().fingerprint, "", "");
  std::string symmetric = dir_.file("sym.gpg");
  check_run(home_.gpg({"--passphrase", "pw", "--output", symmetric, "--symmetric",
                       dir_.write("s.txt", "symmetric\n")}),
            "symmetric");
  std::string plain = dir_.write("plain.txt", "not OpenPGP at all\n");

  struct Row {
    const char *what;
    std::string path;
    int flag;
  } rows[] = {
      {"encrypted to a key whose secret part is absent", to_public, 1},
      {"symmetric", symmetric, 0},
      {"not OpenPGP", plain, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(public_flag(row.path), row.flag);
    EXPECT_EQ(public_flag_buff(zk::test::read_file(row.path)), row.flag);
  }
}

TEST_P(QueryTest, PublicKeyDetectionOfMissingFileFails) {
  BoxCounter boxes;
  EXPECT_EQ(public_flag(dir_.file("missing.gpg"), ZK_E_FILE_NOT_FOUND), 0);
  EXPECT_EQ(boxes.boxes, 1);
}

// gpg stops reading data that is no OpenPGP; the writer thread must not
// hang on the full pipe, and empty data is answered as well.
TEST_P(QueryTest, PublicKeyDetectionInMemoryOfLargeAndEmptyData) {
  std::string noise(4 << 20, '\0');
  std::mt19937 rng(7);
  for (char &c : noise) c = static_cast<char>(rng());
  EXPECT_EQ(public_flag_buff(noise), 0);
  EXPECT_EQ(public_flag_buff(""), 0);
}

// ---- decrypt-and-inspect --------------------------------------------------

TEST_P(QueryTest, SignedAndEncryptedArchiveIsInspected) {
  home_.import_secret(Key::own);
  home_.import_public(Key::correspondent);
  TempDir src;
  src.write("a.txt", "alpha\n");
  src.write("b.txt", std::string(10000, 'b'));
  std::string tarfile = dir_.file("in.tar");
  check_run(zk::test::run({tar_, "-cf", tarfile, "-C", src.path(), "a.txt", "b.txt"}), "tar");
  std::string tar = zk::test::read_file(tarfile);
  std::string enc = encrypt(tar, keys_.own().fingerprint, keys_.own().fingerprint, "bundle.tar");

  Inspection r = inspect(enc, nullptr);
  EXPECT_EQ(r.hr, 0);
  EXPECT_EQ(r.signers, std::vector<std::string>{keys_.own().user_ids[0]});
  EXPECT_EQ(r.fprs, std::vector<std::string>{keys_.own().fingerprint});
  EXPECT_EQ(r.name, "bundle.tar");
  EXPECT_EQ(r.bytes, tar.size());
  EXPECT_EQ(r.is_tar, 1);
}

TEST_P(QueryTest, PlaintextThatIsNoArchiveIsCountedWhole) {
  home_.import_secret(Key::own);
  std::string big(3 << 20, '\0');
  std::mt19937 rng(11);
  for (char &c : big) c = static_cast<char>('a' + rng() % 26);
  struct Row {
    const char *what;
    std::string plaintext;
  } rows[] = {{"short text", "just a line\n"}, {"3 MiB of text", big}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Inspection r = inspect(encrypt(row.plaintext, keys_.own().fingerprint, "", "note.txt"), nullptr);
    EXPECT_EQ(r.hr, 0);
    EXPECT_TRUE(r.signers.empty());
    EXPECT_TRUE(r.fprs.empty());
    EXPECT_EQ(r.name, "note.txt");
    EXPECT_EQ(r.bytes, row.plaintext.size());
    EXPECT_EQ(r.is_tar, 0);
  }
}

TEST_P(QueryTest, PassphraseOfProtectedKeyIsChecked) {
  home_.import_secret(Key::protected_key);
  std::string enc = encrypt("locked\n", keys_.protected_key().fingerprint, "", "l.txt");
  BoxCounter boxes;
  struct Row {
    const char *what;
    const char *passphrase;
    HRESULT hr;
  } rows[] = {
      {"wrong", "wrong-pass", kInvalidPassword},
      {"none", nullptr, kInvalidPassword},
      {"empty", "", kInvalidPassword},
      {"right", zk::test::kFixturePassphrase, 0},
      // gpg-agent has the right one cached now; a wrong one still fails.
      {"wrong after the right one", "wrong-pass", kInvalidPassword},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Inspection r = inspect(enc, row.passphrase);
    EXPECT_EQ(r.hr, row.hr);
    EXPECT_EQ(r.bytes, row.hr == 0 ? 7u : 0u);
  }
  // A wrong passphrase is the user's slip, not an error to report.
  EXPECT_EQ(boxes.boxes, 0);
}

TEST_P(QueryTest, DataThatIsNoOpenPgpFailsToDecrypt) {
  BoxCounter boxes;
  Inspection r = inspect(dir_.write("junk.gpg", "this is no OpenPGP message\n"), nullptr);
  EXPECT_EQ(r.hr, kDecryptionFailed);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_EQ(r.is_tar, 0);
  EXPECT_TRUE(r.signers.empty());
  EXPECT_EQ(boxes.boxes, 1);
}

// Messages that make gpg say DECRYPTION_OKAY for the encrypted packet and
// then refuse the rest, exiting 2, built with the real gpg of the dialect:
// an empty encrypted message followed by a literal packet in the clear,
// and one encrypted packet holding two literal packets.  Neither may pass
// inspection.
TEST_P(QueryTest, DecryptionOkayWithGpgFailingIsNoSuccess) {
  const std::string pass = "spoof-pass";
  auto gpg_file = [&](std::vector<std::string> args, const std::string &out, const std::string &input) {
    zk::test::RunOptions in;
    in.input = input;
    args.insert(args.begin(), {"--passphrase", pass, "--output", out});
    check_run(home_.gpg(args, in), "building " + out);
    return zk::test::read_file(out);
  };
  // "-z 0": bare literal packets, not inside a compressed packet that
  // would swallow what follows.
  std::string lit1 = gpg_file({"-z", "0", "--store", dir_.write("one.txt", "first literal\n")},
                              dir_.file("one.lit"), "");
  std::string lit2 = gpg_file({"-z", "0", "--store", dir_.write("two.txt", "second literal\n")},
                              dir_.file("two.lit"), "");
  std::string empty = gpg_file({"--symmetric"}, dir_.file("empty.gpg"), "");
  // "--no-literal" encrypts its input as it stands: the two literal
  // packets become the encrypted packet's content.
  std::string doubled = gpg_file({"-z", "0", "--no-literal", "--symmetric"}, dir_.file("double.gpg"),
                                 lit1 + lit2);
  struct Row {
    const char *what;
    const char *file;  // named after the fault it pins
    std::string data;
  } rows[] = {
      {"empty encrypted packet, then a literal packet in the clear", "literal_in_the_clear_after_empty_encryption.gpg",
       empty + lit1},
      {"two literal packets in one encrypted packet", "two_literal_packets_in_one_encryption.gpg", doubled},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    std::string path = dir_.write(row.file, row.data);
    RunResult direct = home_.gpg({"--passphrase", pass, "--status-fd", "1", "--decrypt", path});
    EXPECT_NE(direct.exit_code, 0);
    // gpg 1.4 sees the integrity check of the empty message fail and says
    // DECRYPTION_FAILED instead; gpg 2 and both messages of the second
    // kind say DECRYPTION_OKAY before refusing.
    if (GetParam() == Gpg::v2 || row.data == doubled) {
      EXPECT_NE(direct.out.find("[GNUPG:] DECRYPTION_OKAY"), std::string::npos) << direct.out;
      EXPECT_NE(direct.out.find("[GNUPG:] ERROR proc_pkt.plaintext 89_BAD_DATA"), std::string::npos)
          << direct.out;
    }
    BoxCounter boxes;
    Inspection r = inspect(path, pass.c_str());
    EXPECT_EQ(r.hr, kDecryptionFailed);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(r.is_tar, 0);
    EXPECT_EQ(boxes.boxes, 1);
  }
}

// Symmetric data with a wrong, missing or empty passphrase is the user's
// slip as for a secret key: gpg 2 says "ERROR symkey_decrypt.maybe_error
// 11_BAD_PASSPHRASE" (or MISSING_PASSPHRASE, "ERROR get_passphrase 85"),
// gpg 1.4 only fails the decryption before any literal data ("bad key").
TEST_P(QueryTest, WrongPassphraseForSymmetricDataIsInvalidPassword) {
  const std::string pass = "sym-pass";
  std::string path = dir_.file("sym.gpg");
  check_run(home_.gpg({"--passphrase", pass, "--output", path, "--symmetric",
                       dir_.write("s.txt", "symmetric text\n")}),
            "symmetric");
  struct Row {
    const char *what;
    const char *passphrase;
    HRESULT hr;
  } rows[] = {
      {"wrong", "wrong-pass", kInvalidPassword},
      {"none", nullptr, kInvalidPassword},
      {"empty", "", kInvalidPassword},
      {"right", pass.c_str(), 0},
      {"wrong after the right one", "wrong-pass", kInvalidPassword},
  };
  BoxCounter boxes;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Inspection r = inspect(path, row.passphrase);
    EXPECT_EQ(r.hr, row.hr);
    EXPECT_EQ(r.bytes, row.hr == 0 ? 15u : 0u);
  }
  EXPECT_EQ(boxes.boxes, 0);
}

// gpg exits 2 when a signature cannot be checked (the signer's key is
// absent), after DECRYPTION_OKAY and without any ERROR line: the data is
// decrypted (the decrypt operation skips the signature and succeeds),
// and the signature makes no signer.
TEST_P(QueryTest, SignatureThatCannotBeCheckedMakesNoSigner) {
  GnupgHome stranger(Gpg::v2);
  check_run(stranger.gpg({"--passphrase", "", "--quick-gen-key", "Stranger <s@example.org>", "rsa1024",
                          "sign", "never"}),
            "generating a key");
  std::string path = dir_.file("signed.gpg");
  check_run(stranger.gpg({"--passphrase", "pw", "--output", path, "--sign", "--symmetric",
                          dir_.write("s.txt", "signed text\n")}),
            "signing");
  BoxCounter boxes;
  Inspection r = inspect(path, "pw");
  EXPECT_EQ(r.hr, 0);
  EXPECT_TRUE(r.signers.empty());
  EXPECT_TRUE(r.fprs.empty());
  EXPECT_EQ(r.bytes, 12u);
  EXPECT_EQ(boxes.boxes, 0);
}

// Damaged symmetric data is no wrong passphrase: the integrity check
// fails (BADMDC) or the damage shows after the literal data began.
TEST_P(QueryTest, DamagedSymmetricDataFailsToDecrypt) {
  const std::string pass = "sym-pass";
  std::string plain(20000, '\0');
  std::mt19937 rng(5);
  for (char &c : plain) c = static_cast<char>(rng());
  std::string path = dir_.file("sym.gpg");
  check_run(home_.gpg({"--passphrase", pass, "-z", "0", "--output", path, "--symmetric",
                       dir_.write("s.bin", plain)}),
            "symmetric");
  std::string good = zk::test::read_file(path);
  std::string flipped = good;
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0xFF);
  struct Row {
    const char *what;
    std::string data;
  } rows[] = {
      {"a byte flipped in the middle", flipped},
      {"cut in half", good.substr(0, good.size() / 2)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    BoxCounter boxes;
    Inspection r = inspect(dir_.write("damaged.gpg", row.data), pass.c_str());
    EXPECT_EQ(r.hr, kDecryptionFailed);
    EXPECT_EQ(boxes.boxes, 1);
  }
}

// Without the byte count the trial decrypts a second time into the null
// device and the run into the pipe ends after the first block (unless it
// is a tar header): whatever the data, the verdict, the signers, the
// stored name, the tar flag and the failure boxes are those of the
// counted trial.  Big plaintexts (more than the pipe holds) make the
// second run's verdict the one; short ones end the pipe run first.
TEST_P(QueryTest, WithoutTheCountTheTrialTellsTheSame) {
  home_.import_secret(Key::own);
  home_.import_secret(Key::protected_key);
  const std::string pass = "sym-pass";
  std::string big(3 << 20, '\0');
  std::mt19937 rng(13);
  for (char &c : big) c = static_cast<char>('a' + rng() % 26);
  TempDir src;
  src.write("a.txt", "alpha\n");
  src.write("big.txt", big);
  std::string tarfile = dir_.file("in.tar");
  check_run(zk::test::run({tar_, "-cf", tarfile, "-C", src.path(), "a.txt", "big.txt"}), "tar");
  auto gpg_file = [&](std::vector<std::string> args, const std::string &name, const std::string &input) {
    zk::test::RunOptions in;
    in.input = input;
    std::string out = dir_.file(name);
    args.insert(args.begin(), {"--passphrase", pass, "--output", out});
    check_run(home_.gpg(args, in), "building " + name);
    return out;
  };
  std::string sym = gpg_file({"-z", "0", "--symmetric"}, "sym.gpg", big);
  std::string damaged = zk::test::read_file(sym);
  damaged[damaged.size() - 30] = static_cast<char>(damaged[damaged.size() - 30] ^ 0xFF);
  // A big literal packet, then a second one: gpg refuses the second after
  // the first has been written out.
  std::string lit1 = zk::test::read_file(gpg_file({"-z", "0", "--store"}, "one.lit", big));
  std::string lit2 = zk::test::read_file(gpg_file({"-z", "0", "--store"}, "two.lit", "second\n"));
  std::string doubled = gpg_file({"-z", "0", "--no-literal", "--symmetric"}, "double.gpg", lit1 + lit2);
  const std::string &own = keys_.own().fingerprint;
  const std::string locked = encrypt(big, keys_.protected_key().fingerprint, "", "locked.txt");
  struct Row {
    const char *what;
    std::string path;
    const char *passphrase;
    HRESULT hr;
    int is_tar;
  } rows[] = {
      {"signed tar archive", encrypt(zk::test::read_file(tarfile), own, own, "bundle.tar"), nullptr, 0, 1},
      {"signed big text", encrypt(big, own, own, "big.txt"), nullptr, 0, 0},
      {"short text", encrypt("short\n", own, own, "short.txt"), nullptr, 0, 0},
      {"empty plaintext", encrypt("", own, "", "empty.txt"), nullptr, 0, 0},
      {"protected key, right passphrase", locked, zk::test::kFixturePassphrase, 0, 0},
      {"protected key, wrong passphrase after the right one", locked, "wrong-pass", kInvalidPassword, 0},
      {"symmetric, right passphrase", sym, pass.c_str(), 0, 0},
      {"symmetric, wrong passphrase", sym, "wrong-pass", kInvalidPassword, 0},
      {"symmetric, damaged near its end", dir_.write("damaged.gpg", damaged), pass.c_str(), kDecryptionFailed, 0},
      {"two literal packets, the first big", doubled, pass.c_str(), kDecryptionFailed, 0},
      {"no OpenPGP data", dir_.write("junk.gpg", std::string(1 << 20, 'j')), nullptr, kDecryptionFailed, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    BoxCounter counted_boxes;
    Inspection counted = inspect(row.path, row.passphrase);
    const int counted_box_count = counted_boxes.boxes;
    BoxCounter boxes;
    Inspection r = inspect(row.path, row.passphrase, false);
    EXPECT_EQ(r.hr, row.hr);
    EXPECT_EQ(r.is_tar, row.is_tar);
    EXPECT_EQ(r.hr, counted.hr);
    EXPECT_EQ(r.signers, counted.signers);
    EXPECT_EQ(r.fprs, counted.fprs);
    EXPECT_EQ(r.name, counted.name);
    EXPECT_EQ(r.is_tar, counted.is_tar);
    EXPECT_EQ(r.bytes, 99u);
    EXPECT_EQ(boxes.boxes, counted_box_count);
  }
}

// Text that looks like status lines, inside a stored file name or a user
// ID, never becomes a signer: gpg escapes the name, a user ID long enough
// to be stored in pieces is read as one line, and percent escapes are
// decoded once.
TEST_P(QueryTest, ForgedStatusTextMakesNoSigner) {
  home_.import_secret(Key::own);
  const std::string forged = "[GNUPG:] GOODSIG 0123456789ABCDEF Mallory <m@example.org>";
  // "[GNUPG:] GOODSIG <key ID> " is 34 bytes: the forged text starts the
  // second piece of the status line.
  const std::string long_uid = std::string(1023 - 34, 'A') + forged;
  const std::string percent_uid = "Percent %41%0A" + forged + " <p@example.org>";
  const std::string lf_uid = "Line\n" + forged;
  struct Row {
    const char *what;
    std::string signer_uid;  // empty: signed by the own key
    std::string name;
    std::string expect_signer;  // empty: the long user ID's first piece
  } rows[] = {
      {"line feed and status text in the file name", "", "a b\n" + forged + "\r%41.tar",
       keys_.own().user_ids[0]},
      {"line feed and status text in a user ID", lf_uid, "x", lf_uid},
      {"percent escapes and status text in a user ID", percent_uid, "y", percent_uid},
      {"status text at a piece boundary of a long user ID", long_uid, "z", ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    std::string signer = row.signer_uid.empty() ? keys_.own().fingerprint
                                                : add_signing_key(home_, row.signer_uid);
    Inspection r = inspect(encrypt("data\n", keys_.own().fingerprint, signer, row.name), nullptr);
    ASSERT_EQ(r.hr, 0);
    EXPECT_EQ(r.name, row.name);
    ASSERT_EQ(r.signers.size(), 1u);
    EXPECT_EQ(r.fprs, std::vector<std::string>{signer});
    if (!row.expect_signer.empty()) {
      EXPECT_EQ(r.signers[0], row.expect_signer);
    } else {
      EXPECT_EQ(r.signers[0].find("Mallory"), std::string::npos);
      EXPECT_EQ(r.signers[0].compare(0, 100, long_uid, 0, 100), 0);
    }
  }
}

// ---- armour ---------------------------------------------------------------

TEST_P(QueryTest, ArmourRoundTrip) {
  std::string data(5000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string in = dir_.write("bin", data), armoured = dir_.file("bin.asc"), back = dir_.file("back");
  ASSERT_EQ(zelkor_armor(home_.program().c_str(), home_.path().c_str(), in.c_str(), armoured.c_str(), 1), 0);
  EXPECT_EQ(zk::test::read_file(armoured).rfind("-----BEGIN PGP ARMORED FILE-----", 0), 0u);
  ASSERT_EQ(zelkor_armor(home_.program().c_str(), home_.path().c_str(), armoured.c_str(), back.c_str(), 0), 0);
  EXPECT_EQ(zk::test::read_file(back), data);
}

TEST_P(QueryTest, ArmourOfDataGpgCannotReadFails) {
  BoxCounter boxes;
  std::string in = dir_.write("plain", "no armour here\n"), out = dir_.file("out");
  EXPECT_EQ(zelkor_armor(home_.program().c_str(), home_.path().c_str(), in.c_str(), out.c_str(), 0),
            kEncryptionFailed);
  EXPECT_EQ(boxes.boxes, 1);
}

INSTANTIATE_TEST_SUITE_P(Dialects, QueryTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         ::testing::PrintToStringParamName());

// ---- 7-Zip ----------------------------------------------------------------

class SevenZipTest : public ::testing::Test {
 protected:
  int flag_of(const std::string &sevenzip, const std::string &archive, HRESULT expect) {
    int flag = 99;
    EXPECT_EQ(zelkor_is7zencrypted(sevenzip.c_str(), archive.c_str(), &flag), expect);
    return flag;
  }
  void make(const std::vector<std::string> &switches, const std::string &archive) {
    std::vector<std::string> argv = {sevenzip_, "a", "-y"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    argv.insert(argv.end(), {"--", archive, "a.txt"});
    zk::test::RunOptions in_dir;
    in_dir.workdir = dir_.path();
    check_run(zk::test::run(argv, in_dir), "7-Zip");
  }
  TempDir dir_;
  std::string sevenzip_ = zk::test::find_program("7za");
};

TEST_F(SevenZipTest, ArchivesOfTheInstalledSevenZip) {
  dir_.write("a.txt", "content\n");
  make({}, "plain.7z");
  make({"-psecret"}, "enc.7z");
  make({"-psecret", "-mhe=on"}, "headers.7z");
  make({"-tzip", "-psecret"}, "enc.zip");
  make({"-tzip"}, "plain.zip");
  // A name like a switch, and one with a wildcard that would also match
  // the encrypted archive.
  make({}, "-dash.7z");
  make({}, "enc*.7z");
  dir_.write("text.7z", "not an archive\n");
  struct Row {
    const char *name;
    int flag;
    HRESULT hr;
  } rows[] = {
      {"plain.7z", 0, 0},
      {"enc.7z", 1, 0},
      {"headers.7z", 1, 0},
      {"enc.zip", 1, 0},
      {"plain.zip", 0, 0},
      {"-dash.7z", 0, 0},
      {"enc*.7z", 0, 0},
      {"text.7z", 0, ZK_E_INVALID_FUNCTION},
      {"missing.7z", 0, ZK_E_INVALID_FUNCTION},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // Relative names resolve against the test's folder.
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    EXPECT_EQ(flag_of(sevenzip_, row.name, row.hr), row.flag);
    EXPECT_EQ(flag_of(sevenzip_, dir_.file(row.name), row.hr), row.flag);
  }
  ASSERT_EQ(::chdir("/"), 0);
}

// Every exit code of the tool: 0 plain, 255 (password input ended)
// encrypted, every other an unanswered question, untraced.
TEST_F(SevenZipTest, ExitCodeMapping) {
  BoxCounter boxes;
  struct Row {
    int code;
    int flag;
    HRESULT hr;
  } rows[] = {{0, 0, 0}, {255, 1, 0}, {1, 0, ZK_E_INVALID_FUNCTION}, {2, 0, ZK_E_INVALID_FUNCTION},
              {7, 0, ZK_E_INVALID_FUNCTION}, {8, 0, ZK_E_INVALID_FUNCTION}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.code);
    std::string tool = dir_.write("tool" + std::to_string(row.code),
                                  "#!/bin/sh\nexit " + std::to_string(row.code) + "\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0700), 0);
    EXPECT_EQ(flag_of(tool, dir_.file("any.7z"), row.hr), row.flag);
  }
  EXPECT_EQ(boxes.boxes, 0);
}

// ---- display form ---------------------------------------------------------

class DisplayFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!&format_fpr_for_list || !&parse_fpr_from_list)
      GTEST_SKIP() << "format_fpr_for_list and parse_fpr_from_list are not exported by libzelkorw";
  }
};

TEST_F(DisplayFormTest, FormatsAndParsesBack) {
  const std::string fpr = "0123456789ABCDEF0123456789ABCDEF01234567";
  struct Row {
    const char *what;
    std::string fpr;
    const char *mine;
    std::string shown;
  } rows[] = {
      {"another key", fpr, "FFFF", "  0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567"},
      {"no own key", fpr, nullptr, "  0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567"},
      {"the own key", fpr, fpr.c_str(), "* 0123 4567 89AB CDEF 0123 4567 89AB CDEF 0123 4567"},
      {"a short last group", "ABCDEF", nullptr, "  ABCD EF"},
      {"empty", "", nullptr, " "},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    char shown[64];
    ASSERT_EQ(format_fpr_for_list(shown, sizeof shown, row.fpr.c_str(), row.mine), 0);
    EXPECT_EQ(std::string(shown), row.shown);
    char back[64];
    ASSERT_EQ(parse_fpr_from_list(back, sizeof back, shown), 0);
    EXPECT_EQ(std::string(back), row.fpr);
  }
  char shown[64];
  ASSERT_EQ(format_fpr_for_list(shown, sizeof shown, fpr.c_str(), nullptr), 0);
  EXPECT_EQ(std::strlen(shown), 51u);
}

TEST_F(DisplayFormTest, BufferSizes) {
  const std::string fpr(40, 'A');
  char buf[64];
  // ((40 + 3) / 4) * 5 + 2 = 52 bytes for the display form.
  EXPECT_EQ(format_fpr_for_list(buf, 52, fpr.c_str(), nullptr), 0);
  EXPECT_EQ(format_fpr_for_list(buf, 51, fpr.c_str(), nullptr), ZK_E_INVALID_DATA);
  ASSERT_EQ(format_fpr_for_list(buf, 52, fpr.c_str(), nullptr), 0);
  char out[64];
  // The 40 digits of a 51-character display form and the terminator.
  EXPECT_EQ(parse_fpr_from_list(out, 41, buf), 0);
  EXPECT_EQ(std::string(out), fpr);
  // (4 * 51 - 8) / 5 + 1 = 40 bytes would leave no room for the terminator.
  EXPECT_EQ(parse_fpr_from_list(out, 40, buf), ZK_E_INVALID_DATA);
}

}  // namespace
