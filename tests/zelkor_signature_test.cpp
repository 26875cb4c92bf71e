// What kind of signature a file holds, and the content of signed data,
// against files made by real gpg 2.2 and gpg 1.4: detached signatures
// (binary, armoured), signed messages (compressed or not, armoured),
// clear-signed text, encrypted data (symmetric, public-key, signed and
// encrypted), keys, plain text and empty files.  Encrypted data is never
// taken for a signature, and its content is never written.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/box_counter.h"
#include "support/gnupg_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Gpg;
using zk::test::Key;
using zk::test::RunResult;
using zk::test::TempDir;

const std::string kReport = "the quarterly report\nsecond line\n";

class SignatureKindTest : public ::testing::TestWithParam<Gpg> {
 protected:
  SignatureKindTest() : home_(GetParam()) {
    home_.import_secret(Key::own);
    report_ = dir_.write("report.txt", kReport);
  }
  ~SignatureKindTest() override { home_.kill_agent(); }
  // The file gpg makes of the report with args (empty: none is made).
  std::string make(const std::string &name, std::vector<std::string> args) {
    const std::string out = dir_.file(name);
    args.insert(args.end(), {"-o", out, report_});
    RunResult r = home_.gpg(args);
    EXPECT_TRUE(r.ok()) << r.describe();
    return out;
  }
  int kind_of(const std::string &path) {
    int kind = -1;
    EXPECT_EQ(zelkor_signature_kind(home_.program().c_str(), home_.path().c_str(), path.c_str(), &kind), 0) << path;
    return kind;
  }

  const FixtureKeys &keys_ = FixtureKeys::get();
  GnupgHome home_;
  TempDir dir_{"zk-sigkind-"};
  std::string report_;
};

TEST_P(SignatureKindTest, EachFormIsToldByItsFirstPacket) {
  const std::string own = keys_.own().fingerprint;
  struct Row {
    const char *what;
    std::string file;
    int kind;
  } rows[] = {
      {"detached", make("d.sig", {"--detach-sign"}), ZK_SIGNED_DETACHED},
      {"detached, armoured", make("d.asc", {"--detach-sign", "--armor"}), ZK_SIGNED_DETACHED},
      {"signed, compressed", make("s.gpg", {"--sign"}), ZK_SIGNED_MESSAGE},
      {"signed, not compressed", make("s0.gpg", {"--sign", "--compress-algo", "none"}), ZK_SIGNED_MESSAGE},
      {"signed, armoured", make("s.asc", {"--sign", "--armor"}), ZK_SIGNED_MESSAGE},
      {"clear-signed", make("c.asc", {"--clearsign"}), ZK_SIGNED_CLEARTEXT},
      {"symmetric", make("y.gpg", {"--passphrase", "pass-8-chars", "--symmetric"}), ZK_SIGNED_NONE},
      {"symmetric, armoured", make("y.asc", {"--passphrase", "pass-8-chars", "--symmetric", "--armor"}),
       ZK_SIGNED_NONE},
      {"public-key", make("e.gpg", {"--trust-model", "always", "-r", own, "--encrypt"}), ZK_SIGNED_NONE},
      {"signed and encrypted", make("se.gpg", {"--trust-model", "always", "-r", own, "--sign", "--encrypt"}),
       ZK_SIGNED_NONE},
      {"compressed only", make("z.gpg", {"--store", "--compress-algo", "zlib"}), ZK_SIGNED_NONE},
      {"a public key", dir_.write("key.asc", zk::test::read_file(keys_.own().public_file)), ZK_SIGNED_NONE},
      {"plain text", report_, ZK_SIGNED_NONE},
      {"an armour after leading text, as gpg reads it", dir_.write("t.txt", "see\n-----BEGIN PGP SIGNATURE-----\n"),
       ZK_SIGNED_DETACHED},
      {"an empty file", dir_.write("empty", ""), ZK_SIGNED_NONE},
      // Regression: a first byte that reads as a packet header was taken
      // for a signature; the packet's body decides.
      {"a PNG picture", dir_.write("png_header_reads_as_signature_packet.png",
                                   std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20)),
       ZK_SIGNED_NONE},
      {"bytes that read as a one-pass header", dir_.write("onepass_header_over_junk.bin",
                                                          std::string("\x90\x0d\x07zzzzzzzzzzzzzz", 17)),
       ZK_SIGNED_NONE},
      {"an armoured message of junk", dir_.write("armoured_junk.asc",
                                                 "-----BEGIN PGP MESSAGE-----\n\niJzzzzzzzzzzzzzz\n"),
       ZK_SIGNED_NONE},
  };
  // Regression: a FIFO was opened for reading and the call waited for a
  // writer; what is no regular file is not read at all.
  const std::string fifo = dir_.file("fifo_blocks_a_reader");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const Row &r : rows) EXPECT_EQ(kind_of(r.file), r.kind) << r.what;
  EXPECT_EQ(kind_of(fifo), ZK_SIGNED_NONE);
  EXPECT_EQ(kind_of(dir_.path()), ZK_SIGNED_NONE);
  // A file that cannot be read is a traced failure, and no kind.
  zk::test::BoxCounter boxes;
  int kind = 7;
  EXPECT_NE(zelkor_signature_kind(home_.program().c_str(), home_.path().c_str(), dir_.file("gone").c_str(), &kind),
            0);
  EXPECT_EQ(kind, ZK_SIGNED_NONE);
  EXPECT_EQ(boxes.boxes, 1);
}

// The content of signed data is written whole; of encrypted data nothing
// is taken to be written.
TEST_P(SignatureKindTest, SignedContentIsWrittenAndEncryptedDataIsNot) {
  struct Row {
    const char *what;
    std::string file;
    bool written;
  } rows[] = {
      {"signed", make("s.gpg", {"--sign"}), true},
      {"signed, armoured", make("s.asc", {"--sign", "--armor"}), true},
      {"clear-signed", make("c.asc", {"--clearsign"}), true},
      {"symmetric", make("y.gpg", {"--passphrase", "pass-8-chars", "--symmetric"}), false},
      {"public-key", make("e.gpg", {"--trust-model", "always", "-r", keys_.own().fingerprint, "--encrypt"}), false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    const std::string out = dir_.file(std::string("out-") + r.what);
    HANDLE h = INVALID_HANDLE_VALUE;
    ASSERT_EQ(zelkor_open_file_inherit_write(&h, out.c_str()), 0);
    int written = -1;
    EXPECT_EQ(zelkor_signed_content(home_.program().c_str(), home_.path().c_str(), r.file.c_str(), h, &written), 0);
    ::close(h);
    EXPECT_EQ(written, r.written ? 1 : 0);
    if (r.written) EXPECT_EQ(zk::test::read_file(out), kReport);
  }
}

INSTANTIATE_TEST_SUITE_P(Dialects, SignatureKindTest, ::testing::Values(Gpg::v2, Gpg::v1),
                         [](const auto &info) { return info.param == Gpg::v2 ? "gpg2" : "gpg1"; });

}  // namespace
