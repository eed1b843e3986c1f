/*
 * Keeps the record of a running layout drag in the shared tool state and finds the grids under a
 * point. The search returns each grid that contains the point with its area, so that nested ones
 * can be told apart by size.
 */
#include "model/layout_operations.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"

namespace quillmere::plugins::layout {

const LayoutDragState* layout_drag_state(const core::InteractionState& interaction) {
  return interaction.tool_state<LayoutDragState>(layout_drag_state_name);
}

void set_layout_drag_state(core::InteractionState& interaction, LayoutDragState state) {
  interaction.set_tool_state(layout_drag_state_name, std::move(state));
}

std::vector<ContainerAtPoint> layout_containers_at(const core::WorldContext& world, core::Vec2 point) {
  std::vector<ContainerAtPoint> found;
  world.query<const LayoutContainer, const core::BoundingBox, const core::Transform>().for_each(
      [&](core::Entity entity, const LayoutContainer& container, const core::BoundingBox& bounds,
          const core::Transform& transform) {
        if (container.mode != LayoutMode::grid) return;
        // With bounds from -50 to 50, scale 2 and position 100, the box on that axis runs from 0
        // to 200.
        const core::Rect box = core::scale_translate_bounds(
            core::Rect{bounds.min.x, bounds.min.y, bounds.max.x, bounds.max.y}, transform.position.x,
            transform.position.y, transform.scale.x, transform.scale.y);
        if (point.x < box.min_x || point.x > box.max_x || point.y < box.min_y || point.y > box.max_y) return;
        found.push_back({entity, box.width() * box.height()});
      });
  return found;
}

bool keep_non_layout_item_component(const nlohmann::json& component) {
  // A component whose type cannot be read is kept, since only a definite match marks a membership.
  const std::string* type = core::json_type_name(component);
  return !type || *type != LayoutItem::registry_key;
}

}  // namespace quillmere::plugins::layout
