#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/member_order.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::layout {

// The name of the tool state that holds the layout drag record.
inline constexpr std::string_view layout_drag_state_name = "layout.drag";

// The record of a member being dragged into, within or out of a container.
struct LayoutDragState {
  // Member lists of the containers met during this drag, each computed once without the dragged element.
  std::vector<std::pair<core::Entity, std::vector<LayoutPluginMember>>> member_cache;
  core::Entity dragged;
  std::optional<core::Entity> source_container;
  // The container the element would join if released now, and its place among the members (0 first).
  std::optional<core::Entity> target_container;
  std::size_t target_index = 0;
  core::Vec2 dragged_size;
  // Centre of the dragged element minus the pointer position at the start of the drag.
  core::Vec2 grab_offset;
  // The drop slot shown to the user.
  std::optional<core::Rect> indicator;
  // Where pointer movement cannot change the outcome.
  std::optional<core::Rect> hover_rect;
};

// The drag record, when the tool state holds one of this type; none otherwise.
const LayoutDragState* layout_drag_state(const core::InteractionState& interaction);
// Stores a copy of the record, replacing the previous one.
void set_layout_drag_state(core::InteractionState& interaction, LayoutDragState state);

// A grid-mode container under a point, with the area of its world box.
struct ContainerAtPoint {
  core::Entity entity;
  float area = 0.0f;
};

// The grid-mode containers (with LayoutContainer, BoundingBox and Transform) whose world box, the bounds
// scaled and moved by the Transform with rotation ignored, contains the point, edges included; in the
// store's order.
std::vector<ContainerAtPoint> layout_containers_at(const core::WorldContext& world, core::Vec2 point);

// False only for a component JSON whose "type" is the string "layout-item": strips memberships from a list.
bool keep_non_layout_item_component(const nlohmann::json& component);

}  // namespace quillmere::plugins::layout
