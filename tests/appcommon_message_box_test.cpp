// The programs' message box: the real QMessageBox, and its redirection.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QFontMetrics>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "appcommon/message_box.h"
#include "appcommon/start_support.h"
#include "support/modal_driver.h"
#include "support/qt_main.h"

namespace {

using namespace zk::app;

// Opens real message boxes and checks both what they show and what the call answers. Where a box
// is shown, run_modal gets one callable that opens it and blocks, and a step that inspects the
// dialog and then presses a button or key, which lets the blocked call return. Results come back
// through locals captured by reference, so they are read after run_modal. The script tests need no
// driver: while a MessageBoxScript lives, the same calls are recorded and answered from its list,
// and a nested script takes over until it ends.
struct ButtonsCase {
  unsigned type;
  std::vector<QMessageBox::StandardButton> buttons;
  QMessageBox::StandardButton default_button;
  QMessageBox::Icon icon;
  // The answer that default_answer must compute from type alone; it has to name the same button as
  // default_button.
  int default_id;
};

class MessageBoxButtons : public ::testing::TestWithParam<ButtonsCase> {};

// The box as a user meets it, and the answer of each of its buttons.
TEST_P(MessageBoxButtons, ShowsTheButtonsAndAnswersWithThePressedOne) {
  const ButtonsCase &c = GetParam();
  EXPECT_EQ(default_answer(c.type), c.default_id);
  // A click closes the box, so each button needs a box of its own: a row with three buttons opens
  // three.
  for (std::size_t pressed = 0; pressed < c.buttons.size(); ++pressed) {
    int answer = 0;
    QMessageBox::StandardButton want = c.buttons[pressed];
    zk::test::ModalRun run = zk::test::run_modal(
        [&] {
          // The tag and the ampersand would be swallowed or restyled if the text were taken as
          // rich text.
          answer = message_box(QStringLiteral("Line one\n<b>not bold</b> & more"), QStringLiteral("Caption"), c.type);
          return 0;
        },
        {[&](zk::test::ModalWindow &w) {
          auto *box = qobject_cast<QMessageBox *>(w.dialog());
          // A failed ASSERT leaves only this step, not the whole test.
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->windowTitle(), QStringLiteral("Caption"));
          EXPECT_EQ(box->text(), QStringLiteral("Line one\n<b>not bold</b> & more"));
          EXPECT_EQ(box->textFormat(), Qt::PlainText);
          EXPECT_EQ(box->icon(), c.icon);
          std::vector<QMessageBox::StandardButton> shown;
          for (QAbstractButton *b : box->buttons()) shown.push_back(box->standardButton(b));
          // Both lists are sorted, so a row may name its buttons in another order than the box
          // lists them.
          std::sort(shown.begin(), shown.end());
          std::vector<QMessageBox::StandardButton> expected = c.buttons;
          std::sort(expected.begin(), expected.end());
          EXPECT_EQ(shown, expected);
          EXPECT_EQ(box->defaultButton(), box->button(c.default_button));
          // The click ends the box, so everything to be read from it has to be read above.
          box->button(want)->click();
        }});
    (void)run;
    // Translates Qt's buttons to the ids message_box returns. A row with a button not listed here
    // makes at() throw, so a new button needs an entry too.
    static const std::map<QMessageBox::StandardButton, int> ids = {
        {QMessageBox::Ok, kIdOk},       {QMessageBox::Cancel, kIdCancel}, {QMessageBox::Abort, kIdAbort},
        {QMessageBox::Retry, kIdRetry}, {QMessageBox::Ignore, kIdIgnore}, {QMessageBox::Yes, kIdYes},
        {QMessageBox::No, kIdNo}};
    EXPECT_EQ(answer, ids.at(want)) << "type " << c.type << " button " << pressed;
  }
}

// With no default-button flag the first button is the default, as Abort is for
// kMbAbortRetryIgnore; kMbDefButton3 on kMbYesNoCancel picks the third, so Cancel and kIdCancel
// are expected.
INSTANTIATE_TEST_SUITE_P(
    Types, MessageBoxButtons,
    ::testing::Values(
        ButtonsCase{kMbOk, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::NoIcon, kIdOk},
        ButtonsCase{kMbOk | kMbIconError, {QMessageBox::Ok}, QMessageBox::Ok, QMessageBox::Critical, kIdOk},
        ButtonsCase{kMbOkCancel | kMbIconQuestion, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Ok,
                    QMessageBox::Question, kIdOk},
        ButtonsCase{kMbYesNo | kMbIconWarning | kMbDefButton2, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::No,
                    QMessageBox::Warning, kIdNo},
        ButtonsCase{kMbYesNoCancel | kMbIconInformation | kMbDefButton3,
                    {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::Cancel,
                    QMessageBox::Information, kIdCancel},
        ButtonsCase{kMbAbortRetryIgnore, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
                    QMessageBox::Abort, QMessageBox::NoIcon, kIdAbort},
        ButtonsCase{kMbRetryCancel | kMbDefButton2, {QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::Cancel,
                    QMessageBox::NoIcon, kIdCancel}));

// A short text gave a box narrower than its caption, which the title bar
// cut; and a box opened in the middle of the screen, far from the window
// that asked.
TEST(MessageBox, ShowsItsWholeCaptionCentredOnTheWindowThatAsks) {
  QWidget owner;
  owner.setGeometry(40, 60, 500, 300);
  owner.show();
  // message_box gets no parent argument. The owner must be the active window before the box is
  // asked for, since the box is then expected to have it as its parent.
  owner.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  const QString caption = QStringLiteral("A caption a good deal longer than the text of the box");
  zk::test::run_modal(
      [&] {
        message_box(QStringLiteral("t"), caption, kMbOk);
        return 0;
      },
      {[&](zk::test::ModalWindow &w) {
        // The geometry is read only after a short wait, as a window may still be placed and
        // resized just after it is shown.
        w.pause(std::chrono::milliseconds(100));
        QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
        EXPECT_GE(w.dialog()->width(), metrics.horizontalAdvance(caption) + 100);
        EXPECT_EQ(w.dialog()->parentWidget(), &owner);
        const QPoint centre = w.dialog()->frameGeometry().center();
        // The distance is |dx| + |dy|. Without a frame the owner's centre is (289, 209): a box
        // centred on (300, 230) is 11 + 21 = 32 away and passes, one on (310, 230) is 42 away and
        // fails.
        EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 40)
            << centre.x() << "," << centre.y();
        w.key(Qt::Key_Return);
      }});
}

TEST(MessageBox, TheCloseBoxAnswersCancelWhereThereIsOneAndOkForOkAlone) {
  struct Row {
    unsigned type;
    int expected;
  };
  for (Row row : {Row{kMbOk, kIdOk}, Row{kMbOkCancel, kIdCancel}, Row{kMbYesNoCancel, kIdCancel},
                  Row{kMbRetryCancel, kIdCancel}}) {
    int answer = 0;
    zk::test::run_modal(
        [&] {
          answer = message_box(QStringLiteral("t"), QStringLiteral("c"), row.type);
          return 0;
        },
        {[](zk::test::ModalWindow &w) { w.key(Qt::Key_Escape); }});
    EXPECT_EQ(answer, row.expected) << row.type;
  }
}

TEST(MessageBox, ABoxAskedForOnAWorkerIsShownByTheUserInterfaceThread) {
  // Both are written by the worker and read by this thread. The answer is stored before done is
  // set, so whoever sees done also sees the answer.
  std::atomic<int> answer{0};
  std::atomic<bool> done{false};
  bool on_ui_thread = false;
  zk::test::run_modal(
      [&] {
        std::thread worker([&] {
          answer = message_box(QStringLiteral("from a worker"), QStringLiteral("Error"), kMbYesNo);
          done = true;
        });
        // This thread has to keep handling events while the worker waits, or nobody could show the
        // box; a bare join() here would block both. The timer looks at done every 10 ms.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
          if (done) loop.quit();
        });
        poll.start(10);
        loop.exec();
        // By now the worker has stored its answer, so the join is short; destroying a thread not
        // yet joined would end the program.
        worker.join();
        return 0;
      },
      {[&](zk::test::ModalWindow &w) {
        on_ui_thread = w.dialog()->thread() == QThread::currentThread() && QThread::currentThread() == qApp->thread();
        qobject_cast<QMessageBox *>(w.dialog())->button(QMessageBox::No)->click();
      }});
  EXPECT_TRUE(on_ui_thread);
  EXPECT_EQ(answer, kIdNo);
}

TEST(MessageBoxScript, RecordsEveryBoxAndAnswersFromTheScriptThenWithTheDefault) {
  MessageBoxScript script({kIdNo, kIdCancel});
  EXPECT_EQ(message_box(QStringLiteral("first"), QStringLiteral("A"), kMbYesNo), kIdNo);
  EXPECT_EQ(message_box(QStringLiteral("second"), QStringLiteral("B"), kMbOkCancel), kIdCancel);
  // The two scripted answers are used up, so the default counts: No here because of kMbDefButton2,
  // Ok for the next box.
  EXPECT_EQ(message_box(QStringLiteral("third"), QStringLiteral("C"), kMbYesNo | kMbDefButton2), kIdNo);
  EXPECT_EQ(message_box(QStringLiteral("fourth"), QStringLiteral("D"), kMbOkCancel), kIdOk);
  {
    // The inner script takes both the answer and the record; its box does not appear in the outer
    // one.
    MessageBoxScript inner({kIdRetry});
    EXPECT_EQ(message_box(QStringLiteral("inner"), QStringLiteral("E"), kMbRetryCancel), kIdRetry);
    EXPECT_EQ(inner.boxes().size(), 1u);
  }
  script.add({kIdYes});
  EXPECT_EQ(message_box(QStringLiteral("\u65e5\u672c"), QStringLiteral("F"), kMbYesNo | kMbIconQuestion), kIdYes);
  std::vector<MessageBoxScript::Box> boxes = script.boxes();
  // Four boxes before the inner script and one after it, so boxes[4] is the one answered by the
  // added kIdYes.
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].text, "first");
  EXPECT_EQ(boxes[0].caption, "A");
  EXPECT_EQ(boxes[0].type, kMbYesNo);
  EXPECT_EQ(boxes[3].text, "fourth");
  // Boxes are recorded as UTF-8: the two characters become three bytes each.
  EXPECT_EQ(boxes[4].text, "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(boxes[4].type, kMbYesNo | kMbIconQuestion);
}

TEST(MessageBoxScript, TheEngineFormTakesTextInTheLocalesCharacterSet) {
  MessageBoxScript script;
  EXPECT_EQ(message_box_callback(nullptr, "plain", "Error", kMbOk), kIdOk);
  // Copied into a string, as a later setlocale may overwrite the text the returned pointer refers
  // to.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "ja_JP.SJIS"), nullptr) << "the Shift_JIS locale (scripts/setup.sh makes it)";
  message_box_callback(nullptr, "\x93\xFA\x96\x7B\x5C", "\x83\x47\x83\x89\x81\x5B", kMbOk);  // "日本\", "エラー"
  // The locale belongs to the whole process, so it is put back before the checks, where a failed
  // ASSERT would return early.
  std::setlocale(LC_ALL, saved.c_str());
  std::vector<MessageBoxScript::Box> boxes = script.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "plain");
  EXPECT_EQ(boxes[1].text, "\xE6\x97\xA5\xE6\x9C\xAC\\");
  EXPECT_EQ(boxes[1].caption, "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC");
}

}  // namespace

namespace {

// A start that finds no private folder for its lock says so in an error
// box naming the program and what to do, and ends with 1.  With
// ZK_START_SCREENSHOT_DIR naming a folder the box is saved there as
// start-refused.png.
TEST(StartRefusal, TheBoxNamesTheProgramAndWhatToDo) {
  int exit_code = 0;
  zk::test::ModalRun run = zk::test::run_modal(
      [&] {
        int argc = 0;
        exit_code = zk::app::refuse_start("Corvella", argc, nullptr);
        return 0;
      },
      {[&](zk::test::ModalWindow &w) {
        auto *box = qobject_cast<QMessageBox *>(w.dialog());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
        // Only the opening sentences and the variable's name are fixed; the wording between and
        // after them may change.
        EXPECT_TRUE(box->text().startsWith(QStringLiteral("Corvella を起動できません。ロックを置く非公開のフォルダーがありません。")))
            << box->text().toStdString();
        EXPECT_NE(box->text().indexOf(QStringLiteral("XDG_RUNTIME_DIR")), -1);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // Unset and empty both mean no picture. It has to be taken before the click closes the
        // box, and a folder that does not exist fails the test, since save() does not create it.
        if (const char *dir = std::getenv("ZK_START_SCREENSHOT_DIR"); dir && *dir)
          EXPECT_TRUE(box->grab().save(QString::fromUtf8(dir) + QStringLiteral("/start-refused.png")));
        box->button(QMessageBox::Ok)->click();
      }});
  (void)run;
  EXPECT_EQ(exit_code, 1);
}

}  // namespace

// Widgets need a QApplication, so the program starts through the Qt helper instead of the stock
// gtest main.
int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
