// Names for an archiver: whether they fit on one command line, and the
// list on a descriptor of the tool's own when they do not.
//
// The limit is the one Linux applies when it starts a program: the
// argument and environment strings, each with its terminating NUL and
// one pointer, must fit in a quarter of the stack limit, never more than
// 6 MiB (three quarters of the kernel's 8 MiB default stack) and never
// less than 32 pages; sysconf(_SC_ARG_MAX) reports the quarter (at least
// 128 KiB).  One argument may hold at most 32 pages with its NUL.  From
// the whole we keep the current environment, which the tool inherits,
// and a reserve for the program path, the options, the archive and
// module paths and what a wrapper script puts in front when it starts the
// real program (Debian's /usr/bin/7za runs /usr/lib/p7zip/7za through
// /bin/sh).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "zelkor/zelkor_cmd_job.h"

extern char **environ;

static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

namespace zk::cmdjob {
namespace {

constexpr size_t kCeiling = size_t{6} << 20;
constexpr size_t kReserve = size_t{32} << 10;
constexpr size_t kArgumentPages = 32;

size_t page_size() {
  long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

size_t start_limit() {
  long arg_max = ::sysconf(_SC_ARG_MAX);
  size_t limit = arg_max > 0 ? static_cast<size_t>(arg_max) : kArgumentPages * page_size();
  return std::min(limit, kCeiling);
}

// One string as the start counts it: its bytes, its NUL, its pointer.
size_t cost(size_t length) { return length + 1 + sizeof(char *); }

size_t environment_size() {
  size_t total = sizeof(char *);  // the closing null pointer
  for (char **e = environ; e && *e; ++e) total += cost(std::strlen(*e));
  return total;
}

}  // namespace

bool fits_command_line(const std::vector<std::string> &args) {
  const size_t limit = start_limit();
  const size_t one_argument = kArgumentPages * page_size();
  size_t used = environment_size() + kReserve;
  if (used >= limit) return false;
  for (const std::string &a : args) {
    if (a.size() + 1 > one_argument) return false;
    used += cost(a.size());
    if (used > limit) return false;
  }
  return true;
}

HRESULT pass_name_list(zelkor_cmd *job, std::string_view text, UniqueFd &fd, std::string *path) {
  // An in-memory file: no name in any folder, gone with its last
  // descriptor; the tool opens it anew at offset 0 through /dev/fd.
  fd.reset(::memfd_create("names", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) return ZK_TRACE(hresult_from_errno(errno));
  if (!write_all(fd.get(), text.data(), text.size())) return ZK_TRACE(hresult_from_errno(errno));
  // The tool gets our descriptor too; nothing may change the list.
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return ZK_TRACE(hresult_from_errno(errno));
  HRESULT hr = cmdez_pass_handle(job->cmd, fd.get());
  if (hr < 0) return ZK_TRACE(hr);
  *path = "/dev/fd/" + std::to_string(fd.get());
  return 0;
}

}  // namespace zk::cmdjob
