// Fields of gpg's records and the percent escapes of its status lines.
#include "zelkor/zelkor_fields.h"

namespace zk::job {
namespace {

// Where field k starts, or npos when the record has fewer fields.
size_t field_start(const std::string &record, char sep, int k) {
  size_t at = 0;
  for (int i = 0; i < k; ++i) {
    at = record.find(sep, at);
    if (at == std::string::npos) return at;
    ++at;
  }
  return at;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string field(const std::string &record, char sep, int k) {
  const size_t at = field_start(record, sep, k);
  if (at == std::string::npos) return {};
  const size_t end = record.find(sep, at);
  return record.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string field_rest(const std::string &record, char sep, int k) {
  const size_t at = field_start(record, sep, k);
  return at == std::string::npos ? std::string() : record.substr(at);
}

std::string percent_decoded(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace zk::job
