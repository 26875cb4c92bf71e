// The archivers of the distribution the engine drives in the tests, and
// the listing of an archive they made.
#ifndef ZK_TESTS_SUPPORT_TOOLS_H
#define ZK_TESTS_SUPPORT_TOOLS_H

#include <string>
#include <vector>

namespace zk::test {

inline const std::string kTar = ZK_DIST_DIR "/bin/bsdtar";
inline const std::string kSevenZip = ZK_DIST_DIR "/bin/7za";

// The entries of the archive file (tar, zip, ...) as "bsdtar -tf" lists
// them, sorted; a listing that fails is a test failure.
std::vector<std::string> tar_entries(const std::string &archive);
// The same for an archive given as its bytes.
std::vector<std::string> tar_entries_of_bytes(const std::string &bytes);

}  // namespace zk::test

#endif
