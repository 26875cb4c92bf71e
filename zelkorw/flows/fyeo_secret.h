// Plaintext of a For Your Eyes Only message while the engine holds it: a
// byte buffer that leaves no copy behind when it grows and is wiped when
// it ends, and the conversions between the engine's code page, gpg's
// UTF-8 and the text of a window, each wiping the copies it makes.
// Inside the library only.
#ifndef ZK_ZELKORW_FLOWS_FYEO_SECRET_H
#define ZK_ZELKORW_FLOWS_FYEO_SECRET_H

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace zk::fyeo {

// A growable byte buffer for plaintext.  Growing copies into a new block
// and wipes the old one before freeing it; clear() and the destructor
// wipe what is held.
class SecretBuffer {
 public:
  SecretBuffer() = default;
  SecretBuffer(const SecretBuffer &) = delete;
  SecretBuffer &operator=(const SecretBuffer &) = delete;
  ~SecretBuffer() { clear(); }

  // Appends n bytes; false when no memory could be had (nothing changed).
  bool append(const char *data, size_t n);
  const char *data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_ ? data_ : "", size_}; }
  // Wipes and frees the block.
  void clear();

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Overwrites the whole of a string's block (its capacity, not only its
// size) and empties it.
void wipe_all(std::string &text);

// nkf's name of the engine's code page ("UTF-8", "CP932" for the
// Shift_JIS family, "EUC-JP"), or null for one nkf cannot read.
const char *nkf_name_of_codepage();

// The text of a window in the engine's code page (characters it cannot
// hold replaced).  The caller wipes the result.
std::string engine_text_of(const QString &text);

// gpg's UTF-8 plaintext as a window shows it: converted to the engine's
// code page (characters it cannot hold replaced), line ends "\n".  False
// when the conversion cannot be made.  Every copy made on the way is
// wiped; the caller wipes out.
bool display_text_of(std::string_view utf8, QString &out);

}  // namespace zk::fyeo

#endif
