// Driving the progress window "Processing" from inside its modal loop.
#ifndef ZK_TESTS_SUPPORT_PROGRESS_WINDOW_H
#define ZK_TESTS_SUPPORT_PROGRESS_WINDOW_H

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace zk::test {

// Processes events until done() holds; false when limit passed first.
inline bool wait_until(const std::function<bool()> &done,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Edit 1000 seen through its properties ("plainText", "readOnly"),
// whatever widget shows it.
struct EditControl {
  QWidget *widget = nullptr;
  const EditControl *operator->() const { return this; }
  QString toPlainText() const { return widget->property("plainText").toString(); }
  bool isReadOnly() const { return widget->property("readOnly").toBool(); }
  Qt::ScrollBarPolicy verticalScrollBarPolicy() const {
    auto *area = qobject_cast<QAbstractScrollArea *>(widget);
    return area ? area->verticalScrollBarPolicy() : Qt::ScrollBarAsNeeded;
  }
};

// The window's controls by their object names.
struct ProgressWindow {
  QPointer<QDialog> dialog;
  EditControl edit() const { return {dialog->findChild<QWidget *>("edit1000")}; }
  QPushButton *ok() const { return dialog->findChild<QPushButton *>("ok"); }
  QPushButton *cancel() const { return dialog->findChild<QPushButton *>("cancel"); }
  std::string text() const { return edit()->toPlainText().toStdString(); }
  bool contains(const std::string &s) const { return text().find(s) != std::string::npos; }
  bool shown() const { return dialog && dialog->isVisible(); }
  bool ok_enabled() const { return ok()->isEnabled(); }
  bool cancel_enabled() const { return cancel()->isEnabled(); }
  // The worker is done: OK enabled, Cancel disabled.
  bool done() const { return ok_enabled() && !cancel_enabled(); }
  void click_ok() const { QTest::mouseClick(ok(), Qt::LeftButton); }
  void click_cancel() const { QTest::mouseClick(cancel(), Qt::LeftButton); }
  // The close box: the window's close request.
  void close_box() const { dialog->close(); }
};

}  // namespace zk::test

#endif
