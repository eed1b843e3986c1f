#include "kavelo/app/shell/title_press.hpp"
#include "quillmere/utils/clock.hpp"
#include "update/handlers.hpp"

// Window input that the toolkit carries out: keyboard focus cycling and the title bar's presses.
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

}  // namespace kavelo::app
