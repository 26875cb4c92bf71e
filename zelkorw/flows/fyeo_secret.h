// Plaintext of a For Your Eyes Only message while the engine holds it
// (in a secret buffer of util/secret.h): the conversions between the
// engine's code page, gpg's UTF-8 and the text of a window, each wiping
// the copies it makes.
// Inside the library only.
#ifndef ZK_ZELKORW_FLOWS_FYEO_SECRET_H
#define ZK_ZELKORW_FLOWS_FYEO_SECRET_H

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

#include "util/secret.h"

namespace zk::fyeo {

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
