#include <algorithm>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/update/board_commands.hpp"
#include "quillmere/core/spatial/viewport_animation.hpp"
#include "quillmere/renderer/host/board_input.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "update/handlers.hpp"

// The board screen's view controls: zoom steps and fitting, the participants panel and its glide to a
// collaborator's cursor, the cursor switch, and the one message that closes every popup. Each acts on the active board's host, when there is one, and otherwise only on the state.
namespace kavelo::app {

namespace {

using quillmere::core::ViewportAnimation;
using quillmere::renderer::Host;

Host* host_of(BoardInstance& board) { return board.engine.get(); }

void on_active_host(UiThreadSlots& slots, const std::function<void(Host&)>& f) {
  with_active_board(slots, [&](BoardInstance& board) {
    if (Host* host = host_of(board)) f(*host);
  });
}

// A zoom about the centre of the view.
void zoom_in_place(Host& host, float zoom, bool interactive) {
  host.place_view(host.camera().x, host.camera().y, zoom);
  host.emit_viewport_event(interactive);
  host.request_render();
}

void zoom_step(UiThreadSlots& slots, std::int32_t direction) {
  on_active_host(slots, [direction](Host& host) {
    zoom_in_place(host, quillmere::renderer::next_zoom_step(host.camera().zoom, direction), true);
  });
}

}  // namespace

std::optional<FitView> fit_view(const quillmere::core::Rect& content, float viewport_width, float viewport_height,
                                std::optional<ScreenRect> area) {
  if (viewport_width < 1.0f || viewport_height < 1.0f) return std::nullopt;
  ScreenRect into{0.0f, 0.0f, viewport_width, viewport_height};
  if (area && area->max_x - area->min_x >= 1.0f && area->max_y - area->min_y >= 1.0f) into = *area;
  const float width = std::max(content.max_x - content.min_x, 1.0f);
  const float height = std::max(content.max_y - content.min_y, 1.0f);
  const float zoom = std::clamp(std::min((into.max_x - into.min_x) / width, (into.max_y - into.min_y) / height) * 0.9f,
                                ViewportAnimation::min_zoom, ViewportAnimation::max_zoom);
  // The content's centre goes to the area's centre, which lies this far from the viewport's centre.
  const float shift_x = (into.min_x + into.max_x - viewport_width) * 0.5f;
  const float shift_y = (into.min_y + into.max_y - viewport_height) * 0.5f;
  return FitView{(content.min_x + content.max_x) * 0.5f - shift_x / zoom,
                 (content.min_y + content.max_y) * 0.5f - shift_y / zoom, zoom};
}

Task handle(HandlerContext& context, msg::ZoomIn&&) {
  zoom_step(context.slots, 1);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ZoomOut&&) {
  zoom_step(context.slots, -1);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ZoomReset&&) {
  on_active_host(context.slots, [](Host& host) { zoom_in_place(host, 1.0f, false); });
  context.state.board.zoom_menu_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ZoomToFit&& message) {
  on_active_host(context.slots, [&message](Host& host) {
    const auto content = host.render_runtime().content_bounds(host.world_state());
    if (!content) return;
    const auto fit = fit_view(*content, host.camera().width, host.camera().height, message.area);
    if (!fit) return;
    host.place_view(fit->x, fit->y, fit->zoom);
    host.emit_viewport_event(false);
    host.request_render();
  });
  context.state.board.zoom_menu_open = false;
  return Task::none();
}

// The host forgets the layout it sent last, logs the switch and sends the new layout (empty when hidden) at
// once, even when nothing else changed. The flag is the host's own: the published snapshot lags a frame
// behind, and two switches before the next frame would both hide the cursors.
Task handle(HandlerContext& context, msg::RemoteCursorsToggled&&) {
  on_active_host(context.slots,
                 [](Host& host) { host.set_remote_cursors_visible(!host.remote_presence().cursors_visible()); });
  return Task::none();
}

// The view glides to centre on the collaborator's cursor at the zoom it is heading for.
Task handle(HandlerContext& context, msg::ParticipantFocused&& message) {
  const auto found = context.slots.remote_cursor_map.find(message.user_id);
  if (found != context.slots.remote_cursor_map.end()) {
    const RemoteCursor cursor = found->second;
    on_active_host(context.slots, [&cursor](Host& host) {
      host.set_view(cursor.x, cursor.y, host.view().animation().zoom);
    });
  }
  context.state.board.participants_panel_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::OverlaysClosed&&) {
  AppState& state = context.state;
  state.board.open_tool_menu.reset();
  state.board.zoom_menu_open = false;
  state.panel.open_menu.reset();
  state.panel.link_editor_open = false;
  state.colors.color_picker_open = false;
  state.board.reaction_target.reset();
  state.board.side_panel.reset();
  state.board.title_editing = false;
  state.board.settings_submenu.reset();
  state.board.summon_picker_open = false;
  state.board.participants_panel_open = false;
  return Task::none();
}

}  // namespace kavelo::app
