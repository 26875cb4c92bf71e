// The recipient lookup of every encryption: the public keys of the
// companion's keyring, read anew each time (keys imported through Key
// information count at once), decide the format list and the recipients
// handed to the engine.
//
//   Recipients r;
//   if (r.look_up(engine) != 0) return;   // traced; nothing is encrypted
//   zelkorw_zgpencrypt(engine, owner, list, nullptr, nullptr, r.preset(), 0, 0, r.formats());
#ifndef TINDREL_RECIPIENTS_H
#define TINDREL_RECIPIENTS_H

#include <cstdint>

#include "zelkorw.h"

namespace tindrel {

class Recipients {
 public:
  Recipients() = default;
  ~Recipients();
  Recipients(const Recipients &) = delete;
  Recipients &operator=(const Recipients &) = delete;

  // Lists the keyring's public keys and keeps the fingerprint of each.
  // A key entry without ':' gives 0x8007000D, a failing copy or list
  // operation its status; each is traced and nothing may be encrypted.
  HRESULT look_up(zelkorw_handle *engine);

  // The number of public keys found.
  int32_t keys() const;
  // With a key: the companion list; without one: its symmetric rows.
  const format_entry *formats() const;
  // The recipients given in advance: the one key's fingerprint when there
  // is exactly one key; null with several (the engine lets the user pick
  // from the keyring); the empty list when there is none.
  stringlist *preset() const;
  // Every fingerprint, in the keyring's order.
  const stringlist *fingerprints() const { return recipients_; }

 private:
  stringlist *keys_ = nullptr;
  stringlist *recipients_ = nullptr;
};

}  // namespace tindrel

#endif
