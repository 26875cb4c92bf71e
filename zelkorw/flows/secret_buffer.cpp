// The secret buffer: growth copies into a new block and wipes the old one.
#include "flows/secret_buffer.h"

#include <cstdlib>
#include <cstring>
#include <string.h>
#include <utility>

namespace zk::flows {

void wipe_bytes(void *p, size_t n) {
  if (p && n) explicit_bzero(p, n);
}

// Leaves other empty, so the block has one owner and is wiped and freed once.
SecretBuffer::SecretBuffer(SecretBuffer &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBuffer &SecretBuffer::operator=(SecretBuffer &&other) noexcept {
  if (this != &other) {
    // Wipes the block held so far before taking other's; without the self check this would destroy
    // the content being moved.
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool SecretBuffer::append(const void *data, size_t n) {
  if (n == 0) return true;
  if (n > capacity_ - size_) {
    size_t want = capacity_ ? capacity_ : 4096;
    // Doubles from 4096, so 5000 bytes into an empty buffer get 8192; the check gives up before a
    // doubling could wrap, old content untouched.
    while (want - size_ < n) {
      if (want > (static_cast<size_t>(-1) >> 1)) return false;
      want *= 2;
    }
    char *grown = static_cast<char *>(std::malloc(want));
    if (!grown) return false;
    if (size_) std::memcpy(grown, data_, size_);
    // The old block goes only after its bytes are copied; data must not point into it, being read
    // below.
    wipe_bytes(data_, capacity_);
    std::free(data_);
    data_ = grown;
    capacity_ = want;
  }
  std::memcpy(data_ + size_, data, n);
  size_ += n;
  return true;
}

void SecretBuffer::clear() {
  wipe_bytes(data_, capacity_);
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace zk::flows
