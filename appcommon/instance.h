// One running instance per instance name, and the hand-over of a second
// start's command line to it.
//
//   zk::app::InstanceLock lock;
//   switch (lock.take(name)) {
//     case zk::app::InstanceLock::Result::kBusy:      // another instance runs
//       zk::app::hand_over(name, args.list(), zk::app::current_folder());
//       return 0;
//     case zk::app::InstanceLock::Result::kFailed:   // no safe folder: say so
//       zk::app::tell_no_runtime_folder(...); return 1;
//     case zk::app::InstanceLock::Result::kTaken: break;
//   }
//   QApplication app(...);
//   zk::app::InstanceServer server;
//   server.listen(lock);
//   QObject::connect(&server, &zk::app::InstanceServer::handed_over, ...);
//
// The lock is an exclusive flock on a file named by a hash of the instance
// name in the user's runtime folder; it ends with the process however the
// process ends, so a killed instance never stops the next start.  The
// socket of the hand-over lies beside it.
#ifndef ZK_APPCOMMON_INSTANCE_H
#define ZK_APPCOMMON_INSTANCE_H

#include <QByteArray>
#include <QList>
#include <QObject>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"

class QLocalServer;
class QLocalSocket;

namespace zk::app {

// The folder of the locks and sockets, ending in "/": "corvella/" in
// $XDG_RUNTIME_DIR when that is the user's own private folder, else
// "corvella-runtime/" in the user's cache folder ($XDG_CACHE_HOME when
// absolute, else ~/.cache), which must be ours and writable by nobody
// else.  Never a shared folder such as /tmp.  Created with mode 0700 when
// missing; nullopt when no such place exists, or when what is there is no
// folder of ours with mode 0700.
std::optional<std::string> runtime_folder();

// The current working folder; "" when it cannot be read.
std::string current_folder();

// The lock of one instance name, held until this object or the process ends.
class InstanceLock {
 public:
  enum class Result { kTaken, kBusy, kFailed };
  InstanceLock() = default;
  InstanceLock(const InstanceLock &) = delete;
  InstanceLock &operator=(const InstanceLock &) = delete;

  // Tries once, without waiting: kTaken (held now), kBusy (another process
  // holds it) or kFailed (no runtime folder, a lock file that is not ours).
  // The lock file is opened close-on-exec, so no child ever holds it, and
  // without following a link.
  Result take(std::string_view instance_name);
  bool held() const { return fd_.valid(); }
  // The hand-over socket beside the lock ("" before take).
  const std::string &socket_path() const { return socket_path_; }

 private:
  UniqueFd fd_;
  std::string socket_path_;
};

// The hand-over socket's path for instance_name; nullopt without a runtime folder.
std::optional<std::string> socket_path(std::string_view instance_name);

// The longest activation token a hand-over carries.
inline constexpr std::size_t kMaxActivationToken = 255;

// True when token can travel with a hand-over: 1 to kMaxActivationToken
// bytes, each a printable US-ASCII character other than the blank.  The
// token comes from the second start's environment or its compositor and
// is never trusted further than that.
bool valid_activation_token(std::string_view token);

// Sends arguments and working_folder to the running instance named, and
// waits until it has taken them; activation_token (the compositor's
// permission to bring a window forward) goes with them when it is a valid
// token, and is left out otherwise.  While nobody answers yet (the first
// instance holds the lock but does not listen yet) it tries again for
// patience_ms.  false when nobody took them.  Needs no Qt object, so it
// runs before the application object is made.
bool hand_over(std::string_view instance_name, const std::vector<std::string> &arguments,
               const std::string &working_folder, const std::string &activation_token = {},
               int patience_ms = 2000);

// The bytes hand_over sends for arguments, working_folder and a valid
// activation_token; without a token the message has the first form, which
// every running instance takes.
std::string hand_over_message(const std::vector<std::string> &arguments, const std::string &working_folder,
                              const std::string &activation_token = {});

// The running side: takes hand-overs on the socket beside a held lock and
// gives each as a signal, on the thread of its event loop.  It holds at
// most kMaxPeers peers whose message is not complete yet, with at most
// kMaxHeldBytes between them (a peer beyond either is cut off), and looks
// at each byte of a message once however it is cut into reads.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit InstanceServer(QObject *parent = nullptr);
  ~InstanceServer() override;
  // Listens beside lock, which this process must hold; a socket left by an
  // ended instance is removed first.  false when it cannot listen.
  bool listen(const InstanceLock &lock);

 signals:
  // A second start's argument list (program name left out) and working
  // folder, byte for byte, and its activation token (empty when it sent
  // none; otherwise valid_activation_token holds for it).
  void handed_over(const QList<QByteArray> &arguments, const QByteArray &working_folder,
                   const QByteArray &activation_token);

 public:
  static constexpr int kMaxPeers = 16;
  static constexpr qsizetype kMaxHeldBytes = 16 << 20;

 private:
  struct Peer;
  void accept();
  void read(QLocalSocket *socket, Peer &peer);
  // Ends the peer's share of the caps (once).
  void let_go(Peer &peer);
  QLocalServer *server_;
  int unfinished_ = 0;
  qsizetype held_ = 0;
};

}  // namespace zk::app

#endif
