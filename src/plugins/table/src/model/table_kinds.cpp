/*
 * Tells tables and cells apart by the kind name on the entity, with group membership as a second
 * way to be a cell.
 */
#include "model/table_kinds.hpp"

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"

namespace quillmere::plugins::table {

bool has_entity_kind(const core::WorldContext& world, core::Entity entity, std::string_view kind) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == kind;
}

bool is_table(const core::WorldContext& world, core::Entity entity) { return has_entity_kind(world, entity, table_kind); }

// An entity without the cell kind still counts when its group is a table.
bool is_table_cell(const core::WorldContext& world, core::Entity entity) {
  if (has_entity_kind(world, entity, cell_kind)) return true;
  core::Entity group;
  {
    // Only the group's id is kept, so the membership is released before the group's kind is read.
    const auto member = world.get<core::GroupMember>(entity);
    if (!member) return false;
    group = member->group;
  }
  return is_table(world, group);
}

}  // namespace quillmere::plugins::table
