#pragma once

// The host's two hit tests: the element under the pointer that a click selects, and the one whose click
// raises an action. Both test every entity with a BoundingBox and a Transform through its element
// behaviour, at the input snapshot's world position and zoom, and keep the topmost hit by ZIndex layer,
// ZIndex value and ZOrder level; on a full tie the entity met first in the world's iteration order stays.
//
// `index`: the render runtime's index of world boxes. With it only the entities near the pointer, and those
// whose place the index may not know yet, are tested, in the same order, so the answer is the full walk's;
// null walks everything.

#include <optional>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
class BoundsTree;
class ElementBehaviors;
struct InputState;
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

// Skips children (entities with a Parent) and NonSelectable entities; answers a group member's group.
std::optional<core::Entity> topmost_selectable_at(const core::WorldContext& world,
                                                  const core::ElementBehaviors& behaviors,
                                                  const core::InputState& input,
                                                  const core::InteractionState& interaction,
                                                  const core::BoundsTree* index = nullptr);

// Only entities with a ClickAction, children included.
std::optional<core::Entity> topmost_clickable_at(const core::WorldContext& world,
                                                 const core::ElementBehaviors& behaviors,
                                                 const core::InputState& input,
                                                 const core::InteractionState& interaction,
                                                 const core::BoundsTree* index = nullptr);

}  // namespace quillmere::renderer
