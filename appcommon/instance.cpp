// The single-instance lock and the hand-over of a second start's command line.
#include "appcommon/instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace zk::app {
namespace {

// The hand-over on the socket: "CVH1", the number of arguments, each as
// its length and bytes, then the working folder the same way; lengths
// are 32-bit little-endian.  A start that has an activation token sends
// "CVH2" and, after the working folder, the token the same way.  The
// running side answers one "K" once it has taken everything.
constexpr char kMagic[4] = {'C', 'V', 'H', '1'};
constexpr char kMagicToken[4] = {'C', 'V', 'H', '2'};
constexpr char kReceipt = 'K';
constexpr uint32_t kMaxArguments = 65536;
constexpr uint32_t kMaxLength = 1u << 20;
constexpr qsizetype kMaxMessage = 8 << 20;
constexpr int kReceiptWaitMs = 10000;
constexpr int kClientTimeoutMs = 10000;
// How much a socket reads ahead of what the server has taken from it.
constexpr qsizetype kReadAhead = 64 << 10;

// A folder of ours: a real folder (no link), owned by us, mode 0700.
bool private_folder(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

bool ensure_private_folder(const std::string &path) {
  // EEXIST is the normal case after an earlier start; private_folder then decides whether what
  // bears the name can be used.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return private_folder(path);
}

// A folder nobody else can change: ours, not writable by group or others
// (a link to such a folder is fine; the folder made inside is checked
// without following links).
bool own_folder(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 022) == 0;
}

std::string trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The user's cache folder: $XDG_CACHE_HOME when absolute, else ".cache"
// in $HOME, else in the home of the password database; "" without any.
// A missing ".cache" is made (mode 0700) in a home of ours.
std::string cache_folder() {
  if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') return trimmed(cache);
  std::string home;
  if (const char *h = std::getenv("HOME"); h && h[0] == '/') {
    home = trimmed(h);
  } else {
    std::vector<char> buffer(16384);
    passwd entry {}, *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
      return {};
    home = trimmed(found->pw_dir);
  }
  std::string cache = (home == "/" ? "" : home) + "/.cache";
  if (own_folder(home)) ::mkdir(cache.c_str(), 0700);
  return cache;
}

std::string name_hash(std::string_view instance_name) {
  QByteArray digest = QCryptographicHash::hash(
      QByteArrayView(instance_name.data(), static_cast<qsizetype>(instance_name.size())), QCryptographicHash::Sha256);
  // 32 hex digits keep 128 bits of the digest. The fixed length helps the path fit sun_path, and a
  // slash in the instance name cannot reach the file name.
  return digest.toHex().left(32).toStdString();
}

void put_u32(std::string &out, uint32_t v) {
  // Lowest byte first on any host: 258 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t get_u32(const char *p) {
  uint32_t v = 0;
  // Without the cast a byte of 0x80 or more could be sign-extended and overwrite the higher bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

}  // namespace

bool valid_activation_token(std::string_view token) {
  if (token.empty() || token.size() > kMaxActivationToken) return false;
  for (char c : token)
    if (c <= ' ' || c > '~') return false;
  return true;
}

std::string hand_over_message(const std::vector<std::string> &arguments, const std::string &folder,
                              const std::string &activation_token) {
  const bool token = valid_activation_token(activation_token);
  std::string out(token ? kMagicToken : kMagic, 4);
  put_u32(out, static_cast<uint32_t>(arguments.size()));
  for (const std::string &a : arguments) {
    put_u32(out, static_cast<uint32_t>(a.size()));
    out += a;
  }
  put_u32(out, static_cast<uint32_t>(folder.size()));
  out += folder;
  if (token) {
    put_u32(out, static_cast<uint32_t>(activation_token.size()));
    out += activation_token;
  }
  return out;
}

namespace {

// Follows a message as its bytes arrive: each field's length is read
// once, and a field's bytes are not looked at before the field is whole.
// Says when the message is complete, so that it is decoded once.
class MessageScan {
 public:
  // The message so far is data.  1: complete, 0: more bytes needed,
  // -1: malformed.
  int next(const QByteArray &data) {
    while (data.size() >= need_) {
      const char *at = data.constData() + pos_;
      switch (step_) {
        case Step::magic:
          if (std::memcmp(at, kMagicToken, 4) == 0) token_ = true;
          else if (std::memcmp(at, kMagic, 4) != 0) return -1;
          advance(4, Step::count, 4);
          break;
        case Step::count:
          left_ = get_u32(at);
          if (left_ > kMaxArguments) return -1;
          ++left_;  // the working folder after the arguments
          if (token_) ++left_;  // and the token after it
          advance(4, Step::length, 4);
          break;
        case Step::length: {
          const uint32_t len = get_u32(at);
          const uint32_t limit = token_ && left_ == 1 ? static_cast<uint32_t>(kMaxActivationToken) : kMaxLength;
          if (len > limit) return -1;
          advance(4, Step::bytes, len);
          break;
        }
        case Step::bytes:
          pos_ = need_;
          if (--left_ == 0) return data.size() == pos_ ? 1 : -1;
          step_ = Step::length;
          need_ = pos_ + 4;
          break;
      }
    }
    return 0;
  }

 private:
  enum class Step { magic, count, length, bytes };
  // The field at pos_ is n bytes long; the next one, of step, needs more.
  void advance(qsizetype n, Step step, qsizetype more) {
    pos_ += n;
    step_ = step;
    need_ = pos_ + more;
  }
  Step step_ = Step::magic;
  qsizetype pos_ = 0;   // where the field being read starts
  qsizetype need_ = 4;  // the size data must reach before the field is whole
  uint32_t left_ = 0;   // fields still to come after the count
  bool token_ = false;  // the message ends in an activation token
};

// Parses a whole message.  1: complete, 0: more bytes needed, -1:
// malformed (a token that is no valid token among it).
int decode(const QByteArray &data, QList<QByteArray> &arguments, QByteArray &folder, QByteArray &token) {
  qsizetype pos = 0;
  auto need = [&](qsizetype n) { return data.size() - pos >= n; };
  if (!need(4)) return 0;
  const bool with_token = std::memcmp(data.constData(), kMagicToken, 4) == 0;
  if (!with_token && std::memcmp(data.constData(), kMagic, 4) != 0) return -1;
  pos = 4;
  if (!need(4)) return 0;
  uint32_t count = get_u32(data.constData() + pos);
  pos += 4;
  if (count > kMaxArguments) return -1;
  const uint32_t fields = count + (with_token ? 2 : 1);
  QList<QByteArray> list;
  QByteArray last;
  for (uint32_t i = 0; i < fields; ++i) {
    if (!need(4)) return 0;
    uint32_t len = get_u32(data.constData() + pos);
    pos += 4;
    if (len > (with_token && i == count + 1 ? kMaxActivationToken : kMaxLength)) return -1;
    if (!need(len)) return 0;
    QByteArray item = data.mid(pos, len);
    pos += len;
    if (i < count) list.push_back(item);
    else if (i == count) folder = item;
    else last = item;
  }
  if (pos != data.size()) return -1;
  if (with_token && !valid_activation_token(std::string_view(last.constData(), static_cast<std::size_t>(last.size()))))
    return -1;
  arguments = std::move(list);
  token = std::move(last);
  return 1;
}

bool send_all(int fd, const std::string &data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; the default SIGPIPE would end the
    // process. A short send just moves done forward.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool wait_receipt(int fd) {
  // The deadline is fixed once, so a wait interrupted by a signal resumes with the remaining time
  // and not the full one.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiptWaitMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char c = 0;
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    // A peer that closes without answering gives n == 0, which counts as not taken.
    return n == 1 && c == kReceipt;
  }
}

}  // namespace

std::optional<std::string> runtime_folder() {
  if (const char *run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/' && private_folder(run)) {
    std::string folder = std::string(run) + "/corvella";
    if (!ensure_private_folder(folder)) return std::nullopt;
    return folder + "/";
  }
  // No private runtime folder (su, sudo, cron, a minimal session): a
  // shared folder such as /tmp would let another user make the folder
  // first, so the fallback lies in the user's own cache folder.
  std::string cache = cache_folder();
  if (cache.empty() || !own_folder(cache)) return std::nullopt;
  std::string folder = cache + "/corvella-runtime";
  if (!ensure_private_folder(folder)) return std::nullopt;
  return folder + "/";
}

std::string current_folder() {
  char *cwd = ::getcwd(nullptr, 0);
  if (!cwd) return {};
  std::string folder(cwd);
  std::free(cwd);
  return folder;
}

std::optional<std::string> socket_path(std::string_view instance_name) {
  std::optional<std::string> folder = runtime_folder();
  if (!folder) return std::nullopt;
  std::string path = *folder + name_hash(instance_name) + ".sock";
  // ">=" leaves room for the terminator, which hand_over copies together with the path.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
  return path;
}

InstanceLock::Result InstanceLock::take(std::string_view instance_name) {
  // The name is not compared: an object that holds a lock keeps the first name it took.
  if (held()) return Result::kTaken;
  std::optional<std::string> folder = runtime_folder();
  std::optional<std::string> sock = zk::app::socket_path(instance_name);
  if (!folder || !sock) return Result::kFailed;
  std::string path = *folder + name_hash(instance_name) + ".lock";
  // The file's content is not used, only the flock on it, so a file left by an earlier run is
  // simply opened again.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return Result::kFailed;
  struct stat st {};
  // Checked on the open descriptor, so the answer concerns the very file that gets locked, even if
  // the path changes meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return Result::kFailed;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Result::kBusy : Result::kFailed;
  }
  // Stored only once the flock is had, so held() means locked; on the failing paths the local fd
  // closes the file.
  fd_ = std::move(fd);
  socket_path_ = *sock;
  return Result::kTaken;
}

bool hand_over(std::string_view instance_name, const std::vector<std::string> &arguments,
               const std::string &working_folder, const std::string &activation_token, int patience_ms) {
  std::optional<std::string> path = socket_path(instance_name);
  if (!path) return false;
  for (const std::string &a : arguments)
    if (a.size() > kMaxLength) return false;
  if (arguments.size() > kMaxArguments || working_folder.size() > kMaxLength) return false;
  std::string message = hand_over_message(arguments, working_folder, activation_token);
  if (static_cast<qsizetype>(message.size()) > kMaxMessage) return false;

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path->c_str(), path->size() + 1);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  for (;;) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return false;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0)
      return send_all(fd.get(), message) && wait_receipt(fd.get());
    bool not_yet = errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR;
    if (!not_yet || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// One peer of the server: what it sent so far and how far that is read.
struct InstanceServer::Peer {
  QByteArray data;
  MessageScan scan;
  bool done = false;  // taken, refused or gone: no longer in the caps
};

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), server_(new QLocalServer(this)) {
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const InstanceLock &lock) {
  if (!lock.held() || lock.socket_path().empty()) return false;
  // The lock is ours, so a socket there was left by an instance that ended.
  QLocalServer::removeServer(QString::fromStdString(lock.socket_path()));
  // The option takes effect when the socket is created, so it has to be set before listen.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  return server_->listen(QString::fromStdString(lock.socket_path()));
}

void InstanceServer::accept() {
  while (QLocalSocket *socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (unfinished_ >= kMaxPeers) {
      // Enough peers are still sending: this one is not read at all.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++unfinished_;
    socket->setReadBufferSize(kReadAhead);
    auto peer = std::make_shared<Peer>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, peer] { read(socket, *peer); });
    connect(socket, &QObject::destroyed, this, [this, peer] { let_go(*peer); });
    // A peer that never finishes its message is let go.
    QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
    if (socket->bytesAvailable() > 0) read(socket, *peer);
  }
}

void InstanceServer::let_go(Peer &peer) {
  if (peer.done) return;
  peer.done = true;
  --unfinished_;
  held_ -= peer.data.size();
  peer.data.clear();
  peer.data.squeeze();
}

void InstanceServer::read(QLocalSocket *socket, Peer &peer) {
  if (peer.done) return;
  const QByteArray more = socket->readAll();
  int state;
  if (peer.data.size() + more.size() > kMaxMessage || held_ + more.size() > kMaxHeldBytes) {
    state = -1;
  } else {
    peer.data += more;
    held_ += more.size();
    state = peer.scan.next(peer.data);
  }
  if (state == 0) return;
  QList<QByteArray> arguments;
  QByteArray folder, token;
  if (state > 0) state = decode(peer.data, arguments, folder, token);
  let_go(peer);
  if (state <= 0) {
    socket->abort();
    return;
  }
  socket->write(&kReceipt, 1);
  socket->flush();
  socket->disconnectFromServer();
  emit handed_over(arguments, folder, token);
}

}  // namespace zk::app
