// bsdtar jobs: write a tar stream of names (on the command line, or as a
// list on a descriptor of bsdtar's own when they do not fit), extract a
// stream into a folder, test whether a stream is readable.
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "zelkor/zelkor_cmd_job.h"

static constexpr char kTraceSource[] = "zelkor/zelkor_gpg";

namespace {

// The create option of each tar format: plain, gzip, bzip2.
constexpr const char *kCreateOptions[] = {"-cvf -", "-czvf -", "-cjvf -"};
// What a stream for a correspondent never carries: bsdtar neither looks
// for holes in the files nor reads their extended attributes (which hold
// such things as the address a file was downloaded from), ACLs or file
// flags.  Skipping them also spares a system call or more per file.
constexpr char kCreateNoMetadata[] = "--no-read-sparse --no-xattrs --no-acls --no-fflags";
// What an extraction never restores, whoever runs it: as root bsdtar would
// otherwise set the archive's extended attributes, ACLs and file flags (an
// immutable flag among them, which no later move could undo).
constexpr char kExtractNoMetadata[] = "--no-xattrs --no-acls --no-fflags";

}  // namespace

using zk::cmdjob::JobPtr;

namespace {

// The names as operands when they fit on the command line; else a list
// that bsdtar reads from a descriptor of its own ("--null -T"), held by
// list until the start.
HRESULT add_names(zelkor_cmd *job, const stringlist *names, zk::UniqueFd &list) {
  std::vector<std::string> args;
  for (stringlist_node *n = stringlist_get_head(names); n; n = stringlist_get_next(n)) {
    // bsdtar reads "-..." among the names as options and "@..." as
    // another archive whose entries it copies.
    args.push_back(zk::cmdjob::as_file_name(stringlist_get_string(n)));
  }
  HRESULT hr;
  if (zk::cmdjob::fits_command_line(args)) {
    for (const std::string &a : args)
      if ((hr = cmdez_add_operand(job->cmd, a.c_str(), 1)) < 0) return ZK_TRACE(hr);
    return 0;
  }
  // Each name ends at a NUL, so a line feed is part of a name; bsdtar
  // takes every entry of such a list as a file name, "-...", "@..." and
  // "-C" included, so the names go in unchanged.
  std::string text;
  for (stringlist_node *n = stringlist_get_head(names); n; n = stringlist_get_next(n)) {
    text += stringlist_get_string(n);
    text += '\0';
  }
  args.clear();
  std::string path;
  if ((hr = zk::cmdjob::pass_name_list(job, text, list, &path)) < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option2(job->cmd, "--null -T", path.c_str(), " ", 0)) < 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT tar_create(const char *tar, int format, const char *workdir, const stringlist *names, HANDLE hstdout,
                   HANDLE hstderr, zelkor_cmd **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  if (format < 0 || format > 2) return ZK_E_INVALID_DATA;

  JobPtr job;
  HRESULT hr = zk::cmdjob::create(tar, workdir, job);
  if (hr < 0) return ZK_TRACE(hr);
  hr = cmdez_add_option(job->cmd, kCreateOptions[format], nullptr, 0);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(job->cmd, kCreateNoMetadata, nullptr, 0)) < 0) return ZK_TRACE(hr);
  zk::UniqueFd list;
  if (names && (hr = add_names(job.get(), names, list)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 2, hstderr)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 1, hstdout)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::start(job.get(), nullptr)) < 0) return ZK_TRACE(hr);
  zk::cmdjob::hand_over(job, out);
  return 0;
}

HRESULT untar_create(const char *tar, const char *workdir, int overwrite, HANDLE hstdin, HANDLE hstderr,
                     zelkor_cmd **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  JobPtr job;
  HRESULT hr = zk::cmdjob::create(tar, workdir, job);
  if (hr < 0) return ZK_TRACE(hr);
  hr = cmdez_add_option(job->cmd, overwrite ? "-xvf -" : "-xkvf -", nullptr, 0);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(job->cmd, kExtractNoMetadata, nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 2, hstderr)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 0, hstdin)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::start(job.get(), nullptr)) < 0) return ZK_TRACE(hr);
  zk::cmdjob::hand_over(job, out);
  return 0;
}

HRESULT testtar_create(const char *tar, HANDLE hstdin, HANDLE hstderr, zelkor_cmd **out) {
  if (!out) return ZK_TRACE(ZK_E_INVALIDARG);
  *out = nullptr;
  JobPtr job;
  HRESULT hr = zk::cmdjob::create(tar, nullptr, job);
  if (hr < 0) return ZK_TRACE(hr);
  if ((hr = cmdez_add_option(job->cmd, "-tf -", nullptr, 0)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 2, hstderr)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::set_handle(job.get(), 0, hstdin)) < 0) return ZK_TRACE(hr);
  if ((hr = zk::cmdjob::start(job.get(), nullptr)) < 0) return ZK_TRACE(hr);
  zk::cmdjob::hand_over(job, out);
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkor_tar_create(const char *tar, int format, const char *workdir, const stringlist *names,
                                 HANDLE hstdout, HANDLE hstderr, zelkor_cmd **out) {
  try {
    return tar_create(tar, format, workdir, names, hstdout, hstderr, out);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkor_untar_create(const char *tar, const char *workdir, int overwrite, HANDLE hstdin,
                                   HANDLE hstderr, zelkor_cmd **out) {
  try {
    return untar_create(tar, workdir, overwrite, hstdin, hstderr, out);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

ZK_API HRESULT zelkor_testtar_create(const char *tar, HANDLE hstdin, HANDLE hstderr, zelkor_cmd **out) {
  try {
    return testtar_create(tar, hstdin, hstderr, out);
  } catch (const std::bad_alloc &) {
    return ZK_TRACE(ZK_E_OUTOFMEMORY);
  }
}

}  // extern "C"
