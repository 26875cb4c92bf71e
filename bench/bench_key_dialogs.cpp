// Benchmark: the key manager (dialog 103) and the key selection (dialog
// 111) on the keyring of 2,000 keys that bench_listkeys makes, against
// the key listing alone (zelkor_listkeys on the same keyring).
//
//   bench_key_dialogs [home [gpg [rounds]]]    ("" for a default)
//
// home defaults to bench-listkeys-home beside this program (run
// bench_listkeys once first to make it).  Each round opens each dialog
// (its list filled) and closes it as soon as it shows; the selection
// dialog is also timed with one refill (the key manager opened from it
// and closed, then the list filled again), whose time is reported less
// the manager's own opening.  Prints medians and ratios (target at most
// 1.1).  Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zelkorw.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string beside_program(const char *name) {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Works every modal window that shows: act(window) once it is up.
template <typename Act>
void on_each_window(Act act) {
  auto *timer = new QTimer(qApp);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [act, timer] {
    if (QWidget *w = QApplication::activeModalWidget(); w && w->isVisible()) act(w);
  });
  timer->start();
}

const format_entry kExportTable[] = {
    {FMT_KEY, "gpg key(*.gpg)", 69, nullptr, "gpg", 0, 0, -1},
    {FMT_KEY_ARMOR, "gpg key ascii armored(*.txt)", 70, nullptr, "txt", 0, 1, -1},
    {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0},
};

}  // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string home = argc > 1 && argv[1][0] ? argv[1] : beside_program("bench-listkeys-home");
  const std::string gpg = argc > 2 && argv[2][0] ? argv[2] : "gpg";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  if (::access((home + "/keys.done").c_str(), F_OK) != 0) {
    std::fprintf(stderr, "no keyring in %s: run bench_listkeys first\n", home.c_str());
    return 1;
  }
  int one = 1;
  QApplication app(one, argv);
  zelkorw_handle *h = nullptr;
  if (zelkorw_initialize(&h, gpg.c_str(), home.c_str(), nullptr) != 0) return 1;

  auto listing = [&] {
    stringlist *out = nullptr;
    stringlist_create(&out);
    zelkor_listkeys(gpg.c_str(), home.c_str(), nullptr, nullptr, 0, 0, out);
    int n = stringlist_get_len(out);
    stringlist_release(&out);
    return n;
  };
  std::printf("keys listed: %d\n", listing());

  // What the window handler does: close a dialog as soon as it shows, or
  // in the selection dialog press the key-management button once.
  enum class Mode { close, refill } mode = Mode::close;
  Clock::time_point shown, manager_shown, manager_closed;
  bool pressed = false;
  on_each_window([&](QWidget *w) {
    if (w->objectName() == "dialog111" && mode == Mode::refill && !pressed) {
      pressed = true;
      shown = Clock::now();
      auto *button = w->findChild<QPushButton *>("button1009");
      QTimer::singleShot(0, button, &QPushButton::click);
      return;
    }
    if (w->objectName() == "dialog103" && mode == Mode::refill) {
      manager_shown = Clock::now();
      manager_closed = manager_shown;
      w->close();
      return;
    }
    shown = Clock::now();
    w->close();
  });

  std::vector<double> t_list, t_manager, t_select, t_refill;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    listing();
    t_list.push_back(seconds(t0, Clock::now()));

    mode = Mode::close;
    t0 = Clock::now();
    zelkorw_editGpgKey(h, nullptr, nullptr, nullptr, 0, kExportTable);
    t_manager.push_back(seconds(t0, shown));

    stringlist *out = nullptr;
    stringlist_create(&out);
    t0 = Clock::now();
    zelkorw_selectGpgKey(h, nullptr, nullptr, nullptr, out, kExportTable);
    t_select.push_back(seconds(t0, shown));

    // The refill: from the manager's close to the selection's next turn.
    mode = Mode::refill;
    pressed = false;
    Clock::time_point before_refill_end;
    on_each_window([&](QWidget *w) {
      if (w->objectName() == "dialog111" && pressed && manager_closed != Clock::time_point{}) {
        before_refill_end = Clock::now();
        w->close();
      }
    });
    manager_closed = {};
    zelkorw_selectGpgKey(h, nullptr, nullptr, nullptr, out, kExportTable);
    if (before_refill_end != Clock::time_point{} && manager_closed != Clock::time_point{})
      t_refill.push_back(seconds(manager_closed, before_refill_end));
    stringlist_release(&out);
  }
  zelkorw_release(&h);
  const double base = median(t_list);
  std::printf("rounds: %d (medians)\n", rounds);
  std::printf("zelkor_listkeys alone:              %7.3f s\n", base);
  std::printf("key manager (103) opened:           %7.3f s  ratio %.3f\n", median(t_manager), median(t_manager) / base);
  std::printf("key selection (111) opened:         %7.3f s  ratio %.3f\n", median(t_select), median(t_select) / base);
  if (!t_refill.empty())
    std::printf("key selection refilled after 103:   %7.3f s  ratio %.3f\n", median(t_refill), median(t_refill) / base);
  std::printf("(target: each ratio at most 1.1)\n");
  return 0;
}
