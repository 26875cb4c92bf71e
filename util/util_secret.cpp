// The secret holders: each block is whole pages of its own, so that
// locking and the core-dump exclusion of one never touch another's bytes.
#include "util/secret.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "zelkorw/util.h"

namespace zk {
namespace {

size_t page_size() {
  static const size_t size = [] {
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : size_t{4096};
  }();
  return size;
}

// The largest block a holder asks for: far below what size_t can count,
// so that rounding up to pages and doubling never overflow.
constexpr size_t kLargest = static_cast<size_t>(-1) / 4;

// size rounded up to whole pages (size <= kLargest).
size_t whole_pages(size_t size) {
  const size_t page = page_size();
  return (size + page - 1) / page * page;
}

// A zero block of size bytes (whole pages), locked where the limits allow
// and left out of core dumps; null when short of memory.
char *take_block(size_t size) {
  void *block = std::aligned_alloc(page_size(), size);
  if (!block) return nullptr;
  // Over RLIMIT_MEMLOCK, or without the right to lock, the block simply
  // stays unlocked.
  (void)mlock(block, size);
  (void)madvise(block, size, MADV_DONTDUMP);
  return static_cast<char *>(block);
}

// Wipes a block of take_block and gives it back.
void give_block(char *block, size_t size) {
  if (!block) return;
  wipe_bytes(block, size);
  (void)madvise(block, size, MADV_DODUMP);
  (void)munlock(block, size);
  std::free(block);
}

}  // namespace

void wipe_bytes(void *p, size_t n) {
  if (p && n) explicit_bzero(p, n);
}

void free_secret_text(char *text) {
  if (!text) return;
  wipe_bytes(text, std::strlen(text));
  util_free(text);
}

void wipe_string(std::string &text) {
  text.resize(text.capacity());
  wipe_bytes(text.data(), text.size());
  text.clear();
}

SecretField::SecretField() {
  text_ = take_block(whole_pages(kSize));
  own_block_ = text_ != nullptr;
  if (text_)
    std::memset(text_, 0, kSize);
  else
    text_ = spare_;
}

SecretField::~SecretField() {
  if (own_block_) give_block(text_, whole_pages(kSize));
  wipe_bytes(spare_, sizeof spare_);
}

SecretBuffer::SecretBuffer(const char *text) { assign(text); }

SecretBuffer::SecretBuffer(SecretBuffer &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBuffer &SecretBuffer::operator=(SecretBuffer &&other) noexcept {
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool SecretBuffer::reserve(size_t n) {
  if (n >= kLargest) return false;
  if (data_ && n < capacity_) return true;
  size_t want = capacity_ ? capacity_ : whole_pages(1);
  while (want <= n) want *= 2;
  if (want > kLargest) want = whole_pages(n + 1);
  char *grown = take_block(want);
  if (!grown) return false;
  if (size_) std::memcpy(grown, data_, size_);
  give_block(data_, capacity_);
  data_ = grown;
  capacity_ = want;
  return true;
}

bool SecretBuffer::append(const void *data, size_t n) {
  if (n > kLargest - size_) return false;
  if (!reserve(size_ + n)) return false;
  if (n) std::memcpy(data_ + size_, data, n);
  size_ += n;
  data_[size_] = '\0';
  return true;
}

bool SecretBuffer::assign(const char *text) {
  clear();
  if (!text) return true;
  if (append(text, std::strlen(text))) return true;
  clear();
  return false;
}

bool SecretBuffer::resize(size_t n) {
  if (n > size_) {
    if (!reserve(n)) return false;
    std::memset(data_ + size_, 0, n - size_);
  } else if (data_) {
    wipe_bytes(data_ + n, size_ - n);
  } else if (!reserve(0)) {
    return false;
  }
  size_ = n;
  data_[size_] = '\0';
  return true;
}

void SecretBuffer::clear() {
  give_block(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace zk
