#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/log.hpp"
#include "update/handlers.hpp"

// Following another participant's view, calling others to one's own view, and presenting. The handlers keep
// the follow state of the UI thread and send small presence records on the board's connection; what the
// others' records do to this client is the board's side.
namespace kavelo::app {

namespace {

using nlohmann::json;

void send_follow_target(UiThreadSlots& slots, json target) { send_board_presence(slots, json{{"follow", {{"target", std::move(target)}}}}); }

}  // namespace

Task handle(HandlerContext& context, msg::Summon&& message) {
  with_active_board(context.slots, [&message](BoardInstance& board) {
    if (!board.realtime_outbox) {
      quillmere::utils::logger("kavelo::board").warn("summon skipped: no realtime connection");
      return;
    }
    json summon = json::object();
    summon["target"] = message.target ? json(*message.target) : json(nullptr);
    summon["by"] = "";
    summon["byId"] = board.session_id;
    const float x = board.engine ? board.engine->camera().x : 0.0F;
    const float y = board.engine ? board.engine->camera().y : 0.0F;
    const float zoom = board.engine ? board.engine->camera().zoom : 1.0F;
    summon["x"] = x;
    summon["y"] = y;
    summon["zoom"] = zoom;
    board.realtime_outbox(json{{"summon", std::move(summon)}, {"client_id", board.session_id}});
  });
  BoardScreenState& screen = context.state.board;
  screen.side_panel.reset();
  screen.summon_picker_open = false;
  screen.summon_query.clear();
  return Task::none();
}

Task handle(HandlerContext& context, msg::FollowUser&& message) {
  follow_user(context.slots, message.user_id, false);
  return Task::none();
}

Task handle(HandlerContext& context, msg::StopFollowing&&) {
  UiThreadSlots& slots = context.slots;
  if (!slots.follow_target) return Task::none();
  slots.follow_target.reset();
  slots.follow_flag = false;
  send_follow_target(slots, nullptr);
  return Task::none();
}

Task handle(HandlerContext& context, msg::TogglePresenting&&) {
  UiThreadSlots& slots = context.slots;
  // The slot, not the last published snapshot: two presses between frames must still alternate.
  slots.presenting = !slots.presenting;
  send_board_presence(slots, json{{"present", {{"active", slots.presenting}}}});
  // The next board frame sends the current view at once.
  if (slots.presenting) slots.last_broadcast_view.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::FollowPresenter&&) {
  UiThreadSlots& slots = context.slots;
  if (!slots.presenter) return Task::none();
  const std::string presenter = *slots.presenter;
  follow_user(slots, presenter, true);
  return Task::none();
}

}  // namespace kavelo::app
