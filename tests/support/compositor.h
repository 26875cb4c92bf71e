// A Wayland compositor of a test's own: weston on a private runtime
// folder (mode 0700) with a socket name of its own, ended with the object.
//
//   zk::test::Compositor weston;                       // headless, pixman (or Kind::with_seat, Kind::sway)
//   if (!weston.started()) GTEST_SKIP() << weston.why_not();
//   auto env = weston.environment();                  // for a child: QT_QPA_PLATFORM=wayland, ...
//   weston.screenshot(dir.file("screen.png"));
//
// Weston's headless back end has no seat, and the Wayland clipboard
// belongs to a seat: Kind::with_seat runs weston's X11 back end on an X
// server of its own (Xvfb) instead, which gives a keyboard and a pointer
// and so the clipboard (wl-copy, wl-paste, the program's own).  Both
// render with pixman and run as root, without a display of the machine.
#ifndef ZK_TESTS_SUPPORT_COMPOSITOR_H
#define ZK_TESTS_SUPPORT_COMPOSITOR_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zk::test {

class Compositor {
 public:
  enum class Kind {
    headless,   // weston's headless back end: output, no input
    with_seat,  // weston's X11 back end on a private Xvfb: output and a seat
    // sway's headless back end (pixman): a compositor with xdg-activation-v1,
    // which hands out activation tokens and moves the keyboard to a window
    // activated with one of them (focus_on_window_activation focus).  Sway
    // refuses to run as root: as root it runs as the user "nobody" in a
    // folder of that user's, and the clients reach its socket by its path.
    sway,
  };
  // Starts weston with an output of width x height and waits until its
  // socket takes connections (at most 20 s).  The debug protocol is on, so
  // that its screen can be captured.
  explicit Compositor(Kind kind = Kind::headless, int width = 1024, int height = 768);
  // Ends weston (and its X server) and reaps them.
  ~Compositor();
  Compositor(const Compositor &) = delete;
  Compositor &operator=(const Compositor &) = delete;

  bool started() const { return started_; }
  // Why it did not start, with the end of weston's log; empty when it did.
  const std::string &why_not() const { return why_not_; }
  // The private runtime folder and the socket's name in it (for sway: the
  // socket's path).
  const std::string &runtime_folder() const { return run_.path(); }
  const std::string &socket_name() const { return socket_; }
  // The environment changes (as RunOptions::env) that put a child on this
  // compositor: XDG_RUNTIME_DIR, WAYLAND_DISPLAY, QT_QPA_PLATFORM=wayland,
  // and DISPLAY removed so that nothing falls back to an X server.
  std::vector<std::string> environment() const;
  // What the compositor wrote to its log so far.
  std::string log() const;
  // Saves what the output shows as a PNG at path (weston-screenshooter
  // over the debug protocol); false when no picture came.
  bool screenshot(const std::string &path) const;
  // Kind::with_seat: presses and lets go of key (an X key name, "shift")
  // on the compositor's keyboard, through the X server it runs on, as a
  // user would; the client with the keyboard gets it as Wayland input
  // (and with it a fresh input serial, which Wayland asks of a client that
  // sets the clipboard).  false when it could not.
  bool press_key(const std::string &key) const { return press_key_on(x_display_, key); }
  // The X server of Kind::with_seat (":N"), for a process of the test's
  // that has no Compositor object; empty for Kind::headless.
  const std::string &x_display() const { return x_display_; }
  // press_key for the compositor that runs on x_display.
  static bool press_key_on(const std::string &x_display, const std::string &key);
  // A top-level window a client made, as the protocol log tells (weston
  // logs every request of its clients): its title, its application id and
  // the title of its parent window ("" for a window without a parent).
  struct Toplevel {
    std::string client;  // the client's address in the log
    int id = 0;          // its xdg_toplevel object
    std::string title;
    std::string app_id;
    int parent = 0;  // the parent's xdg_toplevel object of the same client, 0 for none
    std::string parent_title;
    bool destroyed = false;
  };
  // Every top-level window made so far, in the order made.
  std::vector<Toplevel> toplevels() const;
  // Kind::sway: the application id of the window that has the keyboard
  // now (sway's own answer over its IPC socket); "" for none.
  std::string focused_app_id() const;
  // The pid of weston, -1 when it did not start.
  pid_t pid() const { return weston_; }

 private:
  bool start_x_server();
  void start_sway(int width, int height);
  TempDir run_{"zk-wl-"};
  // sway's own folder (its socket, IPC socket and log) when it runs as another user
  std::string sway_folder_;
  std::string socket_;
  std::string x_display_;
  pid_t weston_ = -1;
  pid_t x_server_ = -1;
  bool started_ = false;
  std::string why_not_;
};

}  // namespace zk::test

#endif
