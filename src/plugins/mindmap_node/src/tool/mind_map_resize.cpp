#include <cmath>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/tool/mind_map_gestures.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "system/refresh_sizes.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {


// The baseline of the gesture under way; the node's current values start one when there is none (a stale
// baseline left by a gesture that never ended is carried on).
MindMapResizeBaseline gesture_baseline(core::WorldContext& world, core::Entity entity, const MindMapResizeBaseline& now) {
  if (const auto kept = world.get<MindMapResizeBaseline>(entity)) return *kept;
  (void)world.insert_component(entity, now);
  return now;
}

// Sizes below 1, and a baseline diagonal below 1, count as 1, so the result is defined for any numeric size.
float resized_font_size(const MindMapResizeBaseline& baseline, float width, float height) {
  const float w = std::fmax(width, 1.0f);
  const float h = std::fmax(height, 1.0f);
  const float diagonal = std::sqrt(w * w + h * h);
  const float base_diagonal =
      std::fmax(std::sqrt(baseline.width * baseline.width + baseline.height * baseline.height), 1.0f);
  return clamp_ignoring_nan(baseline.font_size * diagonal / base_diagonal, node_min_font_size, node_max_font_size);
}

}  // namespace

bool mind_map_apply_resize(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world, core::Entity entity) {
  (void)mode;
  MindMapResizeBaseline now;
  {
    const auto node = get_mind_map_node(world, entity);
    if (!node) return false;
    now = {node->width, node->height, node->font_size};
  }
  const MindMapResizeBaseline baseline = gesture_baseline(world, entity, now);
  const float font_size = resized_font_size(baseline, rect.width(), rect.height());
  if (auto node = world.get_mut<MindMapNode>(entity)) node->font_size = font_size;
  if (auto transform = world.get_mut<core::Transform>(entity)) {
    transform->position = {(rect.min_x + rect.max_x) * 0.5f, (rect.min_y + rect.max_y) * 0.5f};
    transform->scale = {1.0f, 1.0f};
  }
  world.changes.mark_changed<MindMapNode>(entity);
  core::mark_transform_changed(world.changes, entity);
  refresh_mind_map_node(world, entity);
  world.changes.mark_changed<core::BoundingBox>(entity);
  return true;
}

}  // namespace quillmere::plugins::mindmap_node
