#pragma once

#include <cstdint>
#include <utility>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "render/card_children.hpp"

namespace quillmere::plugins::task_card {

// A new child of the card for `code`, with TaskCardOwned, Parent, NonSelectable and the given components,
// recorded in the map. It is made in one step, recorded as created (every component type counts as changed
// for it), instead of a change mark per component: a board's first pass makes some thirty children per
// card, and a mark per component was most of that pass's cost.
template <typename... Components>
core::Entity spawn_card_child(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                              std::uint8_t code, Components&&... components) {
  const core::Entity child = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(child, TaskCardOwned{card, code});
  (void)world.world.insert(child, core::Parent{card});
  (void)world.world.insert(child, core::NonSelectable{});
  ((void)world.world.insert(child, std::forward<Components>(components)), ...);
  world.changes.mark_created(child);
  children.insert(card, code, child);
  return child;
}

// The same for a part placed in world coordinates (the scroll buttons): no Parent, so it neither moves nor
// goes with the card by itself; the renderer places it and removes it when its card is gone.
template <typename... Components>
core::Entity spawn_card_part(core::WorldContext& world, TaskCardChildren& children, core::Entity card,
                             std::uint8_t code, Components&&... components) {
  const core::Entity part = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(part, TaskCardOwned{card, code});
  (void)world.world.insert(part, core::NonSelectable{});
  ((void)world.world.insert(part, std::forward<Components>(components)), ...);
  world.changes.mark_created(part);
  children.insert(card, code, part);
  return part;
}

}  // namespace quillmere::plugins::task_card
