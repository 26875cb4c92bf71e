// The open dialog of the programs' encryption, worked as a user who
// chooses folders with its "chooseFolder" button.
#ifndef ZK_TESTS_SUPPORT_FOLDER_CHOICE_H
#define ZK_TESTS_SUPPORT_FOLDER_CHOICE_H

#include <string>
#include <vector>

#include "support/modal_driver.h"

namespace zk::test {

// The open dialog named dialog_name: shows folder, selects the entries
// named (none: no selection) and presses "chooseFolder".
Step choose_folder(const std::string &dialog_name, const std::string &folder,
                   const std::vector<std::string> &selected);

}  // namespace zk::test

#endif
