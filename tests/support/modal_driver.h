// The one driver of the engine's modal windows in the Qt test programs.
//
// A call that opens modal windows (the progress window "Processing", a
// dialog) blocks in each window's modal loop; the driver works each window
// from inside that loop, one step per window, as a user would: it finds
// controls by object name, reads and types text, checks, chooses, presses
// buttons and keys, and closes the window.
//
//   zk::test::ModalRun run = zk::test::run_modal(
//       [&] { return zelkorw_decrypt(h, nullptr, nullptr, nullptr, nullptr, in, out); },
//       {[](zk::test::ModalWindow &w) {
//         ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
//         w.press("ok");
//       }});
//   EXPECT_EQ(run.hr, 0);
//   EXPECT_NE(run.log.find("Decryption Completed"), std::string::npos);
//
// Everything here runs on the window thread (the test's main thread).
#ifndef ZK_TESTS_SUPPORT_MODAL_DRIVER_H
#define ZK_TESTS_SUPPORT_MODAL_DRIVER_H

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/message_boxes.h"
#include "zelkorw.h"

namespace zk::test {

// A modal window of the engine, seen from inside its modal loop.
class ModalWindow {
 public:
  explicit ModalWindow(QDialog *dialog);

  QDialog *dialog() const;
  bool shown() const;         // still open and visible
  std::string title() const;  // the window title
  std::string name() const;   // its object name ("dialog113")
  // A control by object name; nullptr and a test failure when there is none or it is no T.
  template <typename T = QWidget>
  T *find(const std::string &name) const {
    QWidget *widget = control(name);
    if (!widget) return nullptr;
    T *typed = qobject_cast<T *>(widget);
    if (!typed) ADD_FAILURE() << "control " << name << " of " << this->name() << " is a " << class_of(widget);
    return typed;
  }
  bool has(const std::string &name) const;  // without a failure
  // The text a control shows: a line edit's, label's or button's text, a plain or rich text
  // edit's plain text, a combo box's current text, else the widget's "plainText" or "text" property.
  std::string text(const std::string &name) const;
  bool contains(const std::string &name, const std::string &part) const;
  bool enabled(const std::string &name) const;
  // Replaces the contents as a user types them: select all, delete, then one key per character.
  // A disabled control takes nothing, as for a user.
  void type(const std::string &name, const std::string &text) const;
  void check(const std::string &name, bool on) const;   // check box or radio button
  void choose(const std::string &name, int row) const;  // combo box or list row
  void press(const std::string &name) const;            // a mouse click on a button
  void key(int qt_key) const;  // a key press (Qt::Key_Return, Qt::Key_Escape) on the focused control
  void close_box() const;      // the window's close request
  // Processes events until cond holds; false and a test failure (with the window's texts) after limit.
  bool wait_for(const std::function<bool()> &cond,
                std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  // Processes events for a while (the window keeps serving its worker).
  void pause(std::chrono::milliseconds time) const;
  // The progress window: its text (edit1000), and "the worker is done" (OK enabled, Cancel disabled).
  std::string log() const;
  bool done() const;
  // The window's title, name and the texts of its named controls, one a line (for failure messages).
  std::string describe() const;

 private:
  QWidget *control(const std::string &name) const;  // with a failure when missing
  static std::string class_of(const QObject *object);
  QPointer<QDialog> dialog_;
};

using Step = std::function<void(ModalWindow &)>;
struct ModalRun {
  HRESULT hr = 1;   // what the call returned
  std::string log;  // the last progress window's text when it ended (empty when there was none)
};
// Runs call, which opens one modal engine window after another, and works the i-th window that
// appears with steps[i].  A window a step leaves open is ended with its close box and the test fails;
// a window that never appears fails the test.  With no steps the progress window's usual step is used.
// A window opened while a step works another (a button that opens a dialog) gets the next step.
ModalRun run_modal(const std::function<HRESULT()> &call, std::vector<Step> steps = {});
// Runs call and works every modal engine window that appears, however many, with the same step.
ModalRun run_modal_each(const std::function<HRESULT()> &call, Step each);
// The usual step for a progress window: wait until done, keep the log, press OK.
Step press_ok_when_done();

}  // namespace zk::test

#endif
