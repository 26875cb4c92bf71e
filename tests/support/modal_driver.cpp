#include "support/modal_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <optional>
#include <thread>

namespace zk::test {
namespace {

using Clock = std::chrono::steady_clock;

// How often the runner looks for a new modal window.
constexpr std::chrono::milliseconds kPoll{1};
// The longest text of one control a failure message shows (its end).
constexpr qsizetype kDescribedText = 2000;

// One round of the wait loops: the window's events, then a short sleep.
void spin() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The text a control shows; nothing for a control that shows none.
std::optional<QString> text_of(const QWidget *widget) {
  if (auto *combo = qobject_cast<const QComboBox *>(widget)) return combo->currentText();
  if (auto *edit = qobject_cast<const QLineEdit *>(widget)) return edit->text();
  if (auto *label = qobject_cast<const QLabel *>(widget)) return label->text();
  if (auto *button = qobject_cast<const QAbstractButton *>(widget)) return button->text();
  // Plain and rich text edits, and any view that keeps their property.
  QVariant plain = widget->property("plainText");
  if (plain.isValid()) return plain.toString();
  QVariant text = widget->property("text");
  if (text.isValid()) return text.toString();
  return std::nullopt;
}

std::string utf8(const QString &s) { return s.toUtf8().toStdString(); }

// Where a user clicks a button: a check box or radio button on its box
// and label (the rest of its row takes no click), another in its middle.
QPoint click_point(const QAbstractButton *button) {
  QStyle::SubElement clickable;
  if (qobject_cast<const QCheckBox *>(button))
    clickable = QStyle::SE_CheckBoxClickRect;
  else if (qobject_cast<const QRadioButton *>(button))
    clickable = QStyle::SE_RadioButtonClickRect;
  else
    return button->rect().center();
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  return button->style()->subElementRect(clickable, &option, button).center();
}

void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, click_point(button)); }

}  // namespace

// ---- the window ----------------------------------------------------------

ModalWindow::ModalWindow(QDialog *dialog) : dialog_(dialog) {}

QDialog *ModalWindow::dialog() const { return dialog_.data(); }

bool ModalWindow::shown() const { return dialog_ && dialog_->isVisible(); }

std::string ModalWindow::title() const { return dialog_ ? utf8(dialog_->windowTitle()) : std::string(); }

std::string ModalWindow::name() const { return dialog_ ? utf8(dialog_->objectName()) : std::string(); }

QWidget *ModalWindow::control(const std::string &name) const {
  if (!dialog_) {
    ADD_FAILURE() << "control " << name << ": the window is gone";
    return nullptr;
  }
  QWidget *widget = dialog_->findChild<QWidget *>(QString::fromStdString(name));
  if (!widget) ADD_FAILURE() << "no control " << name << " in\n" << describe();
  return widget;
}

std::string ModalWindow::class_of(const QObject *object) { return object->metaObject()->className(); }

bool ModalWindow::has(const std::string &name) const {
  return dialog_ && dialog_->findChild<QWidget *>(QString::fromStdString(name)) != nullptr;
}

std::string ModalWindow::text(const std::string &name) const {
  QWidget *widget = control(name);
  if (!widget) return std::string();
  std::optional<QString> text = text_of(widget);
  if (!text) {
    ADD_FAILURE() << "control " << name << " (" << class_of(widget) << ") shows no text";
    return std::string();
  }
  return utf8(*text);
}

bool ModalWindow::contains(const std::string &name, const std::string &part) const {
  return text(name).find(part) != std::string::npos;
}

bool ModalWindow::enabled(const std::string &name) const {
  QWidget *widget = control(name);
  return widget && widget->isEnabled();
}

void ModalWindow::type(const std::string &name, const std::string &text) const {
  QWidget *widget = control(name);
  if (!widget) return;
  // An editable combo box takes the keys in its line edit.
  if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit()) widget = combo->lineEdit();
  widget->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(widget, Qt::Key_Delete);
  const QString keys = QString::fromStdString(text);
  for (qsizetype i = 0; i < keys.size(); ++i) {
    if (keys[i] == u'\n') {
      QTest::keyClick(widget, Qt::Key_Return);
      continue;
    }
    // One key per character: a pair of surrogates is one character.
    qsizetype length = keys[i].isHighSurrogate() && i + 1 < keys.size() && keys[i + 1].isLowSurrogate() ? 2 : 1;
    QString character = keys.mid(i, length);
    Qt::Key code = character[0].unicode() < 0x80 ? QTest::asciiToKey(static_cast<char>(character[0].unicode()))
                                                  : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, widget, code, character, Qt::NoModifier);
    i += length - 1;
  }
}

void ModalWindow::check(const std::string &name, bool on) const {
  auto *button = find<QAbstractButton>(name);
  if (!button) return;
  if (!button->isCheckable()) {
    ADD_FAILURE() << "control " << name << " cannot be checked";
    return;
  }
  // A check box with three states takes up to two clicks.
  for (int clicks = 0; clicks < 3 && button->isChecked() != on; ++clicks) click(button);
  if (button->isChecked() != on)
    ADD_FAILURE() << "control " << name << " stays " << (on ? "unchecked" : "checked")
                  << (button->isEnabled() ? "" : " (disabled)");
}

void ModalWindow::choose(const std::string &name, int row) const {
  QWidget *widget = control(name);
  if (!widget) return;
  if (auto *combo = qobject_cast<QComboBox *>(widget)) {
    if (row < 0 || row >= combo->count()) {
      ADD_FAILURE() << "combo box " << name << " has no row " << row << " (" << combo->count() << " rows)";
      return;
    }
    // As from the keyboard: open the list, go to the row, Return.
    combo->setFocus(Qt::OtherFocusReason);
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    view->setCurrentIndex(view->model()->index(row, combo->modelColumn(), combo->rootModelIndex()));
    QTest::keyClick(view, Qt::Key_Return);
    if (view->isVisible()) combo->hidePopup();
    if (combo->currentIndex() != row)
      ADD_FAILURE() << "combo box " << name << " stays at row " << combo->currentIndex() << ", not " << row;
    return;
  }
  if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
    QModelIndex index = view->model() ? view->model()->index(row, 0, view->rootIndex()) : QModelIndex();
    if (!index.isValid()) {
      ADD_FAILURE() << "list " << name << " has no row " << row;
      return;
    }
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    if (view->currentIndex().row() != row)
      ADD_FAILURE() << "list " << name << " stays at row " << view->currentIndex().row() << ", not " << row;
    return;
  }
  ADD_FAILURE() << "control " << name << " (" << class_of(widget) << ") has no rows";
}

void ModalWindow::press(const std::string &name) const {
  if (auto *button = find<QAbstractButton>(name)) click(button);
}

void ModalWindow::key(int qt_key) const {
  if (!dialog_) {
    ADD_FAILURE() << "key " << qt_key << ": the window is gone";
    return;
  }
  QWidget *target = dialog_->focusWidget();
  QTest::keyClick(target ? target : dialog_.data(), static_cast<Qt::Key>(qt_key));
}

void ModalWindow::close_box() const {
  if (dialog_) dialog_->close();
}

bool ModalWindow::wait_for(const std::function<bool()> &cond, std::chrono::milliseconds limit) const {
  const auto end = Clock::now() + limit;
  while (!cond()) {
    if (Clock::now() > end) {
      ADD_FAILURE() << "waited " << limit.count() << " ms in vain; the window:\n" << describe();
      return false;
    }
    spin();
  }
  return true;
}

void ModalWindow::pause(std::chrono::milliseconds time) const {
  const auto end = Clock::now() + time;
  while (Clock::now() < end) spin();
}

std::string ModalWindow::log() const {
  QWidget *edit = control("edit1000");
  return edit ? utf8(edit->property("plainText").toString()) : std::string();
}

bool ModalWindow::done() const { return enabled("ok") && !enabled("cancel"); }

std::string ModalWindow::describe() const {
  if (!dialog_) return "(the window is gone)\n";
  std::string out = "\"" + title() + "\" (" + name() + (shown() ? ", shown" : ", hidden") + ")\n";
  for (const QWidget *widget : dialog_->findChildren<QWidget *>()) {
    const QString name = widget->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    std::optional<QString> text = text_of(widget);
    out += "  " + utf8(name) + " (" + class_of(widget) + (widget->isEnabled() ? "" : ", disabled") + ")";
    if (text && text->size() > kDescribedText) out += ": ..." + utf8(text->right(kDescribedText));
    else if (text) out += ": " + utf8(*text);
    out += "\n";
  }
  return out;
}

// ---- the runner ----------------------------------------------------------

namespace {

// Looks for each new modal window from inside the modal loops of the call
// and works it with the next step.  Each poll arms the next before it
// works a window, so a window opened while a step works another (in the
// step's own nested loop) is found too.
class Runner : public QObject {
 public:
  // Every window shown is also looked at right after its show, before
  // the worker it starts can end it (which may take less than a poll).
  // With each, steps holds one step, which works every window that comes.
  Runner(std::vector<Step> steps, ModalRun &run, bool each = false)
      : steps_(std::move(steps)), run_(run), each_(each) {
    qApp->installEventFilter(this);
  }
  ~Runner() override { qApp->removeEventFilter(this); }

  void arm() {
    QTimer::singleShot(kPoll, this, [this] {
      arm();
      look();
    });
  }

  // After the call: every step must have had its window.
  void finish() const {
    if (!each_ && next_ < steps_.size())
      ADD_FAILURE() << "window " << next_ + 1 << " of " << steps_.size() << " never appeared";
  }

 protected:
  // The text of a progress window at the moment it ends.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched))
      QMetaObject::invokeMethod(this, [this] { look(); }, Qt::QueuedConnection);
    if (event->type() == QEvent::Hide) {
      if (auto *dialog = qobject_cast<QDialog *>(watched)) {
        if (QWidget *edit = dialog->findChild<QWidget *>(QStringLiteral("edit1000")))
          run_.log = utf8(edit->property("plainText").toString());
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  struct Worked {
    QPointer<QDialog> dialog;
    bool ended;
  };

  bool in_hand(const QDialog *dialog) const {
    for (const Worked &w : worked_)
      if (w.dialog == dialog && !w.ended) return true;
    return false;
  }

  void look() {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || in_hand(dialog)) return;
    size_t index = worked_.size();
    worked_.push_back(Worked{dialog, false});
    dialog->installEventFilter(this);
    ModalWindow window(dialog);
    if (each_ && !steps_.empty()) next_ = 0;
    if (next_ < steps_.size()) {
      const Step &step = steps_[next_++];
      step(window);
      if (window.shown()) ADD_FAILURE() << "the step left the window open:\n" << window.describe();
    } else {
      ADD_FAILURE() << "a window no step was given for:\n" << window.describe();
    }
    end(window);
    worked_[index].ended = true;
  }

  // Ends a window left open: its close box, then (a window that refuses
  // to close would hold the call for ever) its rejection.
  static void end(ModalWindow &window) {
    if (!window.shown()) return;
    window.close_box();
    if (!window.shown()) return;
    ADD_FAILURE() << "the window refused its close box";
    window.dialog()->done(QDialog::Rejected);
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  std::vector<Worked> worked_;
  ModalRun &run_;
  bool each_ = false;
};

}  // namespace

ModalRun run_modal(const std::function<HRESULT()> &call, std::vector<Step> steps) {
  if (steps.empty()) steps.push_back(press_ok_when_done());
  ModalRun run;
  {
    Runner runner(std::move(steps), run);
    runner.arm();
    run.hr = call();
    runner.finish();
  }
  return run;
}

ModalRun run_modal_each(const std::function<HRESULT()> &call, Step each) {
  ModalRun run;
  {
    Runner runner({std::move(each)}, run, true);
    runner.arm();
    run.hr = call();
    runner.finish();
  }
  return run;
}

Step press_ok_when_done() {
  return [](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    w.press("ok");
  };
}

}  // namespace zk::test
