#pragma once

#include <functional>

#include "kavelo/app/update/task.hpp"

namespace kavelo::desktop {

class MainWindow;

// Carries out the dispatcher's toolkit operations on the main window, on the main thread. An operation
// that answers hands its message to `answers`, which queues it for the next batch:
//   - a clipboard write answers with the frame tick;
//   - a clipboard read answers with the message its request builds, holding the text, or none when the
//     clipboard holds no text;
//   - focus by widget name, next and previous, window move and maximise/restore answer nothing.
class QtToolkit {
 public:
  using Answers = std::function<void(app::MessagePtr)>;

  QtToolkit(MainWindow& window, Answers answers) : window_(window), answers_(std::move(answers)) {}

  void run(app::ToolkitOp&& op);

 private:
  MainWindow& window_;
  Answers answers_;
};

}  // namespace kavelo::desktop
