// The programs' message box: text, caption, buttons and icon given as the
// MB_* flags, shown as a real QMessageBox with plain text, answered with
// the ID* number of the button pressed.
//
//   zk::app::message_box(u"Please close Corvella."_qs, u"ERROR"_qs, zk::app::kMbOk);
//   zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);  // the engine's boxes too
//   zelkorw_set_message_box_details(&zk::app::message_box_details_callback, nullptr);
//
// Redirection, for tests: while a MessageBoxScript lives, no box is shown;
// each is recorded and answered from the script.  A program started with
// the environment variable ZK_MESSAGE_BOX_ANSWERS set (to a comma-separated
// list of ID* numbers, or empty) shows no box either: it writes
// "[caption] text" and a line end to standard error and answers with the
// next number of the list, or with the box's default button once the list
// is used up.
#ifndef ZK_APPCOMMON_MESSAGE_BOX_H
#define ZK_APPCOMMON_MESSAGE_BOX_H

#include <QString>

#include <mutex>
#include <string>
#include <vector>

namespace zk::app {

// Buttons, icons and default button, with the numbers of the MB_* flags.
inline constexpr unsigned kMbOk = 0x0, kMbOkCancel = 0x1, kMbAbortRetryIgnore = 0x2, kMbYesNoCancel = 0x3,
                          kMbYesNo = 0x4, kMbRetryCancel = 0x5;
inline constexpr unsigned kMbIconError = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30,
                          kMbIconInformation = 0x40;
inline constexpr unsigned kMbDefButton2 = 0x100, kMbDefButton3 = 0x200;
// Answers, with the numbers of the ID* values.
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7;

// Shows the box (from any thread: a box asked for off the user-interface
// thread is shown by that thread while the caller waits) and returns the
// answer.  Closing the box answers Cancel where it has one, OK for a box
// with OK alone, else the last button.  Without an application object the
// box is written to standard error and answered with its default button.
int message_box(const QString &text, const QString &caption, unsigned type);
// The same with a detailed text, which the box shows on request (the
// error trace's positions, for instance); empty details: none.
int message_box(const QString &text, const QString &details, const QString &caption, unsigned type);

// The same with text and caption in the locale's character set (the
// engine's text); the form of the engine's message-box function.
int message_box_callback(void *context, const char *text, const char *caption, unsigned type);
// The form of the engine's boxes with detailed text.
int message_box_details_callback(void *context, const char *text, const char *details, const char *caption,
                                 unsigned type);

// The answer of the box's default button (MB_DEFBUTTON1 to 3 of its buttons).
int default_answer(unsigned type);

// While it lives every box is recorded, not shown, and answered with the
// next of answers; once they are used up, with the default button.
// Scripts nest: the newest one answers.
class MessageBoxScript {
 public:
  explicit MessageBoxScript(std::vector<int> answers = {});
  ~MessageBoxScript();
  MessageBoxScript(const MessageBoxScript &) = delete;
  MessageBoxScript &operator=(const MessageBoxScript &) = delete;

  struct Box {
    std::string caption, text;  // UTF-8
    unsigned type = 0;
    std::string details;        // UTF-8, empty when the box has none
  };
  // The boxes asked for so far, in order.
  std::vector<Box> boxes() const;
  // Adds answers at the end of the script.
  void add(std::vector<int> answers);

  // Records one box and returns its answer (used by message_box).
  int answer(const QString &text, const QString &caption, unsigned type, const QString &details = {});

 private:
  mutable std::mutex mutex_;
  std::vector<int> answers_;
  std::size_t next_ = 0;
  std::vector<Box> boxes_;
  MessageBoxScript *outer_ = nullptr;
};

}  // namespace zk::app

#endif
