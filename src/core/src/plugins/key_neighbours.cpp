/*
 * Answers arrow-key and tab-order moves from an entity by looking up its behavior and asking it
 * through KeyNeighbours, an interface that a behavior may lack.
 */
#include "quillmere/core/plugins/key_neighbours.hpp"

#include "quillmere/core/plugins/element_behaviors.hpp"

namespace quillmere::core {

std::optional<Entity> behavior_neighbour_for_key(const ElementBehaviors& behaviors, const WorldContext& world,
                                                 Entity entity, std::string_view arrow_key) {
  const auto behavior = behaviors.find_shared(world, entity);
  // Casting a null pointer gives null, so the test below covers both a missing behavior and one
  // without the interface. The local behavior is held until the call returns because neighbours is
  // a bare pointer into it.
  const auto* neighbours = dynamic_cast<const KeyNeighbours*>(behavior.get());
  if (neighbours == nullptr) return std::nullopt;
  return neighbours->neighbour_for_key(world, entity, arrow_key);
}

std::optional<Entity> behavior_next_in_tab_order(const ElementBehaviors& behaviors, const WorldContext& world,
                                                 Entity entity, bool backwards) {
  const auto behavior = behaviors.find_shared(world, entity);
  const auto* neighbours = dynamic_cast<const KeyNeighbours*>(behavior.get());
  if (neighbours == nullptr) return std::nullopt;
  return neighbours->next_in_tab_order(world, entity, backwards);
}

}  // namespace quillmere::core
