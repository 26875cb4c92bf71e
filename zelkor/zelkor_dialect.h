// Which gpg the engine drives, and what gpg 2.x needs on top of the
// argument lists that gpg 1.4 runs as they stand.
//
// gpg 2.x hands every secret-key and passphrase question to gpg-agent,
// which would ask the user through pinentry and remembers passphrases.
// The engine never lets gpg ask the user anything and means the
// passphrase it hands over, so for gpg 2.x:
//   - jobs that may need a passphrase get "--pinentry-mode=loopback" when
//     one is given (the agent takes it from "--passphrase-fd") and
//     "--pinentry-mode=error" when none is (the agent fails at once where
//     gpg 1.4 would fail for want of a passphrase in batch mode);
//   - jobs that look keys up (by recipient or by signature) get
//     "--disable-dirmngr": no key server or web key directory is asked;
//   - before a job unlocks a secret key, the agent forgets the passphrases
//     it has cached, so a wrong passphrase fails as it does with gpg 1.4;
//     once the job has ended it forgets them again, so that, as with gpg
//     1.4, no passphrase outlives the job that was given it.
#ifndef ZK_ZELKOR_ZELKOR_DIALECT_H
#define ZK_ZELKOR_ZELKOR_DIALECT_H

#include <string>

namespace zk::gpg {

enum class Dialect { gpg1 = 1, gpg2 = 2 };

// The dialect of the gpg at path, from the first line of its "--version"
// ("gpg (GnuPG) 2.2.40").  Asked once per path and remembered; safe from
// any thread.  A program that cannot be asked counts as gpg 1.4 (its
// lists unchanged) and is asked again next time.
Dialect dialect_of(const char *gpg);

// gpg-connect-agent of the same installation as gpg: beside the program
// gpg really is (links followed, as the program folder's bin/gpg is one; a
// bare name is found on PATH as its start would find it), else the one on
// PATH.
std::string connect_agent_path(const char *gpg);

// Makes the gpg-agent of homedir forget every cached passphrase
// ("RELOADAGENT" through gpg-connect-agent beside gpg), without starting
// an agent when none runs.  Best effort: returns false when it could not.
bool forget_cached_passphrases(const char *gpg, const char *homedir);

// For a run that may unlock a secret key: once armed (gpg 2.x only), the
// agent of the home forgets every cached passphrase at forget_now() or,
// at the latest, when the owner goes out of scope.  Declare it before
// the owner of the gpg run, so that gpg has ended first.
class PassphraseForgetter {
 public:
  PassphraseForgetter() = default;
  ~PassphraseForgetter() { forget_now(); }
  PassphraseForgetter(const PassphraseForgetter &) = delete;
  PassphraseForgetter &operator=(const PassphraseForgetter &) = delete;

  // Copies the paths; false when memory is short (nothing armed).
  bool arm(const char *gpg, const char *homedir);
  void forget_now();

 private:
  std::string gpg_;
  std::string homedir_;
};

}  // namespace zk::gpg

#endif
