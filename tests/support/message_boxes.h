// Records the engine's message boxes (zelkorw_set_message_box) and answers
// them, so a test can see what was reported and nothing reaches the
// terminal.
#ifndef ZK_TESTS_SUPPORT_MESSAGE_BOXES_H
#define ZK_TESTS_SUPPORT_MESSAGE_BOXES_H

#include <cstddef>
#include <string>
#include <vector>

namespace zk::test {

// While it lives, every message box of the engine, from any thread, is
// recorded here and answered with answer (ZK_IDOK, ZK_IDYES, ZK_IDNO,
// ZK_IDCANCEL).  The trace is re-armed at both ends.  Recorders nest: the
// newest one records, and when it ends the one before it records again
// (after the last, the engine's default box is back).
class MessageBoxes {
 public:
  explicit MessageBoxes(int answer = 1 /* ZK_IDOK */);
  ~MessageBoxes();
  MessageBoxes(const MessageBoxes &) = delete;
  MessageBoxes &operator=(const MessageBoxes &) = delete;

  struct Box {
    std::string caption, text;
    unsigned type;
    std::string details;  // a box with detailed text (the error trace's positions)
  };
  // The boxes shown so far, in order.
  std::vector<Box> boxes() const;
  // Their texts alone.
  std::vector<std::string> texts() const;
  size_t count() const;
  // The answer for the boxes from now on.
  void answer(int answer);

 private:
  static int record(void *, const char *text, const char *caption, unsigned type);
  static int record_details(void *, const char *text, const char *details, const char *caption, unsigned type);
  int answer_;
  std::vector<Box> boxes_;
  MessageBoxes *outer_;
};

}  // namespace zk::test

#endif
