#include "quillmere/plugins/line/system/transform_bake.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/geometry/path_geometry.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Vec2;

// A connector to bake with its Transform and BoundingBox as they were before the phase changed anything.
struct BakeRecord {
  core::Entity entity;
  core::Transform transform;
  core::BoundingBox box;
};

Vec2 box_centre(const core::BoundingBox& box) {
  return Vec2{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f};
}

// The connectors carrying geometry G that are to be baked; shapes carry a PolylineGeometry as their outline
// and are left out.
template <typename G>
std::vector<BakeRecord> collect_records(const core::WorldContext& world) {
  std::vector<BakeRecord> records;
  for (auto [entity, geometry, transform, box] :
       world.query<const G, const core::Transform, const core::BoundingBox>()) {
    (void)geometry;
    if (!is_non_identity_transform(transform)) continue;
    if (world.world.has<core::Geometry>(entity)) continue;
    records.push_back({entity, transform, box});
  }
  return records;
}

// The label's position along the geometry, or none when the connector has no label.
std::optional<float> label_position(const core::WorldContext& world, core::Entity entity) {
  if (const auto label = world.get<LineLabel>(entity)) return label->position_t;
  return std::nullopt;
}

// The transform's job is done by the points now.
void reset_transform(core::WorldContext& world, const BakeRecord& record) {
  core::Transform identity = record.transform;
  identity.position = {0.0f, 0.0f};
  identity.scale = {1.0f, 1.0f};
  identity.rotation = 0.0f;
  (void)world.insert_component(record.entity, identity);
}

void store_box(core::WorldContext& world, core::Entity entity, const core::Rect& bounds) {
  (void)world.insert_component(entity, core::BoundingBox{{bounds.min_x, bounds.min_y}, {bounds.max_x, bounds.max_y}});
}

// The label keeps its board point: only the position along the path is new. Neither write is recorded: the
// geometry's change already has the label laid out again.
void move_label_to(core::WorldContext& world, core::Entity entity, float position_t) {
  if (auto label = world.get_mut<LineLabel>(entity)) label->position_t = position_t;
  if (auto gap = world.get_mut<line_element::LineGap>(entity)) gap->t = position_t;
}

void bake_line(core::WorldContext& world, const BakeRecord& record) {
  std::optional<core::LineGeometry> copy;
  if (const auto stored = world.get<core::LineGeometry>(record.entity)) copy = *stored;
  if (!copy) return;
  core::LineGeometry& line = *copy;
  const Vec2 pivot = box_centre(record.box);
  const auto map = [&](Vec2 p) { return transform_point_about_pivot(p, record.transform, pivot); };

  std::optional<Vec2> label_point;
  if (const auto t = label_position(world, record.entity)) label_point = map(line_point_at(line, *t));

  line.start = map(line.start);
  line.end = map(line.end);
  if (line.ctrl1) line.ctrl1 = map(*line.ctrl1);
  if (line.ctrl2) line.ctrl2 = map(*line.ctrl2);

  reset_transform(world, record);
  store_box(world, record.entity, line_element::line_bounds(line));
  const std::optional<float> new_t =
      label_point ? std::optional<float>(line_element::nearest_position_t(line, *label_point)) : std::nullopt;
  (void)world.insert_component(record.entity, std::move(line));
  if (new_t) move_label_to(world, record.entity, *new_t);
}

void bake_polyline(core::WorldContext& world, const BakeRecord& record) {
  std::optional<core::PolylineGeometry> copy;
  if (const auto stored = world.get<core::PolylineGeometry>(record.entity)) copy = *stored;
  if (!copy) return;
  core::PolylineGeometry& polyline = *copy;
  const Vec2 pivot = box_centre(record.box);
  const auto map = [&](Vec2 p) { return transform_point_about_pivot(p, record.transform, pivot); };

  std::optional<Vec2> label_point;
  if (const auto t = label_position(world, record.entity)) label_point = map(polyline_point_at(polyline, *t));

  // Handles stay offsets from their points: each is mapped as the offset between its mapped tip and its
  // mapped point, both taken from the point before it moved.
  if (polyline.handles) {
    auto& handles = *polyline.handles;
    for (std::size_t i = 0; i < handles.size() && i < polyline.points.size(); ++i) {
      const Vec2 p = polyline.points[i];
      const Vec2 mapped = map(p);
      if (handles[i].in) handles[i].in = map(p + *handles[i].in) - mapped;
      if (handles[i].out) handles[i].out = map(p + *handles[i].out) - mapped;
    }
  }
  for (Vec2& p : polyline.points) p = map(p);

  reset_transform(world, record);
  store_box(world, record.entity, line_element::polyline_bounds(polyline));
  const std::optional<float> new_t =
      label_point ? std::optional<float>(polyline_nearest_position_t(polyline, *label_point)) : std::nullopt;
  (void)world.insert_component(record.entity, std::move(polyline));
  if (new_t) move_label_to(world, record.entity, *new_t);
}

}  // namespace

bool is_non_identity_transform(const core::Transform& transform) {
  const float dx = transform.scale.x - 1.0f;
  const float dy = transform.scale.y - 1.0f;
  return dx * dx + dy * dy > bake_scale_tolerance_squared || std::abs(transform.rotation) > bake_rotation_tolerance;
}

void bake_connector_transforms(core::WorldContext& world) {
  // Both lists are taken before either is baked.
  const std::vector<BakeRecord> lines = collect_records<core::LineGeometry>(world);
  const std::vector<BakeRecord> polylines = collect_records<core::PolylineGeometry>(world);
  for (const BakeRecord& record : lines) bake_line(world, record);
  for (const BakeRecord& record : polylines) bake_polyline(world, record);
}

}  // namespace quillmere::plugins::line
