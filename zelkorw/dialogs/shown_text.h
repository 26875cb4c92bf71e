// Outside text (user IDs, file names) as the engine's boxes and prompts
// show it: one line, control characters made visible; fingerprints in
// groups of four.
#ifndef ZK_ZELKORW_DIALOGS_SHOWN_TEXT_H
#define ZK_ZELKORW_DIALOGS_SHOWN_TEXT_H

#include <string>
#include <string_view>

namespace zk::dialogs {

// text (in the engine's code page) as one line: every control character
// (C0, DEL and, in a UTF-8 code page, C1, the line and paragraph
// separators and the direction overrides) is written as "\xHH" or
// "\uHHHH", so it can neither break the line nor turn it around.
std::string one_line(std::string_view text);

// A fingerprint in groups of four characters separated by blanks.
std::string grouped(std::string_view fingerprint);

// The last 16 characters of a fingerprint in groups of four (the long key ID).
std::string short_fingerprint(std::string_view fingerprint);

// Text gpg gives in UTF-8 in the engine's code page (as it stands when it
// cannot be converted).
std::string from_utf8(std::string_view utf8);

// A user ID as gpg stores it (UTF-8) in the engine's code page, one line.
std::string user_id_line(std::string_view utf8);

}  // namespace zk::dialogs

#endif
