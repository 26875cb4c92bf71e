/*
 * Prepares settings from a temporary program folder and a GnuPG home, opens the main window with
 * them, and drives it through menu actions and the event loop.
 */
#include "corvella/window_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <utility>

#include "support/tools.h"

namespace zk::test {

corvella::WindowSettings window_settings(const TempDir &program_folder, const GnupgHome &home) {
  corvella::WindowSettings s;
  s.program_folder = program_folder.path() + "/";
  s.gpg = home.program();
  s.homedir = home.path();
  s.tar = kTar;
  s.sevenzip = kSevenZip;
  s.nkf = ZK_DIST_DIR "/bin/nkf";
  // Relies on the trailing slash added to program_folder above.
  s.companion_conf = s.program_folder + "Tindrel/conf";
  return s;
}

std::unique_ptr<corvella::MainWindow> open_window(const corvella::WindowSettings &settings) {
  std::unique_ptr<corvella::MainWindow> window;
  HRESULT hr = corvella::MainWindow::create(settings, window);
  EXPECT_EQ(hr, 0);
  // A failed creation is recorded, and the caller receives null to check.
  if (window) window->show();
  return window;
}

void click_menu(corvella::MainWindow &window, int id) {
  QAction *action = window.action(id);
  // A missing action ends only this function; the calling test goes on.
  ASSERT_NE(action, nullptr) << id;
  action->trigger();
}

ModalRun run_menu(corvella::MainWindow &window, int id, std::vector<Step> steps) {
  return run_modal(
      [&] {
        click_menu(window, id);
        // The 0 merely satisfies run_modal, which expects a result.
        return 0;
      },
      std::move(steps));
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace zk::test
