// The nkf and gpg runs of the text flows: pipes, a writer thread, the
// drain, the wait and the verdict.
#include "flows/text_pipeline.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "zelkor/zelkor_owners.h"
#include "zelkor/zelkor_query_internal.h"
#include "flows/text_charsets.h"
#include "zelkorw/readfile.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkor_status.h"

static constexpr char kTraceSource[] = "zelkorw/zelkorw_clipboard";

namespace zk::flows {

namespace {

// Writes the whole input into the pipe, then closes it.  A child that
// stops reading early (gpg on data it cannot use) ends the write; its own
// result tells what happened.
void buffer_writer_thread(UniqueFd pipe, std::string_view input) {
  if (!input.empty()) write_all(pipe.get(), input.data(), input.size());
  pipe.reset();
}

// Reads the pipe to its end into output.  0 or the failed read's error.
HRESULT drain(int fd, SecretBuffer &output) {
  char buf[4096];
  HRESULT hr = 0;
  for (;;) {
    long n = read_some(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      hr = hresult_from_errno(errno);
      break;
    }
    if (!output.append(buf, static_cast<size_t>(n))) {
      hr = ZK_E_OUTOFMEMORY;
      break;
    }
  }
  wipe_bytes(buf, sizeof buf);
  return hr;
}

struct StatusSeen {
  bool okay = false, failed = false, began = false, encrypted = false;
  bool console = false;  // the plaintext is named "_CONSOLE": for the user's eyes only
};

// "[GNUPG:] PLAINTEXT <format> <timestamp> <name>": the name is "_CONSOLE".
bool names_console(std::string_view line) {
  std::size_t field = 0, pos = 0;
  while (pos < line.size() && field < 4) {
    pos = line.find(' ', pos);
    if (pos == std::string_view::npos) return false;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    ++field;
  }
  std::string_view name = line.substr(pos);
  name = name.substr(0, name.find(' '));
  return field == 4 && name == "_CONSOLE";
}

StatusSeen read_status(const zelkor_gpg *job) {
  StatusSeen seen;
  query::for_each_status_line(zelkor_gpg_get_statuslist(job), [&](const char *line) {
    switch (zelkor_interpret_status(line)) {
      case ZELKOR_STATUS_DECRYPTION_OKAY: seen.okay = true; break;
      case ZELKOR_STATUS_DECRYPTION_FAILED: seen.failed = true; break;
      case ZELKOR_STATUS_BEGIN_DECRYPTION: seen.began = true; break;
      case ZELKOR_STATUS_ENC_TO:
      case ZELKOR_STATUS_NEED_PASSPHRASE_SYM: seen.encrypted = true; break;
      case ZELKOR_STATUS_PLAINTEXT:
        if (names_console(line)) seen.console = true;
        break;
      default: break;
    }
    return true;
  });
  return seen;
}

}  // namespace

HRESULT feed_and_collect(const ChildStart &start, std::string_view input, SecretBuffer &output) {
  HANDLE parent_write = INVALID_HANDLE_VALUE, child_read = INVALID_HANDLE_VALUE;
  HRESULT hr = util_create_write_pipe(&parent_write, &child_read);
  if (hr != 0) return ZK_TRACE(hr);
  UniqueFd writer_end(parent_write), child_in(child_read);
  HANDLE parent_read = INVALID_HANDLE_VALUE, child_write = INVALID_HANDLE_VALUE;
  hr = util_create_read_pipe(&parent_read, &child_write);
  if (hr != 0) return ZK_TRACE(hr);
  UniqueFd reader_end(parent_read), child_out(child_write);

  if ((hr = start(child_in.get(), child_out.get())) != 0) return ZK_TRACE(hr);
  // The child holds the only copies of its ends, so that its end of input
  // and ours depend on the children alone.
  child_in.reset();
  child_out.reset();

  std::thread writer;
  try {
    writer = std::thread(buffer_writer_thread, std::move(writer_end), input);
  } catch (const std::system_error &e) {
    // The child's input closed with the failed thread; the caller's
    // release of the job ends the child.
    return ZK_TRACE(hresult_from_win32(win32_from_errno(e.code().value())));
  }
  hr = drain(reader_end.get(), output);
  reader_end.reset();
  writer.join();
  if (hr != 0) return ZK_TRACE(hr);
  return 0;
}

HRESULT nkf_convert(const char *nkf, const std::string &ic, const std::string &oc, std::string_view text,
                    SecretBuffer &out) {
  out.clear();
  CmdJob job;
  HRESULT hr = feed_and_collect(
      [&](HANDLE in, HANDLE child_out) {
        zelkor_cmd *raw = nullptr;
        HRESULT started = zelkor_nkf_create(nkf, ic.c_str(), oc.c_str(), in, child_out, INVALID_HANDLE_VALUE, &raw);
        job.reset(raw);
        return started;
      },
      text, out);
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = zelkor_cmd_finish(job.get())) != 0) return ZK_TRACE(hr);
  if (zelkor_cmd_get_exitcode(job.get()) != 0 || !conversion_complete(ic, text, oc, out.view())) {
    out.clear();
    return ZK_E_INVALID_DATA;
  }
  return 0;
}

HRESULT gpg_encrypt(zelkorw_handle *h, stringlist *secring, stringlist *keyring, stringlist *recipients,
                    const char *passphrase, int sign, int armor, std::string_view text, SecretBuffer &out) {
  out.clear();
  GpgJob job;
  HRESULT hr = feed_and_collect(
      [&](HANDLE in, HANDLE child_out) {
        zelkor_gpg *raw = nullptr;
        HRESULT started = zelkor_gpg_create_encrypt(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring,
                                                    0, recipients, passphrase, sign, armor, nullptr, in, child_out,
                                                    INVALID_HANDLE_VALUE, &raw);
        job.reset(raw);
        return started;
      },
      text, out);
  if (hr != 0) return ZK_TRACE(hr);
  if ((hr = zelkor_gpg_finish(job.get())) != 0) return ZK_TRACE(hr);
  if (zelkor_gpg_get_exitcode(job.get()) != 0) {
    out.clear();
    return ZK_E_ENCRYPTION_FAILED;
  }
  return 0;
}

HRESULT gpg_decrypt(zelkorw_handle *h, stringlist *secring, stringlist *keyring, int verify,
                    const char *passphrase, std::string_view data, SecretBuffer &plain, Decryption &verdict,
                    bool *for_eyes_only) {
  plain.clear();
  verdict = Decryption::failed;
  if (for_eyes_only) *for_eyes_only = false;
  GpgJob job;
  HRESULT hr = feed_and_collect(
      [&](HANDLE in, HANDLE child_out) {
        zelkor_gpg *raw = nullptr;
        HRESULT started = zelkor_gpg_create_decrypt(zelkorw_getGpgPath(h), zelkorw_getConfDir(h), secring, keyring,
                                                    0, verify ? 0 : 1, passphrase, in, child_out,
                                                    INVALID_HANDLE_VALUE, &raw);
        job.reset(raw);
        return started;
      },
      data, plain);
  if (hr != 0) {
    plain.clear();
    return ZK_TRACE(hr);
  }
  if ((hr = zelkor_gpg_finish(job.get())) != 0) {
    plain.clear();
    return ZK_TRACE(hr);
  }
  // gpg ends with 0 on data that was never encrypted (a bare literal
  // packet, a signed text), and may say DECRYPTION_OKAY yet fail later:
  // only both together are a decryption.
  const StatusSeen seen = read_status(job.get());
  if (zelkor_gpg_get_exitcode(job.get()) == 0 && seen.okay && !seen.failed) {
    verdict = Decryption::decrypted;
    if (for_eyes_only) *for_eyes_only = seen.console;
    return 0;
  }
  plain.clear();
  verdict = !seen.okay && !seen.failed && !seen.began && !seen.encrypted ? Decryption::not_encrypted
                                                                         : Decryption::failed;
  return 0;
}

}  // namespace zk::flows
