#pragma once

#include "quillmere/core/components/component_factory.hpp"

// The codecs of the three table records. None of their JSON forms holds "x", "y" or "position", so the
// shared paste offset leaves them as they are; entity references of tables live in the core group
// components, so none is declared here.
namespace quillmere::plugins::table {

// "table.meta": {"rows", "cols"}, each 1 when absent or not a non-negative integer.
class TableMetaFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override;
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
};

// "table.cell": {"row", "col"} (0 when absent), and the spans a cell is made with ("rowSpan", "colSpan",
// 1 when absent). The cell also gets SkipTextScaleBake, so the text system leaves its font size alone when
// the cell is drawn scaled. A span of 1 by 1 leaves an existing TableCellSpan in place: a merge stores the
// span on its own, and a later plain "table.cell" must not undo it.
class TableCellMetaFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override;
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
};

// "table.cell.span": {"rowSpan", "colSpan"}, each 1 when absent, stored and written also when both are 1.
class TableCellSpanFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override;
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
};

}  // namespace quillmere::plugins::table
