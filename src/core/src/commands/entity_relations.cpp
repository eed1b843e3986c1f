/*
 * Answers questions about entity links by scanning the world: who points at a given parent or
 * group, and who points at one that the world does not contain. Each query walks the component on
 * the child's or member's side, so its cost grows with the number of linked entities, and results
 * come in the query's own order.
 */
#include "quillmere/core/commands/entity_relations.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"

namespace quillmere::core {

std::vector<Entity> children_of(const WorldContext& world, Entity entity) {
  std::vector<Entity> children;
  world.query<const Parent>().for_each([&](Entity child, const Parent& parent) {
    if (parent.entity == entity) children.push_back(child);
  });
  return children;
}

std::vector<Entity> members_of_group(const WorldContext& world, Entity group) {
  std::vector<Entity> members;
  world.query<const GroupMember>().for_each([&](Entity member, const GroupMember& membership) {
    if (membership.group == group) members.push_back(member);
  });
  return members;
}

std::vector<Entity> orphaned_children(const WorldContext& world) {
  std::vector<Entity> orphans;
  world.query<const Parent>().for_each([&](Entity child, const Parent& parent) {
    if (!world.world.contains(parent.entity)) orphans.push_back(child);
  });
  return orphans;
}

std::vector<Entity> orphaned_table_cells(const WorldContext& world) {
  std::vector<Entity> orphans;
  const KindTraits* traits = kind_traits(world);
  // Only the traits can tell which kinds are cells, so a world without them gives an empty list
  // and no error.
  if (!traits) return orphans;
  world.query<const GroupMember, const EntityType>().for_each(
      [&](Entity cell, const GroupMember& membership, const EntityType& type) {
        if (traits->is_cell_kind(type.name) && !world.world.contains(membership.group)) orphans.push_back(cell);
      });
  return orphans;
}

std::vector<Entity> member_ids_from_json(const nlohmann::json& values) {
  std::vector<Entity> members;
  if (!values.is_array()) return members;
  members.reserve(values.size());
  for (const auto& value : values) {
    // Values that do not decode to an entity are skipped, so the result can be shorter than the
    // input and positions need not match. Duplicates are kept.
    if (const auto entity = entity_from_json(value)) members.push_back(*entity);
  }
  return members;
}

}  // namespace quillmere::core
