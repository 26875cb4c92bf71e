// The refusals made before any child starts: what an input, an output
// file, an extraction's destination and a secret must be, and the
// non-blocking open of a regular input.
#include "ops/checks.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

static constexpr char kTraceSource[] = "zelkorw/zelkorw";

namespace zk::ops::checks {

namespace {

// The kernel's own limit of links followed in one lookup.
constexpr int kMaxLinks = 40;

std::string line(const char *text, const std::string &path) { return text + path + "\n"; }

std::string line(const char *text, const std::string &path, int err) {
  const char *why = ::strerrordesc_np(err);
  return text + path + " (" + (why ? why : "unknown error") + ")\n";
}

// A component longer than NAME_MAX, or a path of PATH_MAX bytes or more.
bool too_long(std::string_view path) {
  if (path.size() >= PATH_MAX) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash - start > NAME_MAX) return true;
    start = slash + 1;
  }
  return false;
}

// The folder part of a path, as the kernel walks it: "." for a bare name,
// "/" for a name in the root; trailing slashes do not count.
std::string folder_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  path.resize(slash);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// What a file that is not regular is, for the lines below.
const char *kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISREG(mode)) return "a file";  // where a folder is wanted
  return "not a regular file";
}

// Linux's rule for links in shared folders (fs.protected_symlinks): a link
// in a sticky, world-writable folder is followed only by its owner or by
// the folder's owner.  Applied whatever the system's setting, since the
// part files resolve an output link themselves.
bool may_follow(const struct stat &link, const struct stat &folder) {
  if (link.st_uid == ::geteuid()) return true;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == folder.st_uid;
}

// Where a path ends up once the links at its last component are followed
// as opening it would, with the shared-folder rule at every link.
struct Target {
  std::string path;   // the last path of the chain
  bool exists = false;
  struct stat st{};   // of path when it exists
};

// The refusal line, or empty with *target filled in.  noun names what the
// path is for in the lines ("output", "destination").
std::string follow(const std::string &given, const char *noun, Target *target) {
  const std::string what = noun;
  std::string path = given;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      int err = errno;
      if (err == ENOENT && links == 0) {
        target->path = path;
        return {};
      }
      if (err == ENOENT) return line(("The " + what + " is a link that points nowhere: ").c_str(), given);
      if (err == ENAMETOOLONG) return line("The name is too long for the system: ", given);
      return line(("The " + what + " cannot be reached: ").c_str(), given, err);
    }
    if (!S_ISLNK(st.st_mode)) {
      target->path = path;
      target->exists = true;
      target->st = st;
      return {};
    }
    const std::string folder = folder_of(path);
    struct stat folder_st {};
    if (::stat(folder.c_str(), &folder_st) != 0)
      return line(("The " + what + " cannot be reached: ").c_str(), given, errno);
    if (!may_follow(st, folder_st))
      return line(("The " + what + " is a link of another user in a shared folder, which is not followed: ").c_str(),
                  given);
    std::string link(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return line(("The " + what + " cannot be reached: ").c_str(), given, errno);
    if (static_cast<size_t>(n) >= link.size()) return line("The name is too long for the system: ", given);
    link.resize(static_cast<size_t>(n));
    if (link.empty()) return line(("The " + what + " is a link that points nowhere: ").c_str(), given);
    path = link[0] == '/' ? link : folder + "/" + link;
  }
  return line(("The " + what + " cannot be reached: ").c_str(), given, ELOOP);
}

HRESULT not_regular() {
  set_last_error(ERROR_INVALID_FUNCTION);
  return ZK_TRACE(hresult_from_win32(ERROR_INVALID_FUNCTION));
}

}  // namespace

std::string some_items(const stringlist *files) {
  if (!files || stringlist_get_len(files) == 0) return "Nothing was selected: there is no file or folder to archive.\n";
  return {};
}

std::string input_file(const char *path) {
  if (!path || !*path) return "No input file was given.\n";
  const std::string given = path;
  if (too_long(given)) return line("The name is too long for the system: ", given);
  struct stat st {};
  if (::stat(path, &st) != 0) {
    int err = errno;
    if (err == ENOENT) return line("The input file does not exist: ", given);
    if (err == ENAMETOOLONG) return line("The name is too long for the system: ", given);
    return line("The input file cannot be read: ", given, err);
  }
  if (!S_ISREG(st.st_mode))
    return line((std::string("The input is ") + kind_of(st.st_mode) + ", not a regular file: ").c_str(), given);
  if (::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) return line("The input file cannot be read: ", given, errno);
  return {};
}

std::string output_file(const char *output, const std::vector<std::string> &inputs) {
  if (!output || !*output) return "No output file was given.\n";
  const std::string given = output;
  if (too_long(given)) return line("The name is too long for the system: ", given);
  Target target;
  if (std::string refusal = follow(given, "output", &target); !refusal.empty()) return refusal;
  if (target.exists && S_ISDIR(target.st.st_mode)) return line("The output is a folder: ", given);
  if (target.exists && !S_ISREG(target.st.st_mode))
    return line((std::string("The output is ") + kind_of(target.st.st_mode) + ", not a regular file: ").c_str(),
                given);

  // The folder the output lands in, links resolved.
  const std::string folder = folder_of(target.path);
  char resolved[PATH_MAX];
  if (!::realpath(folder.c_str(), resolved)) {
    int err = errno;
    if (err == ENOENT) return line("The folder of the output does not exist: ", given);
    if (err == ENAMETOOLONG) return line("The name is too long for the system: ", given);
    return line("The output cannot be written there: ", given, err);
  }

  std::set<std::pair<dev_t, ino_t>> folders;
  for (const std::string &input : inputs) {
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0) continue;  // a missing input is its own check's business
    if (target.exists && st.st_dev == target.st.st_dev && st.st_ino == target.st.st_ino)
      return line("The output is the same file as an input: ", given);
    if (S_ISDIR(st.st_mode)) folders.emplace(st.st_dev, st.st_ino);
  }
  if (folders.empty()) return {};
  // By device and inode, so that a folder reached by another mount counts.
  for (std::string up = resolved;; up = folder_of(up)) {
    struct stat st {};
    if (::stat(up.c_str(), &st) == 0 && folders.count({st.st_dev, st.st_ino}))
      return line("The output lies inside a selected folder: ", given);
    if (up == "/") break;
  }
  return {};
}

std::string output_folder(const char *outdir, const std::vector<std::string> & /*inputs*/) {
  if (!outdir || !*outdir) return "No destination folder was given.\n";
  const std::string given = outdir;
  if (too_long(given)) return line("The name is too long for the system: ", given);
  Target target;
  if (std::string refusal = follow(given, "destination", &target); !refusal.empty()) return refusal;
  if (target.exists && !S_ISDIR(target.st.st_mode))
    return line((std::string("The destination is ") + kind_of(target.st.st_mode) + ", not a folder: ").c_str(), given);
  return {};
}

std::string secret(const char *passphrase) {
  if (passphrase && std::strpbrk(passphrase, "\r\n"))
    return "A passphrase or password holding a line break (CR or LF) cannot be given.\n";
  return {};
}

std::vector<std::string> selection(const char *basedir, const stringlist *files) {
  std::vector<std::string> paths;
  const std::string base = basedir ? basedir : "";
  for (stringlist_node *n = files ? stringlist_get_head(files) : nullptr; n; n = stringlist_get_next(n)) {
    const char *name = stringlist_get_string(n);
    if (!name) continue;
    if (base.empty() || name[0] == '/')
      paths.emplace_back(name);
    else if (base.back() == '/')
      paths.push_back(base + name);
    else
      paths.push_back(base + "/" + name);
  }
  return paths;
}

HRESULT open_regular_input(const char *path, UniqueFd &fd) {
  fd.reset();
  if (!path) return ZK_TRACE(ZK_E_INVALIDARG);
  // Looked at before it is opened: opening a device can act on it.
  struct stat st {};
  if (::stat(path, &st) != 0) return ZK_TRACE(hresult_from_errno(errno));
  if (!S_ISREG(st.st_mode)) return not_regular();
  // O_NONBLOCK: should a FIFO have taken the file's place, the open
  // returns at once instead of waiting for a writer.
  UniqueFd file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return ZK_TRACE(hresult_from_errno(errno));
  if (::fstat(file.get(), &st) != 0) return ZK_TRACE(hresult_from_errno(errno));
  if (!S_ISREG(st.st_mode)) return not_regular();
  int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return ZK_TRACE(hresult_from_errno(errno));
  fd = std::move(file);
  return 0;
}

}  // namespace zk::ops::checks
