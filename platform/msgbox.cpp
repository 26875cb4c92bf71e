// The one message box of the engine, redirectable by the programs and tests.
#include <cstdio>
#include <mutex>

#include "platform/platform.h"
#include "zelkorw/platform.h"

namespace zk {
namespace {
// Routes the engine's message boxes to callbacks a program can install, with a stderr fallback
// that answers by itself. Each function and its context are set as a pair and copied out as a pair
// under one mutex. A box with details becomes a plain box when no details callback is installed.
std::mutex g_mutex;
zk_message_box_fn g_fn = nullptr;
void *g_context = nullptr;
zk_message_box_details_fn g_details_fn = nullptr;
void *g_details_context = nullptr;

int default_box(void *, const char *text, const char *caption, unsigned int type) {
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  // The low four bits hold the button set; higher flags are masked off so that they cannot disturb
  // the comparison.
  unsigned int buttons = type & 0xFu;
  return buttons == ZK_MB_YESNO || buttons == ZK_MB_YESNOCANCEL ? ZK_IDYES : ZK_IDOK;
}
}  // namespace

int message_box(const char *text, const char *caption, unsigned int type) {
  zk_message_box_fn fn;
  void *ctx;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    fn = g_fn ? g_fn : default_box;
    ctx = g_context;
  }
  // The lock is already released here, because a callback may block, open another box or install a
  // new function, and g_mutex is not recursive.
  return fn(ctx, text, caption, type);
}

int message_box_details(const char *text, const char *details, const char *caption, unsigned int type) {
  zk_message_box_details_fn fn;
  void *ctx;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    fn = g_details_fn;
    ctx = g_details_context;
  }
  // The details text is dropped on this path; has_details_box lets a caller find out beforehand.
  if (!fn) return message_box(text, caption, type);
  return fn(ctx, text, details ? details : "", caption, type);
}

bool has_details_box() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_details_fn != nullptr;
}

}  // namespace zk

extern "C" {
ZK_API void zelkorw_set_message_box_details(zk_message_box_details_fn fn, void *context) {
  std::lock_guard<std::mutex> lock(zk::g_mutex);
  zk::g_details_fn = fn;
  // Removing the callback with a null fn also drops its context, so no stale pointer is kept.
  zk::g_details_context = fn ? context : nullptr;
}

ZK_API int zelkorw_message_box_details(const char *text, const char *details, const char *caption,
                                       unsigned int type) {
  return zk::message_box_details(text, details, caption, type);
}

ZK_API void zelkorw_set_message_box(zk_message_box_fn fn, void *context) {
  std::lock_guard<std::mutex> lock(zk::g_mutex);
  zk::g_fn = fn;
  zk::g_context = fn ? context : nullptr;
}

ZK_API int zelkorw_message_box(const char *text, const char *caption, unsigned int type) {
  return zk::message_box(text, caption, type);
}
}
