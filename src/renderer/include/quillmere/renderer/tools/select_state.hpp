#pragma once

// The select tool's gesture state and the other named tool states it keeps in the interaction state, with
// their accessors. Everything a gesture must remember from one event or frame to the next lives here, so a
// tool switch (which clears every named tool state) always leaves the tool at its defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/renderer/tools/frame_cache.hpp"

namespace quillmere::renderer {

inline constexpr std::string_view kSelectState = "select.state";
inline constexpr std::string_view kHandleEditPreviewState = "handle_edit_preview";
// The connector plug-in's snap target while a connector end is dragged.
inline constexpr std::string_view kLineSnapState = "line.snap";

// (component registry key, component JSON) pairs of one element, in first-seen order.
using ComponentSnapshot = std::vector<std::pair<std::string, nlohmann::json>>;

// A selected element that the running transform gesture moves, resizes or rotates.
struct DragStartRecord {
  core::Entity entity;
  // Its own Transform at gesture start, in its parent's space: what the gesture's commands and a cancel
  // write back.
  core::Transform start;
  core::Vec2 center_offset;  // from the world position to the element's centre
  // The world transform it was shown with at gesture start (overrides and parents applied): what the
  // gesture's maths start from.
  core::Transform world;
  friend bool operator==(const DragStartRecord&, const DragStartRecord&) = default;
};

// An element that follows the gesture without being selected: a group member or a moved element's child.
struct FollowerRecord {
  core::Entity entity;
  core::Transform start;
  core::Entity leader;
  friend bool operator==(const FollowerRecord&, const FollowerRecord&) = default;
};

// A press on one of an element's own handles (a connector end, a table divider).
struct HandleEditSession {
  std::vector<std::pair<core::Entity, ComponentSnapshot>> snapshots;
  core::Entity entity;
  core::Vec2 start;  // world
  // The top byte chooses the cursor while dragging: 1 "ew-resize", 2 "ns-resize", anything else "move".
  std::uint32_t handle_id = 0;
  bool started = false;  // the pointer has moved 6 pixels
  friend bool operator==(const HandleEditSession&, const HandleEditSession&) = default;
};

// An element an element plug-in hands out from the pressed one (a note pulled from a stack).
struct PendingSpawn {
  std::vector<nlohmann::json> components;
  core::Entity spawned{0, 1};  // index 0 until spawned
  friend bool operator==(const PendingSpawn&, const PendingSpawn&) = default;
};

// The pressed element's click action, with the pointer where it was pressed.
struct ArmedClickAction {
  core::ClickAction action;
  core::Vec2 screen;
  core::Vec2 world;
  friend bool operator==(const ArmedClickAction&, const ArmedClickAction&) = default;
};

// A click armed by a press: an action to fire on release, or none (the press only selected the element).
struct PendingClick {
  std::optional<ArmedClickAction> action;
  friend bool operator==(const PendingClick&, const PendingClick&) = default;
};

enum class MarqueeKind : std::uint8_t { none = 0, box = 1, lasso = 2 };

namespace drag_mode {
struct None {
  friend constexpr bool operator==(None, None) = default;
};
struct Move {
  friend constexpr bool operator==(Move, Move) = default;
};
struct Resize {
  std::uint8_t handle = 0;  // 0 to 7, the frame handle pressed
  friend constexpr bool operator==(Resize, Resize) = default;
};
struct Rotate {
  friend constexpr bool operator==(Rotate, Rotate) = default;
};
}  // namespace drag_mode
using DragMode = std::variant<drag_mode::None, drag_mode::Move, drag_mode::Resize, drag_mode::Rotate>;

// An entity of index 0 stands for none in the gesture state.
inline constexpr core::Entity no_select_entity{0, 1};

// The gesture state under "select.state".
struct SelectState {
  std::vector<core::Vec2> lasso_screen_path;
  std::vector<core::Vec2> lasso_world_path;
  std::vector<DragStartRecord> drag_start_records;
  std::vector<FollowerRecord> drag_follower_records;
  std::optional<HandleEditSession> handle_edit;
  std::optional<PendingSpawn> pending_spawn;
  std::optional<PendingClick> pending_click;
  core::CursorKind hover_cursor;
  std::unordered_map<core::Entity, ComponentSnapshot> start_components;
  std::unordered_map<core::Entity, core::Vec2> start_sizes;  // width, height
  // The children (with a Transform, in world order) of every element the running gesture moves, by parent:
  // found with one walk of the world when the gesture starts, so no update walks it again.
  std::unordered_map<core::Entity, std::vector<core::Entity>> gesture_children;
  // The move-snap memory: offsets (world units) of the running move, and the steady-clock time in
  // milliseconds of their computation; none = never computed.
  std::optional<float> move_snap_x;
  std::optional<float> move_snap_y;
  std::optional<double> last_snap_ms;
  core::Entity press_entity = no_select_entity;
  // The element a plug-in handed out at the press, while the running move drags it: the move's commit joins
  // the undo step that created it.
  core::Entity drag_spawned = no_select_entity;
  core::Entity last_clicked_entity = no_select_entity;
  core::Vec2 press_screen;
  core::Vec2 press_world;
  core::Vec2 pivot;
  double last_preview_ms = 0.0;
  double last_hover_ms = 0.0;
  std::optional<core::Rect> start_frame;
  std::optional<core::Rect> start_union;
  float start_frame_rotation = 0.0f;
  float start_pointer_angle = 0.0f;
  float frame_rotation = 0.0f;
  bool moved_past_threshold = false;
  bool click_armed = false;
  bool pressed = false;
  bool drag_active = false;
  MarqueeKind marquee = MarqueeKind::none;
  DragMode drag_mode;

  // Where the running press went down, on screen and in the world.
  void record_press(core::Vec2 screen, core::Vec2 world) {
    press_screen = screen;
    press_world = world;
  }

  // A copy of the state under "select.state", or the defaults when there is none of this type.
  static SelectState load_or_default(const core::InteractionState& state);

  friend bool operator==(const SelectState&, const SelectState&) = default;
};

// The element handle being dragged, read by the connector renderer and the host.
struct HandleEditPreview {
  core::Entity entity;
  std::uint32_t handle_id = 0;
  core::Vec2 position;  // world
  friend constexpr bool operator==(const HandleEditPreview&, const HandleEditPreview&) = default;
};

// The state under "select.state", or null (also for a value of another type).
const SelectState* select_state(const core::InteractionState& state);
// Stores a copy, dropping the previous value; leaves the redraw flag alone.
void set_select_state(core::InteractionState& state, const SelectState& value);

// Stores the frame cache, replacing an earlier one, and asks for a redraw.
void set_frame_cache(core::InteractionState& state, FrameCache cache);
// Drops the frame cache (asking for a redraw, like every tool state removal).
void remove_frame_cache(core::InteractionState& state);

const HandleEditPreview* handle_edit_preview(const core::InteractionState& state);
// Stores the preview and asks for a redraw.
void set_handle_edit_preview(core::InteractionState& state, const HandleEditPreview& preview);

// Whether a named tool state exists under the key, whatever its type.
bool has_tool_state(const core::InteractionState& state, std::string_view key);

}  // namespace quillmere::renderer
