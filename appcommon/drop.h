// The drop object of the programs: the local paths a drop hands over, in
// order, as the system's path bytes.
//
//   void Zone::dropEvent(QDropEvent *e) {
//     std::optional<zk::app::Drop> drop = zk::app::Drop::from(*e->mimeData());
//     if (!drop) return;  // a path was too long; the user was told
//     for (std::size_t i = 0; i < drop->count(); ++i) use(drop->path(i));
#ifndef ZK_APPCOMMON_DROP_H
#define ZK_APPCOMMON_DROP_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace zk::app {

class Drop {
 public:
  // The local file URLs of mime, each name byte for byte as its escapes
  // give it (zk::file_uri_paths) and as the kernel would open it
  // (zk::kernel_path: no "//", "./" or trailing "/", no ".." folded as
  // text across a link); URLs that name no local file are left out.  A path of
  // kMaxPath (260) bytes or more refuses the whole drop, never cut: the
  // user is told in a message box naming it, and nullopt comes back.
  static std::optional<Drop> from(const QMimeData &mime);
  // A drop of paths given as they are (for the programs' own tests).
  explicit Drop(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  // DragQueryFile's questions: how many paths, and the i-th of them.
  std::size_t count() const { return paths_.size(); }
  const std::string &path(std::size_t i) const { return paths_.at(i); }
  const std::vector<std::string> &paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
};

}  // namespace zk::app

#endif
