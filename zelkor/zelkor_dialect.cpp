// The gpg dialect: asked once per gpg path, and the agent's passphrase
// cache for gpg 2.x.
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <map>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_dialect.h"
#include "zelkorw/zelkor_gpg.h"

namespace zk::gpg {
namespace {

// Runs argv with every standard handle on the null device but standard
// output, which is collected up to limit bytes; false when it cannot be
// started or does not exit 0.
bool run_quietly(std::vector<std::string> argv, std::string *out, size_t limit) {
  UniqueFd read_end, write_end;
  if (out && !make_pipe(read_end, write_end)) return false;
  SpawnRequest req;
  req.argv = std::move(argv);
  if (out) req.std_fds[1] = write_end.get();
  int pidfd = -1;
  if (spawn(req, &pidfd) != 0) return false;
  UniqueFd process(pidfd);
  write_end.reset();
  if (out) {
    char buf[1024];
    for (;;) {
      long n = read_some(read_end.get(), buf, sizeof buf);
      if (n <= 0) break;
      if (out->size() < limit) out->append(buf, static_cast<size_t>(n));
    }
  }
  uint32_t code = 0;
  if (wait_process(process.get(), &code) != 0) return false;
  return code == 0;
}

// The major version in the first line of "gpg --version": the digits that
// begin its last word ("gpg (GnuPG) 2.2.40" gives 2); 0 when there are none.
int major_version(const std::string &text) {
  std::string first = text.substr(0, text.find('\n'));
  size_t start = first.find_last_of(' ');
  start = start == std::string::npos ? 0 : start + 1;
  int major = 0;
  for (size_t i = start; i < first.size() && first[i] >= '0' && first[i] <= '9'; ++i) {
    major = major * 10 + (first[i] - '0');
    if (major > 1000) return 0;
  }
  return major;
}

std::mutex g_mutex;
std::map<std::string, Dialect> g_dialects;

// gpg-connect-agent of the same installation: beside the program gpg
// really is (the program folder's bin/gpg is a link to it).
std::string agent_beside(const char *gpg) {
  std::string program(gpg);
  if (program.find('/') == std::string::npos) {
    // A bare name is found on PATH, as the start of gpg finds it.
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    program.clear();
    for (size_t start = 0; start <= dirs.size();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/" + gpg;
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
        program = candidate;
        break;
      }
      start = end + 1;
    }
    if (program.empty()) return {};
  }
  char *real = ::realpath(program.c_str(), nullptr);
  if (!real) return {};
  std::string path(real);
  std::free(real);
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  path.resize(slash + 1);
  path += "gpg-connect-agent";
  if (::access(path.c_str(), X_OK) != 0) return {};
  return path;
}

}  // namespace

std::string connect_agent_path(const char *gpg) {
  std::string beside = gpg ? agent_beside(gpg) : std::string();
  return beside.empty() ? std::string("gpg-connect-agent") : beside;
}

Dialect dialect_of(const char *gpg) {
  if (!gpg || !*gpg) return Dialect::gpg1;
  std::lock_guard<std::mutex> lock(g_mutex);
  try {
    auto it = g_dialects.find(gpg);
    if (it != g_dialects.end()) return it->second;
    std::string text;
    if (!run_quietly({gpg, "--version"}, &text, 4096)) return Dialect::gpg1;
    int major = major_version(text);
    if (major == 0) return Dialect::gpg1;
    Dialect d = major >= 2 ? Dialect::gpg2 : Dialect::gpg1;
    g_dialects.emplace(gpg, d);
    return d;
  } catch (const std::exception &) {
    return Dialect::gpg1;
  }
}

bool forget_cached_passphrases(const char *gpg, const char *homedir) {
  if (!gpg || !homedir) return false;
  try {
    std::string program = connect_agent_path(gpg);
    // --no-autostart: an agent that does not run has nothing cached.
    return run_quietly({program, "--homedir", homedir, "--no-autostart", "RELOADAGENT", "/bye"}, nullptr, 0);
  } catch (const std::exception &) {
    return false;
  }
}

bool PassphraseForgetter::arm(const char *gpg, const char *homedir) {
  if (!gpg || !homedir || dialect_of(gpg) != Dialect::gpg2) return true;
  try {
    gpg_ = gpg;
    homedir_ = homedir;
  } catch (const std::bad_alloc &) {
    gpg_.clear();
    return false;
  }
  return true;
}

void PassphraseForgetter::forget_now() {
  if (gpg_.empty()) return;
  forget_cached_passphrases(gpg_.c_str(), homedir_.c_str());
  gpg_.clear();
  homedir_.clear();
}

}  // namespace zk::gpg

extern "C" {

ZK_API int zelkor_gpg_dialect(const char *gpg) { return static_cast<int>(zk::gpg::dialect_of(gpg)); }

ZK_API int zelkor_gpg_forget_passphrases(const char *gpg, const char *homedir) {
  if (zk::gpg::dialect_of(gpg) != zk::gpg::Dialect::gpg2) return 1;
  return zk::gpg::forget_cached_passphrases(gpg, homedir) ? 1 : 0;
}

}  // extern "C"
