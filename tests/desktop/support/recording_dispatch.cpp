#include "desktop/support/recording_dispatch.hpp"

#include <vector>

#include "kavelo/app/update/task.hpp"

namespace kavelo::test {

// Boxed, so that this file never moves or destroys the variant itself (costly to compile).
struct RecordingDispatch::Messages {
  std::vector<app::MessagePtr> list;
};

RecordingDispatch::RecordingDispatch() : messages_(std::make_unique<Messages>()) {}
RecordingDispatch::~RecordingDispatch() = default;

desktop::Dispatch RecordingDispatch::dispatch() {
  return [messages = messages_.get()](app::MessagePtr message) { messages->list.push_back(std::move(message)); };
}

std::size_t RecordingDispatch::size() const { return messages_->list.size(); }
const app::Message& RecordingDispatch::at(std::size_t index) const { return *messages_->list.at(index); }

}  // namespace kavelo::test
