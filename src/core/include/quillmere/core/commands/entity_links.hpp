#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

// In-board links: a link element's URL that points at another element of the same board
// ("<origin>/board/<board id>?entity_id=<64-bit entity value>"), and the index of those links in both
// directions, so that deleting an element can clear every link that pointed at it.
namespace quillmere::core {

struct WorldContext;

// Where the board is reached (world resource), set by the board host when the link plug-in is configured.
struct BoardLinkContext {
  std::string current_origin;
  std::string current_board_id;
};

// Every resolved in-board link (world resource). A source is in the set of target T exactly when `links`
// maps it to T; a target keeps an entry only while its set is not empty.
struct EntityLinkIndex {
  std::unordered_map<Entity, std::unordered_set<Entity>> targets;  // target -> its sources
  std::unordered_map<Entity, Entity> links;                        // source -> its target

  // Records that the source links to the target, replacing an earlier link of the source.
  void set_link(Entity source, Entity target);
  // Forgets the link of the source, if any.
  void remove_source(Entity source);
  // Takes out the target's set of sources and forgets their links; empty when nothing linked to it.
  std::vector<Entity> take_sources_of(Entity target);
};

// The entity an in-board link URL points at, or none (no context, an empty origin or board id, another
// board, no "entity_id" as the first query key with a value, a value that is not an unsigned 64-bit
// decimal or whose generation is 0). Whether the entity exists is not tested.
std::optional<Entity> resolve_board_link_target(const WorldContext& world, std::string_view url);

// Brings the index up to date for one entity after its EntityLink was written or removed (the index
// resource is created when missing): an entity whose link is gone or no longer resolves ends with no entry.
void sync_entity_link(WorldContext& world, Entity entity);

// Stores the new board location and rebuilds the index from every entity's EntityLink.
void rebuild_entity_link_index(WorldContext& world, BoardLinkContext context);

}  // namespace quillmere::core
