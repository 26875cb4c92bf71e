// The growable text `string` and, on the same record, the byte buffer
// `binbuff`.  The block always has capacity + 1 bytes and the byte at
// length is 0, so a byte buffer that received text reads as text too.
#include <cstdint>
#include <cstring>
#include <new>

#include "zelkorw/stringlist.h"
#include "zelkorw/util.h"

struct string {
  char *buffer = nullptr;  // null until the first append
  int32_t capacity = 0;    // characters besides the spare byte
  int32_t length = 0;      // characters in use
};

namespace {

// The largest capacity a record can reach; its block still fits in int32.
constexpr uint64_t kMaxCapacity = 0x7FFFFFFEu;

HRESULT create(string **p) {
  if (!p || *p) return ZK_E_INVALID_DATA;
  void *block = util_malloc(sizeof(string));
  if (!block) return ZK_E_OUTOFMEMORY;
  *p = new (block) string;
  return 0;
}

HRESULT release(string **p) {
  if (!p || !*p) return 0;
  util_free((*p)->buffer);
  util_free(*p);
  *p = nullptr;
  return 0;
}

// Appends n bytes; the record keeps its content when the buffer cannot grow.
// The capacity starts at the larger of the current one and 1024 and doubles
// until the new length fits; a new length equal to the capacity fits in the
// block as it is, since its spare byte takes the terminator.
HRESULT append(string *s, const char *data, uint64_t n) {
  if (!s) return ZK_E_INVALID_FUNCTION;
  const uint64_t needed = static_cast<uint64_t>(s->length) + n;
  if (needed > kMaxCapacity) return ZK_E_OUTOFMEMORY;
  if (!s->buffer || needed > static_cast<uint64_t>(s->capacity)) {
    uint64_t capacity = s->capacity > 1024 ? static_cast<uint64_t>(s->capacity) : 1024;
    while (capacity < needed) capacity *= 2;
    if (capacity > kMaxCapacity) capacity = kMaxCapacity;
    char *block = static_cast<char *>(util_malloc(capacity + 1));
    if (!block) return ZK_E_OUTOFMEMORY;
    if (s->buffer) std::memcpy(block, s->buffer, static_cast<size_t>(s->length));
    // The new bytes go in before the old block is freed: they may lie in it.
    if (n) std::memcpy(block + s->length, data, static_cast<size_t>(n));
    util_free(s->buffer);
    s->buffer = block;
    s->capacity = static_cast<int32_t>(capacity);
  } else if (n) {
    std::memmove(s->buffer + s->length, data, static_cast<size_t>(n));
  }
  s->length = static_cast<int32_t>(needed);
  s->buffer[s->length] = 0;
  return 0;
}

char *detach(string *s) {
  if (!s) return nullptr;
  char *block = s->buffer;
  s->buffer = nullptr;
  s->capacity = 0;
  s->length = 0;
  return block;
}

}  // namespace

extern "C" {

ZK_API HRESULT string_create(string **p) { return create(p); }
ZK_API HRESULT string_release(string **p) { return release(p); }

ZK_API HRESULT string_append(string *s, const char *text) {
  if (!text) return ZK_E_INVALIDARG;
  return append(s, text, std::strlen(text));
}

ZK_API HRESULT string_append_c_str(string *s, const char *data, int32_t offset, int32_t count) {
  if (!data || offset < 0 || count < -1) return ZK_E_INVALIDARG;
  const char *from = data + offset;
  return append(s, from, count == -1 ? std::strlen(from) : static_cast<uint64_t>(count));
}

ZK_API const char *string_c_str(const string *s) { return s ? s->buffer : nullptr; }
ZK_API int32_t string_len(const string *s) { return s ? s->length : 0; }
ZK_API int32_t string_capacity(const string *s) { return s ? s->capacity : 0; }
ZK_API char *string_detach(string *s) { return detach(s); }

ZK_API char *string_dup_str(const string *s) {
  const int32_t n = s ? s->length : 0;
  char *copy = static_cast<char *>(util_malloc(static_cast<size_t>(n) + 1));
  if (copy && n) std::memcpy(copy, s->buffer, static_cast<size_t>(n));
  return copy;
}

ZK_API void string_free_str(char *text) { util_free(text); }

ZK_API HRESULT binbuff_create(binbuff **p) { return create(p); }
ZK_API HRESULT binbuff_release(binbuff **p) { return release(p); }

ZK_API HRESULT binbuff_append(binbuff *b, const void *data, int32_t n) {
  if (n < 0 || (n > 0 && !data)) return ZK_E_INVALIDARG;
  return append(b, static_cast<const char *>(data), static_cast<uint64_t>(n));
}

ZK_API const char *binbuff_buff(const binbuff *b) { return string_c_str(b); }
ZK_API int32_t binbuff_len(const binbuff *b) { return string_len(b); }
ZK_API char *binbuff_detach(binbuff *b) { return detach(b); }
}
