// Outside text made safe to show on one line.
#include "dialogs/shown_text.h"

#include <strings.h>

#include <cstdio>

#include "platform/platform.h"

namespace zk::dialogs {
namespace {

// Makes user IDs, file names and fingerprints from outside printable on one line. Text that
// arrives as UTF-8 is first converted to the engine's code page and scanned for control characters
// afterwards, because the scan reads multi-byte sequences only when that code page is UTF-8.
// Fingerprints are merely split into blocks. No state is kept between calls.
bool utf8_codepage() {
  const std::string cs = codepage();
  return !strcasecmp(cs.c_str(), "UTF-8") || !strcasecmp(cs.c_str(), "UTF8");
}

void hex_byte(std::string &out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out += buf;
}

}  // namespace

std::string one_line(std::string_view text) {
  const bool utf8 = utf8_codepage();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      hex_byte(out, c);
      continue;
    }
    if (utf8 && c == 0xC2 && i + 1 < text.size()) {
      const auto d = static_cast<unsigned char>(text[i + 1]);
      if (d >= 0x80 && d <= 0x9F) {  // C1 controls, NEL among them
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", d);
        out += buf;
        ++i;
        continue;
      }
    }
    if (utf8 && c == 0xE2 && i + 2 < text.size()) {
      const auto d = static_cast<unsigned char>(text[i + 1]);
      const auto e = static_cast<unsigned char>(text[i + 2]);
      // 0xE2 stands for 0x2000 and the next two bytes add six bits each: 80 AE gives 0x2000 + 0 +
      // 0x2E = U+202E, which is escaped. Masking alone would accept other bytes, hence the
      // continuation test below.
      const unsigned cp = 0x2000u | ((d & 0x3Fu) << 6) | (e & 0x3Fu);
      const bool separator = cp == 0x2028 || cp == 0x2029;
      const bool direction = (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
                             cp == 0x200E || cp == 0x200F;
      if ((d & 0xC0) == 0x80 && (e & 0xC0) == 0x80 && (separator || direction)) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", cp);
        out += buf;
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string grouped(std::string_view fingerprint) {
  std::string out;
  for (size_t i = 0; i < fingerprint.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    out += fingerprint[i];
  }
  return out;
}

std::string short_fingerprint(std::string_view fingerprint) {
  // The size test keeps size() - 16 from wrapping around on a short fingerprint.
  return grouped(fingerprint.size() > 16 ? fingerprint.substr(fingerprint.size() - 16) : fingerprint);
}

std::string from_utf8(std::string_view utf8) {
  std::string converted;
  // Whatever convert() left behind on failure is replaced by the unconverted input.
  if (utf8_codepage() || !convert("UTF-8", codepage().c_str(), utf8, converted)) converted.assign(utf8);
  return converted;
}

std::string user_id_line(std::string_view utf8) { return one_line(from_utf8(utf8)); }

}  // namespace zk::dialogs
