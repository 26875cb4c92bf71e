// Benchmark: the key manager (dialog 103) and the key selection (dialog
// 111) on the keyring of 2,000 keys that bench_listkeys makes, against
// plain gpg listing the same keys in its colon format ("gpg --with-colons
// --list-keys", with the selection's keyring named for the selection),
// read to its end.
//
//   bench_key_dialogs [home [gpg [pairs]]]    ("" for a default)
//
// home defaults to zk-bench-listkeys-home in $TMPDIR (else /tmp), where
// bench_listkeys makes it (run it once first); pairs defaults to 7 (at least 5).
// Each figure is a pair of one dialog step and one listing, run in
// alternating order, after one warm-up pair that is not counted:
//   - opening: from the call until the dialog shows with its list filled;
//   - the manager's refill after an import: one key of the keyring
//     imported again through the manager's import button, its open dialog
//     and its progress window, timed from the press of OK in the progress
//     window until the manager shows again with the list filled anew;
//   - the selection's refill after the manager: the key-management button
//     pressed, timed from the press of OK in the manager until the
//     selection shows again with the list filled anew.
// The manager lists gpg's default keyring; the selection lists the
// home's keyring named in its keyring list with "--no-default-keyring".
// Prints medians and their ratios to the listing's (target at most 1.1).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zelkorw.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string in_tmpdir(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

std::string quoted_arg(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string quoted(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

const format_entry kExportTable[] = {
    {FMT_KEY, "gpg key(*.gpg)", 69, nullptr, "gpg", 0, 0, -1},
    {FMT_KEY_ARMOR, "gpg key ascii armored(*.txt)", 70, nullptr, "txt", 0, 1, -1},
    {FMT_END, nullptr, 0, nullptr, nullptr, 0, 0, 0},
};

// Calls act with the engine's active modal window on every turn of the
// event loop while it lives.
class Watcher {
 public:
  explicit Watcher(std::function<void(QWidget *)> act) : act_(std::move(act)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget *w = QApplication::activeModalWidget(); w && w->isVisible()) act_(w);
    });
    timer_.start();
  }

 private:
  std::function<void(QWidget *)> act_;
  QTimer timer_;
};

int rows_of(QWidget *dialog) {
  auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("list1015"));
  return list ? list->topLevelItemCount() : -1;
}

// Marks the list's first row; a refill makes new rows without the mark.
constexpr int kMarkRole = Qt::UserRole + 7;
void mark_rows(QWidget *dialog) {
  auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("list1015"));
  if (list && list->topLevelItemCount() > 0) list->topLevelItem(0)->setData(0, kMarkRole, 1);
}
bool refilled(QWidget *dialog) {
  auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("list1015"));
  return list && list->topLevelItemCount() > 0 && !list->topLevelItem(0)->data(0, kMarkRole).isValid();
}

void click_later(QWidget *dialog, const char *name) {
  auto *button = dialog->findChild<QPushButton *>(QString::fromLatin1(name));
  if (button) QTimer::singleShot(0, button, &QPushButton::click);
}

struct Pairs {
  std::vector<double> step, listing;
};

void print(const char *what, const Pairs &p, int keys) {
  const double s = median(p.step), l = median(p.listing);
  std::printf("%-44s %7.3f s  listing %7.3f s  ratio %.3f  (%zu pairs, %d rows)\n", what, s, l, l > 0 ? s / l : 0,
              p.step.size(), keys);
}

}  // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string home = argc > 1 && argv[1][0] ? argv[1] : in_tmpdir("zk-bench-listkeys-home");
  const std::string gpg = argc > 2 && argv[2][0] ? argv[2] : "gpg";
  const int pairs = argc > 3 ? std::max(5, std::atoi(argv[3])) : 7;
  if (::access((home + "/keys.done").c_str(), F_OK) != 0) {
    std::fprintf(stderr, "no keyring in %s: run bench_listkeys first\n", home.c_str());
    return 1;
  }
  // The key imported again in the manager's refill runs.
  std::string folder_name = in_tmpdir("zk-bench-keys-XXXXXX");
  char *folder = folder_name.data();
  if (!::mkdtemp(folder)) return 1;
  const std::string keyfile = std::string(folder) + "/again.gpg";
  const std::string export_cmd = quoted(gpg) + " --homedir " + quoted(home) + " --batch --quiet --output " +
                                 quoted(keyfile) + " --export bench0@example.org";
  if (std::system(export_cmd.c_str()) != 0) {
    std::fprintf(stderr, "cannot export a key: %s\n", export_cmd.c_str());
    return 1;
  }

  int one = 1;
  QApplication app(one, argv);
  zelkorw_handle *h = nullptr;
  if (zelkorw_initialize(&h, gpg.c_str(), home.c_str(), folder) != 0) return 1;
  stringlist *keyring = nullptr;
  stringlist_create(&keyring);
  stringlist_add_node(keyring, (home + "/pubring.kbx").c_str());

  // Plain gpg listing what each dialog lists, in its colon format; the
  // rows are its "pub" records.
  auto listing = [&](bool selection) {
    std::string cmd = quoted_arg(gpg) + " --homedir " + quoted_arg(home) + " --batch --with-colons";
    if (selection) cmd += " --no-default-keyring --keyring " + quoted_arg(home + "/pubring.kbx");
    cmd += " --list-keys 2>/dev/null";
    auto t0 = Clock::now();
    int n = 0;
    if (FILE *p = ::popen(cmd.c_str(), "r")) {
      char line[8192];
      while (std::fgets(line, sizeof line, p))
        if (std::strncmp(line, "pub:", 4) == 0) ++n;
      ::pclose(p);
    }
    return std::make_pair(seconds(t0, Clock::now()), n);
  };
  const int keys = listing(false).second;
  std::printf("keys listed: %d (selection's keyring: %d)\n", keys, listing(true).second);
  bool wrong_rows = false;
  auto check_rows = [&](QWidget *w) {
    if (rows_of(w) != keys) wrong_rows = true;
  };

  // Opening: from the call until the dialog shows.
  Pairs open_manager, open_selection;
  for (bool selection : {false, true}) {
    Pairs &p = selection ? open_selection : open_manager;
    for (int i = 0; i <= pairs; ++i) {
      const bool listing_first = i % 2 == 1;
      double before = 0, after = 0;
      if (listing_first) before = listing(selection).first;
      Clock::time_point t0, shown;
      Watcher watch([&](QWidget *w) {
        if (shown != Clock::time_point{}) return;
        shown = Clock::now();
        check_rows(w);
        w->close();
      });
      stringlist *out = nullptr;
      stringlist_create(&out);
      t0 = Clock::now();
      if (selection) zelkorw_selectGpgKey(h, nullptr, nullptr, keyring, out, kExportTable);
      else zelkorw_editGpgKey(h, nullptr, nullptr, nullptr, 0, kExportTable);
      stringlist_release(&out);
      if (!listing_first) after = listing(selection).first;
      if (i == 0) continue;  // the warm-up
      p.step.push_back(seconds(t0, shown));
      p.listing.push_back(listing_first ? before : after);
    }
  }

  // The manager's refill after an import.
  Pairs refill_manager;
  {
    enum class State { idle, importing, refilling } state = State::idle;
    int i = 0;
    bool listing_first = false;
    double listed = 0;
    Clock::time_point t0;
    bool file_typed = false, ok_pressed = false;
    Watcher watch([&](QWidget *w) {
      const QString name = w->objectName();
      if (name == "dialog103" && state == State::refilling) {
        // The window can show again before its list was filled anew.
        if (!refilled(w)) return;
        const double t = seconds(t0, Clock::now());
        check_rows(w);
        if (!listing_first) listed = listing(false).first;
        if (i > 0) {
          refill_manager.step.push_back(t);
          refill_manager.listing.push_back(listed);
        }
        ++i;
        state = State::idle;
      }
      if (name == "dialog103" && state == State::idle) {
        if (i > pairs) {
          click_later(w, "ok");
          state = State::importing;  // nothing more to do
          return;
        }
        listing_first = i % 2 == 1;
        if (listing_first) listed = listing(false).first;
        file_typed = ok_pressed = false;
        state = State::importing;
        mark_rows(w);
        click_later(w, "button3");
      } else if (name == "openFileDialog" && !file_typed) {
        file_typed = true;
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (auto *edit = w->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
          edit->setText(QString::fromStdString(keyfile));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      } else if (name == "dialog113" && !ok_pressed) {
        auto *ok = w->findChild<QPushButton *>(QStringLiteral("ok"));
        if (!ok || !ok->isEnabled()) return;  // the import still runs
        ok_pressed = true;
        state = State::refilling;
        t0 = Clock::now();
        ok->click();
      }
    });
    zelkorw_editGpgKey(h, nullptr, nullptr, nullptr, 0, kExportTable);
  }

  // The selection's refill after the manager.
  Pairs refill_selection;
  {
    enum class State { idle, managing, refilling } state = State::idle;
    int i = 0;
    bool listing_first = false;
    double listed = 0;
    Clock::time_point t0;
    Watcher watch([&](QWidget *w) {
      const QString name = w->objectName();
      if (name == "dialog111" && state == State::refilling) {
        if (!refilled(w)) return;
        const double t = seconds(t0, Clock::now());
        check_rows(w);
        if (!listing_first) listed = listing(true).first;
        if (i > 0) {
          refill_selection.step.push_back(t);
          refill_selection.listing.push_back(listed);
        }
        ++i;
        state = State::idle;
      }
      if (name == "dialog111" && state == State::idle) {
        if (i > pairs) {
          click_later(w, "cancel");
          state = State::managing;
          return;
        }
        listing_first = i % 2 == 1;
        if (listing_first) listed = listing(true).first;
        state = State::managing;
        mark_rows(w);
        click_later(w, "button1009");
      } else if (name == "dialog103" && state == State::managing) {
        auto *ok = w->findChild<QPushButton *>(QStringLiteral("ok"));
        if (!ok) return;
        state = State::refilling;
        t0 = Clock::now();
        ok->click();
      }
    });
    stringlist *out = nullptr;
    stringlist_create(&out);
    zelkorw_selectGpgKey(h, nullptr, nullptr, keyring, out, kExportTable);
    stringlist_release(&out);
  }

  stringlist_release(&keyring);
  zelkorw_release(&h);
  std::system((quoted("gpgconf") + " --homedir " + quoted(home) + " --kill all").c_str());
  std::system(("rm -rf " + quoted(folder)).c_str());

  std::printf("medians over pairs of dialog step and listing, alternating order, after a warm-up pair\n");
  print("key manager (103) opened", open_manager, keys);
  print("key selection (111) opened", open_selection, keys);
  print("key manager refilled after an import", refill_manager, keys);
  print("key selection refilled after the manager", refill_selection, keys);
  if (wrong_rows) std::printf("warning: a list did not show %d rows when it was timed\n", keys);
  std::printf("(target: each ratio at most 1.1)\n");
  return wrong_rows || refill_manager.step.size() < 5 || refill_selection.step.size() < 5 ? 1 : 0;
}
