// The activation token of a start: its environment's, or one asked of the
// Wayland compositor through xdg-activation-v1.
#include "appcommon/activation.h"

#include <cstdlib>

#include "appcommon/instance.h"

#ifdef ZK_HAVE_XDG_ACTIVATION
#include <poll.h>
#include <wayland-client.h>
#include <xdg-activation-v1-client-protocol.h>

#include <chrono>
#include <cstring>
#endif

namespace zk::app {
namespace {

#ifdef ZK_HAVE_XDG_ACTIVATION

constexpr int kAskMs = 1000;

// One question to the compositor: its connection, the activation global
// when it offers one, and the token once it has answered.  Everything is
// let go in the destructor.
class TokenRequest {
 public:
  explicit TokenRequest(const char *app_id) {
    display_ = wl_display_connect(nullptr);
    if (!display_) return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistry, this);
    // The globals are all announced by the time the compositor answers
    // the sync that follows the registry's request.
    sync_ = wl_display_sync(display_);
    wl_callback_add_listener(sync_, &kSync, this);
    if (!wait([this] { return synced_; }) || !activation_) return;
    token_ = xdg_activation_v1_get_activation_token(activation_);
    xdg_activation_token_v1_add_listener(token_, &kToken, this);
    if (app_id && *app_id) xdg_activation_token_v1_set_app_id(token_, app_id);
    xdg_activation_token_v1_commit(token_);
    wait([this] { return done_; });
  }
  ~TokenRequest() {
    if (sync_) wl_callback_destroy(sync_);
    if (token_) xdg_activation_token_v1_destroy(token_);
    if (activation_) xdg_activation_v1_destroy(activation_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
  }
  TokenRequest(const TokenRequest &) = delete;
  TokenRequest &operator=(const TokenRequest &) = delete;

  const std::string &answer() const { return answer_; }

 private:
  // Reads the compositor's events until cond holds (true), or the
  // connection fails or the time of the whole question has passed (false):
  // a compositor that never answers never holds up the start.
  template <typename Cond>
  bool wait(Cond cond) {
    const int fd = wl_display_get_fd(display_);
    while (!cond()) {
      while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0) return false;
      if (cond()) {
        wl_display_cancel_read(display_);
        return true;
      }
      wl_display_flush(display_);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
        wl_display_cancel_read(display_);
        return false;
      }
      if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) return false;
    }
    return true;
  }

  static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
    auto *self = static_cast<TokenRequest *>(data);
    if (!self->activation_ && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
      self->activation_ =
          static_cast<xdg_activation_v1 *>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  }
  static void global_remove(void *, wl_registry *, uint32_t) {}
  static void sync_done(void *data, wl_callback *, uint32_t) { static_cast<TokenRequest *>(data)->synced_ = true; }
  static void token_done(void *data, xdg_activation_token_v1 *, const char *token) {
    auto *self = static_cast<TokenRequest *>(data);
    self->done_ = true;
    // The compositor's word is taken only as far as a token goes.
    if (token && valid_activation_token(token)) self->answer_ = token;
  }

  static constexpr wl_registry_listener kRegistry = {global, global_remove};
  static constexpr xdg_activation_token_v1_listener kToken = {token_done};
  static constexpr wl_callback_listener kSync = {sync_done};

  const std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kAskMs);

  wl_display *display_ = nullptr;
  wl_registry *registry_ = nullptr;
  xdg_activation_v1 *activation_ = nullptr;
  xdg_activation_token_v1 *token_ = nullptr;
  wl_callback *sync_ = nullptr;
  bool synced_ = false;
  bool done_ = false;
  std::string answer_;
};

std::string ask_compositor(const char *app_id) {
  const char *display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) return {};
  return TokenRequest(app_id).answer();
}

#else

std::string ask_compositor(const char *) { return {}; }

#endif

}  // namespace

std::string start_activation_token(const char *app_id) {
  const char *given = std::getenv("XDG_ACTIVATION_TOKEN");
  if (given && valid_activation_token(given)) return given;
  return ask_compositor(app_id);
}

}  // namespace zk::app
