#pragma once

// The sides a curved polyline connector leaves and reaches its bound targets through, and the lengths of
// its end handles, when an automatically anchored end moved. Every side of each such end is tried with a few
// handle variants and detours around the targets; the candidate that crosses the fewest targets, then
// leaves and arrives most nearly along the sides' normals, then is shortest, wins. End points are board
// points; target rectangles and side normals are in board space.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line_element {

// The chosen path. An unbound end records the right side (1), which means nothing.
struct CurveRoute {
  std::vector<core::Vec2> points;
  std::uint8_t start_side = 1;
  std::uint8_t end_side = 1;
  // None for a path drawn straight, and for a detour.
  std::optional<std::vector<core::PolylineHandle>> handles;

  friend bool operator==(const CurveRoute&, const CurveRoute&) = default;
};

// The handle length a corrected end handle keeps at least, and the detour's distance from a target.
inline constexpr float curve_default_handle = 48.0f;
inline constexpr float curve_detour_margin = 48.0f;
// cos 45°: a handle within 45 degrees of its side's axis is left as it is.
inline constexpr float curve_alignment_limit = 0.70710677f;

// None when no bound end is autoCenter (or none is bound), when the path has fewer than two points, or when
// a bound end's target cannot give a point for a side it is tried on; the caller then keeps its stored
// points. `end_fallback` and `start_fallback` stand for unbound ends. The time taken goes to this thread's
// "route" timer.
std::optional<CurveRoute> choose_curve_sides(const std::optional<BindingEndpoint>& start,
                                             const std::optional<BindingEndpoint>& end,
                                             const core::WorldContext& world,
                                             const core::InteractionState& interaction,
                                             std::span<const core::Vec2> points,
                                             const std::optional<std::vector<core::PolylineHandle>>& handles,
                                             core::Vec2 end_fallback, core::Vec2 start_fallback,
                                             const std::optional<core::Transform>& start_target,
                                             const std::optional<core::Transform>& end_target,
                                             const std::optional<core::Rect>& start_rect,
                                             const std::optional<core::Rect>& end_rect,
                                             const utils::Clock& clock = utils::system_clock());

// The first handle variant the choice tries: the out handle of the first entry (with a start normal) and
// the in handle of the last (with an end normal) turn onto the side's normal, keeping their length but at
// least the default, when they point more than 45 degrees off its axis; a missing handle counts as the
// default one along the normal and stays missing.
std::vector<core::PolylineHandle> align_curve_end_handles(std::span<const core::PolylineHandle> handles,
                                                          std::optional<core::Vec2> start_normal,
                                                          std::optional<core::Vec2> end_normal);

// The direction the path leaves its start (or arrives at its end) in its direction of travel: the end
// handle when it has a real length, else the end segment. (0, 0) for fewer than two points.
core::Vec2 polyline_end_direction(std::span<const core::Vec2> points,
                                  std::optional<std::span<const core::PolylineHandle>> handles, bool at_start);

// How far the direction is from the side's axis, in either sense: 0 within 45 degrees, up to 0.70710677
// along the side. 0 for no side (255) or without a target transform.
float side_misalignment(core::Vec2 direction, std::uint8_t side, const std::optional<core::Transform>& target);

// Whether the flattened path passes through the rectangle; touching it at a segment's end does not count.
bool curve_crosses_rect(std::span<const core::Vec2> points,
                        std::optional<std::span<const core::PolylineHandle>> handles, const core::Rect& rect);

// The length of the flattened path.
float flattened_length(std::span<const core::Vec2> points,
                       std::optional<std::span<const core::PolylineHandle>> handles);

}  // namespace quillmere::plugins::line_element
