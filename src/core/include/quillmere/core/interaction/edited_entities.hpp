#pragma once

#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// World resource: the entities whose in-place editing has ended since the connector system last took them
// (it re-routes connectors attached to text that may have changed size). Systems that run before it may take
// out the entities that are theirs (a text element left empty goes).
struct EditedEntities {
  std::vector<Entity> entities;
};

struct WorldContext;

// Records that in-place editing of the entity has ended, creating the resource when it is missing. Every way
// editing ends goes through here, so that what follows an edit (an empty text removed, a connector
// re-routed) never depends on how the user left the text.
void note_editing_ended(WorldContext& world, Entity entity);

}  // namespace quillmere::core
