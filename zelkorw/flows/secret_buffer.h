// A growable byte buffer for secrets (decrypted text, the plaintext on
// its way into gpg): every block it lets go of is overwritten first, on
// growth, clear and destruction.
#ifndef ZK_ZELKORW_FLOWS_SECRET_BUFFER_H
#define ZK_ZELKORW_FLOWS_SECRET_BUFFER_H

#include <cstddef>
#include <string_view>

namespace zk::flows {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  ~SecretBuffer() { clear(); }
  SecretBuffer(SecretBuffer &&other) noexcept;
  SecretBuffer &operator=(SecretBuffer &&other) noexcept;
  SecretBuffer(const SecretBuffer &) = delete;
  SecretBuffer &operator=(const SecretBuffer &) = delete;

  // Appends n bytes; false (content kept) when short of memory.
  bool append(const void *data, size_t n);
  // Wipes and frees the content.
  void clear();

  const char *data() const { return data_ ? data_ : ""; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data(), size_}; }

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Overwrites n bytes at p so that the compiler cannot leave the store out.
void wipe_bytes(void *p, size_t n);

}  // namespace zk::flows

#endif
