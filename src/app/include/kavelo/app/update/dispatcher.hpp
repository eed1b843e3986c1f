#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/update/task.hpp"
#include "kavelo/app/update/url_opener.hpp"

namespace quillmere::utils {
class Clock;
}

namespace kavelo::app {

class FileDialogs;

// Calls `f` with the active board when there is one and it is registered; otherwise does nothing.
// `f` must not reach `with_active_board` again.
void with_active_board(UiThreadSlots& slots, const std::function<void(BoardInstance&)>& f);

// The one place the application state changes. Runs on the UI thread, one message at a time.
class Dispatcher {
 public:
  Dispatcher(const quillmere::utils::Clock& clock, FileDialogs& dialogs) : clock_(clock), dialogs_(dialogs) {}

  Task update(AppState& state, Message&& message);

  // How jobs open the browser; without one, opening reports a failure and the job goes on.
  void set_url_opener(UrlOpener open_url) { open_url_ = std::move(open_url); }

  UiThreadSlots& slots() { return slots_; }
  const UiThreadSlots& slots() const { return slots_; }

 private:
  const quillmere::utils::Clock& clock_;
  FileDialogs& dialogs_;
  UrlOpener open_url_;
  UiThreadSlots slots_;
};

}  // namespace kavelo::app
