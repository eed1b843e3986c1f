#pragma once

// Re-fitting an elbow connector's path to moved ends. A drag of a bound end's target does not route the
// connector anew in every frame: the path the user has is stretched to the new ends by the elbow router's
// refit_on_drag, and the sides its ends take are chosen here among the fits. Points are in the connector's
// own space; target rectangles are in board space, and the connector's transform about its pivot converts
// between the two where needed. Sides are BindingSide values, or no_side for a free end.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_router.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::line_element {

// The path chosen for an elbow connector with the sides its ends attach to.
struct ElbowRoute {
  ElbowPath route;
  std::uint8_t start_side = no_side;
  std::uint8_t end_side = no_side;

  friend bool operator==(const ElbowRoute&, const ElbowRoute&) = default;
};

// The longest end stub, and the change of sides a shorter path must beat by to win.
inline constexpr float elbow_stub_limit = 48.0f;
inline constexpr float elbow_side_change_gain = 48.0f;
// A step beside an end whose middle leg is longer than this is a deliberate detour, kept.
inline constexpr float elbow_short_step = 32.0f;

// Makes the path start at `start` and end at `end` (within 0.5), drops near-duplicate and collinear
// points and collapses small steps beside the ends.
void finish_orthogonal_route(ElbowPath& route, core::Vec2 start, core::Vec2 end, std::uint8_t start_side,
                             std::uint8_t end_side);

// Tries every pair of sides the ends may take (a fixed end only its own), fits the path to each and keeps
// the pair that changes the fewest sides, then turns least, then is shortest; a change of sides must be
// shorter by more than elbow_side_change_gain. A fit that crosses either target rectangle is dropped. A
// preferred side of no_side means the stored one (right for a free end). None when no pair fits; `end` is
// the end point of a free end.
std::optional<ElbowRoute> choose_elbow_sides(const BindingEndpoint& start_endpoint,
                                             const std::optional<BindingEndpoint>& end_endpoint,
                                             const core::WorldContext& world,
                                             const core::InteractionState& interaction,
                                             std::span<const core::Vec2> points, core::Vec2 end,
                                             std::uint8_t preferred_start, std::uint8_t preferred_end,
                                             const std::optional<core::Transform>& start_target,
                                             const std::optional<core::Transform>& end_target,
                                             const std::optional<core::Rect>& start_rect,
                                             const std::optional<core::Rect>& end_rect,
                                             const std::optional<core::Transform>& connector, core::Vec2 pivot,
                                             const utils::Clock& clock = utils::system_clock());

// The steps of the fit with the drag refit's tolerances (the elbow router's passes), exposed for their own
// tests.

// Each slanted segment becomes two legs; the first and last leave and arrive perpendicular to their sides.
ElbowPath orthogonalize_route(std::span<const core::Vec2> route, std::uint8_t start_side, std::uint8_t end_side);
// Drops duplicates, points on straight runs, spikes and two-point detours between aligned points; the
// point after the start (before the end) is kept when asked, so that an end stub survives.
ElbowPath prune_route_points(std::span<const core::Vec2> route, bool keep_start, bool keep_end);
void normalize_route_ends(ElbowPath& route, std::uint8_t start_side, std::uint8_t end_side);
std::optional<ElbowPath> collapse_end_step(std::span<const core::Vec2> route, std::uint8_t start_side,
                                           std::uint8_t end_side, bool at_start);
bool route_crosses_rect(std::span<const core::Vec2> board_points, const core::Rect& rect);
bool route_crosses_rect_world(const std::optional<core::Rect>& rect, std::span<const core::Vec2> route,
                              const std::optional<core::Transform>& connector, core::Vec2 pivot);
// A board direction in the connector's space, normalised; unchanged (not normalised) without a transform.
core::Vec2 world_dir_to_local(core::Vec2 direction, const std::optional<core::Transform>& connector);
// The side first, then the other three in increasing order.
std::array<BindingSide, 4> side_candidate_order(BindingSide side);
// The point a candidate route is fitted to: on the target's box rather than the shape's outline, so that
// routes are compared between box sides. None when a fixed end is asked for another side or the target
// lacks its box or transform. The time taken goes to the "resolve" timer.
std::optional<core::Vec2> elbow_end_point_for_side(const BindingEndpoint& endpoint, const core::WorldContext& world,
                                                   const core::InteractionState& interaction, BindingSide side,
                                                   const utils::Clock& clock = utils::system_clock());

// How a candidate of choose_elbow_sides scores: sides changed, turns, length, and its sides.
struct ElbowScore {
  int side_changes = 0;
  std::size_t turns = 0;
  float length = 0.0f;
  std::uint8_t start_side = no_side;
  std::uint8_t end_side = no_side;
};
// Whether the candidate replaces the best so far; ties keep the best.
bool elbow_candidate_beats(const ElbowScore& candidate, const ElbowScore& best);

}  // namespace quillmere::plugins::line_element
