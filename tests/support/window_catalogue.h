// Every window of the engine and of the programs, each shown once for a
// check that looks at windows rather than at one behaviour (accessible
// names, the keyboard, the language of the texts).
//
//   zk::test::WindowCatalogue catalogue;          // a GnuPG home with the own key and two others
//   for (const zk::test::CatalogueWindow &w : catalogue.windows()) {
//     SCOPED_TRACE(w.name);
//     bool seen = false;
//     w.open([&](QWidget *window) {              // called once, the window shown and settled
//       seen = true;
//       ... look at window, type into it, press keys ...
//     });                                         // closed again when open returns
//     EXPECT_TRUE(seen);
//   }
//
// The language is the one chosen when a window opens: call
// zk::test::use_language("en") (or "ja") before the loop, and
// zk::test::use_language("") afterwards to follow the locale again.
//
// A modal window (every engine dialog, the about box, the first-start
// question, the option editor, a file dialog) is opened by the call that
// opens it in use and worked through the modal driver: the visitor runs
// inside the window's modal loop, and the window is closed with its close
// box afterwards unless the visitor ended it.  A visitor may leave a
// modal window for its own nested window (a button that opens one) only
// when it also closes that one.  The main windows and the help window are
// visited while shown and destroyed afterwards.  Every engine message box
// is recorded (and answered OK) while a window is open, so none blocks.
//
// The windows, by name: engine/progress, engine/inputBox,
// engine/inputBoxConfirm, engine/ownPassphrase, engine/encryptionType,
// engine/archiveType, engine/keySelect, engine/keyManager, engine/ownKey,
// engine/keyInfo, engine/saveDialog, engine/openDialog, engine/fyeoText,
// engine/fyeoViewer, engine/folderChooser, engine/signatureQuestion,
// programs/messageBox, corvella/main, corvella/about,
// corvella/encryptChooser, corvella/decryptChooser, corvella/help,
// corvella/firstKey, corvellaop/options, tindrel/main, tindrel/about,
// tindrel/encryptChooser, tindrel/help.  A new window joins the table in
// window_catalogue.cpp and is then looked at by every check that walks it.
//
// A test that uses the catalogue links zk_window_catalogue.
#ifndef ZK_TESTS_SUPPORT_WINDOW_CATALOGUE_H
#define ZK_TESTS_SUPPORT_WINDOW_CATALOGUE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace zk::test {

// Called once with the window's top-level widget while it is shown.
using WindowVisitor = std::function<void(QWidget *window)>;

struct CatalogueWindow {
  std::string name;  // "engine/keySelect", "corvella/main", "tindrel/main", ...
  // What the window is for a person reading a failure.
  std::string what;
  // Shows the window, calls the visitor once, closes it; a failure of the
  // test when the window never appears.
  std::function<void(const WindowVisitor &)> open;
};

class WindowCatalogue {
 public:
  // Makes the GnuPG home (own key, two correspondents), the program
  // folders and a small encrypted message for the viewer.
  WindowCatalogue();
  ~WindowCatalogue();
  WindowCatalogue(const WindowCatalogue &) = delete;
  WindowCatalogue &operator=(const WindowCatalogue &) = delete;

  // Every window, engine first, then the programs.
  const std::vector<CatalogueWindow> &windows() const { return windows_; }
  // One window by name; a test failure and nullptr when there is none.
  const CatalogueWindow *window(const std::string &name) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::vector<CatalogueWindow> windows_;
};

// Chooses the interface language of the windows opened from now on ("ja",
// "en"; empty follows the locale), for the engine and the programs alike.
void use_language(const std::string &setting);

}  // namespace zk::test

#endif
