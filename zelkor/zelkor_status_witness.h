// What a decryption's status lines said, for the layer that tells the
// user: while a StatusWitness lives on a thread, every decryption verdict
// given on that thread leaves its status lines in it, before the verdict
// is reported.  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_STATUS_WITNESS_H
#define ZK_ZELKOR_ZELKOR_STATUS_WITNESS_H

#include <string>
#include <vector>

#include "zelkorw/stringlist.h"

namespace zk::query {

class StatusWitness {
 public:
  StatusWitness();
  ~StatusWitness();
  StatusWitness(const StatusWitness &) = delete;
  StatusWitness &operator=(const StatusWitness &) = delete;

  // The status lines of the last verdict given on this thread while the
  // witness lived (each whole line once, in order); empty before one.
  std::vector<std::string> lines;

  // Called by the verdicts: the innermost witness of this thread, if any,
  // takes status.
  static void witness(const stringlist *status);

 private:
  StatusWitness *outer_;
};

}  // namespace zk::query

#endif
