#pragma once

// The elbow router: the passes that bring a rough path into elbow form (axis-parallel legs that leave and
// enter their targets at right angles to the sides they attach to, without needless corners, back-and-forth
// detours or small steps beside the ends) and the three uses of them, each an entry point named for it:
//   - route_preview: the connector tool's path while it drags an elbow connector out, from the router's
//     path around the other elements;
//   - route_choice: one candidate of the connector system's choice of sides for a bound connector;
//   - refit_on_drag: a bound connector's path stretched to its ends while their targets are dragged.
// The passes keep no state and read no world. Each use has its own tolerances (ElbowTolerances): the drag
// refit works in the connector's own space to a hair, the choice and the preview in board units to half a
// unit. Sides are BindingSide values as bytes, no_side for a free end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::plugins::line_element {

using ElbowPath = std::vector<core::Vec2>;

// How close counts as the same for one use of the passes.
struct ElbowTolerances {
  // A leg that moves at most this along one axis runs along the other.
  float align = 0.5f;
  // A corner this close (squared) to the start of its leg is left out; a negative value keeps every corner.
  float corner_near_squared = 0.25f;
  // A point this close (squared) to the last point kept repeats it.
  float repeat_squared = 0.25f;
  // After a point on a straight run is dropped, the search starts again from the path's start (a removal
  // can straighten the run before it) rather than going on where it was.
  bool collinear_rescan = true;
  // The first leg turns by its start side alone, never by its end side (not even as the only leg).
  bool first_leg_by_start_only = false;
};

// The drag refit's: in the connector's own space, where only rounding separates aligned points.
inline constexpr ElbowTolerances refit_tolerances{1e-4f, 1e-4f, 1e-8f, false, false};
// The connector system's choice of sides: half a board unit.
inline constexpr ElbowTolerances choice_tolerances{0.5f, 0.25f, 0.25f, true, false};
// The connector tool's preview: legs aligned within half a unit, points under one unit apart merged (the
// largest float below 1 as the squared limit), every corner made and then merged.
inline constexpr ElbowTolerances preview_tolerances{0.5f, -1.0f, 0x1.fffffep-1f, false, true};

// The side as a byte, no_side for none.
std::uint8_t elbow_side(std::optional<BindingSide> side);

// Every slanted leg becomes two axis-parallel legs. The first turns as its start side asks (vertical first
// out of top and bottom), the last so that it meets its end side head on, and every other along its longer
// axis first; corners and points that repeat are dropped.
ElbowPath orthogonalize_elbow(std::span<const core::Vec2> path, std::uint8_t start_side, std::uint8_t end_side,
                              const ElbowTolerances& tolerances);

// Drops repeated points, then corners between legs that line up, then detours out and back (four points whose
// first and last line up). `keep_start` and `keep_end` protect the stubs at the ends.
ElbowPath prune_elbow(std::span<const core::Vec2> path, bool keep_start, bool keep_end,
                      const ElbowTolerances& tolerances);

// Removes middle points within 1 of the line through both neighbours, along x or along y.
void drop_elbow_collinear(ElbowPath& path, const ElbowTolerances& tolerances);

// Drops every point closer than `min_distance` to the last point kept.
void drop_close_points(ElbowPath& path, float min_distance);

// Puts `start` in front and `end` behind when the path does not already start or end within `reach` of
// them, then merges points closer than `reach`.
void attach_elbow_ends(ElbowPath& path, std::optional<core::Vec2> start, std::optional<core::Vec2> end, float reach);

// The path between two facing ends (top with bottom: `vertical_sides`; right with left otherwise) through
// their stubs: each stub held to 0.45 of the ends' distance, the cross leg halfway between them.
ElbowPath facing_elbow(core::Vec2 start, core::Vec2 start_stub, core::Vec2 end_stub, core::Vec2 end, bool vertical_sides);

bool sides_face(std::uint8_t start_side, std::uint8_t end_side);

// Straightens the steps (a middle leg of at most 32 between two legs of the same direction) at the ends of
// the path while that removes a bend or more than 1 of length, keeps the end legs perpendicular to their
// sides and crosses no more of the obstacles (none: any).
void straighten_end_steps(ElbowPath& path, std::uint8_t start_side, std::uint8_t end_side,
                          std::span<const core::Rect> obstacles, const ElbowTolerances& tolerances);
// One straightening at the start or the end; none when the step does not qualify or gains nothing.
std::optional<ElbowPath> straighten_end_step(std::span<const core::Vec2> path, std::uint8_t start_side,
                                             std::uint8_t end_side, bool at_start,
                                             std::span<const core::Rect> obstacles, const ElbowTolerances& tolerances);

// The rectangles that some leg of the path crosses (only touching a leg's end does not count); 0 for an empty
// path.
std::size_t count_elbow_hits(std::span<const core::Vec2> path, std::span<const core::Rect> obstacles);

// ---- The entry points ----

// The connector tool's preview from the router's path `routed` between the bound ends `start` and `end`: stubs
// of 48 out of the bound sides, the facing path when it crosses no more obstacles, the ends of
// `default_path` attached. The default path when the result still crosses obstacles and no fewer than it does.
ElbowPath route_preview(std::span<const core::Vec2> default_path, ElbowPath routed, core::Vec2 start, core::Vec2 end,
                        std::uint8_t start_side, std::uint8_t end_side, std::span<const core::Rect> obstacles);

// One candidate of the connector system's choice, in board units: stubs along the sides' board normals (of
// the targets' transforms, at most 60, between facing sides 0.45 of the ends' distance from 10 to 60, no
// longer than the path's own first leg along the normal); then between facing sides the symmetric six-point
// path when it is no worse in obstacle hits, bends and length (+ 1); otherwise the path made orthogonal,
// pruned and freed of steps at its ends.
void route_choice(ElbowPath& path, std::uint8_t start_side, const std::optional<core::Transform>& start_target,
                  std::uint8_t end_side, const std::optional<core::Transform>& end_target,
                  std::span<const core::Rect> obstacles);
// The stubs of route_choice alone.
void rebuild_choice_stubs(ElbowPath& path, std::uint8_t start_side, const std::optional<core::Transform>& start_target,
                          std::uint8_t end_side, const std::optional<core::Transform>& end_target);

// Fits a bound connector's path (in its own space) to new ends while their targets are dragged: every leg keeps
// its axis and absorbs a share of the move in proportion to its length; then the ends get stubs along their
// sides' normals (of the targets' current transforms, converted through the connector's transform), two
// facing sides a Z with its cross leg halfway, and pointless detours and steps are removed; a shortcut is
// taken where it crosses neither target rectangle (board space). The time taken goes to this thread's
// "route" timer.
ElbowPath refit_on_drag(std::span<const core::Vec2> points, core::Vec2 start, core::Vec2 end, std::uint8_t start_side,
                        std::uint8_t end_side, const std::optional<core::Transform>& start_target,
                        const std::optional<core::Transform>& end_target, const std::optional<core::Rect>& start_rect,
                        const std::optional<core::Rect>& end_rect, const std::optional<core::Transform>& connector,
                        core::Vec2 pivot, const utils::Clock& clock = utils::system_clock());

}  // namespace quillmere::plugins::line_element
