#pragma once

#include <optional>
#include <string>

#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/update/task.hpp"
#include "quillmere/utils/env.hpp"

// Start-up of the application, in two halves:
//   - `boot_step`, a function of the environment and the settings files: the first `AppState`, the first
//     background job, and what the board host needs before any board is built;
//   - `boot`, the run order, written against `BootRunner`, which the window layer implements with the
//     toolkit (event loop, runtime, subscription, window).
namespace kavelo::app {

// The service address and token the board host loads boards with (`set_board_api_auth`).
struct BoardApiAuth {
  std::string api_base;
  std::string token;
  friend bool operator==(const BoardApiAuth&, const BoardApiAuth&) = default;
};

struct BootStep {
  AppState state;
  // The token check with a stored token; else the sign-in from QUILLMERE_EMAIL and QUILLMERE_PASSWORD
  // when both are set; else none.
  Task first_task;
  // The board id of the active tab (`set_active_board`); none for the home tab.
  std::optional<std::string> active_board_id;
  // Present exactly when a token was stored (`set_board_api_auth`).
  std::optional<BoardApiAuth> board_api_auth;
};

// Every start value that does not come from the environment or a file: the tool presets, the home tab
// alone, signed out, and the rest of the boot table.
AppState initial_app_state();

// Reads session.json, prefs.json and auth.token, and writes session.json back at once in its normalised
// form (the active index limited to the tabs, the environment tab added).
BootStep boot_step(const quillmere::utils::EnvLookup& env);

// What the window layer supplies to `boot`. Each step is called once, in the order below, on the main
// thread.
class BootRunner {
 public:
  virtual ~BootRunner() = default;
  // The window system's event loop; refused off the main thread.
  virtual Done create_event_loop() = 0;
  // The asynchronous runtime: multi-threaded, I/O and timers, the default worker count.
  virtual Done create_runtime() = 0;
  // The board host's shared settings, written before any board is built.
  virtual void set_active_board(std::optional<std::string> board_id) = 0;
  virtual void set_board_api_auth(BoardApiAuth auth) = 0;
  // The first job on the runtime; its message reaches the loop once the loop runs.
  virtual void spawn(Task&& first_task) = 0;
  // The subscription, built from the first state.
  virtual void start_subscription(const AppState& state) = 0;
  virtual void open_window() = 0;
  // Runs until the window is closed. The state lives in `boot` for the whole loop; the loop changes it
  // only through the dispatcher.
  virtual Done run_message_loop(AppState& state) = 0;
};

// The run: event loop, runtime, boot step, first task, subscription, window, loop. A failure of the event
// loop, the runtime or the loop ends the run with its text; the steps after a failure are not called.
Done boot(BootRunner& runner, const quillmere::utils::EnvLookup& env);

}  // namespace kavelo::app
