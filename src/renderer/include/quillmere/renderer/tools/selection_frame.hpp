#pragma once

// The frame drawn around the selected elements, and the small group and bounds operations the select tool
// shares. Elements are read with their transform override when they have one, else their own Transform.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct InteractionState;
struct ToolCallContext;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

struct SelectionFrame {
  // A single element's own centre (or position); none for several elements.
  std::optional<core::Vec2> pivot;
  // The frame before rotation: turned by `rotation` about its own centre it gives the drawn frame.
  core::Rect rect;
  float rotation = 0.0f;  // radians
  bool rotatable = false;
  friend constexpr bool operator==(const SelectionFrame&, const SelectionFrame&) = default;
};

// Rotations of several elements closer than this to the first count as one common rotation.
inline constexpr float common_rotation_tolerance = 1e-4f;
// The value of a handle style that shows no handles (and no rotation handle).
inline constexpr std::uint8_t no_handles_style = 3;

// The transform the frame reads: the element's override when it has one, else its own Transform (not
// composed with its parents).
std::optional<core::Transform> shown_transform(const core::InteractionState& state, const core::WorldContext& world,
                                               core::Entity entity);

std::optional<SelectionFrame> selection_frame(core::ToolCallContext& context, std::span<const core::Entity> entities);

// The box of the elements' corners measured along the axes of a frame rotated by `rotation`, returned as the
// frame before rotation (centred where the rotated box is centred); none when no element has a transform.
std::optional<core::Rect> rotated_bounds_union(core::ToolCallContext& context, std::span<const core::Entity> entities,
                                               float rotation);

// Which frame handles the elements show: a plug-in's answer first, else their behaviours' common answer (0
// when they differ).
std::uint8_t selection_handle_style(core::ToolCallContext& context, std::span<const core::Entity> entities);

// Rebuilds the preview items around the entities: keeps the items of kinds 3, 4 and 5 (and 15 while the
// connector snap target exists), drops the rest and pushes the frame item. The overrides replace the frame's
// rotation and rectangle when given.
void refresh_selection_chrome(core::ToolCallContext& context, std::span<const core::Entity> entities,
                              std::optional<float> rotation_override = std::nullopt,
                              std::optional<core::Rect> rect_override = std::nullopt);

// The select tool's per-frame work on a non-empty selection: unless every element is a connector, or a
// plug-in claims the previews while some are shown and nothing is edited, refresh_selection_chrome.
void update_selection_chrome(core::ToolCallContext& context, std::span<const core::Entity> selection);

// The group's members: those its GroupMembers lists that still name it, in list order, then every other
// entity whose GroupMember names it; each once. None when there are none.
std::optional<std::vector<core::Entity>> group_member_entities(const core::WorldContext& world, core::Entity group);

// The entity hangs under a parent that carries NonSelectable.
bool parent_is_non_selectable(const core::WorldContext& world, core::Entity entity);

// The centre of the entity's BoundingBox after its Transform's scale and position (rotation plays no part).
std::optional<core::Vec2> entity_bounds_centre(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::renderer
