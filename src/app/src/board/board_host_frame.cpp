#include "kavelo/app/board/board_host_frame.hpp"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/media_players.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock_ms.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace client = quillmere::client;
namespace gpu = quillmere::gpu;
namespace json_fields = quillmere::core::json_fields;
using quillmere::renderer::Host;

namespace {

constexpr std::array<std::array<std::uint8_t, 3>, 8> presence_palette{{
    {0xE0, 0x31, 0x31},
    {0x1F, 0x6F, 0xEB},
    {0x2F, 0x9E, 0x44},
    {0xF0, 0x8C, 0x00},
    {0x9C, 0x36, 0xB5},
    {0x0C, 0x85, 0x99},
    {0xE6, 0x49, 0x80},
    {0x66, 0x57, 0xF2},
}};

// A collaborator's cursor is dropped once it has not moved for this long.
constexpr double cursor_lifetime_ms = 15000.0;
// The view goes to followers at most this often, and only when it moved by more than these steps.
constexpr double view_broadcast_interval_ms = 50.0;
constexpr float view_position_step = 0.01f;
constexpr float view_zoom_step = 0.0001f;

spdlog::logger& board_log() { return quillmere::utils::logger("kavelo::board"); }

using quillmere::utils::now_ms;

// round(value) half away from zero, saturated to the unsigned 32-bit range, at least 1.
std::uint32_t logical_size(std::uint32_t physical, float scale) {
  const double rounded = std::round(static_cast<double>(physical) / static_cast<double>(scale));
  if (!(rounded >= 1.0)) return 1;
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(rounded);
}

// The first-use build; the board when it is in the registry afterwards.
BoardInstance* build_waiting_board(UiThreadSlots& slots, SharedBoardState& shared, std::string_view board_id,
                                   std::uint32_t width, std::uint32_t height,
                                   const std::shared_ptr<gpu::Device>& device,
                                   const std::shared_ptr<gpu::Queue>& queue) {
  std::optional<BoardSource> source = shared.take_prefetched_source(board_id);
  if (!source) return nullptr;
  const std::string id(board_id);
  board_log().info("building board {} ({}x{})…", id, width, height);
  set_board_title(slots, id, source->title);

  std::expected<std::unique_ptr<BoardInstance>, std::string> built = std::unexpected(std::string("no board loader"));
  // A loader that throws is a failed build like any other: the frame step must not take the canvas down.
  try {
    if (slots.board_loader) built = slots.board_loader(slots, id, device, queue, std::move(*source));
  } catch (const std::exception& error) {
    built = std::unexpected(std::string(error.what()));
  }
  if (built && (!*built || !(*built)->engine)) built = std::unexpected(std::string("the loader gave no engine"));
  if (!built) {
    board_log().error("build board {} failed: {}", id, built.error());
    return nullptr;
  }

  board_log().info("board {} ready", id);
  BoardInstance& board = *slots.board_registry.insert_or_assign(id, std::move(*built)).first->second;
  // A web link to this very board is a board link: its badge shows the arrow and no favicon is fetched.
  if (slots.element_rules) {
    for (const ElementKindRules& rules : slots.element_rules->kinds()) {
      if (!rules.resolves_board_links) continue;
      board.engine->configure_plugin(
          rules.kind, nlohmann::json{{"currentOrigin", board_link_origin(asset_base_url())}, {"currentBoardId", id}});
    }
  }
  shared.mark_board_ready(id);
  if (const auto avatars = slots.pending_member_avatars.find(id); avatars != slots.pending_member_avatars.end()) {
    insert_member_avatars(board, BoardMemberAvatars{avatars->second});
  }
  return &board;
}

// Makes the three targets for the canvas size when it changed; true when it did.
bool match_targets(BoardInstance& board, Host& host, std::uint32_t width, std::uint32_t height,
                   const std::shared_ptr<gpu::Device>& device) {
  const std::array<std::uint32_t, 2> size{width, height};
  if (board.viewport_px == size && (!board.targets.empty() || board.unmade_target_size == size)) return false;
  board.targets.clear();
  board.unmade_target_size = {0, 0};
  if (!device) board.unmade_target_size = size;
  if (device) {
    for (int i = 0; i < 3; ++i) {
      gpu::TextureDescriptor descriptor;
      descriptor.label = "board_offscreen";
      descriptor.size = {width, height, 1};
      descriptor.format = gpu::TextureFormat::rgba8unorm;
      // copy_src: what the board shows can be read back (pixel checks, a picture of the view).
      descriptor.usage =
          gpu::TextureUsage::texture_binding | gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src;
      auto texture = device->create_texture(descriptor);
      auto view = texture ? (*texture)->create_view() : std::unexpected(texture.error());
      if (!view) {
        // Tried again when the canvas size changes, not on every frame.
        board_log().error("board {}: render target {}x{}: {}", board.board_id, width, height, view.error().message);
        board.targets.clear();
        board.unmade_target_size = size;
        break;
      }
      board.targets.push_back(OffscreenTarget{std::move(*texture), std::move(*view)});
    }
  }
  board.target_index = 0;
  const bool first_size = board.viewport_px == std::array<std::uint32_t, 2>{0, 0};
  host.resize(logical_size(width, board.scale_factor), logical_size(height, board.scale_factor), board.scale_factor,
              width, height);
  board.viewport_px = {width, height};
  // The build aimed the fit of a board without a saved view at its stand-in size; a fly that has not taken
  // a step yet is aimed again at the canvas it is going to be shown in.
  const auto& flight = host.view().animation().animation;
  if (first_size && host.render_runtime().frame_counter == 0 && flight.running() && flight.elapsed == 0.0f) {
    fit_board_content(host);
  }
  return true;
}

template <typename T>
std::vector<T> drain(std::optional<client::Receiver<T>>& receiver) {
  std::vector<T> items;
  if (!receiver) return items;
  while (auto item = receiver->try_receive()) items.push_back(std::move(*item));
  return items;
}

// Collaborators' cursors and the timer, voting and playback records other sessions sent.
void take_presence(UiThreadSlots& slots, const BoardInstance& board, const std::vector<client::RemotePreview>& previews,
                   double now) {
  for (const client::RemotePreview& preview : previews) {
    const nlohmann::json& payload = preview.payload;
    if (!payload.is_object()) continue;
    auto position = payload.find("cursor");
    if (position == payload.end()) position = payload.find("laser");
    if (position == payload.end() || !position->is_object()) continue;
    const auto x = position->find("x");
    const auto y = position->find("y");
    if (x == position->end() || y == position->end() || !x->is_number() || !y->is_number()) continue;
    RemoteCursor cursor;
    cursor.x = x->get<float>();
    cursor.y = y->get<float>();
    cursor.name = json_fields::string_or(payload, "display_name");
    cursor.color = presence_palette[presence_palette_index(preview.user_id)];
    cursor.last_seen_ms = now;
    slots.remote_cursor_map.insert_or_assign(preview.user_id, std::move(cursor));
  }
  for (const client::RemotePreview& preview : previews) {
    if (!preview.payload.is_object()) continue;
    const auto timer = preview.payload.find("timer");
    if (timer == preview.payload.end()) continue;
    const std::string by = timer->is_object() ? json_fields::string_or(*timer, "byId") : std::string();
    if (by != board.session_id) slots.remote_timer_queue.emplace_back(*timer);
  }
  for (const client::RemotePreview& preview : previews) {
    if (!preview.payload.is_object()) continue;
    if (const auto voting = preview.payload.find("voting"); voting != preview.payload.end()) {
      slots.voting_events.emplace_back(*voting);
    }
  }
  for (const client::RemotePreview& preview : previews) {
    if (!preview.payload.is_object()) continue;
    const auto playback = preview.payload.find("mediaPlayback");
    if (playback == preview.payload.end()) continue;
    const std::string from = playback->is_object() ? json_fields::string_or(*playback, "client_id") : std::string();
    if (from != board.session_id) slots.media_playback_events.emplace_back(*playback);
  }
}

struct InputSummary {
  bool pointer_moved = false;
  bool button_held = false;
};

InputSummary summarize_input(const std::vector<quillmere::renderer::BoardInput>& input) {
  namespace board_input = quillmere::renderer::board_input;
  InputSummary summary;
  const board_input::Pointer* last = nullptr;
  for (const auto& event : input) {
    const auto* pointer = std::get_if<board_input::Pointer>(&event);
    if (!pointer) continue;
    if (pointer->phase == quillmere::renderer::PointerPhase::move) summary.pointer_moved = true;
    last = pointer;
  }
  summary.button_held = last && last->buttons != 0;
  return summary;
}

void send_preview(const BoardInstance& board, nlohmann::json payload) {
  if (!board.outgoing_tx) return;
  // A connection that has gone away drops what is sent to it; nothing to report.
  (void)board.outgoing_tx->send(client::RealtimeOutgoing{client::RealtimeOutgoing::Preview{std::move(payload)}});
}

nlohmann::json cursor_payload(const Host& host, const std::string& session_id) {
  nlohmann::json payload = nlohmann::json::object();
  payload["cursor"] = {{"x", host.input_state().world_position.x}, {"y", host.input_state().world_position.y}};
  payload["mode"] = "cursor";
  payload["client_id"] = session_id;
  return payload;
}

nlohmann::json view_payload(float x, float y, float zoom) {
  nlohmann::json payload = nlohmann::json::object();
  payload["followView"] = {{"x", x}, {"y", y}, {"zoom", zoom}};
  return payload;
}

void broadcast_view(UiThreadSlots& slots, const BoardInstance& board, const Host& host, double now) {
  if (slots.followers.empty() && !slots.presenting) return;
  const float x = host.camera().x;
  const float y = host.camera().y;
  const float zoom = host.camera().zoom;
  if (const auto& last = slots.last_broadcast_view) {
    const bool moved = std::fabs(x - last->x) > view_position_step || std::fabs(y - last->y) > view_position_step ||
                       std::fabs(zoom - last->zoom) > view_zoom_step;
    if (!moved || now - last->time_ms < view_broadcast_interval_ms) return;
  }
  slots.last_broadcast_view = BroadcastView{x, y, zoom, now};
  if (board.outgoing_tx) send_preview(board, view_payload(x, y, zoom));
}

void expire_cursors(UiThreadSlots& slots, const Host& host, double now) {
  std::erase_if(slots.remote_cursor_map,
                [now](const auto& entry) { return now - entry.second.last_seen_ms >= cursor_lifetime_ms; });
  slots.cursor_labels.clear();
  for (const auto& [user, cursor] : slots.remote_cursor_map) {
    (void)user;
    const auto screen = host.camera().world_to_screen(cursor.x, cursor.y);
    slots.cursor_labels.push_back(RemoteCursorLabel{cursor.name, screen.x, screen.y, cursor.color});
  }
}

void report_readiness(BoardInstance& board, const Host& host) {
  ++board.frame_counter;
  bool ready = true;
  for (const auto& renderer : host.render_runtime().renderers) {
    if (!renderer->is_world_ready(host.world_state())) {
      ready = false;
      break;
    }
  }
  if (ready == board.world_ready) return;
  board.world_ready = ready;
  board_log().info("board world_ready = {} (frame {})", ready ? "true" : "false", board.frame_counter);
}

void publish_image(UiThreadSlots& slots, const BoardInstance& board, const std::shared_ptr<gpu::Device>& device,
                   const BoardBlitResources& blit, const std::shared_ptr<gpu::TextureView>& view) {
  if (!device || !view) return;
  gpu::BindGroupDescriptor descriptor;
  descriptor.label = "board_blit_bind";
  descriptor.layout = blit.layout;
  descriptor.entries.push_back(gpu::BindGroupEntry{0, view});
  descriptor.entries.push_back(gpu::BindGroupEntry{1, blit.sampler});
  auto bind_group = device->create_bind_group(descriptor);
  if (!bind_group) {
    // The canvas keeps showing the last image it had.
    board_log().error("board {}: board_blit_bind: {}", board.board_id, bind_group.error().message);
    return;
  }
  slots.board_image = std::move(*bind_group);
}

}  // namespace

std::size_t presence_palette_index(std::string_view user_id) {
  std::uint32_t hash = 0;
  for (const char byte : user_id) hash = hash * 31u + static_cast<std::uint8_t>(byte);
  return hash % presence_palette.size();
}

void run_board_host(UiThreadSlots& slots, SharedBoardState& shared, std::string_view board_id, std::uint32_t width,
                    std::uint32_t height, const std::shared_ptr<gpu::Device>& device,
                    const std::shared_ptr<gpu::Queue>& queue, float scale_factor, const BoardBlitResources& blit,
                    const quillmere::utils::Clock* clock) {
  static const quillmere::utils::SystemClock system_clock;
  const quillmere::utils::Clock& time = clock ? *clock : system_clock;

  BoardInstance* board = find_board(slots, board_id);
  if (!board) board = build_waiting_board(slots, shared, board_id, width, height, device, queue);
  if (!board || !board->engine) return;
  Host& host = *board->engine;

  board->scale_factor = scale_factor > 0.0f ? scale_factor : 1.0f;
  const bool resized = match_targets(*board, host, width, height, device);
  std::shared_ptr<gpu::TextureView> target;
  if (!board->targets.empty()) {
    board->target_index = (board->target_index + 1) % board->targets.size();
    target = board->targets[board->target_index].view;
  }

  std::vector<client::RealtimeEvent> events = drain(board->events_rx);
  std::vector<client::RemotePreview> previews = drain(board->presence_rx);
  if (!events.empty() || !previews.empty()) shared.last_remote_activity_ms.store(now_ms(time));
  std::vector<SpawnRequest> spawns = drain(board->spawn_rx);
  for (auto& list : drain(board->participants_rx)) {
    board->participants = std::make_shared<const std::vector<Participant>>(std::move(list));
  }
  if (!previews.empty()) take_presence(slots, *board, previews, now_ms(time));

  std::vector<quillmere::renderer::BoardInput> input = std::exchange(board->recent_input, {});
  const InputSummary pointer = summarize_input(input);

  // Changes the tracker held before a frame that drew are gone afterwards: the element list must see them.
  const bool changes_pending = board_frame_marks(host).world_changed;
  BoardFrameInputs inputs;
  inputs.presence = std::move(previews);
  inputs.events = events;
  inputs.board_id = board_id;
  inputs.registry = host.component_registry;
  inputs.spawn_requests = spawns;
  inputs.recent_input = !input.empty();
  inputs.resized = resized;
  inputs.target = target;
  inputs.width = width;
  inputs.height = height;
  bool rendered = false;
  if (board->board_runtime) {
    rendered = board_frame_task(slots, *board->board_runtime, host, std::move(inputs));
  } else {
    rendered = board_frame_steps(slots, host, inputs);
  }
  rendered = rendered && target != nullptr;
  const BoardFrameMarks marks{changes_pending && rendered};

  if (pointer.pointer_moved && !pointer.button_held && board->outgoing_tx) {
    send_preview(*board, cursor_payload(host, board->session_id));
  }
  std::vector<JsonValue> queued = std::exchange(slots.presence_outbox, {});
  if (board->outgoing_tx) {
    for (JsonValue& payload : queued) send_preview(*board, std::move(payload).take());
  }
  broadcast_view(slots, *board, host, now_ms(time));
  expire_cursors(slots, host, now_ms(time));
  report_readiness(*board, host);
  if (rendered) publish_image(slots, *board, device, blit, target);

  mark_board_elements(*board);
  publish_board_snapshot(slots, shared, *board, marks, now_ms(time), board->scale_factor);
}

bool board_frame_wanted(const UiThreadSlots& slots, const SharedBoardState& shared, double now) {
  if (!slots.active_board_id) return false;
  const std::string& board_id = *slots.active_board_id;
  const auto found = slots.board_registry.find(board_id);
  if (found == slots.board_registry.end() || !found->second || !found->second->engine) {
    // Only a frame builds a board whose source has arrived; before that there is nothing to build.
    return shared.has_prefetched_source(board_id);
  }
  const BoardInstance& board = *found->second;
  const Host& host = *board.engine;
  // Until the first image, and while an element still waits for its assets (their loads finish in the
  // board's local tasks, which only a frame runs).
  if (!slots.board_snapshot || (!slots.board_image && !board.targets.empty()) || !board.world_ready) return true;
  // The frame step keeps drawing for a while after the last activity.
  if (now - slots.frame_activity_ms < board_idle_after_ms) return true;
  if (now - slots.last_canvas_input_ms < recent_input_ms || !board.recent_input.empty()) return true;
  const auto queued = [](const auto& receiver) { return receiver && receiver->queued() != 0; };
  if (queued(board.events_rx) || queued(board.presence_rx) || queued(board.participants_rx) ||
      queued(board.spawn_rx)) {
    return true;
  }
  // Presence to send, and collaborators' cursors, which the frame moves with the view and expires.
  if (!slots.presence_outbox.empty() || !slots.remote_cursor_map.empty()) return true;
  // A playing video is not among them: its picture and controls are drawn over the canvas by their own
  // view, which repaints at the video's own frames; the board under it has not changed.
  if (!slots.loading_fonts.empty()) return true;
  // What the dispatcher changed on the engine since the last frame.
  if (host.world_state().change_counter != slots.last_world_change_count || host.redraw_requested()) return true;
  return host.view().animation().animation.running() || host.needs_redraw() || host.animation_due();
}

FrameTickInputs board_frame_tick_inputs(const UiThreadSlots& slots, const SharedBoardState& shared,
                                        FrameTickInputs base) {
  base.video_active = current_video_entity(slots).has_value();
  base.last_board_input_ms = slots.last_canvas_input_ms;
  base.last_remote_activity_ms = shared.last_remote_activity_ms.load();
  base.uploads_in_flight = shared.upload_count.load();
  if (const auto& snapshot = slots.board_snapshot) {
    base.has_selection = snapshot->has_selection;
    base.camera_animating = snapshot->view_animating;
    base.needs_redraw = snapshot->needs_redraw;
    base.animation_due_ms = snapshot->animation_due_ms;
    base.loading_fonts = snapshot->loading_fonts && !snapshot->loading_fonts->empty();
  }
  return base;
}

}  // namespace kavelo::app
