#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kavelo/app/boot/boot.hpp"
#include "kavelo/app/state/records.hpp"

namespace kavelo::desktop {

class MainWindow;

// What `main` settles before the toolkit starts.
struct WindowSettings {
  app::Size size;
};

// The toolkit side of `boot`: the application object, the background pool whose jobs post their
// messages to the main thread, the subscription (frame tick and window input) and the main window.
//
// Messages from every source (jobs, the frame tick, window input, toolkit answers) wait in one queue; a
// queued call on the main thread hands all that are pending to the dispatcher, starts their tasks, then
// shows the state and re-evaluates the frame tick once for the whole batch.
class QtBootRunner final : public app::BootRunner {
 public:
  // `program` is the process's argv[0]; the rest of the command line is not read.
  QtBootRunner(std::string program, WindowSettings settings);
  ~QtBootRunner() override;
  QtBootRunner(const QtBootRunner&) = delete;
  QtBootRunner& operator=(const QtBootRunner&) = delete;

  app::Done create_event_loop() override;
  app::Done create_runtime() override;
  void set_active_board(std::optional<std::string> board_id) override;
  void set_board_api_auth(app::BoardApiAuth auth) override;
  void spawn(app::Task&& first_task) override;
  void start_subscription(const app::AppState& state) override;
  void open_window() override;
  app::Done run_message_loop(app::AppState& state) override;

  // The window once `open_window` has run; for tests.
  MainWindow* window() const;
  // The service credentials the board host is to load boards with, as boot handed them over.
  const std::optional<app::BoardApiAuth>& board_api_auth() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavelo::desktop
