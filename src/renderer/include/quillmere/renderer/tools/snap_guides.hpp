#pragma once

// The geometry behind the guides a moved selection shows: blue alignment lines where one of its corners or
// its centre lines up with another element's, and red measuring lines where it sits at equal spacing between
// its neighbours. Pure functions of their arguments; every coordinate is in world units. The caller collects
// the other elements, runs its own alignment search, decides which snap wins and publishes the lines.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/preview_item.hpp"

namespace quillmere::renderer {

inline constexpr core::preview::Rgba alignment_guide_color{0.231f, 0.51f, 0.965f, 1.0f};
inline constexpr core::preview::Rgba distribution_guide_color{0.957f, 0.263f, 0.212f, 1.0f};

// Another element the moved selection may snap to, with its world bounds.
struct SnapCandidate {
  core::Entity entity;
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
  friend constexpr bool operator==(const SnapCandidate&, const SnapCandidate&) = default;
};

// The axis a snap shifts the selection along. Alignment lines along x are vertical (they share an x).
enum class SnapAxis : unsigned char { x, y };

// The five snap points of a box, always in this order: (min x, min y), (max x, min y), (min x, max y),
// (max x, max y), centre.
using SnapPoints = std::array<core::preview::Point, 5>;
SnapPoints snap_points(float min_x, float min_y, float max_x, float max_y);
inline SnapPoints snap_points(const SnapCandidate& box) { return snap_points(box.min_x, box.min_y, box.max_x, box.max_y); }

// A box seen along one axis: start and end along it, cross start and cross end across it.
struct AxisBox {
  float start = 0.0f;
  float end = 0.0f;
  float cross_start = 0.0f;
  float cross_end = 0.0f;
  friend constexpr bool operator==(const AxisBox&, const AxisBox&) = default;
};
AxisBox axis_box(const SnapCandidate& box, SnapAxis axis);

// Two equal gaps along the axis and the shift of the moved box that makes them equal; the gap coordinates
// already include the shift.
struct DistributionGuide {
  float first_gap_start = 0.0f;
  float first_gap_end = 0.0f;
  float second_gap_start = 0.0f;
  float second_gap_end = 0.0f;
  float offset = 0.0f;
  friend constexpr bool operator==(const DistributionGuide&, const DistributionGuide&) = default;
};

// The alignment lines of one axis once the caller has chosen `offset` along it: every pair of a candidate's
// snap point and a moved point (shifted by the offset along the axis only) that lines up within `tolerance`
// widens the span of the first line within `tolerance` of the candidate point, or starts a new one. When both
// sides of `snapped_center` have a line, the centre's own line is left out. Lines come in the order their
// spans were started, in the alignment colour.
std::vector<core::PreviewItem> alignment_guides(SnapAxis axis, float offset, float snapped_center,
                                                const SnapPoints& moved, std::span<const SnapCandidate> candidates,
                                                float tolerance);

// The equal-spacing snap of the moved box `moved` (before any snap along this axis) among the candidates,
// taken in the given order. Only candidates that overlap the moved box across the axis count; of the
// proposals (centred between the nearest neighbours, continuing the spacing of the two nearest before, of
// the two nearest after) the one with the smallest shift within `tolerance` whose gaps both measure at
// least 1 wins, earlier proposals winning ties. None when no proposal survives.
std::optional<DistributionGuide> distribution_guides(const AxisBox& moved, std::span<const AxisBox> candidates,
                                                     float tolerance);

// The six measuring lines of a distribution snap: per gap (first, then second) the gap line at the cross
// coordinate `cross_center`, then ticks of half-length `tick_half_length` at its start and at its end.
std::vector<core::PreviewItem> distribution_guide_previews(SnapAxis axis, const DistributionGuide& guide,
                                                           float cross_center, float tick_half_length);

}  // namespace quillmere::renderer
