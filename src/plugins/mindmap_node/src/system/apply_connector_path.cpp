/*
 * Stores a computed connector path on its entity as either a line or a polyline component. The
 * component is written only if it differs from the stored one, and the other kind is removed, so a
 * connector can switch between the two shapes.
 */
#include <variant>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/geometry/mind_map_connector_path.hpp"
#include "quillmere/utils/color_channels.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

// Ends closer than this (squared: 1e-4) count as unmoved.
constexpr float unmoved_end_sq = 1e-4f;

bool end_unmoved(core::Vec2 a, core::Vec2 b) {
  const core::Vec2 d = a - b;
  return d.x * d.x + d.y * d.y <= unmoved_end_sq;
}

// Only the ends have a tolerance. Skipped moves leave the stored ends as they were, so slow drift
// adds up until it is written.
bool curve_matches(const core::LineGeometry& kept, const core::LineGeometry& next) {
  return end_unmoved(kept.start, next.start) && end_unmoved(kept.end, next.end) && kept.ctrl1 == next.ctrl1 &&
         kept.ctrl2 == next.ctrl2 && !utils::f32x4_ne(kept.color, next.color);
}

bool polyline_matches(const core::PolylineGeometry& kept, const core::PolylineGeometry& next) {
  return kept.points == next.points && !utils::f32x4_ne(kept.color, next.color) && kept.joint == next.joint;
}

void apply_curve(core::WorldContext& world, core::Entity connector, const core::LineGeometry& line) {
  bool matches = false;
  if (const auto kept = world.get<core::LineGeometry>(connector)) matches = curve_matches(*kept, line);
  if (!matches) (void)world.insert_component(connector, line);
  // Runs even when the curve matched, so no stale polyline stays beside it.
  if (world.world.has<core::PolylineGeometry>(connector)) (void)world.remove_component<core::PolylineGeometry>(connector);
}

void apply_polyline(core::WorldContext& world, core::Entity connector, const core::PolylineGeometry& polyline) {
  bool matches = false;
  // With no stored polyline, matches stays false and the new one is inserted.
  if (const auto kept = world.get<core::PolylineGeometry>(connector)) matches = polyline_matches(*kept, polyline);
  if (!matches) (void)world.insert_component(connector, polyline);
  if (world.world.has<core::LineGeometry>(connector)) (void)world.remove_component<core::LineGeometry>(connector);
}

}  // namespace

void apply_connector_path(core::WorldContext& world, core::Entity connector, const MindMapConnectorPath& path) {
  if (const auto* curve = std::get_if<MindMapConnectorCurve>(&path)) {
    apply_curve(world, connector, curve->line);
  } else if (const auto* polyline = std::get_if<MindMapConnectorPolyline>(&path)) {
    apply_polyline(world, connector, polyline->polyline);
  }
}

}  // namespace quillmere::plugins::mindmap_node
