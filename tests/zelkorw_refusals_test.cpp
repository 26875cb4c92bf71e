// What would lose or leak data is refused before any child starts: an
// output that is an input (by path, "./x", a hard link, a symbolic link)
// or lies inside a selected folder, a FIFO or device as input, a
// passphrase or password with a line break, a dangling link as output,
// another user's link in a shared sticky folder, a name too long for the
// system, an empty selection.  Each refusal shows its line and the member's failure closing
// line (untar: the line alone), starts no child, touches nothing, and the
// outcome says not succeeded.  Regression tests of the faults that a FIFO
// input froze the window, that an output onto its own input destroyed it,
// and that a passphrase with LF was cut at the line feed.  Real gpg 2.2,
// bsdtar and 7-Zip behind the real progress window, driven offscreen.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/modal_driver.h"
#include "support/op_helpers.h"
#include "support/temp_dir.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using zk::test::child_running;
using zk::test::FixtureKeys;
using zk::test::GnupgHome;
using zk::test::Key;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::StringList;
using zk::test::TempDir;
using zk::test::close_engine;
using zk::test::open_engine;
using zk::test::kTar;
using zk::test::kSevenZip;

// SetUp writes this to small.txt, which the names hard and sym also reach, so a write through any
// of the three shows when the test compares the contents at its end.
constexpr char kPrecious[] = "precious contents\n";

// The refusal lines' beginnings.
const std::string kSame = "The output is the same file as an input: ";
const std::string kInside = "The output lies inside a selected folder: ";
const std::string kFifo = "The input is a FIFO (named pipe), not a regular file: ";
const std::string kDevice = "The input is a device, not a regular file: ";
// This line and kNothingSelected name no path, so they carry their own line feed and are compared
// as they stand. The other constants are beginnings that given() completes with the path and a
// line feed.
const std::string kSecret = "A passphrase or password holding a line break (CR or LF) cannot be given.\n";
const std::string kDangling = "The output is a link that points nowhere: ";
const std::string kShared = "The output is a link of another user in a shared folder, which is not followed: ";
const std::string kTooLong = "The name is too long for the system: ";
const std::string kNothingSelected = "Nothing was selected: there is no file or folder to archive.\n";

// Everything below a folder as lstat and the bytes of regular files see
// it: type, mode, owner, inode, size, modification time, contents.  A FIFO
// is never opened.
using Snapshot = std::map<std::string, std::string>;
// rel is empty or starts with a slash, so root + rel joins without a separator and the keys read
// like "/docs/inner.txt". A folder that cannot be opened adds no entries.
void snap(const std::string &root, const std::string &rel, Snapshot &out) {
  DIR *d = opendir((root + rel).c_str());
  while (struct dirent *e = d ? readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = rel + "/" + name;
    struct stat st {};
    if (lstat((root + path).c_str(), &st) != 0) continue;
    // The inode tells a file replaced by an equal one from the file itself, and the nanoseconds
    // tell a rewrite with the same bytes. Folders get a record too, so a file made and removed
    // again inside docs still shows in the modification time of docs.
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                       std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    // Only regular files are read: opening a FIFO that has no writer would block the test itself.
    if (S_ISREG(st.st_mode)) what += " " + zk::test::read_file(root + path);
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      // readlink writes no terminating NUL, so the string is built from the returned count.
      ssize_t n = readlink((root + path).c_str(), target, sizeof target);
      if (n > 0) what += " -> " + std::string(target, size_t(n));
    }
    out[path] = what;
    // The type comes from lstat, so docs-link is recorded as a link and not walked. This keeps the
    // recursion inside the tree and free of loops.
    if (S_ISDIR(st.st_mode)) snap(root, path, out);
  }
  if (d) closedir(d);
}
// The map sorts by path, so two snapshots compare equal whatever order readdir returned the
// entries in.
Snapshot snapshot(const std::string &root) {
  Snapshot out;
  snap(root, "", out);
  return out;
}

// The ground every case stands on: base holds the user's files, each
// refusal must leave all of it as it was.
struct Ctx {
  zelkorw_handle *h;
  std::string own;  // the own key's fingerprint
  // A reference to the fixture's folder, as h is the fixture's handle: a Ctx is valid only inside
  // the test body that builds it.
  const TempDir &base;
  std::string p(const std::string &name) const { return base.file(name); }
};

// A case: the call, the refusal line it must show, the member's failure
// closing line (null: untar, which has none).
struct Case {
  // Becomes the test's name in gtest, so it must be unique in the table and hold only letters,
  // digits and underscores, as in "encrypt_fifo_input".
  std::string name;
  // The call and the expected line are functions of Ctx because the table is built while the tests
  // are registered, when no handle, key or temporary folder exists yet.
  std::function<HRESULT(const Ctx &)> call;
  std::function<std::string(const Ctx &)> line;
  const char *closing;
  // The working folder belongs to the whole process, so the test changes it just around the call
  // and puts it back afterwards.
  bool in_base = false;    // run with base as the working folder ("./x")
  // Such a case first needs make_shared_folder(), and is skipped when that returns false.
  bool root_only = false;  // needs another user's link
};

// ---- the members, each with the arguments a case varies ----------------------

using OutputOp = std::function<HRESULT(const Ctx &, const std::string &in, const std::string &out, const char *pass)>;
// One input file and one output file. op brings the differing signatures to one shape, so each
// refusal is written once and run against each member; pass may be null, and members that take no
// secret ignore it.
struct FileMember {
  const char *name;
  OutputOp op;
  const char *closing;
};

std::vector<FileMember> file_members() {
  return {
      {"encrypt",
       [](const Ctx &c, const std::string &in, const std::string &out, const char *pass) {
         // Must stay in scope until the call returns, since only its list pointer is handed over.
         StringList to({c.own});
         return zelkorw_encrypt(c.h, nullptr, nullptr, nullptr, in.c_str(), out.c_str(), to.list, pass, 0, 0);
       },
       "Encryption Failed\n"},
      {"sign",
       [](const Ctx &c, const std::string &in, const std::string &out, const char *pass) {
         return zelkorw_detach_sign(c.h, nullptr, nullptr, nullptr, in.c_str(), out.c_str(), pass, 1);
       },
       "Sign Process Failed\n"},
      {"armor",
       [](const Ctx &c, const std::string &in, const std::string &out, const char *) {
         return zelkorw_armor(c.h, nullptr, in.c_str(), out.c_str(), 1);
       },
       "Ascii Armor Failed\n"},
      {"decrypt",
       [](const Ctx &c, const std::string &in, const std::string &out, const char *pass) {
         return zelkorw_decrypt(c.h, nullptr, nullptr, nullptr, pass, in.c_str(), out.c_str());
       },
       "Decryption Failed\n"},
      {"gunzip",
       [](const Ctx &c, const std::string &in, const std::string &out, const char *) {
         return zelkorw_7zgunzip(c.h, nullptr, in.c_str(), out.c_str());
       },
       "Unzip Failed\n"},
  };
}

using ArchiveOp = std::function<HRESULT(const Ctx &, const std::vector<std::string> &files, const std::string &out,
                                        const char *pass)>;
// files holds names relative to base, whose path the op passes beside them, while out goes through
// as the case spells it.
struct ArchiveMember {
  const char *name;
  ArchiveOp op;
  const char *closing;
};

std::vector<ArchiveMember> archive_members() {
  // Makes an op for one archive mode. The mode is captured by value because the returned lambda
  // outlives this call.
  auto sevenzip = [](int mode) {
    return [mode](const Ctx &c, const std::vector<std::string> &files, const std::string &out, const char *pass) {
      StringList names(files);
      return zelkorw_7zencrypt(c.h, nullptr, c.base.path().c_str(), names.list, out.c_str(), pass, mode);
    };
  };
  return {
      {"tarencrypt",
       [](const Ctx &c, const std::vector<std::string> &files, const std::string &out, const char *pass) {
         // Two separate lists: the items to pack and the recipients, here the own key alone.
         StringList names(files), to({c.own});
         return zelkorw_tarencrypt(c.h, nullptr, nullptr, nullptr, c.base.path().c_str(), names.list, out.c_str(),
                                   to.list, pass, 0, 0);
       },
       "Encryption Failed\n"},
      {"tar",
       [](const Ctx &c, const std::vector<std::string> &files, const std::string &out, const char *) {
         StringList names(files);
         return zelkorw_tar(c.h, nullptr, c.base.path().c_str(), names.list, out.c_str(), 0);
       },
       "Tar Archive Failed\n"},
      {"zip",
       [](const Ctx &c, const std::vector<std::string> &files, const std::string &out, const char *pass) {
         StringList names(files);
         return zelkorw_zipencrypt(c.h, nullptr, c.base.path().c_str(), names.list, out.c_str(), pass);
       },
       "Encryption Failed\n"},
      {"7z", sevenzip(ZELKOR_7Z_7Z), "Encryption Failed\n"},
      {"sfx",
       [](const Ctx &c, const std::vector<std::string> &files, const std::string &out, const char *pass) {
         StringList names(files);
         return zelkorw_encryptsfx(c.h, nullptr, c.base.path().c_str(), names.list, out.c_str(), pass);
       },
       "Encryption Failed\n"},
  };
}

// The members that read one file and write nowhere or into a folder.
using InputOp = std::function<HRESULT(const Ctx &, const std::string &in, const char *pass)>;
// op takes only the input under test; the other arguments are fixed. closing may be null, and then
// the test expects the refusal line alone.
struct InputMember {
  const char *name;
  InputOp op;
  const char *closing;
};

std::vector<InputMember> input_members() {
  return {
      {"decrypttar",
       [](const Ctx &c, const std::string &in, const char *pass) {
         // dest already holds there.txt, so the snapshot shows an extraction that adds to the
         // folder as well as one that replaces its contents.
         return zelkorw_decrypttar(c.h, nullptr, nullptr, nullptr, pass, in.c_str(), c.p("dest").c_str(), 1);
       },
       "Decryption Failed\n"},
      {"7zdecrypt",
       [](const Ctx &c, const std::string &in, const char *pass) {
         return zelkorw_7zdecrypt(c.h, nullptr, pass, in.c_str(), c.p("dest").c_str(), 1);
       },
       "Decryption Failed\n"},
      {"untar",
       [](const Ctx &c, const std::string &in, const char *) {
         return zelkorw_untar(c.h, nullptr, in.c_str(), c.p("dest").c_str(), 0, 1);
       },
       nullptr},
      {"import",
       [](const Ctx &c, const std::string &in, const char *) {
         return zelkorw_import(c.h, nullptr, nullptr, nullptr, 0, in.c_str());
       },
       "Key Import Process Failed\n"},
      {"verify_signed_file",
       [](const Ctx &c, const std::string &in, const char *) {
         // verify reads two files, so it has two rows: here the signed file varies and the
         // signature is an ordinary file, and in the next row it is the other way round.
         return zelkorw_verify(c.h, nullptr, nullptr, nullptr, in.c_str(), c.p("small.sig").c_str(), nullptr);
       },
       "Verify Process Failed\n"},
      {"verify_signature",
       [](const Ctx &c, const std::string &in, const char *) {
         return zelkorw_verify(c.h, nullptr, nullptr, nullptr, c.p("small.txt").c_str(), in.c_str(), nullptr);
       },
       "Verify Process Failed\n"},
  };
}

// ---- the table -----------------------------------------------------------------

std::string given(const std::string &prefix, const std::string &path) { return prefix + path + "\n"; }

// Builds the table by crossing each group of members with the refusals that apply to it, then adds
// the rows that fit no group. The stored lambdas run long after this function has returned, so
// they must capture by value.
std::vector<Case> cases() {
  std::vector<Case> out;
  // NAME_MAX is the longest single name allowed, 255 on Linux, so this name of 256 letters is one
  // over. It is the last component that breaks the limit, not the length of the whole path.
  const std::string long_name(NAME_MAX + 1, 'n');

  for (const FileMember &m : file_members()) {
    const std::string n = m.name;
    // Captures n and m by reference, which is sound only because add is used within this one turn
    // of the loop. What it stores are the case's own lambdas, which hold copies.
    auto add = [&](const std::string &what, std::function<HRESULT(const Ctx &)> call,
                   std::function<std::string(const Ctx &)> line, bool in_base = false, bool root_only = false) {
      out.push_back({n + "_" + what, std::move(call), std::move(line), m.closing, in_base, root_only});
    };
    // A copy for the lambdas below to capture: m refers into a temporary vector that is gone when
    // the cases run.
    OutputOp op = m.op;
    // The output is the input, however spelt.
    add("output_is_input_by_path", [op](const Ctx &c) { return op(c, c.p("small.txt"), c.p("small.txt"), nullptr); },
        [](const Ctx &c) { return given(kSame, c.p("small.txt")); });
    // Both paths are relative and resolve against the working folder, so the last argument sets
    // in_base. The expected line repeats the output as it was given, "./small.txt", not the
    // resolved path.
    add("output_is_input_by_dot_path", [op](const Ctx &c) { return op(c, "small.txt", "./small.txt", nullptr); },
        [](const Ctx &) { return given(kSame, "./small.txt"); }, true);
    // The two names share nothing as text; only the identity of the file behind them shows that
    // they are one.
    add("output_is_a_hard_link_of_the_input",
        [op](const Ctx &c) { return op(c, c.p("small.txt"), c.p("hard"), nullptr); },
        [](const Ctx &c) { return given(kSame, c.p("hard")); });
    add("output_is_a_symbolic_link_to_the_input",
        [op](const Ctx &c) { return op(c, c.p("small.txt"), c.p("sym"), nullptr); },
        [](const Ctx &c) { return given(kSame, c.p("sym")); });
    // Inputs that are no regular file: refused at once, never opened.
    add("fifo_input", [op](const Ctx &c) { return op(c, c.p("fifo"), c.p("out"), nullptr); },
        [](const Ctx &c) { return given(kFifo, c.p("fifo")); });
    add("dev_null_input", [op](const Ctx &c) { return op(c, "/dev/null", c.p("out"), nullptr); },
        [](const Ctx &) { return given(kDevice, "/dev/null"); });
    // The link points to base's "nowhere". Had the member followed it and created the target, the
    // snapshot would hold a new entry "/nowhere".
    add("dangling_link_output", [op](const Ctx &c) { return op(c, c.p("small.txt"), c.p("dangling"), nullptr); },
        [](const Ctx &c) { return given(kDangling, c.p("dangling")); });
    // The link leads to small.txt, which is also the input, yet the line expected is kShared and
    // not kSame: the foreign link has to be reported ahead of the match with the input. The last
    // two arguments leave in_base off and set root_only.
    add("another_users_link_in_a_shared_folder_as_output",
        [op](const Ctx &c) { return op(c, c.p("small.txt"), c.p("shared/link"), nullptr); },
        [](const Ctx &c) { return given(kShared, c.p("shared/link")); }, false, true);
    add("output_name_too_long",
        [op, long_name](const Ctx &c) { return op(c, c.p("small.txt"), c.p(long_name), nullptr); },
        [long_name](const Ctx &c) { return given(kTooLong, c.p(long_name)); });
    add("input_name_too_long", [op, long_name](const Ctx &c) { return op(c, c.p(long_name), c.p("out"), nullptr); },
        [long_name](const Ctx &c) { return given(kTooLong, c.p(long_name)); });
    // The ops of armor and gunzip drop the pass argument, so a secret with a line break would not
    // reach them and the case would have nothing to refuse.
    if (n == "encrypt" || n == "sign" || n == "decrypt") {
      add("passphrase_with_lf", [op](const Ctx &c) { return op(c, c.p("small.txt"), c.p("out"), "pre\nA"); },
          [](const Ctx &) { return kSecret; });
      // CR has a row of its own, so a check that looked for LF alone would fail here.
      add("passphrase_with_cr", [op](const Ctx &c) { return op(c, c.p("small.txt"), c.p("out"), "pre\rA"); },
          [](const Ctx &) { return kSecret; });
    }
  }

  for (const ArchiveMember &m : archive_members()) {
    const std::string n = m.name;
    ArchiveOp op = m.op;
    auto add = [&](const std::string &what, std::function<HRESULT(const Ctx &)> call,
                   std::function<std::string(const Ctx &)> line, bool in_base = false) {
      out.push_back({n + "_" + what, std::move(call), std::move(line), m.closing, in_base, false});
    };
    // One file and one folder, named relative to base. The names hard, sym and docs-link are left
    // out of the selection, so those outputs can be matched only by what they lead to.
    const std::vector<std::string> files{"small.txt", "docs"};
    // The output among the selected items, or inside a selected folder.
    add("output_is_a_selected_item", [op, files](const Ctx &c) { return op(c, files, c.p("small.txt"), nullptr); },
        [](const Ctx &c) { return given(kSame, c.p("small.txt")); });
    add("output_is_a_hard_link_of_a_selected_item",
        [op, files](const Ctx &c) { return op(c, files, c.p("hard"), nullptr); },
        [](const Ctx &c) { return given(kSame, c.p("hard")); });
    add("output_is_a_symbolic_link_to_a_selected_item",
        [op, files](const Ctx &c) { return op(c, files, c.p("sym"), nullptr); },
        [](const Ctx &c) { return given(kSame, c.p("sym")); });
    // out.arc does not exist yet, so there is no file to compare with the selection; the refusal
    // has to come from the folder that would hold it.
    add("output_inside_a_selected_folder",
        [op, files](const Ctx &c) { return op(c, files, c.p("docs/out.arc"), nullptr); },
        [](const Ctx &c) { return given(kInside, c.p("docs/out.arc")); });
    // docs-link is a symbolic link to docs, so the path as text does not lie under docs. The line
    // still shows the output as given, through the link.
    add("output_inside_a_selected_folder_through_a_link",
        [op, files](const Ctx &c) { return op(c, files, c.p("docs-link/out.arc"), nullptr); },
        [](const Ctx &c) { return given(kInside, c.p("docs-link/out.arc")); });
    add("dangling_link_output", [op, files](const Ctx &c) { return op(c, files, c.p("dangling"), nullptr); },
        [](const Ctx &c) { return given(kDangling, c.p("dangling")); });
    // An empty selection says so (it once left the window without a word).
    add("empty_selection", [op](const Ctx &c) { return op(c, {}, c.p("out.arc"), nullptr); },
        [](const Ctx &) { return kNothingSelected; });
    // The tar op passes no password on, so this refusal cannot arise there.
    if (n != "tar") {
      add("secret_with_lf", [op](const Ctx &c) { return op(c, {"small.txt"}, c.p("out.arc"), "pre\nA"); },
          [](const Ctx &) { return kSecret; });
    }
  }
  // tarencrypt, "./x": the output spelt relative to the working folder.
  out.push_back({"tarencrypt_output_is_a_selected_item_by_dot_path",
                 [](const Ctx &c) {
                   StringList names({"small.txt"}), to({c.own});
                   // The selected name is taken with the base path passed beside it, while
                   // "./small.txt" is taken from the working folder. The closing true makes that
                   // folder base, so both lead to the same file.
                   return zelkorw_tarencrypt(c.h, nullptr, nullptr, nullptr, c.base.path().c_str(), names.list,
                                             "./small.txt", to.list, nullptr, 0, 0);
                 },
                 [](const Ctx &) { return given(kSame, "./small.txt"); }, "Encryption Failed\n", true});

  for (const InputMember &m : input_members()) {
    const std::string n = m.name;
    InputOp op = m.op;
    auto add = [&](const std::string &what, std::function<HRESULT(const Ctx &)> call,
                   std::function<std::string(const Ctx &)> line) {
      out.push_back({n + "_" + what, std::move(call), std::move(line), m.closing, false, false});
    };
    add("fifo_input", [op](const Ctx &c) { return op(c, c.p("fifo"), nullptr); },
        [](const Ctx &c) { return given(kFifo, c.p("fifo")); });
    add("dev_null_input", [op](const Ctx &c) { return op(c, "/dev/null", nullptr); },
        [](const Ctx &) { return given(kDevice, "/dev/null"); });
    add("input_name_too_long", [op, long_name](const Ctx &c) { return op(c, c.p(long_name), nullptr); },
        [long_name](const Ctx &c) { return given(kTooLong, c.p(long_name)); });
    // Of these members only the two that decrypt pass the secret on; the other ops ignore it.
    if (n == "decrypttar" || n == "7zdecrypt") {
      add("secret_with_lf", [op](const Ctx &c) { return op(c, c.p("small.txt"), "pre\nA"); },
          [](const Ctx &) { return kSecret; });
    }
  }

  // The extracting members' destination must be a folder.
  for (const InputMember &m : input_members()) {
    const std::string n = m.name;
    // These three are the members that unpack into a folder; import and verify take no
    // destination.
    if (n != "decrypttar" && n != "7zdecrypt" && n != "untar") continue;
    const char *closing = m.closing;
    out.push_back({n + "_destination_is_a_file",
                   [n](const Ctx &c) {
                     // The input is an existing regular file with a short name, so none of the
                     // input refusals applies and the destination is what has to be reported.
                     const std::string in = c.p("small.sig"), dest = c.p("small.txt");
                     if (n == "decrypttar")
                       return zelkorw_decrypttar(c.h, nullptr, nullptr, nullptr, nullptr, in.c_str(), dest.c_str(), 1);
                     if (n == "7zdecrypt") return zelkorw_7zdecrypt(c.h, nullptr, nullptr, in.c_str(), dest.c_str(), 1);
                     return zelkorw_untar(c.h, nullptr, in.c_str(), dest.c_str(), 0, 1);
                   },
                   [](const Ctx &c) { return given("The destination is a file, not a folder: ", c.p("small.txt")); },
                   closing});
  }

  // Key generation: a line break would end the passphrase's parameter line.
  out.push_back({"genkey_passphrase_with_lf",
                 [](const Ctx &c) {
                   // The text after the line feed has the form of a further parameter line, which
                   // is what an uncut secret would add to the key's parameters.
                   return zelkorw_genkey(c.h, nullptr, nullptr, nullptr, "Some One", "one@example.org", nullptr,
                                         "pre\nKey-Type: 1", nullptr);
                 },
                 [](const Ctx &) { return kSecret; }, "Key Not Created.\n"});

  // Key export reads nothing, but its output is checked all the same.
  out.push_back({"export_dangling_link_output",
                 [](const Ctx &c) {
                   return zelkorw_export(c.h, nullptr, nullptr, nullptr, c.own.c_str(), c.p("dangling").c_str(), 1);
                 },
                 [](const Ctx &c) { return given(kDangling, c.p("dangling")); }, "Key Export Process Failed\n"});
  out.push_back({"export_name_too_long",
                 [long_name](const Ctx &c) {
                   return zelkorw_export(c.h, nullptr, nullptr, nullptr, c.own.c_str(), c.p(long_name).c_str(), 1);
                 },
                 [long_name](const Ctx &c) { return given(kTooLong, c.p(long_name)); }, "Key Export Process Failed\n"});
  // In numbers: 56 rows for the file members (5 times 10, and 2 secret rows for three of them), 40
  // for the archives, 20 for the inputs, 3 for destinations, 1 for key generation and 2 for
  // export, 122 together.
  return out;
}

// ---- the test ------------------------------------------------------------------

class RefusalTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    home_.import_secret(Key::own);
    // A failed ASSERT inside a helper returns from the helper only; this wrapper ends SetUp as
    // well, so no case goes on without an engine.
    ASSERT_NO_FATAL_FAILURE(open_engine(&h_, home_));
    ResetDebugError();

    // The user's files.
    base_.write("small.txt", kPrecious);
    // Serves as a plausible regular file where a case needs a second input: the signature for
    // verify and the archive for the destination cases.
    base_.write("small.sig", "not really a signature\n");
    ASSERT_EQ(mkdir(base_.file("docs").c_str(), 0755), 0);
    base_.write("docs/inner.txt", "inner\n");
    ASSERT_EQ(symlink(base_.file("docs").c_str(), base_.file("docs-link").c_str()), 0);
    ASSERT_EQ(mkdir(base_.file("dest").c_str(), 0755), 0);
    base_.write("dest/there.txt", "already there\n");
    // Nothing opens the other end, so a member that opened this FIFO for reading would hang, and
    // the wait for the window would run out.
    ASSERT_EQ(mkfifo(base_.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(link(base_.file("small.txt").c_str(), base_.file("hard").c_str()), 0);
    // The target is relative and so resolves beside the link, whatever the working folder is.
    ASSERT_EQ(symlink("small.txt", base_.file("sym").c_str()), 0);
    ASSERT_EQ(symlink(base_.file("nowhere").c_str(), base_.file("dangling").c_str()), 0);
  }
  void TearDown() override {
    close_engine(&h_, home_);
  }

  // A sticky, world-writable folder owned by this user (root), holding a
  // link of another user to the precious file.
  bool make_shared_folder() {
    // Only root may give a link to another user. False from here or from a later step makes the
    // test skip the case.
    if (geteuid() != 0) return false;
    const std::string shared = base_.file("shared");
    // The umask cuts the mode given to mkdir, so chmod sets it afterwards: 01777 is the sticky bit
    // and full access for everyone.
    if (mkdir(shared.c_str(), 0755) != 0 || chmod(shared.c_str(), 01777) != 0) return false;
    const std::string link = shared + "/link";
    // lchown changes the link itself, where chown would follow it and change the owner of
    // small.txt. The number only has to differ from root's; no account needs to exist for it.
    return symlink(base_.file("small.txt").c_str(), link.c_str()) == 0 && lchown(link.c_str(), 12345, 12345) == 0;
  }

  GnupgHome home_;
  // gtest builds a new fixture object for each case, so each one starts from fresh files and
  // cannot see what another left behind.
  TempDir base_{"zk-refusals-"};
  zelkorw_handle *h_ = nullptr;
};

TEST_P(RefusalTest, RefusedBeforeAnyChildWithTheLineAndTheClosingLine) {
  const Case &c = GetParam();
  // Must come before the snapshot, or the shared folder would appear as a change made by the
  // member.
  if (c.root_only && !make_shared_folder())
    GTEST_SKIP() << "another user's link in a shared folder needs root (lchown); run as root to test it";
  const Ctx ctx{h_, FixtureKeys::get().own().fingerprint, base_};
  const Snapshot before = snapshot(base_.path());
  zk::test::MessageBoxes boxes;

  std::string cwd(PATH_MAX, '\0');
  ASSERT_NE(getcwd(cwd.data(), cwd.size()), nullptr);
  // getcwd fills only the front of the buffer; this cuts the string from PATH_MAX characters down
  // to the path, ahead of the terminating NUL.
  cwd.resize(std::strlen(cwd.c_str()));
  if (c.in_base) {
    ASSERT_EQ(chdir(base_.path().c_str()), 0);
  }
  bool saw_child = false;
  ModalRun run = zk::test::run_modal([&] { return c.call(ctx); },
                                     {[&](ModalWindow &w) {
                                       // Done at once: a refusal never waits on a child or a FIFO, so
                                       // neither Cancel nor the close box is needed.
                                       ASSERT_TRUE(w.wait_for(
                                           [&] {
                                             // Once set, the flag stays set, so a child that was
                                             // seen and has ended before the window is done still
                                             // counts.
                                             saw_child = saw_child || child_running();
                                             return w.done();
                                           },
                                           10s));
                                       EXPECT_FALSE(w.enabled("cancel"));
                                       // OK closes the window, which lets the call return and
                                       // run_modal hand back its result and log.
                                       w.press("ok");
                                     }});
  if (c.in_base) {
    // Goes back before the checks below, so that a failing one cannot leave the process inside a
    // folder that is about to be removed.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
  }

  // Starts at a value that is neither yes nor no, so an outcome that was not filled in cannot pass
  // for "not succeeded".
  int succeeded = -1;
  EXPECT_EQ(zelkorw_ops_take_outcome(&succeeded, nullptr), 0) << "the window returns 0 after OK";
  EXPECT_EQ(succeeded, 0) << "not succeeded";
  // A refusal is not reported through the return value, which is 0 here; a caller learns of it
  // from the outcome taken above.
  EXPECT_EQ(run.hr, 0);
  // The whole log is compared, so an extra line fails too. For encrypt_fifo_input it must be kFifo
  // with the path of base's fifo, a line feed, then "Encryption Failed" and a line feed; for untar
  // it ends after the first line.
  EXPECT_EQ(run.log, c.line(ctx) + (c.closing ? c.closing : "")) << "the refusal line, then the closing line";
  EXPECT_FALSE(saw_child) << "no child was started";
  EXPECT_FALSE(child_running());
  // This also finds an output that was created and left behind, such as "out" or "out.arc", since
  // a new path makes the maps differ.
  EXPECT_EQ(snapshot(base_.path()), before) << "nothing was touched";
  EXPECT_EQ(zk::test::read_file(base_.file("small.txt")), kPrecious);
  EXPECT_EQ(boxes.count(), 0u) << "a refusal is no fault to trace";
}

// cases() is evaluated when the suite is registered, and each row becomes one test under its own
// name, so a single refusal can be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Members, RefusalTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
