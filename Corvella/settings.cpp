/*
 * Turns the settings file into the values the window is built from: the result is first reset to
 * the struct's defaults, then each key replaces its field. The debug value is read by itself
 * because main opens the logs with it before anything else is read.
 */
#include "Corvella/settings.h"

#include "Corvella/trace.h"

namespace corvella {

int read_debug(const zk::app::Locations &at) { return at.read_int(kIniName, kSection, "debug", 0); }

HRESULT read_window_settings(const zk::app::Locations &at, WindowSettings &out) {
  out = WindowSettings{};
  out.program_folder = at.program;
  out.companion_conf = at.writable + "Tindrel/conf";
  const std::string &bin = at.program;
  std::optional<std::string> algorithm = at.read_string(kIniName, kSection, "keyalgorithm", "");
  // Case is ignored. A missing key or any other text gives RSA3072.
  out.key_algorithm = algorithm && util_stricmp(algorithm->c_str(), "ed25519") == 0 ? ZELKOR_KEYALGO_ED25519
                                                                                    : ZELKOR_KEYALGO_RSA3072;
  // The expiry of new keys in gpg's form ("2y", "6m", "90"); none by default.
  std::optional<std::string> expiry = at.read_string(kIniName, kSection, "keyexpiry", "");
  // "0" is left out, so it ends as the empty string that stands for no expiry.
  if (expiry && *expiry != "0") out.key_expiry = *expiry;
  // Any non-zero number becomes 1, so a value of 5 also turns this on.
  out.encrypt_to_self = at.read_int(kIniName, kSection, "encrypttoself", 1) != 0;
  out.offer_key_pair = at.read_int(kIniName, kSection, "offerkeypair", 1) != 0;
  out.settings_file = at.writable + kIniName;
  out.thunar_menu = at.read_int(kIniName, kSection, "thunarmenu", 1) != 0;
  // A picture that cannot be named is no failure: the built-in one shows.
  if (!at.read_paths(kIniName, kSection,
                     {{"gpgexe", bin + "bin/gpg", &out.gpg},
                      {"homedir", at.writable + "conf", &out.homedir},
                      {"tarexe", bin + "bin/bsdtar", &out.tar},
                      {"7zexe", bin + "bin/7za", &out.sevenzip},
                      {"nkfexe", bin + "bin/nkf", &out.nkf},
                      {"bitmap_enc", "", &out.bitmap_enc},
                      {"bitmap_dec", "", &out.bitmap_dec}}))
    return CV_TRACE(ZK_E_INSUFFICIENT_BUFFER);
  // Any other value keeps the default.
  const int compress = at.read_int(kIniName, kSection, "compress", ZK_COMPRESS_SAMPLE);
  // out.compress still holds ZK_COMPRESS_SAMPLE from the reset above.
  if (compress == ZK_COMPRESS_ALWAYS || compress == ZK_COMPRESS_NEVER) out.compress = compress;
  return 0;
}

}  // namespace corvella
