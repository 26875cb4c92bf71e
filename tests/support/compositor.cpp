/*
 * Starts a private Wayland compositor for a test, lets clients connect to it and reports what they
 * did there. The constructor launches weston (headless, or inside an Xvfb display) or sway, and
 * returns once the socket takes connections or a reason for the failure is stored. The process id
 * of either compositor is kept in weston_ and its messages in weston.log, so ending it and reading
 * the log work alike for both. Window records come from the protocol trace in weston's log, the
 * focused window from sway's own answer. The destructor ends the processes.
 */
#include "support/compositor.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/run.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// Ends pid (SIGTERM, then SIGKILL after two seconds) and reaps it.
void end_process(pid_t pid) {
  // kill() takes 0 as the caller's own process group and -1 as every process it may signal, so the
  // id of a process that is not running must stop here.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int t = 0; t < 2000; t += 10) {
    // The wait also reaps the process, so a quick exit costs one 10 ms step at most and leaves no
    // zombie.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A true answer has reaped the process, and the system may give its id to another one: the caller
// must forget the id, as the start loops do by setting weston_ to -1.
bool gone(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

// True once a client can connect to the socket at path.
bool takes_connections(const std::string &path) {
  sockaddr_un addr{};
  // The path is copied with its closing NUL, so it must be shorter than sun_path; one of exactly
  // that size is refused, not cut.
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The socket's file appears before the server listens on it, so only a connection that succeeds
  // shows that clients can start.
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string tail(const std::string &text, std::size_t n) {
  return text.size() > n ? "..." + text.substr(text.size() - n) : text;
}

}  // namespace

// A failure does not throw: each early return leaves its reason in why_not_, and started_ is set
// only after a connection has succeeded.
Compositor::Compositor(Kind kind, int width, int height) : socket_("wayland-zk") {
  if (kind == Kind::sway) {
    start_sway(width, height);
    return;
  }
  const std::string weston = find_program("weston");
  if (weston.empty()) {
    why_not_ = "weston is not installed (scripts/setup.sh installs it)";
    return;
  }
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + run_.path(), "WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
  std::string backend = "headless-backend.so";
  if (kind == Kind::with_seat) {
    if (!start_x_server()) {
      why_not_ = "Xvfb did not start (scripts/setup.sh installs it)";
      return;
    }
    backend = "x11-backend.so";
    env.push_back("DISPLAY=" + x_display_);
  } else {
    env.push_back("DISPLAY");
  }
  // The proto scope writes every request to the log, which toplevels() reads back; without it that
  // list stays empty.
  weston_ = spawn({weston, "--backend=" + backend, "--use-pixman", "--socket=" + socket_, "--no-config", "--debug",
                   "--logger-scopes=log,proto",
                   "--idle-time=0", "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                   "--log=" + run_.file("weston.log")},
                  env, run_.path());
  if (weston_ <= 0) {
    why_not_ = "weston could not be started";
    return;
  }
  const std::string socket = run_.file(socket_);
  for (int t = 0; t < 20000; t += 20) {
    // Looked at before the socket, so that a compositor which dies at once is reported with its
    // log instead of after the full 20 s.
    if (gone(weston_)) {
      weston_ = -1;
      why_not_ = "weston ended at its start: " + tail(log(), 1500);
      return;
    }
    if (takes_connections(socket)) {
      started_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why_not_ = "weston's socket took no connection within 20 s: " + tail(log(), 1500);
}

Compositor::~Compositor() {
  // Weston goes first because it may be a client of the X server, and the sway folder last, when
  // nothing writes to it any more.
  end_process(weston_);
  end_process(x_server_);
  if (!sway_folder_.empty()) fs::remove_all(sway_folder_);
}

void Compositor::start_sway(int width, int height) {
  const std::string sway = find_program("sway");
  if (sway.empty() || find_program("swaymsg").empty()) {
    why_not_ = "sway is not installed (scripts/setup.sh installs it)";
    return;
  }
  // Its own folder, of the user it runs as.
  std::vector<std::string> lead;
  // This folder inside the test's own serves when the test is not root; for root it is replaced
  // below by one that nobody can reach.
  sway_folder_ = run_.file("sway");
  ::mkdir(sway_folder_.c_str(), 0700);
  if (::geteuid() == 0) {
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody || find_program("setpriv").empty()) {
      why_not_ = "sway refuses root, and there is no user \"nobody\" and setpriv to run it as";
      return;
    }
    // The test's folder is root's alone: the user's folder lies beside it.
    const std::string own = temp_base() + "/zk-sway-XXXXXX";
    // mkdtemp() writes the final name over the X's, so it needs a writable copy that ends in NUL.
    std::vector<char> name(own.begin(), own.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
      why_not_ = "no folder for sway";
      return;
    }
    sway_folder_ = name.data();
    // mkdtemp() makes the folder for its owner alone, so without the change of owner sway could
    // neither read its configuration nor make its sockets there.
    if (::chown(sway_folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      why_not_ = "the folder for sway cannot be given to nobody";
      return;
    }
    lead = {find_program("setpriv"), "--reuid=" + std::to_string(nobody->pw_uid),
            "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
  }
  // The configuration in sway's folder, where its user reads it.
  const std::string config = sway_folder_ + "/config";
  write_file(config, "focus_on_window_activation focus\noutput HEADLESS-1 resolution " + std::to_string(width) + "x" +
                         std::to_string(height) + "\n");
  ::chmod(config.c_str(), 0644);
  // Its messages go to a log of the test's, not to the test's output.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" >>\"$ZK_SWAY_LOG\" 2>&1", "sh"};
  // The "sh" before these is the shell's $0, so "$@" starts with setpriv or, without root, with
  // sway. The shell opens the log before setpriv changes the user, so sway can write to it
  // although it lies in the test's folder. Each program replaces the one before it by exec, so the
  // id that spawn() returns becomes sway's own and the signals at the end reach it.
  argv.insert(argv.end(), lead.begin(), lead.end());
  argv.insert(argv.end(), {sway, "-c", config});
  weston_ = spawn(argv,
                  {"ZK_SWAY_LOG=" + run_.file("weston.log"), "XDG_RUNTIME_DIR=" + sway_folder_, "HOME=" + sway_folder_,
                   "WLR_BACKENDS=headless",
                   "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY",
                   "SWAYSOCK"},
                  run_.path());
  if (weston_ <= 0) {
    why_not_ = "sway could not be started";
    return;
  }
  for (int t = 0; t < 20000; t += 20) {
    if (gone(weston_)) {
      weston_ = -1;
      why_not_ = "sway ended at its start: " + tail(log(), 1500);
      return;
    }
    std::error_code ec;
    // Sway chooses the name of its socket itself, so each round looks through the folder; an error
    // such as a missing folder gives an empty round.
    for (const auto &entry : fs::directory_iterator(sway_folder_, ec)) {
      const std::string name = entry.path().filename().string();
      // A name such as wayland-1 counts and its wayland-1.lock does not. Sway must also answer
      // over its IPC socket, where an empty answer (no window has the focus) is enough.
      if (name.rfind("wayland-", 0) == 0 && entry.path().extension() != ".lock" &&
          takes_connections(entry.path().string()) && focused_app_id() != "(no answer)") {
        // The full path, because environment() names run_ as the runtime folder and sway's socket
        // may lie elsewhere; Wayland clients take an absolute WAYLAND_DISPLAY as it is.
        socket_ = entry.path().string();
        started_ = true;
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why_not_ = "sway's socket took no connection within 20 s";
}

// "(no answer)" means that sway could not be asked; an empty string means that it answered but no
// focused window with an app_id was found.
std::string Compositor::focused_app_id() const {
  std::string ipc;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(sway_folder_, ec))
    if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) ipc = entry.path().string();
  if (ipc.empty()) return "(no answer)";
  RunResult r = run({find_program("swaymsg"), "-s", ipc, "-t", "get_tree"}, {.timeout_ms = 10000});
  if (!r.ok()) return "(no answer)";
  // The focused node's "app_id" follows its "focused": true in sway's
  // answer, within the same object.
  const std::size_t at = r.out.find("\"focused\": true");
  if (at == std::string::npos) return "";
  const std::size_t id = r.out.find("\"app_id\": ", at);
  // The search starts past the match at "at", so it finds the next node's entry. If that comes
  // before the app_id, the app_id belongs to another node, as when a workspace has the focus.
  const std::size_t next = r.out.find("\"focused\": ", at + 10);
  if (id == std::string::npos || (next != std::string::npos && next < id)) return "";
  // The key with its colon and space is 10 characters long. For "app_id": "abc" with id 0, open is
  // 10 and close is 14, so 3 characters are taken from 11.
  const std::size_t open = id + 10;  // at the opening quote, or at null
  if (r.out.compare(open, 4, "null") == 0) return "";
  const std::size_t close = r.out.find('"', open + 1);
  return close == std::string::npos ? "" : r.out.substr(open + 1, close - open - 1);
}

bool Compositor::start_x_server() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  // The id is kept in the member even when this method returns false later, so the destructor
  // still ends and reaps the server.
  x_server_ = ::fork();
  if (x_server_ == 0) {
    ::dup2(fds[1], 3);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
             static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes its display number and a newline once it is ready, so "99\n" becomes ":99". The
  // parent has closed its writing end above; otherwise a server that fails to start would leave
  // the read waiting instead of ending it.
  std::string number;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (x_server_ > 0 && ::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  // A failed fork, a failed exec and a server silent for 20 s all end here, with no digit read.
  if (number.empty()) return false;
  x_display_ = ":" + number;
  return true;
}

std::vector<std::string> Compositor::environment() const {
  return {"XDG_RUNTIME_DIR=" + run_.path(), "WAYLAND_DISPLAY=" + socket_, "QT_QPA_PLATFORM=wayland", "DISPLAY",
          "WAYLAND_SOCKET", "XDG_ACTIVATION_TOKEN"};
}

// An empty text stands for a log that does not exist yet, so the start loops can ask at any time.
std::string Compositor::log() const {
  const std::string path = run_.file("weston.log");
  return file_exists(path) ? read_file(path) : "";
}

bool Compositor::screenshot(const std::string &path) const {
  if (!started_) return false;
  const std::string shooter = find_program("weston-screenshooter");
  if (shooter.empty()) return false;
  // The tool chooses the file's name itself; in a fresh folder the one .png it leaves must be the
  // new picture.
  TempDir shots("zk-shot-");
  RunResult r = run({shooter}, {.workdir = shots.path(), .env = environment(), .timeout_ms = 30000});
  if (!r.ok()) return false;
  for (const auto &entry : fs::directory_iterator(shots.path())) {
    if (entry.path().extension() != ".png") continue;
    std::error_code ec;
    fs::copy_file(entry.path(), path, fs::copy_options::overwrite_existing, ec);
    return !ec;
  }
  return false;
}

bool Compositor::press_key_on(const std::string &x_display, const std::string &key) {
  if (x_display.empty()) return false;
  const std::string xdotool = find_program("xdotool");
  if (xdotool.empty()) return false;
  // The pointer over weston's window first: the X server without a window
  // manager gives the keyboard to the window under the pointer.
  RunResult r = run({xdotool, "mousemove", "200", "200", "key", key},
                    {.env = {"DISPLAY=" + x_display}, .timeout_ms = 20000});
  // True means that xdotool ran without an error, not that a window has handled the key yet.
  return r.ok();
}

std::vector<Compositor::Toplevel> Compositor::toplevels() const {
  std::vector<Toplevel> made;
  // The window a client's object stands for now (object ids are reused).
  auto latest = [&made](const std::string &client, int id) -> Toplevel * {
    // From the end, so that a reused id finds its newest window. The pointer is good only until
    // the next push_back, so it must not be kept from line to line.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (it->client == client && it->id == id) return &*it;
    return nullptr;
  };
  // "<client> rq xdg_toplevel@N.<request>(<arguments>)"
  const std::string text = log();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t c = line.find("[proto] client ");
    const std::size_t rq = line.find(" rq ");
    // Events and weston's other messages have no " rq " after a client and are skipped; the order
    // check also keeps the length below from going negative.
    if (c == std::string::npos || rq == std::string::npos || rq < c) continue;
    const std::string client = line.substr(c + 15, rq - c - 15);
    const std::string call = line.substr(rq + 4);
    // The searched text is 34 characters long, so atoi() starts at the new id: "xdg_toplevel@24)"
    // gives 24.
    if (std::size_t n = call.find(".get_toplevel(new id xdg_toplevel@"); n != std::string::npos) {
      Toplevel t;
      t.client = client;
      t.id = std::atoi(call.c_str() + n + 34);
      made.push_back(t);
      continue;
    }
    if (call.rfind("xdg_toplevel@", 0) != 0) continue;
    Toplevel *t = latest(client, std::atoi(call.c_str() + 13));
    const std::size_t dot = call.find('.');
    const std::size_t open = call.find('(');
    // Without a record of the window's creation there is nothing to update.
    if (!t || dot == std::string::npos || open == std::string::npos) continue;
    const std::string request = call.substr(dot + 1, open - dot - 1);
    std::string args = call.substr(open + 1);
    // Only the last bracket goes, so a title keeps its own: set_title("a (b)") gives "a (b)".
    if (!args.empty() && args.back() == ')') args.pop_back();
    auto quoted = [&args] { return args.size() >= 2 && args.front() == '"' ? args.substr(1, args.size() - 2) : args; };
    if (request == "set_title") {
      t->title = quoted();
    } else if (request == "set_app_id") {
      t->app_id = quoted();
    } else if (request == "set_parent") {
      // A request that names no window clears the parent, which 0 stands for.
      t->parent = args.rfind("xdg_toplevel@", 0) == 0 ? std::atoi(args.c_str() + 13) : 0;
      const Toplevel *p = t->parent ? latest(client, t->parent) : nullptr;
      // The parent's title as it is at this request; a later set_title on the parent does not
      // change it.
      t->parent_title = p ? p->title : "";
    } else if (request == "destroy") {
      // The record stays in the list, so a test can still see windows that have closed.
      t->destroyed = true;
    }
  }
  return made;
}

}  // namespace zk::test
