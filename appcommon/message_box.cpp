// The programs' message box and its redirection.
#include "appcommon/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

namespace zk::app {
namespace {

// Each box goes to the first taker: the newest script, the environment's answer list, standard
// error when there is no QApplication, else a real QMessageBox. Default answers and real boxes
// share one mapping from type bits to buttons, so they agree on what the default is. A worker's
// request stays on its own stack while g_queue holds a pointer to it; g_queue_mutex guards the
// queue and the requests in it. g_mutex guards the chain of scripts.
std::mutex g_mutex;
MessageBoxScript *g_script = nullptr;

// A box asked for on a worker, waiting for the user-interface thread.
struct BoxRequest {
  QString text, details, caption;
  unsigned type = 0;
  int answer = 0;
  bool done = false;
};
std::mutex g_queue_mutex;
// Shared by all waiting workers, so it is signalled with notify_all and each checks its own
// request.
std::condition_variable g_queue_done;
std::deque<BoxRequest *> g_queue;

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int answer;
};

// The order matters: default_index counts along this list and escape_answer may take its last
// entry. It is never empty, as an unknown value gives OK alone.
std::vector<ButtonSpec> buttons_of(unsigned type) {
  switch (type & 0xFu) {
    case kMbOkCancel: return {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
    case kMbAbortRetryIgnore:
      return {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, kIdRetry}, {QMessageBox::Ignore, kIdIgnore}};
    case kMbYesNoCancel:
      return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
    case kMbYesNo: return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
    case kMbRetryCancel: return {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}};
    default: return {{QMessageBox::Ok, kIdOk}};
  }
}

std::size_t default_index(unsigned type, std::size_t count) {
  // Bits 8 to 11 hold the index. For Yes/No, 0x104 gives 1, the No button; 0x204 gives 2, which is
  // past the end and falls back to 0, Yes.
  std::size_t index = (type >> 8) & 0xFu;
  return index < count ? index : 0;
}

// What a title bar takes besides its caption: the icon and three buttons
// of the common window managers, with some margin.
constexpr int kTitleBarRoom = 160;

int escape_answer(unsigned type) {
  std::vector<ButtonSpec> buttons = buttons_of(type);
  for (const ButtonSpec &b : buttons)
    if (b.answer == kIdCancel) return kIdCancel;
  // Without a Cancel button the last one stands in: No for Yes/No, Ignore for Abort/Retry/Ignore.
  return buttons.back().answer;
}

// The window a box belongs to: the modal dialog open, else the active
// window, else the program's own window that is shown.  Under Wayland a
// program that does not have the keyboard (a second start's command
// arrives while the user works elsewhere) has no active window, and a box
// without a parent is placed by the compositor anywhere.
QWidget *owner_window() {
  if (QWidget *modal = QApplication::activeModalWidget()) return modal;
  if (QWidget *active = QApplication::activeWindow()) return active;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowType() == Qt::Window && !top->isMinimized()) return top;
  return nullptr;
}

int show(const QString &text, const QString &details, const QString &caption, unsigned type) {
  // Over the window the user works in, centred on it (Qt centres a box on
  // its parent).
  QMessageBox box(owner_window());
  box.setWindowTitle(caption);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  if (!details.isEmpty()) box.setDetailedText(details);  // always plain text
  switch (type & 0xF0u) {
    case kMbIconError: box.setIcon(QMessageBox::Critical); break;
    case kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case kMbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  std::vector<ButtonSpec> buttons = buttons_of(type);
  std::vector<QPushButton *> pushed;
  int escape = escape_answer(type);
  for (const ButtonSpec &b : buttons) {
    QPushButton *button = box.addButton(b.button);
    pushed.push_back(button);
    if (b.answer == escape) box.setEscapeButton(button);
  }
  box.setDefaultButton(pushed[default_index(type, pushed.size())]);
  // Wide enough for the whole caption beside the title bar's icon and
  // buttons: a strut across the box's grid (the
  // grid is built anew by the icon and the buttons, so it goes in last).
  if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
    const QFont title = QApplication::font("QMdiSubWindowTitleBar");
    const int width = QFontMetrics(title).horizontalAdvance(caption) + kTitleBarRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  box.exec();
  QAbstractButton *clicked = box.clickedButton();
  for (std::size_t i = 0; i < pushed.size(); ++i)
    if (pushed[i] == clicked) return buttons[i].answer;
  return escape;
}

// The answers of ZK_MESSAGE_BOX_ANSWERS, or false when it is not set.
bool environment_answer(const QString &text, const QString &caption, unsigned type, int &answer) {
  static std::mutex mutex;
  // The position is shared by the whole process, so boxes from different threads draw from one
  // list.
  static std::size_t next = 0;
  const char *list = std::getenv("ZK_MESSAGE_BOX_ANSWERS");
  if (!list) return false;
  std::lock_guard<std::mutex> lock(mutex);
  std::fprintf(stderr, "[%s] %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
  std::fflush(stderr);
  std::vector<int> answers;
  // The list is parsed anew for each box and ends at the first item that is no number: "6,x,2"
  // yields just 6, and the second box gets its default.
  for (const char *p = list; *p;) {
    char *end = nullptr;
    long value = std::strtol(p, &end, 10);
    if (end == p) break;
    answers.push_back(static_cast<int>(value));
    p = *end == ',' ? end + 1 : end;
  }
  answer = next < answers.size() ? answers[next++] : default_answer(type);
  return true;
}

// text in the locale's character set as a QString (UTF-8 in a UTF-8 or
// plain ASCII locale; bytes that do not convert make it Latin-1).
QString from_locale(const char *text) {
  if (!text) return {};
  const char *codeset = nl_langinfo(CODESET);
  if (!codeset || !strcasecmp(codeset, "UTF-8") || !strcasecmp(codeset, "UTF8") ||
      !strcasecmp(codeset, "ANSI_X3.4-1968") || !strcasecmp(codeset, "ASCII"))
    return QString::fromUtf8(text);
  // Shift_JIS text is Windows' code page 932: 0x5C is the backslash, not the yen sign.
  if (!strcasecmp(codeset, "SHIFT_JIS") || !strcasecmp(codeset, "SJIS") || !strcasecmp(codeset, "SHIFT-JIS"))
    codeset = "CP932";
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(text);
  // iconv does not grow its output. A UTF-8 character takes at most four bytes, so four per input
  // byte leave enough room.
  std::string in(text), out(in.size() * 4 + 4, '\0');
  char *src = in.data(), *dst = out.data();
  size_t left = in.size(), room = out.size();
  // A result of 0 or more is success; iconv has lowered room by what it wrote, which gives the
  // length below.
  size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return QString::fromLatin1(text);
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size() - room));
}

// Shows the waiting boxes one after the other, on the user-interface thread.
void serve_queue() {
  std::unique_lock<std::mutex> lock(g_queue_mutex);
  while (!g_queue.empty()) {
    BoxRequest *request = g_queue.front();
    g_queue.pop_front();
    QString text = request->text, details = request->details, caption = request->caption;
    unsigned type = request->type;
    lock.unlock();
    int answer = show(text, details, caption, type);
    lock.lock();
    request->answer = answer;
    request->done = true;
    g_queue_done.notify_all();
  }
}

}  // namespace

int default_answer(unsigned type) {
  std::vector<ButtonSpec> buttons = buttons_of(type);
  return buttons[default_index(type, buttons.size())].answer;
}

int message_box(const QString &text, const QString &caption, unsigned type) {
  return message_box(text, QString(), caption, type);
}

int message_box(const QString &text, const QString &details, const QString &caption, unsigned type) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_script) return g_script->answer(text, caption, type, details);
  }
  int answer = 0;
  if (environment_answer(text, caption, type, answer)) return answer;
  QCoreApplication *app = QCoreApplication::instance();
  if (!qobject_cast<QApplication *>(app)) {
    std::fprintf(stderr, "[%s] %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    std::fflush(stderr);
    return default_answer(type);
  }
  if (QThread::currentThread() == app->thread()) return show(text, details, caption, type);
  // The request waits in a queue of ours under a mutex, and the worker
  // waits for its answer; the call posted to the user-interface thread
  // carries no data, so nothing crosses the threads outside that mutex.
  BoxRequest request{text, details, caption, type};
  std::unique_lock<std::mutex> lock(g_queue_mutex);
  g_queue.push_back(&request);
  QMetaObject::invokeMethod(app, [] { serve_queue(); }, Qt::QueuedConnection);
  g_queue_done.wait(lock, [&request] { return request.done; });
  return request.answer;
}

int message_box_callback(void *, const char *text, const char *caption, unsigned type) {
  return message_box(from_locale(text), from_locale(caption), type);
}

int message_box_details_callback(void *, const char *text, const char *details, const char *caption,
                                 unsigned type) {
  return message_box(from_locale(text), from_locale(details), from_locale(caption), type);
}

MessageBoxScript::MessageBoxScript(std::vector<int> answers) : answers_(std::move(answers)) {
  std::lock_guard<std::mutex> lock(g_mutex);
  outer_ = g_script;
  g_script = this;
}

MessageBoxScript::~MessageBoxScript() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // This restores the script that was current at construction, so nested scripts must end in
  // reverse order.
  g_script = outer_;
}

std::vector<MessageBoxScript::Box> MessageBoxScript::boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

void MessageBoxScript::add(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

int MessageBoxScript::answer(const QString &text, const QString &caption, unsigned type, const QString &details) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.push_back({caption.toStdString(), text.toStdString(), type, details.toStdString()});
  return next_ < answers_.size() ? answers_[next_++] : default_answer(type);
}

}  // namespace zk::app
