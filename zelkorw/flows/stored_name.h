// The name a decryption proposes for its plaintext.  The name stored in
// an encrypted file comes from whoever made the file: it is only a
// proposal for a base name in the folder the user chooses.  Inside the
// library only.
#ifndef ZK_ZELKORW_FLOWS_STORED_NAME_H
#define ZK_ZELKORW_FLOWS_STORED_NAME_H

#include <string>

namespace zk::flows {

// One safe name component of stored (engine's code page): its last
// component after "/", without control characters, never "." or "..".
// When nothing is left (or stored is null or empty), the input's own
// file name without a final ".gpg" (letter case ignored), made safe the
// same way.  "" only when that is empty too.
std::string proposed_name(const char *stored, const char *input);

}  // namespace zk::flows

#endif
