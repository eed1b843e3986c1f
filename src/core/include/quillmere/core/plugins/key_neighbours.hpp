#pragma once

#include <optional>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

struct WorldContext;
class ElementBehaviors;

// What an element behaviour answers when an arrow key may carry the selection on to another element (a
// table cell names its neighbouring cell), asked right after the behaviour's caret_at_edge. A behaviour
// whose kind has neighbours derives from this beside ElementBehavior; every other behaviour has none.
class KeyNeighbours {
 public:
  virtual ~KeyNeighbours() = default;
  // The element the arrow key leads to from `entity`; none when the key stays with the element.
  virtual std::optional<Entity> neighbour_for_key(const WorldContext& world, Entity entity,
                                                  std::string_view arrow_key) const = 0;
  // The element Tab (Shift+Tab with `backwards`) carries the editing on to from `entity` (a table's next
  // cell in reading order); none when the element has no such order or is its end.
  virtual std::optional<Entity> next_in_tab_order(const WorldContext&, Entity, bool /*backwards*/) const {
    return std::nullopt;
  }
};

// The neighbour the entity's behaviour names for the key; none without a behaviour or when the behaviour
// has no neighbours.
std::optional<Entity> behavior_neighbour_for_key(const ElementBehaviors& behaviors, const WorldContext& world,
                                                 Entity entity, std::string_view arrow_key);

// The element the entity's behaviour names for Tab (or Shift+Tab); none without such a behaviour.
std::optional<Entity> behavior_next_in_tab_order(const ElementBehaviors& behaviors, const WorldContext& world,
                                                 Entity entity, bool backwards);

}  // namespace quillmere::core
