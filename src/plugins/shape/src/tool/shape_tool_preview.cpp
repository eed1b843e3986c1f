/*
 * Builds the points of a shape outline fitted to a dragged rectangle, and maps shape names to
 * kinds and back. drag_box puts the two drag points in order, and shape_tool_outline then hands
 * the box to the builder for the kind. Straight-edged and round shapes compute their points
 * directly, while the speech bubble and the cloud start as Bézier paths that flatten_bezier_path
 * samples. Outlines run in order around the shape, with y growing from top to bottom, and the edge
 * from the last point back to the first is implied. The database shape needs a second call,
 * db_preview_ring_arcs, for the open arcs drawn on its body. Nothing is kept between calls.
 */
#include "quillmere/plugins/shape/tool/shape_tool_preview.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/shape_outline.hpp"
#include "quillmere/core/spatial/cubic_bezier.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::PolylineHandle;
using core::Vec2;

constexpr float preview_pi = std::numbers::pi_v<float>;
// Length of a Bézier handle, as a fraction of the radius, at which one cubic segment closely
// follows a quarter circle.
constexpr float kappa = 0.5522848f;
constexpr float star_inner = 0.382f;
// A flattened closed path ends where it began; the repeat is dropped within this distance.
constexpr float closing_repeat_distance = 0.1f;
// Samples per Bézier segment, straight segments included, so a higher value adds points along the
// whole outline.
constexpr int speech_bubble_steps = 8;
constexpr int cloud_steps = 12;
// Lower bound for the ring sizes, which keeps them above zero when the drag box has no width or
// height.
constexpr float smallest_ring = 0.0001f;
// Distance of each ring's centre line below the top of the box, in multiples of the ring height
// worked out in db_preview_ring_arcs.
constexpr std::array<float, 3> ring_factors{1.2f, 1.42f, 1.64f};

// One row per kind: the name written to records and the spellings understood when reading. Rows
// with fewer than five spellings leave the remaining slots empty, and the name lookup has to skip
// those.
struct ToolKindName {
  ShapeToolKind kind;
  std::string_view written;
  std::array<std::string_view, 5> accepted;
};

// Rows must stand in the order of the enumerator values, because shape_tool_kind_record_name
// indexes the table by the kind's number and does not look at the kind field. A new kind needs its
// row at the matching position.
constexpr std::array<ToolKindName, shape_tool_kind_count> tool_kind_names{{
    {ShapeToolKind::rect, "rect", {"rect", "rectangle"}},
    {ShapeToolKind::rounded_rect, "roundedRect", {"roundedRect", "rounded-rect", "roundedRectangle"}},
    {ShapeToolKind::circle, "circle", {"circle"}},
    {ShapeToolKind::triangle, "triangle", {"triangle"}},
    {ShapeToolKind::diamond, "diamond", {"diamond", "rhombus"}},
    {ShapeToolKind::pentagon, "pentagon", {"pentagon"}},
    {ShapeToolKind::hexagon, "hexagon", {"hexagon"}},
    {ShapeToolKind::star, "star", {"star"}},
    {ShapeToolKind::octagon, "octagon", {"octagon"}},
    {ShapeToolKind::arrow_right, "arrowRight", {"arrowRight", "arrow_right", "arrow-right"}},
    {ShapeToolKind::arrow_left, "arrowLeft", {"arrowLeft", "arrow_left", "arrow-left"}},
    {ShapeToolKind::arrow_both, "arrowBoth", {"arrowBoth", "arrow_both", "arrow-both", "doubleArrow", "double-arrow"}},
    {ShapeToolKind::speech_bubble, "speechBubble", {"speechBubble", "speech_bubble", "speech-bubble", "callout"}},
    {ShapeToolKind::cloud, "cloud", {"cloud"}},
    {ShapeToolKind::db, "db", {"db", "database"}},
    {ShapeToolKind::cross, "cross", {"cross", "plus"}},
}};

// Spreads the vertices at equal angles on the ellipse that fills the box, so the polygon stretches
// with a box that is not square. With y growing downwards, a start of -pi/2 puts the first vertex
// at the top middle.
std::vector<Vec2> regular_polygon_points(const DragBox& box, int count, float start) {
  std::vector<Vec2> points;
  points.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float a = 2 * preview_pi * static_cast<float>(i) / static_cast<float>(count) + start;
    points.push_back(
        {box.center_x() + box.half_width() * std::cos(a), box.center_y() + box.half_height() * std::sin(a)});
  }
  return points;
}

// Appends a quarter circle as nine points, both ends included: eight steps of pi/16 make pi/2. The
// callers rely on the ends, since the straight edges are just the gaps between one arc's end and
// the next arc's start.
void add_arc(std::vector<Vec2>& points, Vec2 centre, float radius, float start) {
  for (int k = 0; k <= 8; ++k) {
    const float a = start + static_cast<float>(k) * preview_pi / 16;
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
}

std::vector<Vec2> rounded_rect_points(const DragBox& box, float corner_radius) {
  // The radius may not exceed half of either side, or neighbouring arcs would overlap. A 100 by 40
  // box with a corner radius of 30 gets 20, which makes its short ends half circles.
  const float r = std::min({corner_radius, box.half_width(), box.half_height()});
  std::vector<Vec2> points;
  points.reserve(36);
  // Corners go top right, bottom right, bottom left, top left, each starting where the previous
  // arc's heading ended. That gives 4 * 9 = 36 points; at radius 0 each corner is simply repeated
  // nine times.
  add_arc(points, {box.right - r, box.top + r}, r, -preview_pi / 2);
  add_arc(points, {box.right - r, box.bottom - r}, r, 0.0f);
  add_arc(points, {box.left + r, box.bottom - r}, r, preview_pi / 2);
  add_arc(points, {box.left + r, box.top + r}, r, preview_pi);
  return points;
}

std::vector<Vec2> circle_points(const DragBox& box) {
  // The shorter side sets the radius, so the circle stays round and centred in a box that is not
  // square.
  const float radius = std::min(box.width(), box.height()) / 2;
  // About one point per four units of circumference, within 32 to 128. A radius of 50 gives 314.16
  // * 0.25 = 78.5, cut to 78 points.
  const int count = static_cast<int>(std::clamp(2 * preview_pi * radius * 0.25f, 32.0f, 128.0f));
  std::vector<Vec2> points;
  points.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float a = 2 * preview_pi * static_cast<float>(i) / static_cast<float>(count);
    points.push_back({box.center_x() + radius * std::cos(a), box.center_y() + radius * std::sin(a)});
  }
  return points;
}

std::vector<Vec2> star_points(const DragBox& box) {
  std::vector<Vec2> points;
  points.reserve(10);
  for (int i = 0; i < 10; ++i) {
    // Ten points, 36 degrees apart, starting at the top; even ones are the outer tips and odd ones
    // the inner notches.
    const float a = static_cast<float>(i) * preview_pi / 5 - preview_pi / 2;
    const float scale = i % 2 == 0 ? 1.0f : star_inner;
    points.push_back({box.center_x() + scale * box.half_width() * std::cos(a),
                      box.center_y() + scale * box.half_height() * std::sin(a)});
  }
  return points;
}

std::vector<Vec2> arrow_points(const DragBox& box, bool pointing_right) {
  const float cx = box.center_x();
  const float cy = box.center_y();
  const float hw = box.half_width();
  const float hh = box.half_height();
  const float shaft = 0.4f * hh;
  // The head is limited by both half sizes, so it neither takes over a short arrow nor grows too
  // long on a wide one. A 140 by 80 box has half sizes 70 and 40, giving min(49, 38) = 38.
  const float head = std::min(0.7f * hw, 0.95f * hh);
  const float tip = pointing_right ? cx + hw : cx - hw;
  const float base = pointing_right ? tip - head : tip + head;
  const float tail = pointing_right ? cx - hw : cx + hw;
  // Both directions list the points from the upper tail corner, so the left arrow is the mirror
  // image and runs round the opposite way.
  return {{tail, cy - shaft}, {base, cy - shaft}, {base, cy - hh},   {tip, cy},
          {base, cy + hh},    {base, cy + shaft}, {tail, cy + shaft}};
}

std::vector<Vec2> double_arrow_points(const DragBox& box) {
  const float cx = box.center_x();
  const float cy = box.center_y();
  const float hw = box.half_width();
  const float hh = box.half_height();
  const float shaft = 0.4f * hh;
  // At most 0.45 of the half width per head keeps the two head bases apart: the shaft between them
  // is never shorter than 1.1 half widths.
  const float head = std::min(0.45f * hw, 0.95f * hh);
  const float l = cx - hw;
  const float r = cx + hw;
  const float lb = l + head;
  const float rb = r - head;
  return {{l, cy}, {lb, cy - hh}, {lb, cy - shaft}, {rb, cy - shaft}, {rb, cy - hh},
          {r, cy}, {rb, cy + hh}, {rb, cy + shaft}, {lb, cy + shaft}, {lb, cy + hh}};
}

// Removes at most one point, and leaves lists of fewer than two alone. Flattened paths need it
// because their last sample lands on the starting point.
void drop_closing_repeat(std::vector<Vec2>& points) {
  if (points.size() < 2) return;
  const Vec2 first = points.front();
  const Vec2 last = points.back();
  if (std::hypot(last.x - first.x, last.y - first.y) <= closing_repeat_distance) points.pop_back();
}

std::vector<Vec2> speech_bubble_points(const DragBox& box) {
  const float cx = box.center_x();
  const float hw = box.half_width();
  const float hh = box.half_height();
  const float tail = 0.4f * hh;
  // The lowest fifth of the box belongs to the tail, so the rounded body ends above it. In a 200
  // by 100 box the tail is 20 high and the corner radius is 0.18 * min(100, 40) = 7.2.
  const float body_bottom = box.bottom - tail;
  const float rr = 0.18f * std::min(hw, hh - 0.5f * tail);
  const float k = rr * kappa;
  const float l = box.left;
  const float r = box.right;
  const float t = box.top;
  const std::array<Vec2, 12> points{{{l + rr, t},
                                     {r - rr, t},
                                     {r, t + rr},
                                     {r, body_bottom - rr},
                                     {r - rr, body_bottom},
                                     {cx - 0.17f * hw, body_bottom},
                                     {cx - 0.5f * hw, box.bottom},
                                     {cx - 0.5f * hw, body_bottom},
                                     {l + rr, body_bottom},
                                     {l, body_bottom - rr},
                                     {l, t + rr},
                                     {l + rr, t}}};
  // Handles are offsets from their point, not positions. Points and handles pair up by index, so
  // inserting a point means inserting its handle in the same place; the empty entries in the
  // middle are the sharp corners of the tail.
  const auto in = [](Vec2 h) { return PolylineHandle{h, std::nullopt}; };
  const auto out = [](Vec2 h) { return PolylineHandle{std::nullopt, h}; };
  const std::array<PolylineHandle, 12> handles{{in({-k, 0}), out({k, 0}), in({0, -k}), out({0, k}), in({k, 0}),
                                                PolylineHandle{}, PolylineHandle{}, PolylineHandle{}, out({-k, 0}),
                                                in({0, k}), out({0, -k}), in({-k, 0})}};
  std::vector<Vec2> flat = flatten_bezier_path(points, handles, speech_bubble_steps);
  drop_closing_repeat(flat);
  return flat;
}

std::vector<Vec2> cloud_points(const DragBox& box) {
  const ShapeOutline path = cloud_outline_path(box.half_width(), box.half_height());
  // A path without handles is already a polygon and is used as it is.
  std::vector<Vec2> flat = path.handles ? flatten_bezier_path(path.points, *path.handles, cloud_steps) : path.points;
  drop_closing_repeat(flat);
  for (Vec2& point : flat) {
    // The path is built from half sizes alone and knows nothing of the box position, so it is
    // moved to the box centre here.
    point.x += box.center_x();
    point.y += box.center_y();
  }
  return flat;
}

std::vector<Vec2> db_body_points(const DragBox& box) {
  const float cx = box.center_x();
  const float hw = box.half_width();
  const float ry = 0.22f * box.half_height();
  const float top_centre = box.top + ry;
  const float bottom_centre = box.bottom - ry;
  std::vector<Vec2> points;
  points.reserve(42);
  // The upper rim, from the left edge over the top to the right edge; subtracting the sine makes
  // it bulge upwards.
  for (int k = 0; k <= 20; ++k) {
    const float a = preview_pi - static_cast<float>(k) * preview_pi / 20;
    points.push_back({cx + hw * std::cos(a), top_centre - ry * std::sin(a)});
  }
  points.push_back({box.right, bottom_centre});
  // The lower rim runs back from right to left. It starts at 1 because step 0 is the point just
  // pushed, which makes 21 + 1 + 20 = 42 points.
  for (int k = 1; k <= 20; ++k) {
    const float a = static_cast<float>(k) * preview_pi / 20;
    points.push_back({cx + hw * std::cos(a), bottom_centre + ry * std::sin(a)});
  }
  return points;
}

std::vector<Vec2> cross_points(const DragBox& box) {
  const float hw = box.half_width();
  const float hh = box.half_height();
  // Taken from the shorter half side, so both bars are equally thick whatever the box. A 100 by 60
  // box gives 0.4 * 30 = 12, so bars 24 thick.
  const float t = 0.4f * std::min(hw, hh);
  const std::array<Vec2, 12> offsets{{{-t, -hh},
                                      {t, -hh},
                                      {t, -t},
                                      {hw, -t},
                                      {hw, t},
                                      {t, t},
                                      {t, hh},
                                      {-t, hh},
                                      {-t, t},
                                      {-hw, t},
                                      {-hw, -t},
                                      {-t, -t}}};
  std::vector<Vec2> points;
  points.reserve(offsets.size());
  for (const Vec2 offset : offsets) points.push_back({box.center_x() + offset.x, box.center_y() + offset.y});
  return points;
}

Vec2 plus(Vec2 point, const std::optional<Vec2>& handle) {
  return handle ? Vec2{point.x + handle->x, point.y + handle->y} : point;
}

}  // namespace

// Matches exactly, including case. Empty slots are skipped, as an empty name would otherwise match
// the first row with a spare slot and come back as a rectangle.
std::optional<ShapeToolKind> shape_tool_kind_from_name(std::string_view name) {
  for (const ToolKindName& entry : tool_kind_names) {
    for (const std::string_view accepted : entry.accepted) {
      if (!accepted.empty() && accepted == name) return entry.kind;
    }
  }
  return std::nullopt;
}

std::string_view shape_tool_kind_record_name(ShapeToolKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A number outside the table falls back to the first row's name, "rect".
  return index < tool_kind_names.size() ? tool_kind_names[index].written : tool_kind_names[0].written;
}

// Accepts the two points in either order, so a drag up or to the left gives the same box as its
// reverse and the builders get sides that are not negative.
DragBox drag_box(Vec2 start, Vec2 current) {
  return DragBox{std::min(start.x, current.x), std::min(start.y, current.y), std::max(start.x, current.x),
                 std::max(start.y, current.y)};
}

// corner_radius matters to the rounded rectangle alone. A value that is none of the listed kinds
// gives an empty outline.
std::vector<Vec2> shape_tool_outline(ShapeToolKind kind, const DragBox& box, float corner_radius) {
  switch (kind) {
    case ShapeToolKind::rect:
      return {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    case ShapeToolKind::rounded_rect:
      return rounded_rect_points(box, corner_radius);
    case ShapeToolKind::circle:
      return circle_points(box);
    case ShapeToolKind::triangle:
      return {{box.center_x(), box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    case ShapeToolKind::diamond:
      return {{box.center_x(), box.top},
              {box.right, box.center_y()},
              {box.center_x(), box.bottom},
              {box.left, box.center_y()}};
    case ShapeToolKind::pentagon:
      return regular_polygon_points(box, 5, -preview_pi / 2);
    case ShapeToolKind::hexagon:
      return regular_polygon_points(box, 6, 0.0f);
    case ShapeToolKind::octagon:
      return regular_polygon_points(box, 8, preview_pi / 8);
    case ShapeToolKind::star:
      return star_points(box);
    case ShapeToolKind::arrow_right:
      return arrow_points(box, true);
    case ShapeToolKind::arrow_left:
      return arrow_points(box, false);
    case ShapeToolKind::arrow_both:
      return double_arrow_points(box);
    case ShapeToolKind::speech_bubble:
      return speech_bubble_points(box);
    case ShapeToolKind::cloud:
      return cloud_points(box);
    case ShapeToolKind::db:
      return db_body_points(box);
    case ShapeToolKind::cross:
      return cross_points(box);
  }
  return {};
}

std::array<std::vector<Vec2>, 3> db_preview_ring_arcs(const DragBox& box) {
  const float hw = box.half_width();
  const float hh = box.half_height();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow. Half sizes of 100 and 50 give min(30, 22.5) = 22.5, so the arcs centre 27, 31.95
  // and 36.9 below the top.
  const float ring = std::clamp(0.3f * hw, smallest_ring, std::max(0.45f * hh, smallest_ring));
  const float rx = std::max(hw - 1.5f, smallest_ring);
  const float ry = std::max(0.9f * ring, smallest_ring);
  std::array<std::vector<Vec2>, 3> arcs;
  for (std::size_t j = 0; j < arcs.size(); ++j) {
    arcs[j].reserve(25);
    const float centre_y = box.top + ring_factors[j] * ring;
    for (int k = 0; k <= 24; ++k) {
      // Runs from pi down to 0, so each arc goes left to right in 25 points, and adding the sine
      // makes it sag downwards.
      const float a = (1 - static_cast<float>(k) / 24) * preview_pi;
      arcs[j].push_back({box.center_x() + rx * std::cos(a), centre_y + ry * std::sin(a)});
    }
  }
  return arcs;
}

std::vector<Vec2> flatten_bezier_path(std::span<const Vec2> points, std::span<const PolylineHandle> handles,
                                      int steps) {
  // Input that cannot be flattened, such as a handle count that differs from the point count,
  // comes back as the bare points.
  if (points.size() < 2 || handles.size() != points.size() || steps < 1) return {points.begin(), points.end()};
  std::vector<Vec2> flat;
  flat.reserve((points.size() - 1) * static_cast<std::size_t>(steps) + 1);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 b0 = points[i];
    const Vec2 b1 = plus(points[i], handles[i].out);
    const Vec2 b2 = plus(points[i + 1], handles[i + 1].in);
    const Vec2 b3 = points[i + 1];
    // Later segments skip their first sample, which is the end of the segment before. Twelve
    // points at 8 steps thus give 11 * 8 + 1 = 89 samples.
    for (int j = i == 0 ? 0 : 1; j <= steps; ++j) {
      flat.push_back(core::cubic_bezier_point(b0, b1, b2, b3, static_cast<float>(j) / static_cast<float>(steps)));
    }
  }
  return flat;
}

}  // namespace quillmere::plugins::shape
