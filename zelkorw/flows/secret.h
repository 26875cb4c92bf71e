// Secrets a flow holds for a while (a passphrase, a password): wiped
// before their memory is given back.  Inside the library only.
#ifndef ZK_ZELKORW_FLOWS_SECRET_H
#define ZK_ZELKORW_FLOWS_SECRET_H

#include <string.h>

#include "zelkorw/base.h"
#include "zelkorw/util.h"

namespace zk::flows {

// A text in a util_malloc block (or null), wiped and freed when replaced
// or destroyed.
class Secret {
 public:
  Secret() = default;
  explicit Secret(char *taken) : text_(taken) {}
  ~Secret() { reset(); }
  Secret(const Secret &) = delete;
  Secret &operator=(const Secret &) = delete;

  const char *get() const { return text_; }
  // Gives the block up to the caller, who wipes and frees it.
  char *release() {
    char *p = text_;
    text_ = nullptr;
    return p;
  }
  void reset(char *taken = nullptr) {
    if (text_) {
      explicit_bzero(text_, strlen(text_));
      util_free(text_);
    }
    text_ = taken;
  }

 private:
  char *text_ = nullptr;
};

// A MAX_PATH buffer for a dialog to type a secret into, wiped when it goes.
struct SecretBuffer {
  char text[MAX_PATH] = {};
  SecretBuffer() = default;
  SecretBuffer(const SecretBuffer &) = delete;
  SecretBuffer &operator=(const SecretBuffer &) = delete;
  ~SecretBuffer() { explicit_bzero(text, sizeof text); }
};

}  // namespace zk::flows

#endif
