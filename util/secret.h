// The holders of secrets (passphrases, passwords, decrypted text, the
// plaintext on its way into gpg): a fixed field for an entry box and a
// growable byte buffer.  Their blocks are pages of their own, locked in
// memory where the limits allow (quietly left unlocked where not) and
// left out of core dumps; every byte is overwritten before a block goes.
// Inside the library only.
#ifndef ZK_UTIL_SECRET_H
#define ZK_UTIL_SECRET_H

#include <cstddef>
#include <string>
#include <string_view>

#include "zelkorw/base.h"

namespace zk {

// Overwrites n bytes at p with a store the compiler cannot leave out.
void wipe_bytes(void *p, size_t n);
// Wipes a terminated text in a util_malloc block and frees it; null is
// ignored.
void free_secret_text(char *text);
// Overwrites the whole block of a string (its capacity, not only its size)
// and empties it.
void wipe_string(std::string &text);

// A field of MAX_PATH bytes, zero when made, for an entry box to type a
// secret into.
class SecretField {
 public:
  static constexpr size_t kSize = MAX_PATH;
  SecretField();
  ~SecretField();
  SecretField(const SecretField &) = delete;
  SecretField &operator=(const SecretField &) = delete;

  char *text() { return text_; }
  const char *text() const { return text_; }
  // The field's capacity in bytes, terminator included.
  static constexpr int32_t size() { return static_cast<int32_t>(kSize); }

 private:
  char *text_;
  bool own_block_ = false;   // a locked page; otherwise spare_
  char spare_[kSize] = {};   // only when no page could be had
};

// A growable byte buffer, always terminated by a zero byte after its
// content.  Growing copies into a new block and wipes the old one; clear()
// and the destructor wipe what is held.
class SecretBuffer {
 public:
  SecretBuffer() = default;
  // A copy of a text that may be null (get() gives null back for it).
  // Short of memory the copy is null too.
  SecretBuffer(const char *text);  // NOLINT: a copy of any text
  ~SecretBuffer() { clear(); }
  SecretBuffer(SecretBuffer &&other) noexcept;
  SecretBuffer &operator=(SecretBuffer &&other) noexcept;
  SecretBuffer(const SecretBuffer &) = delete;
  SecretBuffer &operator=(const SecretBuffer &) = delete;

  // Appends n bytes; false (content kept) when short of memory or when the
  // size would pass what a block can hold.
  bool append(const void *data, size_t n);
  // Replaces the content with a copy of text (cleared for null); false
  // (cleared) when short of memory.
  bool assign(const char *text);
  // Makes the content n bytes long: new bytes are zero.  False (content
  // kept) when short of memory.
  bool resize(size_t n);
  // Wipes and frees the content; get() is null again.
  void clear();

  // The content, or null when nothing was ever put in since made or
  // cleared.
  const char *get() const { return data_; }
  // The content, terminated; "" when empty.
  const char *data() const { return data_ ? data_ : ""; }
  char *data() { return data_ ? data_ : empty_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data(), size_}; }

 private:
  // Room for n bytes and the terminator, in a block of its own.
  bool reserve(size_t n);

  char *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  char empty_[1] = {};
};

}  // namespace zk

#endif
