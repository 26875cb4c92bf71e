// The gpg job record and the builder that every gpg action uses to put
// its argument list together and start gpg.  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_GPG_JOB_H
#define ZK_ZELKOR_ZELKOR_GPG_JOB_H

#include <memory>
#include <thread>

#include "platform/platform.h"
#include "zelkor/zelkor_dialect.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkorw/zelkor_status.h"

struct zelkor_gpg {
  cmdez *cmd = nullptr;             // the gpg run
  zelkor_status *status = nullptr;  // its status collector
  std::thread reader;               // runs zelkor_status_reader; joinable while not joined
  uint32_t reader_exit = 0;         // the reader's result, valid after the join
  // Armed while the agent still has to forget the passphrases this run
  // may have unlocked a secret key with (gpg 2.x).
  zk::gpg::PassphraseForgetter forget;
};

namespace zk::gpg {

// The option group of every gpg run: gpg asks nothing, overwrites without
// asking, trusts every key of the keyrings and encrypts with AES-256.
inline constexpr char kFixedGroup[] = "--cipher-algo=aes256 --batch --no-tty --yes --always-trust";

// "-&1" names descriptor 1 only with special file names enabled; the
// decryption's operands are never file names, so nothing else changes.
inline constexpr char kPlaintextToStdout[] = "--enable-special-filenames --output=-&1";

// Releases a job: a gpg still running is killed and reaped, the reader
// (which then sees end of input) is joined, the agent forgets what the
// run unlocked, then everything is freed.
void destroy_job(zelkor_gpg *job);

struct JobDeleter {
  void operator()(zelkor_gpg *job) const { destroy_job(job); }
};
using JobPtr = std::unique_ptr<zelkor_gpg, JobDeleter>;

// Puts one gpg run together in command-line order and starts it.  Every
// method returns 0 or a traced result code; on any failure the partial
// job is released with the builder.
class JobBuilder {
 public:
  JobBuilder() = default;
  JobBuilder(const JobBuilder &) = delete;
  JobBuilder &operator=(const JobBuilder &) = delete;

  // The job, its command record and its collector, and "--homedir".  A
  // job that takes a passphrase names it here: one holding a line break
  // (CR or LF) is refused with ZK_E_INVALIDARG before anything starts,
  // since gpg reads the passphrase only up to the first line feed.
  HRESULT begin(const char *gpg, const char *homedir, zelkor_gpg **out, const char *passphrase = nullptr);
  // "--secret-keyring" per secret keyring, "--keyring" per keyring (each
  // quoted, in list order), "--no-default-keyring" when asked.
  HRESULT keyrings(const stringlist *secring, const stringlist *keyring, int no_default_keyring);
  // A bare option, written as it stands.
  HRESULT option(const char *name);
  // name=value, value quoted when quote.
  HRESULT option(const char *name, const char *value, bool quote);
  // The fixed option group.
  HRESULT group();
  // gpg 2.x only: the pinentry mode for a job that may need a passphrase
  // ("loopback" with the one given to begin, "error" without).
  HRESULT pinentry();
  // gpg 2.x only: no key lookups through dirmngr.
  HRESULT no_network();
  // gpg 2.x only: the agent forgets its cached passphrases before the
  // start (so that the passphrase handed over is the one checked) and
  // again once gpg has ended (so that no other process of the user can use
  // the key without it).
  void unlocks_secret_key() { forget_passphrases_ = dialect_ == Dialect::gpg2; }
  // For the second of two runs started together with one passphrase: the
  // agent forgot its passphrases just before the first, and forgetting
  // them again now could cut into the first run's unlocking.  The
  // forgetting once this run ends stays.
  void cache_just_emptied() { forget_at_start_ = false; }
  // The passphrase pipe and "--passphrase-fd", when begin was given one.
  HRESULT passphrase();
  // "--status-fd" with the collector's child end.
  HRESULT status();
  // The tail of every job that may need a passphrase, in this order: the
  // pinentry mode, "--disable-dirmngr" when the job may look keys up
  // (lookups), the passphrase, the status descriptor.
  HRESULT passphrase_and_status(bool lookups);
  // An operand, quoted; the first one is preceded by "--".
  HRESULT operand(const char *text);
  // An operand written as it stands ("-": standard input).
  HRESULT raw_operand(const char *text);
  // gpg 2.x only: the plaintext goes to standard output through a stream
  // of gpg's own ("--output" naming descriptor 1), written in 8 KiB
  // blocks; gpg's plain standard output is the C library's stream and
  // writes 4 KiB at a time, twice the calls for the same data.  No file is
  // opened or removed by name.
  HRESULT plaintext_to_stdout();
  // The standard handles gpg takes, set in the order error, input, output;
  // INVALID_HANDLE_VALUE ones are left unset.
  HRESULT handles(HANDLE hstderr, HANDLE hstdin, HANDLE hstdout);
  // Starts gpg, hands over the passphrase, closes the parent's copies of
  // the child's pipe ends and starts the status reader; *out gets the job.
  HRESULT start();

  Dialect dialect() const { return dialect_; }

 private:
  JobPtr job_;
  zelkor_gpg **out_ = nullptr;
  Dialect dialect_ = Dialect::gpg1;
  const char *gpg_ = nullptr;
  const char *homedir_ = nullptr;
  const char *passphrase_ = nullptr;
  UniqueFd pass_write_;  // the parent's end of the passphrase pipe
  UniqueFd pass_read_;   // gpg's end
  bool operands_begun_ = false;
  bool forget_passphrases_ = false;
  bool forget_at_start_ = true;
};

// zelkor_gpg_create_decrypt; cache_emptied as for
// JobBuilder::cache_just_emptied.
HRESULT create_decrypt(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                       int no_default_keyring, int skip_verify, const char *passphrase, HANDLE hstdin,
                       HANDLE hstdout, HANDLE hstderr, bool cache_emptied, zelkor_gpg **out);

// zelkor_gpg_create_encrypt; without compress gpg stores the data
// uncompressed ("-z 0" before the fixed group).
HRESULT create_encrypt(const char *gpg, const char *homedir, stringlist *secring, stringlist *keyring,
                       int no_default_keyring, stringlist *recipients, const char *passphrase, int sign, int armor,
                       const char *set_filename, bool compress, HANDLE hstdin, HANDLE hstdout, HANDLE hstderr,
                       zelkor_gpg **out);

}  // namespace zk::gpg

// Every builder step: a failure is traced again at the builder's line.
#define ZK_GPG_STEP(expr)                 \
  do {                                    \
    HRESULT zk_step_hr_ = (expr);         \
    if (zk_step_hr_ != 0) return ZK_TRACE(zk_step_hr_); \
  } while (0)

#endif
