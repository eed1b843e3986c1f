#include "quillmere/renderer/tools/snap_guides.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace quillmere::renderer {

namespace {

using core::preview::GuideLine;
using core::preview::Point;

// A neighbour counts as before (or after) the moved box when it reaches this close past its edge.
constexpr float edge_slack = 0.001f;
// The smallest gap a distribution snap measures.
constexpr float min_gap = 1.0f;

float along(const Point& p, SnapAxis axis) { return axis == SnapAxis::x ? p.x : p.y; }
float across(const Point& p, SnapAxis axis) { return axis == SnapAxis::x ? p.y : p.x; }

struct Span {
  float coordinate;
  float low;
  float high;
};

// Widens the first span within the tolerance of the coordinate, else starts one.
void add_to_spans(std::vector<Span>& spans, float coordinate, float low, float high, float tolerance) {
  for (Span& span : spans) {
    if (std::abs(span.coordinate - coordinate) <= tolerance) {
      span.low = std::min(span.low, low);
      span.high = std::max(span.high, high);
      return;
    }
  }
  spans.push_back(Span{coordinate, low, high});
}

// When lines lie on both sides of the snapped centre, the centre's own line says nothing new: drop it.
void suppress_centre_span(std::vector<Span>& spans, float centre, float tolerance) {
  auto centre_span = spans.end();
  bool below = false;
  bool above = false;
  for (auto it = spans.begin(); it != spans.end(); ++it) {
    if (centre_span == spans.end() && std::abs(it->coordinate - centre) <= tolerance) centre_span = it;
    below = below || it->coordinate < centre - tolerance;
    above = above || it->coordinate > centre + tolerance;
  }
  if (centre_span != spans.end() && below && above) spans.erase(centre_span);
}

// The first two of a list in the order of `before(a, b)`, earlier entries winning ties, as the head of a
// stable sort would be; without sorting the rest.
template <typename Before>
struct NearestTwo {
  const AxisBox* first = nullptr;
  const AxisBox* second = nullptr;
  std::size_t count = 0;

  void offer(const AxisBox& box, Before before) {
    ++count;
    if (first == nullptr || before(box, *first)) {
      second = first;
      first = &box;
    } else if (second == nullptr || before(box, *second)) {
      second = &box;
    }
  }
};

struct Proposal {
  float first_start, first_end, second_start, second_end, offset;
};

bool survives(const Proposal& p, float tolerance) {
  return std::abs(p.offset) <= tolerance && p.first_end - p.first_start >= min_gap &&
         p.second_end - p.second_start >= min_gap;
}

GuideLine distribution_line(float x0, float y0, float x1, float y1) {
  return GuideLine{{x0, y0}, {x1, y1}, distribution_guide_color};
}

}  // namespace

SnapPoints snap_points(float min_x, float min_y, float max_x, float max_y) {
  return SnapPoints{Point{min_x, min_y}, Point{max_x, min_y}, Point{min_x, max_y}, Point{max_x, max_y},
                    Point{(min_x + max_x) * 0.5f, (min_y + max_y) * 0.5f}};
}

AxisBox axis_box(const SnapCandidate& box, SnapAxis axis) {
  if (axis == SnapAxis::x) return AxisBox{box.min_x, box.max_x, box.min_y, box.max_y};
  return AxisBox{box.min_y, box.max_y, box.min_x, box.max_x};
}

std::vector<core::PreviewItem> alignment_guides(SnapAxis axis, float offset, float snapped_center,
                                                const SnapPoints& moved, std::span<const SnapCandidate> candidates,
                                                float tolerance) {
  std::array<float, 5> moved_along;
  for (std::size_t i = 0; i < moved.size(); ++i) moved_along[i] = along(moved[i], axis);
  const auto lines_up = [&](float p_along, float q_along) { return std::abs(p_along - q_along - offset) <= tolerance; };

  std::vector<Span> spans;
  for (const SnapCandidate& candidate : candidates) {
    const SnapPoints points = snap_points(candidate);
    // A box's five points share three coordinates along the axis (min, max, centre): a candidate none of
    // whose three lines up with a moved point is passed over without visiting its 25 pairs.
    const std::array<float, 3> candidate_along{along(points[0], axis), along(points[3], axis), along(points[4], axis)};
    const bool any = std::any_of(candidate_along.begin(), candidate_along.end(), [&](float p_along) {
      return std::any_of(moved_along.begin(), moved_along.end(), [&](float q) { return lines_up(p_along, q); });
    });
    if (!any) continue;
    for (const Point& p : points) {
      const float p_along = along(p, axis);
      const float p_across = across(p, axis);
      for (const Point& q : moved) {
        if (!lines_up(p_along, along(q, axis))) continue;
        // The moved point's cross coordinate is taken unshifted, even when the other axis snaps too.
        const float q_across = across(q, axis);
        add_to_spans(spans, p_along, std::min(p_across, q_across), std::max(p_across, q_across), tolerance);
      }
    }
  }
  suppress_centre_span(spans, snapped_center, tolerance);

  std::vector<core::PreviewItem> lines;
  lines.reserve(spans.size());
  for (const Span& span : spans) {
    const GuideLine line = axis == SnapAxis::x
                               ? GuideLine{{span.coordinate, span.low}, {span.coordinate, span.high}, alignment_guide_color}
                               : GuideLine{{span.low, span.coordinate}, {span.high, span.coordinate}, alignment_guide_color};
    lines.emplace_back(line);
  }
  return lines;
}

std::optional<DistributionGuide> distribution_guides(const AxisBox& m, std::span<const AxisBox> candidates,
                                                     float tolerance) {
  // Before: nearest end first. After: nearest start first.
  const auto later_end = [](const AxisBox& a, const AxisBox& b) { return a.end > b.end; };
  const auto earlier_start = [](const AxisBox& a, const AxisBox& b) { return a.start < b.start; };
  NearestTwo<decltype(later_end)> before;
  NearestTwo<decltype(earlier_start)> after;
  for (const AxisBox& p : candidates) {
    // Touching across the axis is not enough: the neighbour must share some of the moved box's extent.
    if (!(p.cross_start < m.cross_end && m.cross_start < p.cross_end)) continue;
    if (p.end <= m.start + edge_slack) {
      before.offer(p, later_end);
    } else if (p.start >= m.end - edge_slack) {
      after.offer(p, earlier_start);
    }
  }

  std::optional<Proposal> best;
  const auto consider = [&](const Proposal& proposal) {
    if (!survives(proposal, tolerance)) return;
    if (!best || std::abs(proposal.offset) < std::abs(best->offset)) best = proposal;
  };
  if (before.first != nullptr && after.first != nullptr) {
    const float gap_before = m.start - before.first->end;
    const float gap_after = after.first->start - m.end;
    if (gap_before >= 0.0f && gap_after >= 0.0f) {
      const float offset = (gap_after - gap_before) * 0.5f;
      consider(Proposal{before.first->end, m.start + offset, m.end + offset, after.first->start, offset});
    }
  }
  if (before.second != nullptr) {
    const AxisBox& b0 = *before.first;
    const AxisBox& b1 = *before.second;
    const float gap = b0.start - b1.end;
    if (gap >= min_gap) {
      const float offset = gap - (m.start - b0.end);
      consider(Proposal{b1.end, b0.start, b0.end, m.start + offset, offset});
    }
  }
  if (after.second != nullptr) {
    const AxisBox& a0 = *after.first;
    const AxisBox& a1 = *after.second;
    const float gap = a1.start - a0.end;
    if (gap >= min_gap) {
      const float offset = a0.start - gap - m.end;
      consider(Proposal{m.end + offset, a0.start, a0.end, a1.start, offset});
    }
  }
  if (!best) return std::nullopt;
  return DistributionGuide{best->first_start, best->first_end, best->second_start, best->second_end, best->offset};
}

std::vector<core::PreviewItem> distribution_guide_previews(SnapAxis axis, const DistributionGuide& guide,
                                                           float c, float h) {
  std::vector<core::PreviewItem> lines;
  lines.reserve(6);
  const auto gap = [&](float s, float e) {
    if (axis == SnapAxis::x) {
      lines.emplace_back(distribution_line(s, c, e, c));
      lines.emplace_back(distribution_line(s, c - h, s, c + h));
      lines.emplace_back(distribution_line(e, c - h, e, c + h));
    } else {
      lines.emplace_back(distribution_line(c, s, c, e));
      lines.emplace_back(distribution_line(c - h, s, c + h, s));
      lines.emplace_back(distribution_line(c - h, e, c + h, e));
    }
  };
  gap(guide.first_gap_start, guide.first_gap_end);
  gap(guide.second_gap_start, guide.second_gap_end);
  return lines;
}

}  // namespace quillmere::renderer
