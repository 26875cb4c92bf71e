// The driver of modal windows: a plain dialog opened with exec() from the
// call (typing, checking, choosing, pressing, keys, the close box, texts of
// every kind of control), windows one after another and one inside
// another, the failures it reports, the message-box recorder, and the
// progress window with a registered test worker.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/modal_driver.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using zk::test::MessageBoxes;
using zk::test::ModalRun;
using zk::test::ModalWindow;
using zk::test::run_modal;

// ---- a plain dialog --------------------------------------------------------

// What the user left in the form when its window ended.
struct Form {
  // Every field below is filled after exec() returns, whatever the result, so a test can also read
  // what was typed into a form that was cancelled or closed.
  std::string edit, combo_text;
  bool checked = false, radio2 = false;
  int combo = -1, list = -1;
  // Qt emits activated only for a user's choice and not for setCurrentIndex(), so -1 beside a
  // changed combo row means the row was set by program.
  int activated = -1;  // the row the user activated in the combo box
  // setText() does not emit textEdited, so zero beside a changed text means that nobody typed it.
  int edits = 0;       // textEdited signals: the user's own changes
  // Stays empty when that window is rejected.
  std::string nested;  // what the window opened by "more" returned
};

// Opens the form "dialog200" with exec() and returns its result (1 OK, 0
// Cancel or the close box).  "ask" shows an engine message box and puts
// the answer into label1; "more" opens a second window from inside this
// one's loop.
HRESULT ask(Form &form) {
  // The dialog lives on the stack and owns its controls: addWidget() gives each one the dialog as
  // parent, so they are destroyed with it at the end of this call and nothing is deleted by hand.
  QDialog dialog;
  dialog.setObjectName("dialog200");
  dialog.setWindowTitle("Form — フォーム");
  auto *layout = new QVBoxLayout(&dialog);
  // The object name is what a step finds a control by. The helper returns a plain QWidget, so each
  // static_cast below must name the very type created in the same line; nothing checks it at run
  // time.
  auto add = [&](QWidget *w, const char *name) {
    w->setObjectName(name);
    layout->addWidget(w);
    return w;
  };
  auto *edit = static_cast<QLineEdit *>(add(new QLineEdit("preset"), "edit1"));
  auto *check = static_cast<QCheckBox *>(add(new QCheckBox("Armor"), "check1"));
  add(new QRadioButton("first"), "radio1");
  // Radio buttons with the same parent exclude each other, so checking this one clears radio1;
  // neither is checked at the start.
  auto *radio2 = static_cast<QRadioButton *>(add(new QRadioButton("second"), "radio2"));
  auto *combo = static_cast<QComboBox *>(add(new QComboBox, "combo1"));
  // Filling an empty combo box makes row 0 current, so an untouched form reports row 0 and "zero".
  combo->addItems({"zero", "one", "two"});
  auto *list = static_cast<QListWidget *>(add(new QListWidget, "list1"));
  list->addItems({"alpha", "beta", "gamma"});
  auto *label = static_cast<QLabel *>(add(new QLabel("answer?"), "label1"));
  add(new QPlainTextEdit("plain\ntext"), "plain1");
  // This constructor reads its argument as HTML, so the text shown is "rich text" without the
  // tags.
  add(new QTextEdit("<b>rich</b> text"), "rich1");
  static_cast<QSpinBox *>(add(new QSpinBox, "spin1"))->setValue(42);
  auto *ok = static_cast<QPushButton *>(add(new QPushButton("OK"), "ok"));
  auto *cancel = static_cast<QPushButton *>(add(new QPushButton("Cancel"), "cancel"));
  auto *question = static_cast<QPushButton *>(add(new QPushButton("Ask"), "ask"));
  auto *more = static_cast<QPushButton *>(add(new QPushButton("More"), "more"));
  auto *off = static_cast<QPushButton *>(add(new QPushButton("Off"), "off"));
  off->setEnabled(false);
  // The default button is the one that Return in the line edit presses.
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // The handlers capture this call's locals by reference. That holds because clicks arrive while
  // exec() blocks further down, when the locals still exist.
  QObject::connect(question, &QPushButton::clicked, [&] {
    int answer = zelkorw_message_box("Overwrite the file?", "Corvella", ZK_MB_YESNO | ZK_MB_ICONQUESTION);
    label->setText(QString::number(answer));
  });
  QObject::connect(more, &QPushButton::clicked, [&] {
    // The inner dialog has a parent but is destroyed first, when the handler ends, so the outer
    // dialog does not delete it a second time.
    QDialog inner(&dialog);
    inner.setObjectName("dialog201");
    auto *name = new QLineEdit(&inner);
    name->setObjectName("name");
    auto *done = new QPushButton("OK", &inner);
    done->setObjectName("ok");
    QObject::connect(done, &QPushButton::clicked, &inner, &QDialog::accept);
    // exec() keeps this click handler waiting until the inner window has ended, so the press on
    // "more" returns only after nested has been set.
    if (inner.exec() == QDialog::Accepted) form.nested = name->text().toStdString();
  });
  QObject::connect(combo, &QComboBox::activated, [&](int row) { form.activated = row; });
  QObject::connect(edit, &QLineEdit::textEdited, [&] { ++form.edits; });
  HRESULT result = dialog.exec();
  // The end of the loop hides the dialog but does not destroy it, so its controls can still be
  // read here.
  form.edit = edit->text().toStdString();
  form.checked = check->isChecked();
  form.radio2 = radio2->isChecked();
  form.combo = combo->currentIndex();
  form.combo_text = combo->currentText().toStdString();
  form.list = list->currentRow();
  return result;
}

// The first argument is the blocking call that opens the window; the step runs inside that call's
// event loop, and what the call returns comes back as run.hr.
TEST(ModalDriverTest, TypesChecksChoosesAndPresses) {
  Form form;
  ModalRun run = run_modal([&] { return ask(form); }, {[](ModalWindow &w) {
                             EXPECT_EQ(w.name(), "dialog200");
                             EXPECT_EQ(w.title(), "Form — フォーム");
                             EXPECT_TRUE(w.shown());
                             w.type("edit1", "first words");
                             EXPECT_EQ(w.text("edit1"), "first words");
                             // The emoji lies outside the 16-bit range and takes two QChar units,
                             // so this also checks that typing keeps such a pair together.
                             w.type("edit1", "日本語 😀 and more");  // replaces what was there
                             w.check("check1", true);
                             // Checking asks for a state and is not a bare click: a second click
                             // would have turned the box off again.
                             w.check("check1", true);  // stays checked
                             w.check("radio2", true);
                             w.choose("combo1", 2);
                             w.choose("list1", 1);
                             EXPECT_EQ(w.text("combo1"), "two");
                             w.press("off");  // a click on a disabled button does nothing
                             EXPECT_TRUE(w.shown());
                             w.press("ok");
                           }});
  EXPECT_EQ(run.hr, QDialog::Accepted);
  EXPECT_EQ(run.log, "") << "no progress window";
  EXPECT_EQ(form.edit, "日本語 😀 and more");
  // The exact count is left open, since it depends on how the driver splits the text into input
  // events.
  EXPECT_GT(form.edits, 0) << "typed, not set";
  EXPECT_TRUE(form.checked);
  EXPECT_TRUE(form.radio2);
  EXPECT_EQ(form.combo, 2);
  EXPECT_EQ(form.combo_text, "two");
  EXPECT_EQ(form.activated, 2) << "chosen as a user chooses";
  EXPECT_EQ(form.list, 1);
}

// Typing an empty text sends no characters, so "preset" goes away only if the driver clears the
// control first.
TEST(ModalDriverTest, TypingNothingEmptiesTheControl) {
  Form form;
  run_modal([&] { return ask(form); }, {[](ModalWindow &w) {
              w.type("edit1", "");
              w.check("check1", true);
              w.check("check1", false);
              w.press("ok");
            }});
  EXPECT_EQ(form.edit, "");
  EXPECT_FALSE(form.checked);
}

TEST(ModalDriverTest, ReadsTheTextOfEveryKindOfControl) {
  Form form;
  run_modal([&] { return ask(form); }, {[](ModalWindow &w) {
              const struct {
                const char *control, *shown;
              } rows[] = {
                  {"edit1", "preset"}, {"label1", "answer?"}, {"ok", "OK"},      {"combo1", "zero"},
                  {"plain1", "plain\ntext"}, {"rich1", "rich text"}, {"spin1", "42"}, {"check1", "Armor"},
              };
              for (const auto &row : rows) EXPECT_EQ(w.text(row.control), row.shown) << row.control;
              // The searched text may span a line end: "n\nt" is the end of "plain" and the start
              // of "text".
              EXPECT_TRUE(w.contains("plain1", "n\nt"));
              EXPECT_FALSE(w.contains("plain1", "rich"));
              EXPECT_TRUE(w.enabled("ok"));
              EXPECT_FALSE(w.enabled("off"));
              EXPECT_TRUE(w.has("list1"));
              EXPECT_FALSE(w.has("list2"));
              EXPECT_NE(w.find<QListWidget>("list1"), nullptr);
              // A control is described by its name, class and text; a wait that runs out of time
              // puts the same description into its failure message.
              EXPECT_NE(w.describe().find("label1 (QLabel): answer?"), std::string::npos) << w.describe();
              w.press("cancel");
            }});
}

// EXPECT_NONFATAL_FAILURE swallows the failure it expects and itself fails unless there is exactly
// one whose message contains the given text. The calls must therefore return after reporting, with
// a null pointer where one is asked for.
TEST(ModalDriverTest, MissingOrMistypedControlsFailTheTest) {
  Form form;
  run_modal([&] { return ask(form); }, {[](ModalWindow &w) {
              QWidget *missing = nullptr;
              EXPECT_NONFATAL_FAILURE(missing = w.find("list2"), "no control list2");
              EXPECT_EQ(missing, nullptr);
              QComboBox *mistyped = nullptr;
              EXPECT_NONFATAL_FAILURE(mistyped = w.find<QComboBox>("edit1"), "is a QLineEdit");
              EXPECT_EQ(mistyped, nullptr);
              EXPECT_NONFATAL_FAILURE(w.press("label1"), "is a QLabel");
              EXPECT_NONFATAL_FAILURE(w.check("ok", true), "cannot be checked");
              // The combo box has rows 0 to 2, so 3 is the first row past the end.
              EXPECT_NONFATAL_FAILURE(w.choose("combo1", 3), "has no row 3");
              EXPECT_NONFATAL_FAILURE(w.text("nothing"), "no control nothing");
              // None of the failed calls may have ended the window, which still needs its own
              // ending here.
              w.press("cancel");
            }});
}

// Return reaches the default button through the focused line edit, Escape
// rejects, and the close box rejects.
TEST(ModalDriverTest, KeysAndTheCloseBoxEndTheWindow) {
  const struct {
    const char *what;
    zk::test::Step step;
    HRESULT hr;
  } rows[] = {
      {"Return in the line edit",
       [](ModalWindow &w) {
         w.type("edit1", "typed");
         w.key(Qt::Key_Return);
       },
       QDialog::Accepted},
      {"Escape", [](ModalWindow &w) { w.key(Qt::Key_Escape); }, QDialog::Rejected},
      {"close box", [](ModalWindow &w) { w.close_box(); }, QDialog::Rejected},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    Form form;
    ModalRun run = run_modal([&] { return ask(form); }, {row.step});
    EXPECT_EQ(run.hr, row.hr);
  }
}

TEST(ModalDriverTest, WindowsOneAfterAnotherGetOneStepEach) {
  Form first, second;
  std::vector<std::string> seen;
  ModalRun run = run_modal(
      [&] {
        HRESULT a = ask(first);
        HRESULT b = ask(second);
        // Packs both results into one number: OK then close box gives 1 * 10 + 0 = 10, the reverse
        // order would give 1, and two OKs 11.
        return a * 10 + b;
      },
      {[&](ModalWindow &w) {
         seen.push_back(w.name());
         w.type("edit1", "one");
         w.press("ok");
       },
       [&](ModalWindow &w) {
         seen.push_back(w.name());
         EXPECT_EQ(w.text("edit1"), "preset") << "a new window, not the first again";
         w.type("edit1", "two");
         w.close_box();
       }});
  EXPECT_EQ(run.hr, 10);
  EXPECT_EQ(first.edit, "one");
  EXPECT_EQ(second.edit, "two");
  EXPECT_EQ(seen, (std::vector<std::string>{"dialog200", "dialog200"}));
}

// A button that opens a window blocks in that window's loop: the window
// gets the next step, and the first step goes on once it has ended.
TEST(ModalDriverTest, AWindowOpenedByAStepGetsTheNextStep) {
  Form form;
  ModalRun run = run_modal([&] { return ask(form); },
                           {[](ModalWindow &w) {
                              w.press("more");
                              // Both windows have a button named "ok". The inner step's press must
                              // have reached only the inner one, so the outer window is still open
                              // here.
                              EXPECT_TRUE(w.shown());
                              w.press("ok");
                            },
                            [](ModalWindow &w) {
                              EXPECT_EQ(w.name(), "dialog201");
                              w.type("name", "inner");
                              w.press("ok");
                            }});
  EXPECT_EQ(run.hr, QDialog::Accepted);
  EXPECT_EQ(form.nested, "inner");
}

TEST(ModalDriverTest, ReportsWhatWentWrong) {
  Form form;
  ModalRun run;
  // The driver reports the idle step and then closes the window itself; otherwise exec() would
  // never return and the test would hang.
  EXPECT_NONFATAL_FAILURE(run = run_modal([&] { return ask(form); }, {[](ModalWindow &) {}}),
                          "the step left the window open");
  EXPECT_EQ(run.hr, QDialog::Rejected) << "ended with its close box";

  // The call returns 5 without opening a window, so the step never runs.
  EXPECT_NONFATAL_FAILURE(run_modal([] { return 5; }, {[](ModalWindow &w) { w.press("ok"); }}),
                          "window 1 of 1 never appeared");

  // Two windows meet one step. The order in which the two operands run does not matter, as both
  // open the same form, and the extra window must be ended by the driver for the sum to be
  // finished.
  EXPECT_NONFATAL_FAILURE(
      run_modal([&] { return ask(form) + ask(form); }, {[](ModalWindow &w) { w.press("ok"); }}),
      "a window no step was given for");

  run_modal([&] { return ask(form); }, {[](ModalWindow &w) {
              auto start = std::chrono::steady_clock::now();
              bool met = true;
              // The condition never holds, so the wait must use up its 50 ms, report the window's
              // contents and return false.
              EXPECT_NONFATAL_FAILURE(met = w.wait_for([] { return false; }, 50ms), "label1 (QLabel): answer?");
              EXPECT_FALSE(met);
              EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
              EXPECT_TRUE(w.wait_for([] { return true; }));
              w.press("cancel");
            }});
}

// ---- message boxes -----------------------------------------------------------

TEST(ModalDriverTest, MessageBoxesAreRecordedAndAnswered) {
  // While this object lives, message boxes are answered with the given value, so the "ask" handler
  // runs through and label1 is already set when the press returns.
  MessageBoxes boxes(ZK_IDNO);
  Form form;
  run_modal([&] { return ask(form); }, {[](ModalWindow &w) {
              w.press("ask");
              EXPECT_EQ(w.text("label1"), std::to_string(ZK_IDNO));
              w.press("ok");
            }});
  // ASSERT ends the test here, because the lines below index the first box.
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Corvella");
  EXPECT_EQ(boxes.boxes()[0].text, "Overwrite the file?");
  EXPECT_EQ(boxes.boxes()[0].type, ZK_MB_YESNO | ZK_MB_ICONQUESTION);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Overwrite the file?"});

  // Boxes of worker threads are recorded too.
  boxes.answer(ZK_IDYES);
  int answer = 0;
  // join() comes before answer is read, so the plain int needs no lock. The answer is given as
  // set, even though an OK box has no Yes button.
  std::thread([&] { answer = zelkorw_message_box("from a worker", "Trace", ZK_MB_OK); }).join();
  EXPECT_EQ(answer, ZK_IDYES);
  EXPECT_EQ(boxes.count(), 2u);
}

// The innermost recorder takes the boxes; when it goes out of scope the outer one takes over again
// with its own answer, ZK_IDOK by default. Box "two" therefore never shows up in the outer list.
TEST(ModalDriverTest, MessageBoxRecordersNest) {
  MessageBoxes outer;
  zelkorw_message_box("one", "", ZK_MB_OK);
  {
    MessageBoxes inner(ZK_IDCANCEL);
    EXPECT_EQ(zelkorw_message_box("two", "", ZK_MB_OKCANCEL), ZK_IDCANCEL);
    EXPECT_EQ(inner.texts(), std::vector<std::string>{"two"});
  }
  EXPECT_EQ(zelkorw_message_box("three", "", ZK_MB_OKCANCEL), ZK_IDOK);
  EXPECT_EQ(outer.texts(), (std::vector<std::string>{"one", "three"}));
}

// ---- the progress window -------------------------------------------------------

constexpr uint32_t kTestMessage = ZK_PM_ARMOR;

// The test worker's record: the lines it appends, and whether it ends
// the window itself.
struct Lines {
  // Each entry brings its own "\n", as appending adds none.
  std::vector<std::string> lines;
  bool end_window = false;
};

// The cast is unchecked: args must point to a Lines, which holds for requests made by run_lines()
// below. The record is used by pointer, so the caller keeps it alive for the whole run.
unsigned lines_worker(void *window) {
  auto *args = static_cast<Lines *>(zelkorw_progress_get_request(window)->args);
  zelkorw_progress_enable_ok(window, 0);
  zelkorw_progress_enable_cancel(window, 0);
  for (const std::string &line : args->lines) progress_append(window, line.c_str());
  // Ending the window comes before done, which is the worker's last call on the window.
  if (args->end_window) zelkorw_progress_end(window, 0);
  zelkorw_progress_done(window);
  return 0;
}

class ModalDriverProgressTest : public ::testing::Test {
 protected:
  // The test worker takes the place of the one registered for this message. The old one is kept in
  // previous_ and put back in TearDown(), so later tests do not run into lines_worker.
  void SetUp() override { ASSERT_EQ(zelkorw_progress_register_worker(kTestMessage, lines_worker, &previous_), 0); }
  void TearDown() override { zelkorw_progress_register_worker(kTestMessage, previous_, nullptr); }

  HRESULT run_lines(Lines &args) {
    // The slot and the request are locals that the window uses by pointer; this works because the
    // run blocks until the window has ended.
    HANDLE slot = 0;
    progress_request request{kTestMessage, &args, &slot, 0};
    return zelkorw_progress_run(nullptr, &request);
  }
  progress_worker_fn previous_ = nullptr;
};

TEST_F(ModalDriverProgressTest, UsualStepWaitsForTheWorkerAndPressesOk) {
  Lines args{{"first\n", "日本語\n", "Completed\n"}};
  // No steps are passed, so the driver's usual step works the window.
  ModalRun run = run_modal([&] { return run_lines(args); });
  EXPECT_EQ(run.hr, 0);
  EXPECT_EQ(run.log, "first\n日本語\nCompleted\n");
}

TEST_F(ModalDriverProgressTest, LogIsTheTextWhenTheWindowEnded) {
  const struct {
    const char *what;
    bool end_window;
    zk::test::Step step;
    HRESULT hr;
  } rows[] = {
      {"OK by Return", false,
       [](ModalWindow &w) {
         // ASSERT inside a step leaves only that step, not the test; the window is then still open
         // and the driver reports that too.
         ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
         EXPECT_EQ(w.log(), "a\nb\n");
         EXPECT_EQ(w.text("edit1000"), "a\nb\n");
         w.key(Qt::Key_Return);
       },
       0},
      {"close box once done", false,
       [](ModalWindow &w) {
         ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
         // The close box yields ZK_E_CANCELLED even though the work is complete, while the log
         // stays readable in both cases.
         w.close_box();
       },
       ZK_E_CANCELLED},
      {"the worker ends the window", true,
       [](ModalWindow &w) { ASSERT_TRUE(w.wait_for([&] { return !w.shown(); })); }, 0},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    Lines args{{"a\n", "b\n"}, row.end_window};
    ModalRun run = run_modal([&] { return run_lines(args); }, {row.step});
    EXPECT_EQ(run.hr, row.hr);
    EXPECT_EQ(run.log, "a\nb\n");
  }
}

// The progress window's steps run between a dialog's: a form, then the
// window, then a form again.
TEST_F(ModalDriverProgressTest, DialogsAndTheProgressWindowInOneRun) {
  Form before, after;
  Lines args{{"working\n"}};
  ModalRun run = run_modal(
      [&] {
        // -1 is neither dialog result, so a first form that was not accepted cannot be mistaken
        // for a normal ending. The usual path is OK (1), progress window 0, then OK of the second
        // form, which gives the final 1.
        if (ask(before) != QDialog::Accepted) return HRESULT(-1);
        HRESULT hr = run_lines(args);
        return hr == 0 ? ask(after) : hr;
      },
      {[](ModalWindow &w) { w.press("ok"); }, zk::test::press_ok_when_done(),
       [](ModalWindow &w) {
         EXPECT_EQ(w.name(), "dialog200");
         w.press("ok");
       }});
  EXPECT_EQ(run.hr, QDialog::Accepted);
  EXPECT_EQ(run.log, "working\n") << "the last progress window's text";
}

}  // namespace

#include "support/qt_main.h"

// No options are passed; the message-box tests above create their own recorders.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
