#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/remote_events.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/service/picture_jobs.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/shell/updater.hpp"
#include "kavelo/app/update/board_loading.hpp"
#include "kavelo/app/update/tick.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"
#include "update/board_clicks.hpp"
#include "update/handlers.hpp"

// The periodic tick. The board host runs inside the canvas's frame and cannot reach the application
// state, so it leaves what the application must know in the UI thread's slots and queues; every tick
// drains them in a fixed order, each step a cheap check when there is nothing to do. Every job a step
// wants is collected into one batch.
namespace kavelo::app {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 19> kept_tools{
    "pen",   "highlighter", "freedraw", "eraser", "laser",  "select", "text",      "line",   "shape",   "frame",
    "layout", "table",      "svg",      "media",  "draw",   "animation", "sticker", "task-card", "mindmap"};

struct TickContext {
  HandlerContext& handler;
  std::vector<Task> jobs;
};

// Every real-time event waiting for the active board, applied in arrival order in one run. A board without
// an engine yet leaves them in its channel for the build.
void apply_realtime_events(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (!slots.active_board_id) return;
  const auto found = slots.board_registry.find(*slots.active_board_id);
  if (found == slots.board_registry.end() || !found->second) return;
  BoardInstance& board = *found->second;
  if (!board.events_rx || !board.engine || !board.engine->component_registry) return;
  std::vector<quillmere::client::RealtimeEvent> events = board.events_rx->take_all();
  if (events.empty()) return;
  const double now = static_cast<double>(tick.handler.clock.now_unix_ms());
  shared_board_state().last_remote_activity_ms.store(std::max(now, 0.0));
  apply_remote_events(slots, *board.engine, board.board_id, *board.engine->component_registry, std::move(events));
}

void start_updater(TickContext&) {
  Updater& updater = process_updater();
  if (updater.state() == UpdaterState::NotTried) updater.start_once(default_updater_settings());
}

void save_window_when_due(TickContext& tick) {
  SessionState& session = tick.handler.state.session;
  if (!session.window_save_due) return;
  const double now = static_cast<double>(tick.handler.clock.now_unix_ms());
  if (!(now - *session.window_save_due > window_save_delay_ms)) return;
  if (session.window_size) save_window_size(*session.window_size);
  session.window_save_due.reset();
}

void take_tool_request(TickContext& tick) {
  auto& requested = tick.handler.slots.reported_tool;
  if (!requested) return;
  tick.handler.state.board.current_tool = toolbar_tool_for_request(*requested);
  requested.reset();
}

void follow_board_titles(TickContext& tick, const BoardSnapshot* snapshot) {
  if (!snapshot || !snapshot->board_titles || snapshot->board_titles->empty()) return;
  SessionState& session = tick.handler.state.session;
  bool changed = false;
  for (OpenTab& tab : session.tabs) {
    if (!tab.board_id) continue;
    const auto found = snapshot->board_titles->find(*tab.board_id);
    if (found == snapshot->board_titles->end() || found->second == tab.title) continue;
    tab.title = found->second;
    changed = true;
  }
  if (changed) save_session(session.tabs, session.active_tab);
}

void refresh_text_panel(PropertyPanelState& panel) {
  const Selection items = panel.selection ? Selection(*panel.selection) : Selection{};
  TextPanelKey key;
  if (panel.selection && selection_has_text(items)) key = TextPanelKey{true, items.front().id};
  if (key == panel.text_panel_key) return;
  panel.text_panel_key = key;
  if (!key.has_text) return;
  const TextProps props = read_text_props(items);
  panel.font_size_input = std::to_string(props.font_size);
  panel.line_height_input = fmt::format("{:.1f}", props.line_height);
}

// Rebuilt only when the host published a different payload: an unchanged selection of many elements
// costs a pointer comparison per tick.
void follow_selection(TickContext& tick, const BoardSnapshot* snapshot) {
  Shared<json> payload = snapshot ? snapshot->selection_payload : nullptr;
  UiThreadSlots& slots = tick.handler.slots;
  PropertyPanelState& panel = tick.handler.state.panel;
  if (payload == slots.tick_selection_payload && (payload || !panel.selection)) return;
  slots.tick_selection_payload = payload;
  std::optional<TickSelection> selection = payload ? selection_from_payload(*payload) : std::nullopt;
  if (selection) {
    panel.selection = std::move(selection->items);
    panel.selection_bounds = selection->bounds;
  } else {
    panel.selection.reset();
    panel.link_editor_open = false;
    panel.open_menu.reset();
  }
  refresh_text_panel(panel);
}

// Takes a queue whole. An item is meant for the tick after the frame that produced it and no later one.
template <typename Queue>
Queue take(Queue& queue) {
  Queue taken = std::move(queue);
  queue.clear();
  return taken;
}

// Steps whose handling later work fills in. The board fills their queues every frame already, so each is
// taken whole here all the same: what no step handles yet is let go rather than kept for ever.
void media_events(TickContext& tick) { take(tick.handler.slots.media_events); }
void timer_states(TickContext& tick) { take(tick.handler.slots.remote_timer_queue); }
void voting_states(TickContext& tick) { take(tick.handler.slots.voting_events); }
void vote_requests(TickContext& tick) { take(tick.handler.slots.vote_cast_events); }
void remote_playback_states(TickContext& tick) { take(tick.handler.slots.media_playback_events); }
void scheduled_media_start(TickContext&) {}
void local_audio_status(TickContext&) {}
void video_frames(TickContext&) {}
void video_playback_state(TickContext&) {}

// Clicks on the controls elements draw, in queue order: reactions, then tables, then mind maps.
void reaction_events(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.reaction_events.empty()) return;
  handle_reaction_events(tick.handler.state, slots, take(slots.reaction_events));
}
void table_events(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.table_events.empty()) return;
  handle_table_events(slots, take(slots.table_events));
}
void mindmap_events(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.mindmap_events.empty()) return;
  handle_mindmap_events(slots, take(slots.mindmap_events));
}

// A board whose real-time session lost events it can no longer catch up on starts over from the latest
// snapshot: dropping it stops its runtime, tasks and connection.
void reload_boards(TickContext& tick) {
  UiThreadSlots& slots = tick.handler.slots;
  if (slots.reload_queue.empty()) return;
  SharedBoardState& shared = shared_board_state();
  for (const std::string& board_id : run_board_reloads(slots, shared)) {
    tick.jobs.push_back(ensure_board_loading(shared, board_id, tick.handler.state.session.auth_token));
  }
}

void request_participant_pictures(TickContext& tick, const BoardSnapshot* snapshot) {
  if (!snapshot || !snapshot->participants) return;
  BoardScreenState& board = tick.handler.state.board;
  for (const Participant& participant : *snapshot->participants) {
    if (!participant.profile_picture_url) continue;
    const std::string& url = *participant.profile_picture_url;
    if (board.avatar_images.contains(url) || board.avatar_requests.contains(url)) continue;
    board.avatar_requests.insert(url);
    tick.jobs.push_back(Task::job(fetch_avatar(url, cached_picture_fetcher())));
  }
}

std::optional<float> number_at(const json& payload, const json::json_pointer& pointer) {
  if (!payload.contains(pointer)) return std::nullopt;
  const json& value = payload.at(pointer);
  if (!value.is_number()) return std::nullopt;
  return value.get<float>();
}

}  // namespace

std::string toolbar_tool_for_request(std::string_view tool_id) {
  if (tool_id == "sticker-stack") return "sticker";
  if (std::ranges::find(kept_tools, tool_id) != kept_tools.end()) return std::string(tool_id);
  return "select";
}

std::optional<TickSelection> selection_from_payload(const json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto list = payload.find("selection");
  if (list == payload.end() || !list->is_array() || list->empty()) return std::nullopt;
  static const std::array<json::json_pointer, 4> corners{json::json_pointer("/screen_bounds/min/x"),
                                                         json::json_pointer("/screen_bounds/min/y"),
                                                         json::json_pointer("/screen_bounds/max/x"),
                                                         json::json_pointer("/screen_bounds/max/y")};
  std::array<float, 4> bounds{};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto value = number_at(payload, corners[i]);
    if (!value) return std::nullopt;
    bounds[i] = *value;
  }
  TickSelection selection;
  selection.bounds = ScreenRect{bounds[0], bounds[1], bounds[2], bounds[3]};
  selection.items.reserve(list->size());
  for (const json& entry : *list) selection.items.push_back(selection_item_from_json(entry));
  return selection;
}

Task handle(HandlerContext& context, msg::Tick&&) {
  TickContext tick{context, {}};
  // One reading of the snapshot for the whole tick: the steps below see the same frame.
  const Shared<BoardSnapshot> snapshot = current_board(context.slots);
  apply_realtime_events(tick);
  start_updater(tick);
  save_window_when_due(tick);
  take_tool_request(tick);
  follow_board_titles(tick, snapshot.get());
  follow_selection(tick, snapshot.get());
  media_events(tick);
  reaction_events(tick);
  table_events(tick);
  mindmap_events(tick);
  reload_boards(tick);
  timer_states(tick);
  voting_states(tick);
  vote_requests(tick);
  remote_playback_states(tick);
  scheduled_media_start(tick);
  request_participant_pictures(tick, snapshot.get());
  local_audio_status(tick);
  video_frames(tick);
  video_playback_state(tick);
  return Task::batch(std::move(tick.jobs));
}

}  // namespace kavelo::app
