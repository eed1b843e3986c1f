#include "quillmere/core/spatial/stroke_shape.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"

namespace quillmere::core {

namespace {

const StrokeHandle* stroke_handle_at(const StrokeGeometry& stroke, std::size_t index) {
  if (!stroke.handles || index >= stroke.handles->size() || index >= stroke.points.size()) return nullptr;
  return &(*stroke.handles)[index];
}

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

std::optional<StrokeSegment> stroke_segment(const StrokeGeometry& stroke, std::size_t k) {
  if (k == 0 || k >= stroke.points.size()) return std::nullopt;
  StrokeSegment segment;
  segment.p0 = stroke.points[k - 1];
  segment.p3 = stroke.points[k];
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
  const float half = stroke.thickness * 0.5f;
  return BoundingBox{{box.min.x - half, box.min.y - half}, {box.max.x + half, box.max.y + half}};
}

std::optional<Vec2> json_first_point(std::span<const nlohmann::json>& values) {
  while (!values.empty()) {
    const nlohmann::json& value = values.front();
    values = values.subspan(1);
    if (const auto point = point_of_json(value)) return point;
  }
  return std::nullopt;
}

}  // namespace quillmere::core
