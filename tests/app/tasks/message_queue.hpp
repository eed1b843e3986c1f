#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "kavelo/app/tasks/runner.hpp"

namespace kavelo::app::testing {

// The tests' sink: messages from pool threads, taken in arrival order.
class MessageQueue {
 public:
  MessageSink sink() {
    return [this](MessagePtr message) {
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
      arrived_.notify_all();
    };
  }

  // The next message; null when none arrives in time (a job that never answers).
  MessagePtr pop(std::chrono::milliseconds limit = std::chrono::seconds{10}) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [this] { return !messages_.empty(); })) return nullptr;
    MessagePtr message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<MessagePtr> messages_;
};

}  // namespace kavelo::app::testing
