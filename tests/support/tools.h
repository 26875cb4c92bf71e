// The archivers of the distribution the engine drives in the tests.
#ifndef ZK_TESTS_SUPPORT_TOOLS_H
#define ZK_TESTS_SUPPORT_TOOLS_H

#include <string>

namespace zk::test {

inline const std::string kTar = ZK_DIST_DIR "/bin/bsdtar";
inline const std::string kSevenZip = ZK_DIST_DIR "/bin/7za";

}  // namespace zk::test

#endif
