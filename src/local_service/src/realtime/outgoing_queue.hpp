#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "kavelo/local_service/records.hpp"

namespace kavelo::local_service {

// One frame waiting to be written. A broadcast is encoded once and its bytes are shared by the queue of
// every recipient, rather than copied per session.
struct OutgoingFrame {
  FrameKind kind = FrameKind::Text;
  std::shared_ptr<const std::string> data;
};

// A session's frames waiting to be written, bounded in bytes: a consumer that falls further behind than the
// limit is to be closed rather than hold the service's memory without end. A frame is always taken into an
// empty queue, whatever its size, so that one large answer can still go out.
class OutgoingQueue {
 public:
  explicit OutgoingQueue(std::size_t limit_bytes) : limit_(limit_bytes) {}

  // False, with nothing queued, when the frame would take the queue past its limit.
  bool push(OutgoingFrame frame) {
    const std::size_t size = frame.data ? frame.data->size() : 0;
    if (!frames_.empty() && bytes_ + size > limit_) return false;
    bytes_ += size;
    frames_.push_back(std::move(frame));
    return true;
  }

  bool empty() const { return frames_.empty(); }
  std::size_t bytes() const { return bytes_; }

  OutgoingFrame pop() {
    OutgoingFrame frame = std::move(frames_.front());
    frames_.pop_front();
    bytes_ -= frame.data ? frame.data->size() : 0;
    return frame;
  }

  void clear() {
    frames_.clear();
    bytes_ = 0;
  }

 private:
  std::deque<OutgoingFrame> frames_;
  std::size_t bytes_ = 0;
  std::size_t limit_;
};

}  // namespace kavelo::local_service
