// Corvella through the real accessibility bus, as a screen reader reads
// it: the program started on a display and session bus of its own with
// at-spi2-core's bus and registry (tests/atspi/with_accessibility_bus.sh),
// its tree read with the at-spi client library (tests/atspi/read_corvella.py):
// the main window's zones with their names and descriptions, and the
// progress window of a decryption with its log's text, both as the text
// interface gives it and as the text-inserted events told it; and the
// public-key manager opened through the menu's accessible action, whose
// list says which key is the user's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/gnupg_fixture.h"
#include "support/run.h"
#include "support/temp_dir.h"

using namespace zk::test;
namespace fs = std::filesystem;

namespace {

const std::string kScripts = ZK_SOURCE_DIR "/tests/atspi/";
const std::string kPython = "/usr/bin/python3";

// One record of the reader's output: its kind and its fields, texts
// decoded from their JSON strings.
struct Record {
  std::string kind;
  std::vector<std::string> fields;
};

// The JSON string at s (a double-quoted string with backslash escapes;
// the reader writes non-ASCII as \uXXXX).
std::string json_string(const std::string &s) {
  std::string out;
  if (s.size() < 2 || s.front() != '"') return s;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    c = s[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'u': {
        unsigned code = std::stoul(s.substr(i + 1, 4), nullptr, 16);
        i += 4;
        if (code >= 0xD800 && code < 0xDC00 && s.compare(i + 1, 2, "\\u") == 0) {
          unsigned low = std::stoul(s.substr(i + 3, 4), nullptr, 16);
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xF0 | (code >> 18));
          out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        break;
      }
      default: out += c;
    }
  }
  return out;
}

std::vector<Record> records_of(const std::string &out) {
  std::vector<Record> records;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    Record r;
    std::istringstream fields(line);
    std::string field;
    if (!std::getline(fields, r.kind, '\t')) continue;
    while (std::getline(fields, field, '\t')) r.fields.push_back(json_string(field));
    records.push_back(std::move(r));
  }
  return records;
}

// A node of a window's tree: role, name, description.
struct Node {
  std::string role, name, description;
};

std::vector<Node> nodes_of(const std::vector<Record> &records, const std::string &window) {
  std::vector<Node> nodes;
  for (const Record &r : records)
    if (r.kind == "node" && r.fields.size() == 5 && r.fields[0] == window)
      nodes.push_back({r.fields[2], r.fields[3], r.fields[4]});
  return nodes;
}

// The node named name that is no menu item (the menu's "Encrypt" shares the zone's name).
const Node *named(const std::vector<Node> &nodes, const std::string &name) {
  for (const Node &n : nodes)
    if (n.name == name && n.role != "menu item") return &n;
  return nullptr;
}

std::string field_of(const std::vector<Record> &records, const std::string &kind) {
  for (const Record &r : records)
    if (r.kind == kind && !r.fields.empty()) return r.fields[0];
  return {};
}

// A program folder of its own (the program, the engine, bin/ with the
// tools), its settings naming the language and a GnuPG home with the own
// key, and an encrypted archive for the decryption.
class BusProgram {
 public:
  explicit BusProgram(const std::string &language) : dir_("cv-a11y-") {
    for (const char *f : {"Corvella", "libzelkorw.so", "Corvella.html"})
      fs::copy_file(fs::path(ZK_DIST_DIR) / f, fs::path(dir_.path()) / f);
    fs::create_directory(dir_.file("bin"));
    for (const char *t : {"gpg", "bsdtar", "7za", "nkf"})
      fs::create_symlink(fs::read_symlink(fs::path(ZK_DIST_DIR) / "bin" / t), fs::path(dir_.path()) / "bin" / t);
    home_.import_secret(Key::own);
    dir_.write("Corvella.ini", "[Corvella]\r\nhomedir=" + home_.path() + "\r\nLanguage=" + language + "\r\n");
    fs::create_directory(dir_.file("in"));
    fs::create_directory(dir_.file("out"));
    dir_.write("in/note.txt", "a note for the log\n");
    RunResult tar = run({ZK_DIST_DIR "/bin/bsdtar", "-cf", dir_.file("note.tar"), "-C", dir_.file("in"), "note.txt"});
    EXPECT_TRUE(tar.ok()) << tar.describe();
    RunResult gpg = home_.gpg({"--trust-model", "always", "--encrypt", "--recipient",
                               FixtureKeys::get().own().fingerprint, "--output", dir_.file("note.tar.gpg"),
                               dir_.file("note.tar")});
    EXPECT_TRUE(gpg.ok()) << gpg.describe();
  }
  std::string file(const std::string &name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  GnupgHome home_;
};

}  // namespace

TEST(AccessibilityBus, ZonesAndProgressLogAreReadOverAtSpiInBothLanguages) {
  if (!fs::exists(kPython) || run({kPython, "-c", "import gi; gi.require_version('Atspi', '2.0')"}).exit_code != 0)
    GTEST_SKIP() << "the at-spi client library for " << kPython << " is not installed (gir1.2-atspi-2.0)";
  struct Row {
    const char *language;
    const char *encrypt, *encrypt_description, *decrypt, *decrypt_description;
    const char *log, *bar, *title;
  };
  const Row rows[] = {
      {"ja", "暗号化", "暗号化: ここにファイルをドロップするか、Enterキーを押してファイルを選択します", "復号",
       "復号: ここに暗号化されたファイルをドロップするか、Enterキーを押してファイルを選択します", "処理の経過",
       "進行状況", "Processing"},
      {"en", "Encrypt", "Encrypt: drop files here, or press Enter to choose files", "Decrypt",
       "Decrypt: drop an encrypted file here, or press Enter to choose it", "Progress log", "Progress",
       "Processing"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.language);
    BusProgram program(row.language);
    RunOptions options;
    // The question about the unsigned data is answered Yes (ZK_IDYES).
    options.env = {"ZK_MESSAGE_BOX_ANSWERS=6"};
    options.timeout_ms = 180000;
    RunResult r = run({kScripts + "with_accessibility_bus.sh", kPython, kScripts + "read_corvella.py", row.log,
                       row.title, program.file("Corvella"), "-dh", program.file("out"), program.file("note.tar.gpg")},
                      options);
    if (r.exit_code == 77) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<Record> records = records_of(r.out);

    // The zones: their names and what they do, as controls, not as filler.
    const std::vector<Node> main = nodes_of(records, "main");
    ASSERT_FALSE(main.empty()) << r.out;
    for (auto [name, description] : {std::pair{row.encrypt, row.encrypt_description},
                                     std::pair{row.decrypt, row.decrypt_description}}) {
      const Node *zone = named(main, name);
      ASSERT_NE(zone, nullptr) << name << "\n" << r.out;
      EXPECT_EQ(zone->description, description);
      EXPECT_EQ(zone->role, "push button") << name;
    }

    // The progress window: the log and the bar by name, the log's text
    // read whole and told piece by piece as it arrived.
    const std::vector<Node> progress = nodes_of(records, "progress");
    const Node *log = named(progress, row.log);
    ASSERT_NE(log, nullptr) << r.out;
    EXPECT_EQ(log->role, "text");
    const Node *bar = named(progress, row.bar);
    ASSERT_NE(bar, nullptr) << r.out;
    EXPECT_EQ(bar->role, "progress bar");
    const std::string text = field_of(records, "log");
    EXPECT_NE(text.find("note.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("Decryption Completed"), std::string::npos) << text;
    EXPECT_EQ(field_of(records, "told"), text);
    EXPECT_EQ(field_of(records, "exit"), "0") << r.out << r.err;
    EXPECT_TRUE(fs::exists(program.file("out/note.txt")));
  }
}

TEST(AccessibilityBus, KeyManagerOpenedThroughTheMenuSaysWhichKeyIsTheOwnKey) {
  if (!fs::exists(kPython) || run({kPython, "-c", "import gi; gi.require_version('Atspi', '2.0')"}).exit_code != 0)
    GTEST_SKIP() << "the at-spi client library for " << kPython << " is not installed (gir1.2-atspi-2.0)";
  const FixtureKey &own = FixtureKeys::get().own();
  std::string grouped;
  for (size_t i = 0; i < own.fingerprint.size(); i += 4) grouped += (i ? " " : "") + own.fingerprint.substr(i, 4);
  struct Row {
    const char *language, *menu_item, *title, *list, *own_words, *fingerprint_words, *mark;
  };
  const Row rows[] = {
      {"ja", "公開鍵", "公開鍵の管理", "鍵の一覧", "（自分の鍵）", "自分の鍵 ", "*印は自分の鍵です"},
      {"en", "Public Keys", "Manage Public Keys", "Keys", " (your own key)", "Your own key ", "The * marks your own key"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.language);
    BusProgram program(row.language);
    RunOptions options;
    options.timeout_ms = 180000;
    RunResult r = run({kScripts + "with_accessibility_bus.sh", kPython, kScripts + "read_corvella.py", "--menu",
                       row.menu_item, row.title, program.file("Corvella")},
                      options);
    if (r.exit_code == 77) GTEST_SKIP() << r.err;
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::vector<Node> dialog = nodes_of(records_of(r.out), "dialog");
    const Node *list = named(dialog, row.list);
    ASSERT_NE(list, nullptr) << r.out;
    EXPECT_EQ(list->role, "tree");
    const Node *name = named(dialog, own.user_ids[0] + row.own_words);
    ASSERT_NE(name, nullptr) << r.out;
    EXPECT_EQ(name->role, "table cell");
    EXPECT_EQ(name->description, row.mark);
    const Node *fingerprint = named(dialog, row.fingerprint_words + grouped);
    ASSERT_NE(fingerprint, nullptr) << r.out;
    EXPECT_EQ(fingerprint->description, row.mark);
  }
}
