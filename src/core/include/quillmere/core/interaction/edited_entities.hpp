#pragma once

#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// World resource: the entities whose in-place editing has ended since the connector system last took them
// (it re-routes connectors attached to text that may have changed size).
struct EditedEntities {
  std::vector<Entity> entities;
};

}  // namespace quillmere::core
