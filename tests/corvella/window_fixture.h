// The main window of Corvella over a test's GnuPG home, for the in-process
// tests: a temporary program folder, the settings with their defaults
// applied, and the window's engine released with the home's agent ended.
#ifndef ZK_TESTS_CORVELLA_WINDOW_FIXTURE_H
#define ZK_TESTS_CORVELLA_WINDOW_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "Corvella/main_window.h"
#include "support/gnupg_fixture.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"

namespace zk::test {

// Settings whose tools are the system's and whose home is home.
corvella::WindowSettings window_settings(const TempDir &program_folder, const GnupgHome &home);

// Creates the window (an assertion failure when that fails) and shows it.
std::unique_ptr<corvella::MainWindow> open_window(const corvella::WindowSettings &settings);

// Triggers a menu command through its QAction, as a click on the item does.
void click_menu(corvella::MainWindow &window, int id);
// The menu command id of window with its modal windows worked by steps.
ModalRun run_menu(corvella::MainWindow &window, int id, std::vector<Step> steps);

// Lets the event loop run for ms milliseconds (queued commands run).
void settle(int ms = 50);

}  // namespace zk::test

#endif
