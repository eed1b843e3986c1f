#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/shell/title_press.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "update/handlers.hpp"

// Window input that the toolkit carries out (keyboard focus cycling, the title bar's presses), the
// window's size and activation, and the boards page's view preferences. None calls the service.
namespace kavelo::app {

Task handle(HandlerContext&, msg::FocusNext&&) { return Task::toolkit(toolkit::FocusNext{}); }

Task handle(HandlerContext&, msg::FocusPrevious&&) { return Task::toolkit(toolkit::FocusPrevious{}); }

// A single press starts moving the window with the pointer; a double press maximises or restores it.
Task handle(HandlerContext& context, msg::TitleBarPressed&&) {
  const double now = static_cast<double>(context.clock.now_unix_ms());
  double& previous = context.state.session.last_title_press_ms;
  const bool double_press = is_double_press(previous, now);
  previous = now;
  if (double_press) return Task::toolkit(toolkit::ToggleMaximize{});
  return Task::toolkit(toolkit::WindowMove{});
}

// The size waits for the tick: window.json is written once the size has held still for a while, not on
// every step of a drag.
Task handle(HandlerContext& context, msg::WindowResized&& message) {
  SessionState& session = context.state.session;
  session.window_size = message.size;
  session.window_save_due = static_cast<double>(context.clock.now_unix_ms());
  return Task::none();
}

// Every open board hears of it, the hidden ones too, so that a tab shown later is already up to date.
Task handle(HandlerContext& context, msg::WindowFocusChanged&& message) {
  const nlohmann::json settings{{"windowFocused", message.focused}};
  for (auto& [id, board] : context.slots.board_registry) {
    if (board && board->engine) board->engine->configure_renderers(settings);
  }
  return Task::none();
}

// The one preference kept across runs; written at once, its failures silent.
Task handle(HandlerContext& context, msg::SetBoardView&& message) {
  context.state.home.board_view = message.view;
  save_board_view(message.view);
  return Task::none();
}

Task handle(HandlerContext& context, msg::BoardSortChanged&& message) {
  context.state.home.board_sort = message.sort;
  return Task::none();
}

Task handle(HandlerContext& context, msg::BoardProjectFilterChanged&& message) {
  context.state.home.board_filter = std::move(message.project);
  return Task::none();
}

}  // namespace kavelo::app
