#include "support/message_boxes.h"

#include <mutex>

#include "zelkorw.h"

namespace zk::test {
namespace {

// The recorder boxes go to (the newest alive), and the lock that guards
// it and every recorder's list: boxes come from worker threads too.
std::mutex g_mutex;
MessageBoxes *g_current = nullptr;

}  // namespace

MessageBoxes::MessageBoxes(int answer) : answer_(answer) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    outer_ = g_current;
    g_current = this;
  }
  zelkorw_set_message_box(&MessageBoxes::record, nullptr);
  zelkorw_set_message_box_details(&MessageBoxes::record_details, nullptr);
  ResetDebugError();
}

MessageBoxes::~MessageBoxes() {
  ResetDebugError();
  bool last;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Recorders end in the reverse order of their start.
    g_current = outer_;
    last = g_current == nullptr;
  }
  if (last) {
    zelkorw_set_message_box(nullptr, nullptr);
    zelkorw_set_message_box_details(nullptr, nullptr);
  }
}

std::vector<MessageBoxes::Box> MessageBoxes::boxes() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return boxes_;
}

std::vector<std::string> MessageBoxes::texts() const {
  std::vector<std::string> texts;
  for (const Box &box : boxes()) texts.push_back(box.text);
  return texts;
}

size_t MessageBoxes::count() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return boxes_.size();
}

void MessageBoxes::answer(int answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  answer_ = answer;
}

int MessageBoxes::record(void *context, const char *text, const char *caption, unsigned type) {
  return record_details(context, text, nullptr, caption, type);
}

int MessageBoxes::record_details(void *, const char *text, const char *details, const char *caption,
                                 unsigned type) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A box after the last recorder ended (a worker still running) is
  // answered as the default box answers it.
  if (!g_current) return ZK_IDOK;
  g_current->boxes_.push_back(Box{caption ? caption : "", text ? text : "", type, details ? details : ""});
  return g_current->answer_;
}

}  // namespace zk::test
