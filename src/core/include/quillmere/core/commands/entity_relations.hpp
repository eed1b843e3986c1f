#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"

// Following Parent and GroupMember references backwards, and finding broken ones. A reference equals an
// entity only when index and generation both match; an entity exists while the store holds it under that
// generation. Each query walks the entities carrying the component in the store's own order (not sorted)
// and returns its matches as a list, so no read of the world is held once it returns and callers may change
// the world while they go through the list.
namespace quillmere::core {

struct WorldContext;

// The entities whose Parent is `entity`. The entity need not exist: references are compared, not followed.
std::vector<Entity> children_of(const WorldContext& world, Entity entity);

// The entities whose GroupMember names `group`.
std::vector<Entity> members_of_group(const WorldContext& world, Entity group);

// The entities whose Parent names an entity that no longer exists.
std::vector<Entity> orphaned_children(const WorldContext& world);

// The cells (entities of a cell kind of the world's KindTraits) whose GroupMember names a group that no
// longer exists. Cells without a GroupMember and entities of other kinds are never listed.
std::vector<Entity> orphaned_table_cells(const WorldContext& world);

// The entities named by the elements of a JSON array, in array order, repeats included: each element that
// is a non-negative integer in integer form with a non-zero high half. Everything else (negative or
// fractional numbers, 3.0, strings, null, arrays, objects, ids below 2^32) is skipped; a value that is not
// an array names nothing.
std::vector<Entity> member_ids_from_json(const nlohmann::json& values);

}  // namespace quillmere::core
