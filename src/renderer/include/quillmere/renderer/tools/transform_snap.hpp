#pragma once

// Snapping while the selection is moved or resized: which elements the selection snaps to, the per-axis
// alignment match, and the two snapping steps the transform gestures call. Each step returns offsets per
// axis (world units) and the guide lines of this update; distances are screen pixels divided by the zoom.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/renderer/tools/snap_guides.hpp"

namespace quillmere::core {
class BoundsTree;
struct ToolCallContext;
}  // namespace quillmere::core

namespace quillmere::utils {
class Clock;
}

namespace quillmere::renderer {

struct SelectState;

inline constexpr float move_snap_distance_pixels = 1.0f;
inline constexpr float resize_snap_distance_pixels = 8.0f;
// Another element takes the snap over only when it is more than 10 % closer.
inline constexpr float snap_switch_factor = 0.9f;
inline constexpr float alignment_merge_pixels = 0.25f;
inline constexpr float distribution_tolerance_pixels = 1.0f;
inline constexpr float distribution_tick_pixels = 5.0f;
// Move snapping runs at most once per interval, measured on the steady clock.
inline constexpr double move_snap_interval_ms = 16.0;
inline constexpr core::preview::Rgba resize_guide_color = alignment_guide_color;

// The elements the selection may snap to, in the world's iteration order of BoundingBox: every entity with
// a BoundingBox except the selected ones, children (with a Parent), NonSelectable ones, those without world
// bounds from their behaviour, those whose bounds lie outside the view and those an element plug-in says
// move with the selection (ElementPlugin::moves_with).
//
// `index`: the render runtime's index of world boxes. When the host hands it in (not empty, the world's
// structure unchanged since it was brought up to date, and a viewport with an area), only the entities it
// finds within pick_reach_pixels of the view and those changed since the change tracker was last cleared are
// examined, put back into the world's order, so the list is the one the full walk gives. A behaviour whose
// world bounds reach further beyond its indexed box than that is only found by the full walk.
std::vector<SnapCandidate> snap_candidates(core::ToolCallContext& context, const core::BoundsTree* index = nullptr);

// The candidates ordered by the distance of their centres from `centre`, nearest first, stably; a distance
// that is not a number sorts last.
std::vector<SnapCandidate> sorted_by_distance(std::span<const SnapCandidate> candidates, core::Vec2 centre);

// The move-snap step, run at the start of every move update before the delta is applied. At most once per
// 16 ms of the steady clock (so a wall clock set back changes nothing) it snaps the moving box (start_union,
// else start_frame, shifted by `delta`) onto the alignment of visible elements and, per axis without an
// alignment, onto equal spacing between them; the offsets are remembered in the state's move_snap_x and
// move_snap_y. Returns this update's guide lines: alignment x, alignment y, then the distribution lines used,
// x then y; none when the throttle kept the remembered offsets.
std::vector<core::PreviewItem> snap_move(core::ToolCallContext& context, SelectState& state, core::Vec2 delta,
                                         const utils::Clock& clock, const core::BoundsTree* index = nullptr);

// Forgets the move-snap memory: no offsets, never computed. Every update of a resize or of no gesture does.
void clear_move_snap(SelectState& state);

struct ResizeSnap {
  std::optional<float> x;
  std::optional<float> y;
  std::vector<core::PreviewItem> guides;
};

// The resize-snap step for handle 0 to 7 (clockwise from the top-left corner) on the new frame rectangle:
// the moved edge of each axis (the centre on an axis whose edges stay) is pulled within 8 pixels onto the
// edges and centres of visible elements. Only a frame turned by less than 0.0001 radians snaps.
ResizeSnap snap_resize(core::ToolCallContext& context, const core::Rect& rect, std::uint8_t handle,
                       float frame_rotation, const core::BoundsTree* index = nullptr);

// The rectangle with the x offset added to its moved vertical edge and the y offset to its moved horizontal
// edge.
core::Rect apply_resize_snap(const core::Rect& rect, std::uint8_t handle, const ResizeSnap& snap);

}  // namespace quillmere::renderer
