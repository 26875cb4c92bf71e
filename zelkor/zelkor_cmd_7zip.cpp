// 7-Zip jobs: create zip, AES-256 zip, 7z and self-extracting archives,
// extract an archive into a folder, extract a single stream to standard
// output.
//
// Passwords go to 7-Zip on its standard input, never on its command line
// (where every local user could read them).  Names are protected from
// 7-Zip's reading of "@list" files, wildcards and switches by "-spd" and
// a "--" before them; a selection too large for the command line goes in
// a list file that 7-Zip reads from a descriptor of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "zelkor/zelkor_cmd_job.h"
#include "zelkorw/util.h"

static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

namespace {

struct SevenZipFormat {
  const char *type_switch;  // null for the self-extracting archive
  bool password_allowed;
};

constexpr SevenZipFormat kFormats[] = {
    {"-tzip", true},              // 0
    {"-tzip -mem=AES256", true},  // 1
    {"-t7z", true},               // 2
    {"-tzip", false},             // 3
    {"-t7z", false},              // 4
    {nullptr, true},              // 5: "-sfx" with the module
};

constexpr char kSfxModule[] = "7zCon.sfx";

// Folders where the packages of 7-Zip keep the real program and its
// modules, for a 7za that is only a wrapper script (Debian's /usr/bin/7za
// runs /usr/lib/p7zip/7za).
constexpr const char *kPackageFolders[] = {"/usr/lib/p7zip", "/usr/lib/7zip"};

bool is_regular_file(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folder_of(const std::string &path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The self-extracting module beside the 7-Zip program: beside the path as
// given, beside the file it resolves to, or in a package folder.  Given
// only a bare name, 7-Zip itself would look beside the path it was started
// by and then in its working folder, the user's folder.
bool find_sfx_module(const char *sevenzip, std::string &module) {
  std::string given = sevenzip ? sevenzip : "";
  std::string candidate = folder_of(given) + "/" + kSfxModule;
  if (is_regular_file(candidate)) {
    module = candidate;
    return true;
  }
  if (char *real = ::realpath(given.c_str(), nullptr)) {
    candidate = folder_of(real) + "/" + kSfxModule;
    std::free(real);
    if (is_regular_file(candidate)) {
      module = candidate;
      return true;
    }
  }
  for (const char *folder : kPackageFolders) {
    candidate = std::string(folder) + "/" + kSfxModule;
    if (is_regular_file(candidate)) {
      module = candidate;
      return true;
    }
  }
  return false;
}

// A password travels as one line of standard input.
bool fits_one_line(const char *password) { return !std::strpbrk(password, "\r\n"); }

// Deletes a file at path so that "a" makes a new archive; a missing one
// is no error.
HRESULT remove_existing(const char *path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return 0;
  if (::unlink(path) != 0) return ZK_TRACE(zk::hresult_from_errno(errno));
  return 0;
}

// "-spd" (no wildcards) and "--" (no more switches): what follows is a
// list of plain file names.
HRESULT add_name_guard(cmdez *cmd) {
  HRESULT hr = cmdez_add_option(cmd, "-spd", nullptr, 0);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_operand(cmd, "--", 0)) < 0) return ZK_TRACE(hr);
  return 0;
}

// A name that a list file cannot hold: 7-Zip ends a line at a line feed
// or a carriage return.
bool holds_line_end(const char *name) { return std::strpbrk(name, "\r\n") != nullptr; }

// The names after the guard: as operands when they fit on the command
// line; else in a list file that 7-Zip reads from a descriptor of its own
// (held by list until the start), with the names that hold a line end
// still as operands.  7-Zip trims blanks and tabs around a line of a list
// and removes a pair of double quotes around it, so every name goes in
// quotes; "-spd" keeps wildcards literal there too, and no line is read
// as a switch or as another list.  "-scsWIN" reads the list in the
// system's character set, as the command line is read.
HRESULT add_names(zelkor_cmd *job, const stringlist *names, zk::UniqueFd &list) {
  std::vector<std::string> args;
  for (stringlist_node *n = stringlist_get_head(names); n; n = stringlist_get_next(n))
    args.emplace_back(stringlist_get_string(n));
  HRESULT hr;
  if (zk::cmdjob::fits_command_line(args)) {
    for (const std::string &a : args)
      if ((hr = cmdez_add_operand(job->cmd, a.c_str(), 1)) < 0) return ZK_TRACE(hr);
    return 0;
  }
  args.clear();
  std::string text;
  for (stringlist_node *n = stringlist_get_head(names); n; n = stringlist_get_next(n)) {
    const char *name = stringlist_get_string(n);
    if (holds_line_end(name)) {
      if ((hr = cmdez_add_operand(job->cmd, name, 1)) < 0) return ZK_TRACE(hr);
      continue;
    }
    text += '"';
    text += name;
    text += "\"\n";
  }
  if (text.empty()) return 0;
  std::string path;
  if ((hr = zk::cmdjob::pass_name_list(job, text, list, &path)) < 0) return ZK_TRACE(hr);
  // The list comes before the guard's "--", after which 7-Zip reads no
  // list files.
  if ((hr = cmdez_add_option(job->cmd, "-scsWIN", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(job->cmd, ("@" + path).c_str(), nullptr, 0)) < 0) return ZK_TRACE(hr);
  return 0;
}

}  // namespace

using zk::cmdjob::JobPtr;

namespace {

// 7-Zip's percentage on standard output, when it is asked for.
HRESULT progress_to(zelkor_cmd *job, HANDLE hstdout) {
  if (hstdout == INVALID_HANDLE_VALUE) return 0;
  HRESULT hr = cmdez_add_option(job->cmd, "-bsp1", nullptr, 0);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job, 1, hstdout)) < 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT sevenzip_create(const char *sevenzip, int format, const char *workdir, const stringlist *names,
                        const char *password, const char *archive, HANDLE hstderr, HANDLE hstdout,
                        zelkor_cmd **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  if (format < 0 || format > 5) return ZK_E_INVALID_DATA;
  // Without names 7-Zip would pack the whole working folder.
  if (!archive || !names || stringlist_get_len(names) == 0) return ZK_TRACE(ZK_E_INVALIDARG);
  const SevenZipFormat &fmt = kFormats[format];
  const bool use_password = fmt.password_allowed && password && *password;
  if (use_password && !fits_one_line(password)) return ZK_TRACE(ZK_E_INVALIDARG);

  std::string type_switch;
  if (fmt.type_switch) {
    type_switch = fmt.type_switch;
  } else {
    std::string module;
    if (!find_sfx_module(sevenzip, module)) return ZK_TRACE(ZK_HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    char *quoted = enclose_dq(module.c_str());
    if (!quoted) return ZK_TRACE(ZK_E_OUTOFMEMORY);
    type_switch = std::string("-sfx") + quoted;
    util_free(quoted);
  }

  JobPtr job;
  HRESULT hr = zk::cmdjob::create(sevenzip, workdir, job);
  if (hr < 0) return ZK_TRACE(hr);
  cmdez *cmd = job->cmd;
  if ((hr = cmdez_add_option(cmd, "a", nullptr, 0)) < 0) return ZK_TRACE(hr);
  hr = cmdez_add_option2(cmd, type_switch.c_str(), zk::cmdjob::as_file_name(archive).c_str(), " ", 1);
  if (hr < 0) return ZK_TRACE(hr);
  // "-r" would also add every file of a given name found in subfolders;
  // named folders are added with everything in them either way.
  if ((hr = cmdez_add_option(cmd, "-r-", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if (use_password && (hr = cmdez_add_option(cmd, "-p", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = progress_to(job.get(), hstdout)) < 0) return ZK_TRACE(hr);
  if ((hr = add_name_guard(cmd)) < 0) return ZK_TRACE(hr);
  zk::UniqueFd list;
  if ((hr = add_names(job.get(), names, list)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 2, hstderr)) < 0) return ZK_TRACE(hr);
  if ((hr = remove_existing(archive)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::start(job.get(), use_password ? password : nullptr)) < 0) return ZK_TRACE(hr);
  zk::cmdjob::hand_over(job, out);
  return 0;
}

HRESULT unsevenzip_create(const char *sevenzip, const char *archive, const char *outdir, int overwrite,
                          const char *password, HANDLE hstderr, HANDLE hstdout, zelkor_cmd **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  if (!archive || !outdir) return ZK_TRACE(ZK_E_INVALIDARG);
  const bool feed_password = password && *password;
  if (feed_password && !fits_one_line(password)) return ZK_TRACE(ZK_E_INVALIDARG);

  JobPtr job;
  HRESULT hr = zk::cmdjob::create(sevenzip, outdir, job);
  if (hr < 0) return ZK_TRACE(hr);
  cmdez *cmd = job->cmd;
  if ((hr = cmdez_add_option(cmd, "x -y ", nullptr, 0)) < 0) return ZK_TRACE(hr);
  // 7-Zip puts the archive's name in place of a "*" of the output folder;
  // the tool runs in that folder, so "." names it as well.
  const char *target = std::strchr(outdir, '*') ? "." : outdir;
  if ((hr = cmdez_add_option2(cmd, "-o", target, "", 1)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd, overwrite ? "-aoa" : "-aos", nullptr, 0)) < 0) return ZK_TRACE(hr);
  // The empty password is the bare "-p"; any other is asked for by 7-Zip
  // when an entry needs it, and read from standard input.
  if (password && !*password && (hr = cmdez_add_option(cmd, "-p", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = progress_to(job.get(), hstdout)) < 0) return ZK_TRACE(hr);
  if ((hr = add_name_guard(cmd)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_operand(cmd, archive, 1)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 2, hstderr)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::start(job.get(), feed_password ? password : nullptr)) < 0) return ZK_TRACE(hr);
  zk::cmdjob::hand_over(job, out);
  return 0;
}

HRESULT unsevenzipunzip_create(const char *sevenzip, const char *archive, HANDLE hstdout, HANDLE hstderr,
                               zelkor_cmd **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  if (!archive) return ZK_TRACE(ZK_E_INVALIDARG);
  JobPtr job;
  HRESULT hr = zk::cmdjob::create(sevenzip, nullptr, job);
  if (hr < 0) return ZK_TRACE(hr);
  cmdez *cmd = job->cmd;
  if ((hr = cmdez_add_option(cmd, "x -y ", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(cmd, "-so", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = add_name_guard(cmd)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_operand(cmd, archive, 1)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 2, hstderr)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 1, hstdout)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::start(job.get(), nullptr)) < 0) return ZK_TRACE(hr);
  zk::cmdjob::hand_over(job, out);
  return 0;
}

}  // namespace

namespace zk::sevenzip {

HRESULT create(const char *sevenzip, int format, const char *workdir, const stringlist *names,
               const char *password, const char *archive, HANDLE hstderr, HANDLE hstdout, zelkor_cmd **out) {
  try {
    return sevenzip_create(sevenzip, format, workdir, names, password, archive, hstderr, hstdout, out);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

HRESULT extract(const char *sevenzip, const char *archive, const char *outdir, int overwrite, const char *password,
                HANDLE hstderr, HANDLE hstdout, zelkor_cmd **out) {
  try {
    return unsevenzip_create(sevenzip, archive, outdir, overwrite, password, hstderr, hstdout, out);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

}  // namespace zk::sevenzip

extern "C" {

ZK_API HRESULT zelkor_sevenzip_create(const char *sevenzip, int format, const char *workdir,
                                      const stringlist *names, const char *password, const char *archive,
                                      HANDLE hstderr, zelkor_cmd **out) {
  try {
    return sevenzip_create(sevenzip, format, workdir, names, password, archive, hstderr, INVALID_HANDLE_VALUE, out);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkor_unsevenzip_create(const char *sevenzip, const char *archive, const char *outdir,
                                        int overwrite, const char *password, HANDLE hstderr,
                                        zelkor_cmd **out) {
  try {
    return unsevenzip_create(sevenzip, archive, outdir, overwrite, password, hstderr, INVALID_HANDLE_VALUE, out);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkor_unsevenzipunzip_create(const char *sevenzip, const char *archive, HANDLE hstdout,
                                             HANDLE hstderr, zelkor_cmd **out) {
  try {
    return unsevenzipunzip_create(sevenzip, archive, hstdout, hstderr, out);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

}  // extern "C"
