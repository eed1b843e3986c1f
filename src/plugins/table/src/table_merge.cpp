#include "quillmere/plugins/table/commands.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "model/saturating.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/shape/model/shape_codec.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"
#include "quillmere/plugins/text/components.hpp"
#include "quillmere/renderer/host/history_actions.hpp"
#include "quillmere/renderer/host/selection_info.hpp"

namespace quillmere::plugins::table {

namespace core = quillmere::core;
using core::Entity;
using core::WorldCommand;
using nlohmann::json;

namespace {

constexpr float min_merged_track = 40.0f;
constexpr float merged_stroke = 1.5f;

struct MergedCell {
  Entity entity;
  CellPlace place;
};

// The selected cells of one table, with the table's grid size.
struct MergeSelection {
  Entity table;
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  std::vector<MergedCell> cells;
};

// The rectangle of slots the cells cover, and the cell at its top left that stays.
struct MergeArea {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::uint64_t row_span = 0;
  std::uint64_t col_span = 0;
  Entity anchor;
};

// At least two live cells, all of the table the first belongs to; none when any selected cell is of
// another table.
std::optional<MergeSelection> merge_selection(const core::WorldContext& world, std::span<const Entity> selected) {
  std::vector<Entity> live;
  for (const Entity entity : selected) {
    if (world.world.contains(entity)) live.push_back(entity);
  }
  if (live.size() < 2) return std::nullopt;
  MergeSelection selection;
  {
    const auto first_membership = world.get<core::GroupMember>(live.front());
    if (!first_membership) return std::nullopt;
    selection.table = first_membership->group;
  }
  {
    const auto meta = world_get_table_meta(world, selection.table);
    if (!meta) return std::nullopt;
    selection.rows = meta->rows;
    selection.cols = meta->cols;
  }
  for (const Entity entity : live) {
    const auto place = cell_place(world, entity);
    if (!place) continue;
    // A cell of another table must not be merged away into this one.
    const auto membership = world.get<core::GroupMember>(entity);
    if (!(membership && membership->group == selection.table)) return std::nullopt;
    selection.cells.push_back(MergedCell{entity, *place});
  }
  if (selection.cells.empty()) return std::nullopt;
  return selection;
}

// The cells merge when they fill their bounding rectangle of slots exactly and one of them starts at its top
// left.
std::optional<MergeArea> merge_area(const MergeSelection& selection) {
  const std::uint64_t rows = selection.rows;
  const std::uint64_t cols = selection.cols;
  std::uint64_t r0 = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t c0 = r0;
  std::uint64_t r1 = 0;
  std::uint64_t c1 = 0;
  for (const MergedCell& cell : selection.cells) {
    // Only slots inside the grid can be merged; this also keeps the sums below far from wrapping.
    if (cell.place.row >= rows || cell.place.col >= cols) return std::nullopt;
    const std::uint64_t row_span = std::min(cell.place.row_span, rows - cell.place.row);
    const std::uint64_t col_span = std::min(cell.place.col_span, cols - cell.place.col);
    r0 = std::min(r0, cell.place.row);
    c0 = std::min(c0, cell.place.col);
    r1 = std::max(r1, cell.place.row + row_span - 1);
    c1 = std::max(c1, cell.place.col + col_span - 1);
  }
  const std::uint64_t row_span = r1 - r0 + 1;
  const std::uint64_t col_span = c1 - c0 + 1;
  std::uint64_t area = 0;
  for (const MergedCell& cell : selection.cells) {
    area = add_saturating(area, multiply_saturating(std::min(cell.place.row_span, rows - cell.place.row),
                                                    std::min(cell.place.col_span, cols - cell.place.col)));
  }
  const auto anchor_at = std::find_if(selection.cells.begin(), selection.cells.end(), [&](const MergedCell& cell) {
    return cell.place.row == r0 && cell.place.col == c0;
  });
  if (area == saturated || area != multiply_saturating(row_span, col_span) || anchor_at == selection.cells.end()) {
    return std::nullopt;
  }
  return MergeArea{r0, c0, row_span, col_span, anchor_at->entity};
}

// The anchor's transform and box, once it covers the merged area.
struct FittedAnchor {
  core::Transform placed;
  core::BoundingBox box;
};

// Writes the anchor over the whole area into the world: centred on it, its rectangle and text box its size.
FittedAnchor fit_anchor(core::WorldContext& world, Entity anchor, const CellRect& area_rect) {
  const float w = area_rect.width;
  const float h = area_rect.height;
  core::Transform placed;
  if (const auto transform = world.get<core::Transform>(anchor)) placed = *transform;
  placed.position = {area_rect.center_x, area_rect.center_y};
  placed.scale = {1.0f, 1.0f};
  (void)world.insert_component(anchor, placed);
  if (auto geometry = world.get_mut<core::Geometry>(anchor); geometry && geometry->kind == core::Geometry::rect) {
    geometry->values[0] = w;
    geometry->values[1] = h;
  }
  world.changes.mark_changed<core::Geometry>(anchor);
  const core::BoundingBox box{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  (void)world.insert_component(anchor, box);
  if (auto text = world.get_mut<core::text::TextBoxContent>(anchor)) {
    text->width = std::max(w - merged_stroke, min_merged_track);
    text->height = std::max(h - merged_stroke, min_merged_track);
    text->layout_dirty = true;
  }
  world.changes.mark_changed<core::text::TextBoxContent>(anchor);
  shape::sync_shape_outline_polyline(world, anchor);
  return FittedAnchor{placed, box};
}

// The commands that set the fitted anchor's components and its span, and the table's members without the
// removed cells; answers the anchor's component keys they set.
std::vector<std::string> add_anchor_commands(const core::WorldContext& world, const core::ComponentRegistry& registry,
                                             const MergeSelection& selection, const MergeArea& area,
                                             const FittedAnchor& fitted, const std::vector<Entity>& removed,
                                             std::vector<WorldCommand>& commands) {
  const Entity anchor = area.anchor;
  const json span_json = {{"type", cell_span_key}, {"rowSpan", area.row_span}, {"colSpan", area.col_span}};
  std::vector<std::string> changed_keys;
  if (auto shape = shape::shape_json_unless_sticker(world, anchor)) {
    changed_keys.push_back(shape->value("type", std::string("shape")));
    commands.emplace_back(WorldCommand::SetComponent{anchor, std::move(*shape)});
  }
  commands.emplace_back(WorldCommand::SetComponent{anchor, renderer::transform_component_json(fitted.placed)});
  commands.emplace_back(WorldCommand::SetComponent{anchor, core::bounding_box_to_json(fitted.box)});
  commands.emplace_back(WorldCommand::SetComponent{anchor, span_json});
  changed_keys.insert(changed_keys.end(), {"transform", "bounds", std::string(cell_span_key)});
  // A text box that travels as element data of its own is part of the edit, so that undoing brings it back.
  if (auto text = registry.serialize_component(world, anchor, text::text_box_key)) {
    changed_keys.emplace_back(text::text_box_key);
    commands.emplace_back(WorldCommand::SetComponent{anchor, std::move(*text)});
  }
  if (const auto members = world.get<core::GroupMembers>(selection.table)) {
    core::GroupMembers kept;
    std::size_t cursor = 0;
    while (const auto member = next_entity_not_in(members->members, cursor, removed)) kept.members.push_back(*member);
    commands.emplace_back(WorldCommand::SetComponent{selection.table, core::group_members_to_json(kept)});
  }
  return changed_keys;
}

// Puts the anchor's changed components back as they were before the merge. A text box that travels in the
// commands (inside the shape or on its own) comes back as it was, so that its inverse is read from the cell
// as it stands. One that is no element data of its own keeps the merged area's size: nothing records or
// sends it, and the commands do not set it again.
void restore_anchor(core::WorldContext& world, const core::ComponentRegistry& registry, Entity anchor,
                    const json& before, const std::optional<core::text::TextBoxContent>& text_before,
                    const std::vector<std::string>& changed_keys) {
  for (const std::string& key : changed_keys) {
    const auto was = before.find(key);
    if (was != before.end()) {
      (void)registry.replace_component(world, anchor, *was);
    } else {
      (void)registry.remove_component(world, anchor, key);
    }
  }
  const bool text_travels = std::find(changed_keys.begin(), changed_keys.end(), std::string("shape")) != changed_keys.end() ||
                            std::find(changed_keys.begin(), changed_keys.end(),
                                      std::string(text::text_box_key)) != changed_keys.end();
  if (text_before && text_travels) (void)world.insert_component(anchor, *text_before);
}

}  // namespace

std::vector<WorldCommand> table_merge_commands(core::WorldContext& world, const core::ComponentRegistry& registry,
                                               std::span<const Entity> selected) {
  const std::optional<MergeSelection> selection = merge_selection(world, selected);
  if (!selection) return {};
  const std::optional<MergeArea> area = merge_area(*selection);
  if (!area) return {};
  const Entity anchor = area->anchor;
  const std::vector<TableCellEntry> cells = collect_table_cells(world, selection->table, selection->rows, selection->cols);
  const auto grid = measure_table_grid(world, selection->rows, selection->cols, cells);
  if (!grid) return {};
  const CellRect area_rect = table_cell_rect(grid->origin_x, grid->origin_y, grid->column_widths, grid->row_heights,
                                             area->col, area->row, area->col_span, area->row_span);
  std::vector<WorldCommand> commands;
  std::vector<Entity> removed;
  for (const MergedCell& cell : selection->cells) {
    if (cell.entity == anchor) continue;
    commands.emplace_back(WorldCommand::Despawn{cell.entity});
    removed.push_back(cell.entity);
  }
  // The anchor as it was: the command list must undo to exactly this, so the world is put back before the
  // list is applied (the host reads each inverse off the world as it is then).
  const json before = renderer::components_by_type(registry.serialize_entity(world, anchor));
  std::optional<core::text::TextBoxContent> text_before;
  if (const auto text = world.get<core::text::TextBoxContent>(anchor)) text_before = *text;
  const FittedAnchor fitted = fit_anchor(world, anchor, area_rect);
  const std::vector<std::string> changed_keys =
      add_anchor_commands(world, registry, *selection, *area, fitted, removed, commands);
  restore_anchor(world, registry, anchor, before, text_before, changed_keys);
  return commands;
}

}  // namespace quillmere::plugins::table
