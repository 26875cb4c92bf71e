// gpg 2 keeps secret keys in gpg-agent: which keys a key pair has, how
// the agent protects them, and forgetting a cached passphrase.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "zelkor/zelkor_dialect.h"
#include "zelkor/zelkor_edit_internal.h"
#include "zelkor/zelkor_fields.h"
#include "zelkor/zelkor_options.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_run_lines.h"
#include "zelkorw/util.h"

namespace zk::edit {

HRESULT list_secret_keys(const char *gpg, const char *homedir, const char *keyid,
                         std::vector<SecretKey> *keys) {
  CmdezPtr cmd;
  HRESULT hr = zk::job::command_with_home(cmd, gpg, homedir);
  if (hr == 0) hr = zk::job::add_options(cmd.get(), {"--batch --no-tty --with-colons --with-keygrip", "--list-secret-keys"});
  if (hr == 0) hr = cmdez_add_operand(cmd.get(), keyid ? keyid : "", 1);
  std::vector<std::string> lines;
  if (hr == 0) hr = zk::job::run_collecting_lines(cmd.get(), &lines);
  if (hr != 0) return hr;

  // sec/ssb records (field 14 "+": the secret part is here), each followed
  // by its grp record (field 9: the keygrip).  Only the first key pair.
  int pairs = 0;
  bool present = false;
  for (const std::string &record : lines) {
    std::string type = job::field(record, ':', 0);
    if (type == "sec" && ++pairs > 1) break;
    if (type == "sec" || type == "ssb") {
      present = job::field(record, ':', 14) == "+";
    } else if (type == "grp" && present) {
      keys->push_back(SecretKey{job::field(record, ':', 9), '-'});
      present = false;
    }
  }
  return keys->empty() ? ZK_E_INVALID_DATA : 0;
}

HRESULT agent_keyinfo(const char *gpg, const char *homedir, std::vector<SecretKey> *keys, bool forget) {
  std::string program = zk::gpg::connect_agent_path(gpg);
  CmdezPtr cmd;
  HRESULT hr = zk::job::command_with_home(cmd, program.c_str(), homedir);
  for (const SecretKey &k : *keys) {
    std::string info = "KEYINFO " + k.grip;
    if (hr == 0) hr = cmdez_add_operand(cmd.get(), info.c_str(), 1);
    if (forget) {
      std::string clear = "CLEAR_PASSPHRASE --mode=normal " + k.grip;
      if (hr == 0) hr = cmdez_add_operand(cmd.get(), clear.c_str(), 1);
    }
  }
  if (hr == 0) hr = cmdez_add_operand(cmd.get(), "/bye", 0);
  std::vector<std::string> lines;
  if (hr == 0) hr = zk::job::run_collecting_lines(cmd.get(), &lines);
  if (hr != 0) return hr;

  // "S KEYINFO <grip> <type> <serial> <idstr> <cached> <protection> ..."
  for (SecretKey &k : *keys) k.protection = '-';
  for (const std::string &line : lines) {
    if (job::field(line, ' ', 0) != "S" || job::field(line, ' ', 1) != "KEYINFO") continue;
    std::string grip = job::field(line, ' ', 2);
    std::string protection = job::field(line, ' ', 7);
    for (SecretKey &k : *keys) {
      if (k.grip == grip && protection.size() == 1) k.protection = protection[0];
    }
  }
  return 0;
}

HRESULT verify_passphrase(const char *gpg, const char *homedir, const char *keyid, const char *passphrase,
                          bool *good) {
  *good = false;
  // The passphrase pipe is filled before the start; a passphrase is far
  // below a pipe's capacity.
  HANDLE pass_parent = INVALID_HANDLE_VALUE, pass_child = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_write_pipe(&pass_parent, &pass_child);
  if (hr != 0) return hr;
  UniqueFd pass(pass_parent), pass_end(pass_child);
  if ((hr = WriteFileLine1(pass.get(), passphrase ? passphrase : "")) != 0) return hr;
  pass.reset();
  // The signature goes to a pipe nobody reads: it is a few hundred bytes.
  HANDLE sink_parent = INVALID_HANDLE_VALUE, sink_child = INVALID_HANDLE_VALUE;
  if ((hr = util_create_read_pipe(&sink_parent, &sink_child)) != 0) return hr;
  UniqueFd sink(sink_parent), sink_end(sink_child);
  HANDLE status_parent = INVALID_HANDLE_VALUE, status_child = INVALID_HANDLE_VALUE;
  if ((hr = util_create_read_pipe(&status_parent, &status_child)) != 0) return hr;
  UniqueFd status(status_parent), status_end(status_child);

  char pass_fd[11], status_fd[11];
  util_itoa(pass_end.get(), pass_fd, 10);
  util_itoa(status_end.get(), status_fd, 10);
  cmdez *cmd = nullptr;
  hr = cmdez_initialize(&cmd, gpg, nullptr);
  if (hr == 0) hr = cmdez_add_option(cmd, "--homedir", homedir, 1);
  if (hr == 0) hr = cmdez_add_option(cmd, "--batch --no-tty", nullptr, 0);
  if (hr == 0) hr = cmdez_add_option2(cmd, "--pinentry-mode", "loopback", " ", 0);
  if (hr == 0) hr = cmdez_add_option(cmd, "--passphrase-fd", pass_fd, 0);
  if (hr == 0) hr = cmdez_add_option(cmd, "--status-fd", status_fd, 0);
  if (hr == 0) hr = cmdez_add_option(cmd, "--local-user", keyid ? keyid : "", 1);
  if (hr == 0) hr = cmdez_add_option(cmd, "--detach-sign", nullptr, 0);
  if (hr == 0) hr = cmdez_pass_handle(cmd, pass_end.get());
  if (hr == 0) hr = cmdez_pass_handle(cmd, status_end.get());
  if (hr == 0) hr = cmdez_set_handle(cmd, 1, sink_end.get());
  if (hr == 0) hr = cmdez_execute(cmd);
  pass_end.reset();
  sink_end.reset();
  status_end.reset();
  if (hr != 0) {
    cmdez_release(&cmd);
    return hr;
  }
  ReadFileBuff *reader = nullptr;
  hr = CreateReadFileBuff(&reader, status.get());
  char line[1024];
  while (hr == 0 && !fEofFileLine(reader)) {
    hr = ReadFileLine(reader, line, sizeof line);
    if (hr == 0 && job::field(line, ' ', 0) == "[GNUPG:]" && job::field(line, ' ', 1) == "SIG_CREATED") *good = true;
  }
  ReleaseReadFileBuff(&reader);
  status.reset();
  sink.reset();
  HRESULT wait = cmdez_finish(cmd);
  cmdez_release(&cmd);
  return hr != 0 ? hr : wait;
}

}  // namespace zk::edit
