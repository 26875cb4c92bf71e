// The format tables the programs hand to the engine, as the programs hold
// them (never typed again here), for the engine's tests that hand the same
// tables.  A test that includes this links zk_program_formats.
#ifndef ZK_TESTS_SUPPORT_PROGRAM_FORMATS_H
#define ZK_TESTS_SUPPORT_PROGRAM_FORMATS_H

#include "Corvella/formats.h"
#include "zelkorw/zelkorw_dialogs.h"

namespace zk::test {

// The main program's rows for encrypting with an own key: public-key and
// symmetric gpg, binary and armoured, zip and self-extracting.
inline const format_entry *main_formats() { return corvella::full_formats(); }
// Its rows for text (For Your Eyes Only) with an own key.
inline const format_entry *main_text_formats() { return corvella::text_formats(); }
// Its key export rows.
inline const format_entry *main_key_formats() { return corvella::keyfile_formats(); }
// Its rows of a detached signature: binary, armoured.
inline const format_entry *main_signature_formats() { return corvella::signature_formats(); }

}  // namespace zk::test

#endif
