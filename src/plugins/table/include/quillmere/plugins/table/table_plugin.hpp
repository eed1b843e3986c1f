#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::table {

// The element plug-in of kind "table": tables and their cells. It registers the three table codecs, puts
// the cell and then the table behaviour in front of every other (a cell is also a labelled rect shape,
// which the shape kinds match), tags and describes selected cells for the panels, and tells the shared
// rules that tables are grids of cells. Cells are drawn by the shape and text renderers, and their panel
// changes go through the shape and text plug-ins: a change addressed to "table" does nothing.
class TablePlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "table";

  std::string_view kind() const override { return kind_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  // ["table", "shape", "text"] for a cell, ["table"] for a table, nothing for any other entity.
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
  // A drag of a cell's border resizes its neighbours: the table and every member it lists.
  std::vector<core::Entity> handle_edit_entities(const core::WorldContext& world, core::Entity entity) const override;
  void describe_kinds(core::KindTraits& traits) const override;
};

}  // namespace quillmere::plugins::table
