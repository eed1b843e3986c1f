/*
 * Connects the table plug-in to the application. table_rules bundles the callbacks: on_table_event
 * turns a table's button events into a selection or an insertion, and merge_section offers the
 * merge of selected cells, which merge_table_cells carries out. Elements are named by id outside
 * the host and resolved to entities at the time of use, and an id that no longer resolves is
 * skipped. The insertion commands can be replaced by the caller of table_rules.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/event_fields.hpp"
#include "kavelo/app/board/active_host.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"
#include "quillmere/renderer/host/host.hpp"

// Tables in the application: the row and column buttons a table draws, the merge button of selected
// cells, and the table flags of the board snapshot. Everything about the grid is the table plug-in's.
namespace kavelo::app {

namespace table_plugin = quillmere::plugins::table;
using quillmere::renderer::Host;

namespace {

// Copies the selection out, so the result does not depend on the object read_interaction() returns
// staying alive.
std::vector<quillmere::core::Entity> host_selection(const Host& host) { return host.read_interaction()->selection; }

// An event without a table id is dropped, and so is a select event without its index. An add event
// without a position still goes through, leaving that case to the change commands.
void on_table_event(UiThreadSlots& slots, const TableChangeCommands& change_commands, std::string_view name,
                    const nlohmann::json& payload) {
  const auto table_id = event_element_id(payload, "table_id");
  if (!table_id) return;
  if (name == "table_select_column") {
    if (const auto col = event_unsigned(payload, "col")) select_table_row_or_column(slots, *table_id, false, *col);
  } else if (name == "table_select_row") {
    if (const auto row = event_unsigned(payload, "row")) select_table_row_or_column(slots, *table_id, true, *row);
  } else if (name == "table_add_column" || name == "table_add_row") {
    // The third argument chooses the axis: true for a row, false for a column, as in the select
    // calls above.
    add_table_row_or_column(slots, *table_id, name == "table_add_row", event_unsigned(payload, "position"),
                            change_commands);
  }
}

// Two or more cells selected: the merge button, greyed unless the cells exactly fill their rectangle.
void merge_section(ToolbarBuilder& out, std::span<const SelectionItem> items, const PropertyToolbarInputs& inputs) {
  // Has to come with the all_of test below, which on its own would be true for an empty selection.
  if (items.size() < 2) return;
  const bool cells = std::all_of(items.begin(), items.end(),
                                 [](const SelectionItem& item) { return item.entity_type == table_plugin::cell_kind; });
  if (!cells) return;
  // When the cells can't be merged the button is still added, but disabled and with an empty
  // message maker, so it has nothing to send.
  out.add({ToolbarControl::MergeButton, kToolbarIconWidth, std::nullopt, icons::kMergeCellsIcon, {}, false,
           inputs.can_merge_cells,
           inputs.can_merge_cells ? toolbar_message<msg::MergeTableCells>() : MessageMaker{}});
}

// The tables element's own insertion, for a registry made without a hook of its own.
std::vector<quillmere::core::WorldCommand> element_table_change(quillmere::core::WorldContext& world,
                                                                quillmere::core::Entity table, bool row,
                                                                std::optional<std::uint64_t> position) {
  return table_plugin::table_change_commands(world, table, row ? table_plugin::TableAxis::row : table_plugin::TableAxis::column,
                                             position);
}

}  // namespace

ElementKindRules table_rules(TableChangeCommands change_commands) {
  // Filled in before the move below, so the event callback holds a usable function even when the
  // caller passes none.
  if (!change_commands) change_commands = element_table_change;
  ElementKindRules rules;
  rules.kind = std::string(table_plugin::table_kind);
  // These names must match the ones on_table_event compares; a name added only here would reach it
  // and do nothing.
  rules.events = {"table_select_column", "table_select_row", "table_add_column", "table_add_row"};
  // The callback owns the moved hook, so it stays valid after table_rules returns.
  rules.on_event = [change_commands = std::move(change_commands)](UiThreadSlots& slots, std::string_view name,
                                                                  const nlohmann::json& payload) {
    on_table_event(slots, change_commands, name, payload);
  };
  rules.toolbar.push_back({ToolbarStage::BeforeText, merge_section});
  // Text belongs to the cells, so the cell kind is named here rather than the table kind.
  rules.text_kinds = {std::string(table_plugin::cell_kind)};
  rules.tools.push_back({"table", {}, ToolOptions::Table, {}, {}});
  // The palette entry opens the size grid; a picked size places a table at once.
  rules.palette = PaletteEntry{.tool = "table",
                               .tooltip = texts::tools::kTable,
                               .icon = tool_icons::kTable,
                               .flyout = ToolFlyout::Only,
                               .order = 60};
  rules.list_entries = {{rules.kind, std::string(texts::board_bar::kTable), std::string(tool_icons::kTable)}};
  return rules;
}

// Does nothing when there is no active host or the id no longer resolves.
void select_table_row_or_column(UiThreadSlots& slots, std::uint64_t table_id, bool row, std::uint64_t index) {
  Host* host = active_host(slots);
  if (!host) return;
  const auto entity = host->resolve_entity_id(table_id);
  if (!entity) return;
  const std::vector<quillmere::core::Entity> chosen =
      table_plugin::row_or_column_cells(host->world_state(), *entity, row, index);
  // An index that yields no cells leaves the current selection as it was instead of clearing it.
  if (!chosen.empty()) host->select_entities(chosen);
}

// Builds the merge from the world state inside the host's callback, then selects whichever of the
// given cells are left. Ids that don't resolve are left out of the merge.
void merge_table_cells(Host& host, std::span<const std::uint64_t> element_ids) {
  // The callback below dereferences the registry, so this check must stay ahead of it.
  if (!host.component_registry) return;
  std::vector<quillmere::core::Entity> cells;
  for (const std::uint64_t id : element_ids) {
    if (const auto entity = host.resolve_entity_id(id)) cells.push_back(*entity);
  }
  // Written inside the callback and read after the call, so this relies on the callback having run
  // by the time apply_built_commands returns.
  bool merged = false;
  host.apply_built_commands([&](quillmere::core::WorldContext& world) {
    std::vector<quillmere::core::WorldCommand> commands =
        table_plugin::table_merge_commands(world, *host.component_registry, cells);
    merged = !commands.empty();
    return commands;
  });
  // No commands means nothing was merged, so the selection is left alone.
  if (!merged) return;
  std::vector<quillmere::core::Entity> still;
  for (const quillmere::core::Entity entity : cells) {
    // Cells that the merge removed from the world must not be selected; the remaining ones keep
    // their order.
    if (host.world_state().world.contains(entity)) still.push_back(entity);
  }
  host.select_entities(still);
}

// Judges the live selection on the host, not a list of ids as merge_table_cells takes.
bool selection_can_merge_cells(const Host& host) {
  return table_plugin::cells_fill_rectangle(host.world_state(), host_selection(host));
}

bool selection_is_table_cell(const Host& host) {
  return table_plugin::is_cell_selection(host.world_state(), host_selection(host));
}

}  // namespace kavelo::app
