/*
 * Registers the object as the engine's message-box handler while it lives, stores each box's text
 * and answers OK.
 */
#include "support/trace_boxes.h"

#include "zelkorw.h"

namespace zk::test {

TraceBoxes::TraceBoxes() {
  zelkorw_set_message_box(&TraceBoxes::record, this);
  ResetDebugError();
}

TraceBoxes::~TraceBoxes() {
  ResetDebugError();
  zelkorw_set_message_box(nullptr, nullptr);
}

std::vector<std::string> TraceBoxes::texts() const {
  // The same lock guards record, so texts can be read while another thread reports; the caller
  // gets a copy.
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

size_t TraceBoxes::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_.size();
}

int TraceBoxes::record(void *self, const char *text, const char *, unsigned) {
  auto *boxes = static_cast<TraceBoxes *>(self);
  std::lock_guard<std::mutex> lock(boxes->mutex_);
  boxes->texts_.emplace_back(text ? text : "");
  return ZK_IDOK;
}

}  // namespace zk::test
