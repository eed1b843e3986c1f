#include "desktop/support/recording_dispatch.hpp"

#include <vector>

namespace kavelo::test {

struct RecordingDispatch::Messages {
  std::vector<app::Message> list;
};

RecordingDispatch::RecordingDispatch() : messages_(std::make_unique<Messages>()) {}
RecordingDispatch::~RecordingDispatch() = default;

desktop::Dispatch RecordingDispatch::dispatch() {
  return [messages = messages_.get()](app::Message&& message) { messages->list.push_back(std::move(message)); };
}

std::size_t RecordingDispatch::size() const { return messages_->list.size(); }
const app::Message& RecordingDispatch::at(std::size_t index) const { return messages_->list.at(index); }

}  // namespace kavelo::test
