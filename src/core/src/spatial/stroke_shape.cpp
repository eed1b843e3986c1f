/*
 * Turns stroke data into geometry: cubic segments, bounding boxes, point lists read from JSON, and
 * mappings between element and world coordinates. Handles are stored as offsets from their point,
 * so both the segments and the bounds add them to the point before use. The two mappings scale and
 * rotate about the centre of the bounds passed in, so a round trip needs the same bounds and
 * transform both ways.
 */
#include "quillmere/core/spatial/stroke_shape.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"

namespace quillmere::core {

namespace {

// The handle list may be absent or differ in length from the points; a missing handle gives null,
// and a surplus one is ignored.
const StrokeHandle* stroke_handle_at(const StrokeGeometry& stroke, std::size_t index) {
  if (!stroke.handles || index >= stroke.handles->size() || index >= stroke.points.size()) return nullptr;
  return &(*stroke.handles)[index];
}

// Needs at least two elements with finite numbers in the first two; further elements are ignored.
std::optional<Vec2> point_of_json(const nlohmann::json& value) {
  if (!value.is_array() || value.size() < 2) return std::nullopt;
  const auto x = finite_f32_from_json(value[0]);
  const auto y = finite_f32_from_json(value[1]);
  if (!x || !y) return std::nullopt;
  return Vec2{*x, *y};
}

struct BoxGrowth {
  Vec2 min;
  Vec2 max;
  void include(Vec2 point) {
    min = {std::min(min.x, point.x), std::min(min.y, point.y)};
    max = {std::max(max.x, point.x), std::max(max.y, point.y)};
  }
};

}  // namespace

// Segment k joins point k - 1 to point k, so n points give segments 1 to n - 1 and k = 0 has none.
std::optional<StrokeSegment> stroke_segment(const StrokeGeometry& stroke, std::size_t k) {
  if (k == 0 || k >= stroke.points.size()) return std::nullopt;
  StrokeSegment segment;
  segment.p0 = stroke.points[k - 1];
  segment.p3 = stroke.points[k];
  // Without handles the control points sit on the end points, which traces a straight line, and
  // curved stays false.
  segment.c1 = segment.p0;
  segment.c2 = segment.p3;
  const StrokeHandle* leaving = stroke_handle_at(stroke, k - 1);
  const StrokeHandle* arriving = stroke_handle_at(stroke, k);
  if (leaving != nullptr && leaving->out) {
    segment.c1 = segment.p0 + *leaving->out;
    segment.curved = true;
  }
  if (arriving != nullptr && arriving->in) {
    segment.c2 = segment.p3 + *arriving->in;
    segment.curved = true;
  }
  return segment;
}

// A cubic lies within the convex hull of its control points, so including the handle ends is
// enough to contain the curve, though the box may be larger than the curve needs.
BoundingBox stroke_local_bounds(const StrokeGeometry& stroke) {
  if (stroke.points.empty()) return BoundingBox{};
  BoxGrowth box{stroke.points.front(), stroke.points.front()};
  for (const Vec2 point : stroke.points) box.include(point);
  if (stroke.handles) {
    const std::size_t count = std::min(stroke.handles->size(), stroke.points.size());
    for (std::size_t i = 0; i < count; ++i) {
      const StrokeHandle& handle = (*stroke.handles)[i];
      if (handle.in) box.include(stroke.points[i] + *handle.in);
      if (handle.out) box.include(stroke.points[i] + *handle.out);
    }
  }
  // The outline reaches half the thickness to each side of the centre line.
  const float half = stroke.thickness * 0.5f;
  return BoundingBox{{box.min.x - half, box.min.y - half}, {box.max.x + half, box.max.y + half}};
}

// Consumes values from the front of the caller's span up to and including the first valid point,
// skipping malformed ones, so repeated calls yield successive points until the span is empty.
std::optional<Vec2> json_first_point(std::span<const nlohmann::json>& values) {
  while (!values.empty()) {
    const nlohmann::json& value = values.front();
    values = values.subspan(1);
    if (const auto point = point_of_json(value)) return point;
  }
  return std::nullopt;
}

// Malformed entries are dropped, so an index in the result need not match the index in the JSON
// array.
std::vector<Vec2> json_point_list(const nlohmann::json& component, std::string_view key) {
  std::vector<Vec2> points;
  const nlohmann::json* listed = json_member(component, key);
  if (listed == nullptr || !listed->is_array()) return points;
  // The span views the array inside the component, without copying it.
  std::span<const nlohmann::json> values = listed->get_ref<const nlohmann::json::array_t&>();
  points.reserve(values.size());
  while (const auto point = json_first_point(values)) points.push_back(*point);
  return points;
}

BoundingBox points_bounds(std::span<const Vec2> points) {
  if (points.empty()) return {};
  BoundingBox box{points.front(), points.front()};
  for (const Vec2 point : points) {
    box.min = {std::min(box.min.x, point.x), std::min(box.min.y, point.y)};
    box.max = {std::max(box.max.x, point.x), std::max(box.max.y, point.y)};
  }
  return box;
}

// Scales, then rotates, then translates. With bounds 0 to 10 on both axes, scale 2, no rotation
// and position (5, 0), local (10, 5) is 5 from the centre in x, becomes 10, and lands at (20, 5).
Vec2 element_point_to_world(Vec2 local, const Transform& transform, const BoundingBox& bounds) {
  const Vec2 center{(bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f};
  const float dx = (local.x - center.x) * transform.scale.x;
  const float dy = (local.y - center.y) * transform.scale.y;
  const float cos_angle = std::cos(transform.rotation);
  const float sin_angle = std::sin(transform.rotation);
  return {center.x + transform.position.x + dx * cos_angle - dy * sin_angle,
          center.y + transform.position.y + dx * sin_angle + dy * cos_angle};
}

// Undoes element_point_to_world in reverse order: translation, rotation by the negative angle,
// then scale.
Vec2 world_point_to_element(Vec2 world, const Transform& transform, const BoundingBox& bounds) {
  const Vec2 center{(bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f};
  const float dx = world.x - transform.position.x - center.x;
  const float dy = world.y - transform.position.y - center.y;
  const float cos_angle = std::cos(transform.rotation);
  const float sin_angle = std::sin(transform.rotation);
  float x = dx * cos_angle + dy * sin_angle;
  float y = -dx * sin_angle + dy * cos_angle;
  // A scale this close to zero is not divided out, which avoids infinite or huge results; on that
  // axis the mapping is then not an exact inverse.
  if (std::abs(transform.scale.x) > 0.001f) x /= transform.scale.x;
  if (std::abs(transform.scale.y) > 0.001f) y /= transform.scale.y;
  return {x + center.x, y + center.y};
}

}  // namespace quillmere::core
