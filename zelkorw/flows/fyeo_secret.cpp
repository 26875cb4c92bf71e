// The conversions of For Your Eyes Only plaintext.
#include "flows/fyeo_secret.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "dialogs/dialog_support.h"

namespace zk::fyeo {
namespace {

bool is_utf8(const std::string &cs) { return !strcasecmp(cs.c_str(), "UTF-8") || !strcasecmp(cs.c_str(), "UTF8"); }

bool is_shift_jis(const std::string &cs) {
  for (const char *name : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"})
    if (!strcasecmp(cs.c_str(), name)) return true;
  return false;
}

bool is_euc_jp(const std::string &cs) {
  for (const char *name : {"EUC-JP", "EUCJP", "EUC_JP"})
    if (!strcasecmp(cs.c_str(), name)) return true;
  return false;
}

// Converts in into out with room reserved for the largest result (three
// bytes for every byte in), so that out never moves while it fills and
// leaves no copy of the text behind.
bool convert_in_place(const char *from, const char *to, std::string_view in, std::string &out) {
  wipe_string(out);
  out.reserve(in.size() * 3 + 16);
  return convert(from, to, in, out);
}

}  // namespace

const char *nkf_name_of_codepage() {
  const std::string cs = codepage();
  if (is_utf8(cs)) return "UTF-8";
  if (is_shift_jis(cs)) return "CP932";
  if (is_euc_jp(cs)) return "EUC-JP";
  return nullptr;
}

std::string engine_text_of(const QString &text) { return dialogs::to_engine_secret(text); }

bool display_text_of(std::string_view utf8, QString &out) {
  const std::string cs = codepage();
  std::string engine, back;
  if (!convert_in_place("UTF-8", cs.c_str(), utf8, engine)) return false;
  if (is_utf8(cs)) {
    back.swap(engine);
  } else {
    bool ok = convert_in_place(cs.c_str(), "UTF-8", engine, back);
    wipe_string(engine);
    if (!ok) {
      wipe_string(back);
      return false;
    }
  }
  // The window's line end is "\n": a CR that ends a line goes.
  size_t kept = 0;
  for (size_t i = 0; i < back.size(); ++i) {
    if (back[i] == '\r' && i + 1 < back.size() && back[i + 1] == '\n') continue;
    back[kept++] = back[i];
  }
  out = QString::fromUtf8(back.data(), static_cast<qsizetype>(kept));
  wipe_string(back);
  return true;
}

}  // namespace zk::fyeo
