// The start-up reminder of an own key that expires soon or has expired:
// said at most once a day, the day kept in the settings file.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Corvella/main_window.h"
#include "Corvella/settings.h"
#include "appcommon/profile.h"
#include "appui/strings.h"

namespace corvella {
namespace {

constexpr int64_t kRemindDays = 30;

// Now, in seconds since 1970.  Test hook: ZK_CORVELLA_TEST_NOW, a count
// of seconds, stands for the clock.
int64_t now() {
  if (const char *fixed = std::getenv("ZK_CORVELLA_TEST_NOW"); fixed && *fixed)
    return std::strtoll(fixed, nullptr, 10);
  return static_cast<int64_t>(std::time(nullptr));
}

// The local day of when as YYYY-MM-DD.
std::string day_of(int64_t when) {
  const time_t t = static_cast<time_t>(when);
  struct tm local {};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string fill(std::string text, const std::string &value) {
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

void MainWindow::remind_expiry() {
  if (!zelkorw_getMyFpr(engine_)) return;
  int64_t expires = 0;
  if (zelkorw_getMyKeyExpiry(engine_, &expires) != 0 || expires <= 0) return;
  const int64_t at = now();
  if (expires - at > kRemindDays * 86400) return;
  const std::string today = day_of(at);
  if (!settings_.settings_file.empty()) {
    if (zk::app::read_string(settings_.settings_file, kSection, "expiryreminded", "").value_or("") == today) return;
    zk::app::write_string(settings_.settings_file, kSection, "expiryreminded", today);
  }
  const std::string text = fill(load_string(expires <= at ? kKeyExpired : kKeyExpiresSoon), day_of(expires));
  if (zelkorw_message_box(text.c_str(), "Confirmation", ZK_MB_ICONQUESTION | ZK_MB_YESNO) == ZK_IDYES) my_key();
}

}  // namespace corvella
