// The record of an archiver or converter job and the steps every builder
// shares: create the command record, set the standard handles, start the
// tool (feeding a secret line on its standard input when there is one),
// hand the job over.  Internal to the engine.
#ifndef ZK_ZELKOR_ZELKOR_CMD_JOB_H
#define ZK_ZELKOR_ZELKOR_CMD_JOB_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/zelkor_cmd.h"

struct zelkor_cmd {
  cmdez *cmd = nullptr;
  ~zelkor_cmd() { cmdez_release(&cmd); }
};

namespace zk::cmdjob {

using JobPtr = std::unique_ptr<zelkor_cmd>;

// A new job whose command record runs program in workdir (null: the
// caller's folder).  Traced.
HRESULT create(const char *program, const char *workdir, JobPtr &job);
// Sets standard handle which (0, 1, 2) when h is given.  Traced.
HRESULT set_handle(zelkor_cmd *job, int which, HANDLE h);
// Starts the tool.  With secret non-null the tool's standard input is a
// pipe of the job that receives secret and one "\n", then its end; a
// failed write is not reported (the tool's exit code shows it).  Traced.
HRESULT start(zelkor_cmd *job, const char *secret);
// Moves the job to *out.
void hand_over(JobPtr &job, zelkor_cmd **out);

// True when a tool would read text as a switch or a list file.
inline bool looks_like_switch(const char *text) { return text[0] == '-' || text[0] == '@'; }
// text, with "./" in front when it looks like a switch or a list file.
std::string as_file_name(const char *text);

// True when args, one argument each, fit on a tool's command line beside
// its program, options and the current environment: every argument within
// the system's limit for one argument, all of them within the limit for
// the whole start (zelkor_cmd_names.cpp).
bool fits_command_line(const std::vector<std::string> &args);
// Hands the tool a list of names to read: text in a sealed in-memory file
// that the tool opens as *path ("/dev/fd/<n>").  fd owns our descriptor;
// keep it until the tool has started, then drop it.  Traced.
HRESULT pass_name_list(zelkor_cmd *job, std::string_view text, UniqueFd &fd, std::string *path);

}  // namespace zk::cmdjob

namespace zk::sevenzip {

// zelkor_sevenzip_create and zelkor_unsevenzip_create; with hstdout given,
// 7-Zip also writes its own percentage there ("-bsp1": each figure after
// a run of backspaces, as for a terminal) beside its usual output.
HRESULT create(const char *sevenzip, int format, const char *workdir, const stringlist *names,
               const char *password, const char *archive, HANDLE hstderr, HANDLE hstdout, zelkor_cmd **out);
HRESULT extract(const char *sevenzip, const char *archive, const char *outdir, int overwrite, const char *password,
                HANDLE hstderr, HANDLE hstdout, zelkor_cmd **out);

}  // namespace zk::sevenzip

#endif
