#include "kavelo/app/board/board_timer_actions.hpp"
#include "quillmere/utils/clock.hpp"
#include "update/handlers.hpp"

// The timer bar's buttons. Every change raises the timer's revision and sends the whole timer to the others
// on the board; a board without a connection keeps it locally.
namespace kavelo::app {

namespace {

double context_now_ms(const HandlerContext& context) { return static_cast<double>(context.clock.now_unix_ms()); }

void publish(HandlerContext& context) { apply_timer_action(context.slots, context.state.timer); }

}  // namespace

Task handle(HandlerContext& context, msg::ToggleTimerPanel&&) {
  context.state.timer.panel_open = !context.state.timer.panel_open;
  context.state.board.side_panel.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::CloseTimerPanel&&) {
  if (timer_close_panel(context.state.timer, context_now_ms(context))) publish(context);
  context.state.timer.panel_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::TimerStartPause&&) {
  timer_toggle_running(context.state.timer, context_now_ms(context));
  publish(context);
  return Task::none();
}

Task handle(HandlerContext& context, msg::TimerReset&&) {
  timer_reset(context.state.timer, context_now_ms(context));
  publish(context);
  return Task::none();
}

Task handle(HandlerContext& context, msg::TimerAdjust&& message) {
  timer_adjust(context.state.timer, message.seconds, context_now_ms(context));
  publish(context);
  return Task::none();
}

Task handle(HandlerContext& context, msg::TimerSetDuration&& message) {
  timer_start_preset(context.state.timer, message.seconds, context_now_ms(context));
  publish(context);
  return Task::none();
}

}  // namespace kavelo::app
