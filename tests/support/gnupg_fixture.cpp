/*
 * Makes a set of test keys once, keeps them in a folder that several test processes can share, and
 * runs gpg over homes that import them. FixtureKeys::get loads that folder under a mutex and a
 * file lock; when load refuses it, generate fills a scratch folder that takes its place. generate
 * works through a GnupgHome of its own, and the import methods of GnupgHome read the files get has
 * checked. gpg may start an agent for a home, so the destructor calls kill_agent, which waits
 * until the process list shows none.
 */
#include "support/gnupg_fixture.h"
#include "support/processes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::test {

namespace {

struct KeyPlan {
  Key key;
  const char *name;
  const char *real_name;
  const char *email;
  const char *second_uid;  // added after generation, or null
  bool protect;
};

// generate and load both walk this table. load compares names, the number of user IDs and the
// presence of the files, so after a change to an email or a key parameter the old folder has to be
// deleted by hand.
constexpr KeyPlan kPlans[] = {
    {Key::own, "own", "Fixture Owner", "owner@example.org", nullptr, false},
    {Key::correspondent, "correspondent", "Fixture Correspondent", "correspondent@example.org",
     nullptr, false},
    {Key::two_uids, "two-uids", "Fixture Twin", "twin@example.org",
     "Fixture Twin Second <twin.second@example.net>", false},
    {Key::protected_key, "protected", "Fixture Protected", "protected@example.org", nullptr, true},
};

constexpr char kIndexName[] = "keys.txt";

[[noreturn]] void fail(const std::string &what, const RunResult &r) {
  throw std::runtime_error(what + ": " + r.describe());
}

std::string fixture_folder() {
  if (const char *env = std::getenv("ZK_FIXTURE_KEYS"); env != nullptr && env[0] != '\0') {
    return env;
  }
  // The folder lies beside the child program: /build/tests/child gives /build/tests/fixture-keys.
  std::string child = ZK_CHILD_PATH;
  return child.substr(0, child.rfind('/')) + "/fixture-keys";
}

// Holds an exclusive flock on a lock file for its lifetime.
class FileLock {
 public:
  explicit FileLock(const std::string &path) {
    // O_CLOEXEC keeps the descriptor out of the programs started under the lock; an agent that
    // inherited it would hold the lock after this object is gone.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    // flock blocks until the other holder lets go, and a signal can end the wait early, so EINTR
    // tries again. On another error the descriptor is closed by hand, since no destructor runs for
    // a constructor that throws.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        throw std::runtime_error("cannot lock " + path + ": " + std::strerror(errno));
      }
    }
  }
  ~FileLock() { ::close(fd_); }
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;

 private:
  int fd_ = -1;
};

// Empty fields are kept: "a::b" gives "a", "" and "b". An empty line gives one empty field, so
// callers may read the first field without a size check.
std::vector<std::string> split(const std::string &line, char sep) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t end = line.find(sep, start);
    fields.push_back(line.substr(start, end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

std::string parameters(const KeyPlan &plan) {
  std::string p;
  // Without this line gpg would ask for a passphrase for a key whose parameters name none.
  if (!plan.protect) p += "%no-protection\n";
  p += "Key-Type: RSA\nKey-Length: 2048\nKey-Usage: sign,cert\n";
  p += "Subkey-Type: RSA\nSubkey-Length: 2048\nSubkey-Usage: encrypt\n";
  p += std::string("Name-Real: ") + plan.real_name + "\n";
  p += std::string("Name-Email: ") + plan.email + "\n";
  p += "Expire-Date: 0\n";
  if (plan.protect) p += std::string("Passphrase: ") + kFixturePassphrase + "\n";
  p += "%commit\n";
  return p;
}

// Generates every planned key in a scratch home and writes the exports and
// the index into folder.
void generate(const std::string &folder) {
  GnupgHome home(Gpg::v2);
  std::string index;
  for (const KeyPlan &plan : kPlans) {
    std::string params = home.path() + "/params";
    write_file(params, parameters(plan));
    RunResult gen = home.gpg({"--status-fd", "1", "--gen-key", params});
    if (!gen.ok()) fail(std::string("generating the ") + plan.name + " key", gen);
    std::string first_uid = std::string(plan.real_name) + " <" + plan.email + ">";
    std::string fpr;
    // The status line reads "[GNUPG:] KEY_CREATED", a type letter, then the fingerprint, so a
    // split at spaces puts the fingerprint at index 3.
    for (const std::string &line : split(gen.out, '\n')) {
      std::vector<std::string> f = split(line, ' ');
      if (f.size() >= 4 && f[0] == "[GNUPG:]" && f[1] == "KEY_CREATED") fpr = f[3];
    }
    if (fpr.size() != 40) fail(std::string("no fingerprint for the ") + plan.name + " key", gen);
    if (plan.second_uid != nullptr) {
      RunResult add = home.gpg({"--quick-add-uid", fpr, plan.second_uid});
      if (!add.ok()) fail("adding a user ID", add);
      // The newer self-signature would otherwise make the added one primary.
      RunResult primary = home.gpg({"--quick-set-primary-uid", fpr, first_uid});
      if (!primary.ok()) fail("setting the primary user ID", primary);
    }

    RunResult pub = home.gpg({"--armor", "--export", fpr});
    if (!pub.ok() || pub.out.empty()) fail("exporting a public key", pub);
    RunOptions with_pass;
    // gpg reads one line from descriptor 0 as the passphrase; an unprotected key gets an empty
    // line.
    with_pass.input = std::string(plan.protect ? kFixturePassphrase : "") + "\n";
    RunResult sec = home.gpg({"--passphrase-fd", "0", "--armor", "--export-secret-keys", fpr},
                             with_pass);
    if (!sec.ok() || sec.out.empty()) fail("exporting a secret key", sec);
    write_file(folder + "/" + plan.name + "-public.asc", pub.out);
    write_file(folder + "/" + plan.name + "-secret.asc", sec.out);

    RunResult list = home.gpg({"--with-colons", "--fixed-list-mode", "--list-keys", fpr});
    if (!list.ok()) fail("listing a key", list);
    // In the colon listing an fpr record follows the key it belongs to. For the records pub, fpr,
    // uid, sub, fpr, last_record is "pub" at the first fpr and "sub" at the second, so just the
    // second one, field 10 of its line, is taken as the subkey's.
    std::string last_record, subkey;
    size_t uid_count = 0;
    for (const std::string &line : split(list.out, '\n')) {
      std::vector<std::string> f = split(line, ':');
      if (f[0] == "fpr" && f.size() > 9 && last_record == "sub") subkey = f[9];
      if (f[0] == "uid") ++uid_count;
      if (f[0] != "fpr") last_record = f[0];
    }
    std::vector<std::string> uids = {first_uid};
    if (plan.second_uid != nullptr) uids.push_back(plan.second_uid);
    if (subkey.size() != 40 || uid_count != uids.size()) fail("unexpected key listing", list);
    // Fields are parted by tabs because user IDs contain spaces. Each key has one "key" line with
    // both fingerprints, then a "uid" line for each user ID, the primary one first.
    index += std::string("key\t") + plan.name + "\t" + fpr + "\t" + subkey + "\n";
    for (const std::string &u : uids) index += std::string("uid\t") + plan.name + "\t" + u + "\n";
  }
  // The index is written last: its presence marks a complete folder.
  write_file(folder + "/" + kIndexName, index);
}

}  // namespace

// ---- fixture keys ---------------------------------------------------------

bool FixtureKeys::load(const std::string &folder) {
  folder_ = folder;
  for (const KeyPlan &plan : kPlans) {
    FixtureKey &k = keys_[static_cast<int>(plan.key)];
    // get may call load twice on the same object; without this reset the user IDs of a refused
    // folder would be counted again with those of the new one.
    k = FixtureKey{};
    k.name = plan.name;
    k.passphrase = plan.protect ? kFixturePassphrase : "";
    k.public_file = folder + "/" + plan.name + "-public.asc";
    k.secret_file = folder + "/" + plan.name + "-secret.asc";
  }
  std::string text;
  try {
    text = read_file(folder + "/" + kIndexName);
  } catch (const std::runtime_error &) {
    // A missing index is no error here: the false result tells get to generate the keys.
    return false;
  }
  std::istringstream index(text);
  for (std::string line; std::getline(index, line);) {
    std::vector<std::string> f = split(line, '\t');
    if (f.size() < 3) continue;
    for (const KeyPlan &plan : kPlans) {
      if (f[1] != plan.name) continue;
      FixtureKey &k = keys_[static_cast<int>(plan.key)];
      if (f[0] == "key" && f.size() >= 4 && f[2].size() == 40) {
        k.fingerprint = f[2];
        // The IDs are the tail of the 40 digits: the last 16 from position 24, the short form's
        // last 8 from position 32.
        k.key_id = f[2].substr(24);
        k.short_key_id = f[2].substr(32);
        k.subkey_fingerprint = f[3];
      } else if (f[0] == "uid") {
        k.user_ids.push_back(f[2]);
      }
    }
  }
  // A folder from an older plan, or a damaged one, is made anew.
  for (const KeyPlan &plan : kPlans) {
    const FixtureKey &k = keys_[static_cast<int>(plan.key)];
    size_t uids = plan.second_uid != nullptr ? 2 : 1;
    if (k.fingerprint.empty() || k.user_ids.size() != uids || !file_exists(k.public_file) ||
        !file_exists(k.secret_file)) {
      return false;
    }
  }
  return true;
}

const FixtureKeys &FixtureKeys::get() {
  static std::mutex mutex;
  // Set only after a successful load, so a call that throws leaves it null and the next call tries
  // again. The object is never deleted, which keeps the returned reference valid until the process
  // ends.
  static FixtureKeys *loaded = nullptr;
  std::lock_guard<std::mutex> guard(mutex);
  if (loaded != nullptr) return *loaded;

  std::string folder = fixture_folder();
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
  auto keys = std::unique_ptr<FixtureKeys>(new FixtureKeys());
  // The mutex covers threads, this lock other processes. Its file lies beside the folder, since
  // the folder itself is removed and replaced while the lock is held. A process that waited here
  // finds the finished folder and just loads it.
  FileLock lock(folder + ".lock");
  if (!keys->load(folder)) {
    std::string scratch = folder + ".new";
    // An interrupted run can leave a half-filled scratch folder behind.
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    generate(scratch);
    // rename cannot replace a directory that has files in it, so the old folder goes first.
    std::filesystem::remove_all(folder);
    std::filesystem::rename(scratch, folder);
    if (!keys->load(folder)) throw std::runtime_error("cannot read the fixture keys in " + folder);
  }
  loaded = keys.release();
  return *loaded;
}

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// value.
void PrintTo(Gpg v, std::ostream *os) { *os << (v == Gpg::v2 ? "gpg2" : "gpg1"); }

// ---- programs -------------------------------------------------------------

std::string gpg2_path() {
  std::string bundled = std::string(ZK_DIST_DIR) + "/bin/gpg";
  if (::access(bundled.c_str(), X_OK) == 0) return bundled;
  return find_program("gpg");
}

std::string gpg1_path() {
  std::string configured = ZK_GPG1_PATH;
  // A failed CMake search leaves a value with NOTFOUND in it, which counts as not configured.
  if (!configured.empty() && configured.find("NOTFOUND") == std::string::npos) return configured;
  return find_program("gpg1");
}

std::string gpgconf_path() { return find_program("gpgconf"); }

// ---- GnuPG home -----------------------------------------------------------

GnupgHome::GnupgHome(Gpg version)
    : version_(version), program_(version == Gpg::v2 ? gpg2_path() : gpg1_path()), dir_("zk-") {
  if (program_.empty()) {
    throw std::runtime_error(version == Gpg::v2 ? "gpg not found" : "gpg1 not found");
  }
}

// The body runs before the members are destroyed, so dir_ still exists while gpgconf works on the
// home.
GnupgHome::~GnupgHome() { kill_agent(); }

std::vector<std::string> GnupgHome::gpg_argv(const std::vector<std::string> &args) const {
  // gpg removes its output file when the operation fails; run as root with
  // "-o /dev/null" that takes the null device away from the whole machine.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--output") && args[i + 1] == "/dev/null") {
      throw std::invalid_argument(
          "gpg -o /dev/null deletes /dev/null when gpg fails; use \"-o -\" and discard stdout");
    }
  }
  if (std::find(args.begin(), args.end(), "--output=/dev/null") != args.end()) {
    throw std::invalid_argument("gpg --output=/dev/null deletes /dev/null when gpg fails");
  }
  std::vector<std::string> argv = {program_, "--homedir", path(), "--batch", "--no-tty"};
  if (version_ == Gpg::v2) {
    // With loopback gpg 2 takes a passphrase from its own input, such as --passphrase-fd, and the
    // agent opens no pinentry.
    argv.push_back("--pinentry-mode");
    argv.push_back("loopback");
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

RunResult GnupgHome::gpg(const std::vector<std::string> &args, const RunOptions &options) const {
  return run(gpg_argv(args), options);
}

void GnupgHome::import_public(Key k) {
  const FixtureKey &key = FixtureKeys::get().key(k);
  RunResult r = gpg({"--import", key.public_file});
  if (!r.ok()) fail("importing " + key.public_file, r);
}

void GnupgHome::import_secret(Key k) {
  const FixtureKey &key = FixtureKeys::get().key(k);
  RunResult r = gpg({"--import", key.secret_file});
  if (!r.ok()) fail("importing " + key.secret_file, r);
  // Just the own key gets ultimate trust; another imported secret key keeps the ownertrust the
  // home already has for it.
  if (k == Key::own) trust_ultimately(k);
}

void GnupgHome::trust_ultimately(Key k) {
  const FixtureKey &key = FixtureKeys::get().key(k);
  RunOptions opts;
  opts.input = key.fingerprint + ":6:\n";
  RunResult r = gpg({"--import-ownertrust"}, opts);
  if (!r.ok()) fail("setting ownertrust", r);
}

std::vector<pid_t> gpg_agent_pids(const std::string &home) {
  std::vector<pid_t> pids;
  for (const ProcessCmdline &p : command_lines()) {
    // The arguments of a process are separated by null bytes.
    std::vector<std::string> args = split(p.cmdline, '\0');
    if (args.empty()) continue;
    // "/usr/bin/gpg-agent" becomes "gpg-agent"; without a slash rfind gives npos, npos + 1 wraps
    // to 0 and the whole name stays.
    std::string prog = args[0].substr(args[0].rfind('/') + 1);
    if (prog != "gpg-agent") continue;
    for (size_t i = 1; i < args.size(); ++i) {
      // Whole arguments are compared, so the home /tmp/zk-1 does not match an agent of /tmp/zk-10.
      // Both spellings of the option count, and the break lists a process once.
      if (args[i] == home || args[i] == "--homedir=" + home) {
        pids.push_back(p.pid);
        break;
      }
    }
  }
  return pids;
}

bool GnupgHome::kill_agent() {
  std::string gpgconf = gpgconf_path();
  // Without gpgconf no agent can be told to end, so the result just says whether one is running.
  if (gpgconf.empty()) return agent_pids().empty();
  run({gpgconf, "--homedir", path(), "--kill", "all"});
  std::string run_dir = "/run/user/" + std::to_string(::getuid());
  // GnuPG puts its sockets under this folder when it exists, outside the home, so removing the
  // home would leave them behind.
  if (::access(run_dir.c_str(), F_OK) == 0) {
    run({gpgconf, "--homedir", path(), "--remove-socketdir"});
  }
  // The result of gpgconf is ignored and the process list decides: an agent may take a moment to
  // exit after the request. The list is read every 20 ms, and false means one was still there
  // after 5 seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!agent_pids().empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace zk::test
