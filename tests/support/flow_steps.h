// Steps for the windows of the flows, worked as a user would through the
// modal driver: the passphrase box, the save dialog, the folder chooser,
// the viewer, the encryption's key selection, Escape in any of them.
#ifndef ZK_TESTS_SUPPORT_FLOW_STEPS_H
#define ZK_TESTS_SUPPORT_FLOW_STEPS_H

#include <string>

#include "support/modal_driver.h"

namespace zk::test {

// The passphrase box (dialog112): types pass and presses OK.
Step type_passphrase_step(const std::string &pass);
// The save dialog: saves as path.
Step save_as_step(const std::string &path);
// The folder chooser: chooses folder, its overwrite box set to overwrite.
Step choose_folder_step(const std::string &folder, bool overwrite = true);
// The key selection of a public-key encryption (dialog134): the row whose
// fingerprint (shown after two characters of mark, in groups) is fpr
// alone selected, then OK.
Step encrypt_to_key_step(const std::string &fpr);
// Any dialog: Escape (Cancel).
Step escape_step();
// The For Your Eyes Only viewer (dialog124): its text holds shown; closed.
Step viewer_step(const std::string &shown);

}  // namespace zk::test

#endif
