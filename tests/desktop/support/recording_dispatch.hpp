#pragma once

#include <cstddef>
#include <memory>

#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::test {

// A dispatch that keeps every message it is given, in order. The messages are held out of line so that a
// test file never copies or destroys the variant itself.
class RecordingDispatch {
 public:
  RecordingDispatch();
  ~RecordingDispatch();
  desktop::Dispatch dispatch();
  std::size_t size() const;
  const app::Message& at(std::size_t index) const;

 private:
  struct Messages;
  std::unique_ptr<Messages> messages_;
};

}  // namespace kavelo::test
