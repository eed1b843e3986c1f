#pragma once

#include <cstdint>
#include <ranges>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/entity_set.hpp"

namespace quillmere::renderer {

// How many of a renderer's own entities are in `visible`, walking whichever side is smaller and asking the
// other: a board may hold a few cards of a kind in a view of thousands of entities, or thousands of shapes
// of which a drag frame's view holds a few. `owned` is a sized range of the renderer's entities and `owns`
// answers whether one entity is among them. No view (null) counts none.
template <std::ranges::sized_range Owned, class Owns>
std::uint32_t count_visible(const core::EntitySet* visible, const Owned& owned, const Owns& owns) {
  if (visible == nullptr) return 0;
  std::uint32_t count = 0;
  if (std::ranges::size(owned) < visible->size()) {
    for (const core::Entity entity : owned) count += visible->contains(entity) ? 1 : 0;
  } else {
    for (const core::Entity entity : *visible) count += owns(entity) ? 1 : 0;
  }
  return count;
}

}  // namespace quillmere::renderer
