// What kind of signature a file holds: its first packet, read from the
// file's head (binary, or the first line of an ASCII armour's body), and
// for a compressed packet the first packet inside it as
// "gpg --list-packets" lists it.  Nothing is decrypted: an encrypted
// packet first is never looked into.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "zelkor/zelkor_query_internal.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_query.h"

static constexpr char kTraceSource[] = "zelkor/zelkor";

namespace {

// The head that is read: an armour's header lines and the first line of
// its body fit many times over.
constexpr size_t kHead = 16384;

// OpenPGP packet tags (RFC 4880, 4.3).
enum Tag {
  kNoPacket = -1,
  kSignature = 2,
  kOnePassSignature = 4,
  kCompressed = 8,
};

// The algorithm numbers a packet may name (RFC 4880, 9.1 to 9.4, with
// the elliptic-curve public-key numbers of RFC 6637 and RFC 9580).
bool is_public_key_algo(unsigned char a) {
  return a == 1 || a == 2 || a == 3 || (a >= 16 && a <= 22) || (a >= 25 && a <= 28);
}
bool is_hash_algo(unsigned char a) { return (a >= 1 && a <= 3) || (a >= 8 && a <= 11); }
bool is_signature_type(unsigned char t) {
  return t == 0x00 || t == 0x01 || t == 0x02 || (t >= 0x10 && t <= 0x13) || t == 0x18 || t == 0x19 ||
         t == 0x1F || t == 0x20 || t == 0x28 || t == 0x30 || t == 0x40 || t == 0x50;
}

// The tag of the packet at the start of data when its header and the
// first bytes of its body are those of a signature, one-pass signature or
// compressed packet; kNoPacket for anything else.  The body is checked,
// not only the header byte: many files (a PNG picture among them) start
// with a byte that reads as a packet header.
int first_packet(std::string_view data) {
  if (data.empty()) return kNoPacket;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
  const unsigned char b = byte(0);
  if (!(b & 0x80)) return kNoPacket;
  int tag;
  size_t body;
  if (b & 0x40) {  // new format: the length's first octet tells its size
    tag = b & 0x3f;
    if (data.size() < 2) return kNoPacket;
    const unsigned char l = byte(1);
    body = l < 192 ? 2 : l < 224 ? 3 : l == 255 ? 6 : 2;
  } else {  // old format: the low two bits tell the length's size
    tag = (b >> 2) & 0x0f;
    constexpr size_t kLengthBytes[] = {1, 2, 4, 0};
    body = 1 + kLengthBytes[b & 3];
  }
  if (data.size() < body + 4) return kNoPacket;
  switch (tag) {
    case kSignature:
      // Version 3: hashed length 5, type; version 4: type, public-key
      // and hash algorithm.
      if (byte(body) == 3 && byte(body + 1) == 5 && is_signature_type(byte(body + 2))) return tag;
      if (byte(body) >= 4 && byte(body) <= 6 && is_signature_type(byte(body + 1)) &&
          is_public_key_algo(byte(body + 2)) && is_hash_algo(byte(body + 3)))
        return tag;
      return kNoPacket;
    case kOnePassSignature:
      // Version 3, type, hash algorithm, public-key algorithm.
      if (byte(body) == 3 && is_signature_type(byte(body + 1)) && is_hash_algo(byte(body + 2)) &&
          is_public_key_algo(byte(body + 3)))
        return tag;
      return kNoPacket;
    case kCompressed:
      // Uncompressed, ZIP, ZLIB or BZip2; gpg looks inside.
      return byte(body) <= 3 ? tag : kNoPacket;
    default:
      return kNoPacket;
  }
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The bytes of a line of base64 (up to its first character that is none).
std::string from_base64(std::string_view line) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : line) {
    const int v = base64_value(c);
    if (v < 0) break;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// The next line of text from pos (without its line end), pos moved past it.
std::string_view next_line(std::string_view text, size_t &pos) {
  size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  pos = end < text.size() ? end + 1 : end;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool begins(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// An armoured head: the kind by its "-----BEGIN PGP " line; for a
// message, the tag of the first packet decoded from the first line of the
// body (after the header lines and the blank line).  false when the head
// holds no armour line.
bool armour_kind(std::string_view head, int *kind, int *tag) {
  size_t pos = 0;
  while (pos < head.size()) {
    std::string_view line = next_line(head, pos);
    if (!begins(line, "-----BEGIN PGP ")) continue;
    if (line == "-----BEGIN PGP SIGNED MESSAGE-----") {
      *kind = ZK_SIGNED_CLEARTEXT;
      return true;
    }
    if (line == "-----BEGIN PGP SIGNATURE-----") {
      *kind = ZK_SIGNED_DETACHED;
      return true;
    }
    if (line != "-----BEGIN PGP MESSAGE-----") return true;  // a key or another block
    // Header lines ("Version: ...") up to the blank line, then the body.
    while (pos < head.size() && !next_line(head, pos).empty()) {
    }
    *tag = first_packet(from_base64(next_line(head, pos)));
    return true;
  }
  return false;
}

// gpg's listing of the packets inside a compressed packet: the kind by the
// first packet after the compressed one.  Reading stops there.
HRESULT compressed_kind(const char *gpg, const char *homedir, const char *path, int *kind) {
  zk::CmdezPtr cmd;
  HRESULT hr = zk::job::command_with_home(cmd, gpg, homedir);
  if (hr == 0) hr = zk::job::add_options(cmd.get(), {"--batch", "--no-tty", "--list-packets", "--"});
  if (hr == 0) hr = cmdez_add_operand(cmd.get(), path, 1);
  if (hr != 0) return ZK_TRACE(hr);
  // A failure code of our own ends the reading at the packet that decides.
  constexpr HRESULT kDecided = 1;
  bool inside = false;
  hr = zk::job::run_reading_lines(cmd.get(), [&](const char *line, size_t) -> HRESULT {
    if (line[0] != ':') return 0;
    if (!inside) {
      inside = std::strncmp(line, ":compressed packet:", 19) == 0;
      return inside ? 0 : kDecided;
    }
    if (std::strncmp(line, ":onepass_sig packet:", 20) == 0 || std::strncmp(line, ":signature packet:", 18) == 0)
      *kind = ZK_SIGNED_MESSAGE;
    return kDecided;
  });
  if (hr != 0 && hr != kDecided) return ZK_TRACE(hr);
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT zelkor_signature_kind(const char *gpg, const char *homedir, const char *path, int *kind) {
  if (!kind || !gpg || !path) return ZK_TRACE(ZK_E_INVALIDARG);
  *kind = ZK_SIGNED_NONE;
  // Only a regular file is looked into: opening a FIFO would wait for a
  // writer.  Anything else is left to the caller's own handling.
  struct stat st;
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return 0;
  HANDLE h = INVALID_HANDLE_VALUE;
  HRESULT hr = zelkor_open_file_inherit_read(&h, path);
  if (hr != 0) return ZK_TRACE(hr);
  zk::UniqueFd file(h);
  std::string head(kHead, '\0');
  size_t got = 0;
  while (got < head.size()) {
    long n = zk::read_some(file.get(), head.data() + got, head.size() - got);
    if (n < 0) return ZK_TRACE(zk::hresult_from_errno(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  head.resize(got);
  file.reset();
  if (head.empty()) return 0;

  int tag = kNoPacket;
  if (static_cast<unsigned char>(head[0]) & 0x80)
    tag = first_packet(head);
  else if (!armour_kind(head, kind, &tag))
    return 0;
  if (*kind != ZK_SIGNED_NONE) return 0;
  switch (tag) {
    case kSignature:
      *kind = ZK_SIGNED_DETACHED;
      return 0;
    case kOnePassSignature:
      *kind = ZK_SIGNED_MESSAGE;
      return 0;
    case kCompressed:
      if ((hr = compressed_kind(gpg, homedir, path, kind)) != 0) return ZK_TRACE(hr);
      return 0;
    default:
      return 0;
  }
}

}  // extern "C"
