/*
 * Turns the three table records to and from JSON, one factory for each. The create methods read
 * fields with defaults and insert the component, the remove methods take it off without ever
 * failing, and replace is the one followed by the other, so nothing of the old record is merged
 * into the new. The factories hold no state; all data lives in the world. Slots and spans overlap:
 * the "table.cell" factory may write a TableCellSpan but never removes one, and the
 * "table.cell.span" factory owns that record afterwards.
 */
#include "model/table_codecs.hpp"

#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::plugins::table {

namespace {

using nlohmann::json;

// Wraps the world's error as a parse error that leads with the record's name, as in "Failed to
// insert TableMeta: " and then the error's own text. The three create methods share it so their
// failures read alike.
core::ComponentResult table_insert_failure(std::string_view record, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", record, error)));
}

// Takes T off the entity when it has it; a gone entity or a missing record is no error.
template <typename T>
void take_off(core::WorldContext& world, core::Entity entity) {
  // The result is dropped, so the remove methods built on this report success in every case.
  if (world.world.has<T>(entity)) (void)world.remove_component<T>(entity);
}

}  // namespace

// Ownership of each factory passes to the registry here.
void register_table_factories(core::ComponentRegistry& registry) {
  registry.register_factory(std::make_unique<TableMetaFactory>());
  registry.register_factory(std::make_unique<TableCellMetaFactory>());
  registry.register_factory(std::make_unique<TableCellSpanFactory>());
}

// ---- "table.meta" ----

std::string_view TableMetaFactory::name() const { return TableMeta::registry_key; }

// A missing or unusable field falls back alone: {"rows": -2, "cols": 4} gives 1 by 4. A 0 is a
// non-negative integer and stays 0, and no upper limit is set here, so code that allocates by
// these counts has to check them first.
core::ComponentResult TableMetaFactory::create(core::WorldContext& world, core::Entity entity,
                                               const json& component) const {
  // Only a non-negative JSON integer counts as a count (3.0, -2 and "3" do not).
  const TableMeta meta{core::json_fields::unsigned_or(component, "rows", 1),
                       core::json_fields::unsigned_or(component, "cols", 1)};
  if (auto inserted = world.insert_component(entity, meta); !inserted) {
    return table_insert_failure("TableMeta", inserted.error());
  }
  return {};
}

core::ComponentResult TableMetaFactory::remove(core::WorldContext& world, core::Entity entity) const {
  take_off<TableMeta>(world, entity);
  return {};
}

// Fields left out of the JSON go back to their defaults rather than keep the old figures: {"rows":
// 5} on a table of 3 by 4 leaves 5 by 1.
core::ComponentResult TableMetaFactory::replace(core::WorldContext& world, core::Entity entity,
                                                const json& component) const {
  (void)remove(world, entity);
  return create(world, entity, component);
}

std::optional<json> TableMetaFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto meta = world.get<TableMeta>(entity);
  if (!meta) return std::nullopt;
  // The keys match those create reads, so the output can be fed back to it and gives the same
  // counts.
  return json{{"type", TableMeta::registry_key}, {"rows", meta->rows}, {"cols", meta->cols}};
}

std::optional<json> TableMetaFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

// ---- "table.cell" ----

std::string_view TableCellMetaFactory::name() const { return TableCellMeta::registry_key; }

// Only a failed insert of the slot is reported. The span and the text marker come after it and
// their results are dropped, so neither is tried on an entity that refused the slot.
core::ComponentResult TableCellMetaFactory::create(core::WorldContext& world, core::Entity entity,
                                                   const json& component) const {
  const TableCellMeta meta{core::json_fields::unsigned_or(component, "row", 0),
                           core::json_fields::unsigned_or(component, "col", 0)};
  const TableCellSpan span{core::json_fields::unsigned_or(component, "rowSpan", 1),
                           core::json_fields::unsigned_or(component, "colSpan", 1)};
  if (auto inserted = world.insert_component(entity, meta); !inserted) {
    return table_insert_failure("TableCellMeta", inserted.error());
  }
  // One span above 1 is enough to store both: {"colSpan": 3} stores 1 by 3. With "rowSpan" 0 it
  // stores 0 by 3, which cell_place later reads as 1 by 3.
  if (span.row_span > 1 || span.col_span > 1) (void)world.insert_component(entity, span);
  if (world.world.contains(entity)) (void)world.insert_component(entity, core::SkipTextScaleBake{});
  return {};
}

core::ComponentResult TableCellMetaFactory::remove(core::WorldContext& world, core::Entity entity) const {
  // The span stays: it belongs to "table.cell.span" once written, and an update of the slot keeps it.
  take_off<TableCellMeta>(world, entity);
  // The marker came with the slot in create, so it leaves with it.
  take_off<core::SkipTextScaleBake>(world, entity);
  return {};
}

// Since remove leaves the span alone, a merged cell of 2 by 2 replaced with {"row": 1, "col": 0}
// moves to that slot and is still 2 by 2.
core::ComponentResult TableCellMetaFactory::replace(core::WorldContext& world, core::Entity entity,
                                                    const json& component) const {
  (void)remove(world, entity);
  return create(world, entity, component);
}

std::optional<json> TableCellMetaFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  json out;
  {
    // The block ends the hold on the slot record before the span record is read.
    const auto meta = world.get<TableCellMeta>(entity);
    if (!meta) return std::nullopt;
    out = json{{"type", TableCellMeta::registry_key}, {"row", meta->row}, {"col", meta->col}};
  }
  // Spans of 1 are left out because create reads an absent one as 1: a span of 2 by 1 writes
  // "rowSpan" 2 and no "colSpan".
  if (const auto span = world.get<TableCellSpan>(entity)) {
    if (span->row_span > 1) out["rowSpan"] = span->row_span;
    if (span->col_span > 1) out["colSpan"] = span->col_span;
  }
  return out;
}

std::optional<json> TableCellMetaFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

// ---- "table.cell.span" ----

std::string_view TableCellSpanFactory::name() const { return TableCellSpan::registry_key; }

// Unlike "table.cell", which drops the result of its span insert, this reports a failed one.
core::ComponentResult TableCellSpanFactory::create(core::WorldContext& world, core::Entity entity,
                                                   const json& component) const {
  const TableCellSpan span{core::json_fields::unsigned_or(component, "rowSpan", 1),
                           core::json_fields::unsigned_or(component, "colSpan", 1)};
  if (auto inserted = world.insert_component(entity, span); !inserted) {
    return table_insert_failure("TableCellSpan", inserted.error());
  }
  return {};
}

// The slot and the text marker stay, so the entity is still a cell in its place.
core::ComponentResult TableCellSpanFactory::remove(core::WorldContext& world, core::Entity entity) const {
  take_off<TableCellSpan>(world, entity);
  return {};
}

core::ComponentResult TableCellSpanFactory::replace(core::WorldContext& world, core::Entity entity,
                                                    const json& component) const {
  (void)remove(world, entity);
  return create(world, entity, component);
}

std::optional<json> TableCellSpanFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto span = world.get<TableCellSpan>(entity);
  if (!span) return std::nullopt;
  // Both figures are written even when they are 1, so reading this back stores the record again.
  return json{{"type", TableCellSpan::registry_key}, {"rowSpan", span->row_span}, {"colSpan", span->col_span}};
}

std::optional<json> TableCellSpanFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

}  // namespace quillmere::plugins::table
