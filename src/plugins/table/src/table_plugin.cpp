/*
 * Connects tables and their cells to the host's plug-in interface. The predicates is_table and
 * is_table_cell decide ownership, type tags and which behaviour variant applies, while component
 * factories, cell properties and kind traits are handed on to the plug-in's own functions. Handle
 * editing widens from one cell to the whole table it belongs to.
 */
#include "quillmere/plugins/table/table_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "panel/table_properties.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"
#include "table_behavior.hpp"

namespace quillmere::plugins::table {

bool TablePlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return is_table(world, entity) || is_table_cell(world, entity);
}

std::optional<nlohmann::json> TablePlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  return table_cell_properties(world, entity);
}

std::vector<std::string> TablePlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  if (is_table_cell(world, entity)) return {std::string(kind_name), "shape", "text"};
  if (is_table(world, entity)) return {std::string(kind_name)};
  return {};
}

void TablePlugin::register_components(core::ComponentRegistry& components) const {
  register_table_factories(components);
}

// Each goes to the front, so the cell's pair ends up first: a cell that passes is_table_cell must never
// reach the table's pair or the shape kinds' behind it.
void TablePlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  behaviors.push_front(is_table, std::make_shared<const TableBehavior>(TableBehavior::Variant::Table));
  behaviors.push_front(is_table_cell, std::make_shared<const TableBehavior>(TableBehavior::Variant::Cell));
}

void TablePlugin::apply_property(core::WorldContext&, std::span<const core::Entity>, const nlohmann::json&) const {}

// Starts from a cell and answers its table first, then the table's members in their listed order,
// which includes the cell itself when it is listed. An entity that is in no group, or in a group
// that is not a table, gives an empty list; so does a table that is not itself inside another
// table.
std::vector<core::Entity> TablePlugin::handle_edit_entities(const core::WorldContext& world,
                                                            core::Entity entity) const {
  core::Entity table;
  {
    const auto member = world.get<core::GroupMember>(entity);
    if (!member) return {};
    table = member->group;
  }
  if (!is_table(world, table)) return {};
  std::vector<core::Entity> entities{table};
  if (const auto members = world.get<core::GroupMembers>(table)) {
    for (const core::Entity listed : members->members) {
      // A listed entity without a GroupMember component is left out, so the answer can be shorter
      // than the table's own list.
      if (world.get<core::GroupMember>(listed)) entities.push_back(listed);
    }
  }
  return entities;
}

void TablePlugin::describe_kinds(core::KindTraits& traits) const { describe_table_kinds(traits); }

}  // namespace quillmere::plugins::table
