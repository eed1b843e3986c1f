/*
 * Carries the drag of a table border from finding the handle near the pointer, through the
 * preview, to the change of the world. The functions start from one cell and go by its group to
 * the table's size and cells; where a grid is needed, it is measured from the world as it stands
 * and the border is dragged on that copy. The preview writes only to the interaction state, so
 * successive moves replace each other and do not add up. Finishing makes the previewed transforms
 * the cells' own if all cells have one, and otherwise drags and places the grid afresh.
 */
#include "layout/border_drag.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "geometry/grid_measure.hpp"
#include "geometry/grid_placer.hpp"
#include "geometry/table_borders.hpp"
#include "layout/cell_placement.hpp"
#include "model/column_reader.hpp"
#include "model/table_kinds.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"

namespace quillmere::plugins::table {

namespace {

using core::Entity;

// The smallest old size a new scale is divided by, and the size or scale below which a factor of 1 stands in.
constexpr float min_scaled_extent = 1e-4f;
constexpr float scale_epsilon = 1.1920929e-7f;
// A cell committed without bounds counts as this size, and no committed text box is smaller.
constexpr float unbounded_cell_side = 40.0f;
constexpr float min_committed_text_side = 40.0f;

// The table a cell belongs to. The cells stay empty when with_cells was false, and such a caller
// must collect them itself before measuring.
struct DraggedTable {
  Entity table;
  TableMeta size;
  std::vector<TableCellEntry> cells;
};

// None when the cell is in no group or the group has no table meta, so the functions built on it
// do nothing for an entity outside a table.
std::optional<DraggedTable> dragged_table_of(const core::WorldContext& world, Entity cell, bool with_cells = true) {
  DraggedTable out;
  {
    const auto member = world.get<core::GroupMember>(cell);
    if (!member) return std::nullopt;
    out.table = member->group;
  }
  {
    const auto meta = world_get_table_meta(world, out.table);
    if (!meta) return std::nullopt;
    out.size = *meta;
  }
  if (with_cells) out.cells = collect_table_cells(world, out.table, out.size.rows, out.size.cols);
  return out;
}

std::optional<TableGrid> measured_grid(const core::WorldContext& world, const DraggedTable& dragged) {
  return measure_table_grid(world, dragged.size.rows, dragged.size.cols, dragged.cells);
}

CellPlace spans_of(const ColumnReader<TableCellSpan>& spans, Entity cell) {
  CellPlace place;
  if (const TableCellSpan* span = spans.find(cell)) {
    place.row_span = span->row_span;
    place.col_span = span->col_span;
  }
  return place;
}

CellRect placed_rect(const GridPlacer& placer, const TableCellEntry& cell, const CellPlace& spans) {
  return placer.rect(cell.col, cell.row, spans.col_span, spans.row_span);
}

// The cell's old drawn size along one axis, never below the divisor floor.
float drawn_extent(float scale, float extent) { return std::max(std::abs(scale) * extent, min_scaled_extent); }

// The scale that draws a box of `extent` at `size`.
float fitted_scale(float scale, float extent, float size) {
  // A box 50 wide at scale 2 is drawn at 100; for a size of 150 its scale becomes 2 * 150 / 100 =
  // 3. A scale of -2 becomes -3, so a mirrored cell stays mirrored. The floor in drawn_extent
  // keeps a box without width from dividing by zero.
  const float drawn = drawn_extent(scale, extent);
  return drawn > scale_epsilon ? scale * size / drawn : scale;
}

// follower_transform divides by the result, so a scale of almost nothing must not reach it.
float usable_scale(float scale) { return std::abs(scale) <= scale_epsilon ? 1.0f : scale; }

// The cell as the changed grid shows it: its transform with the new centre and the scale of the new size.
core::Transform previewed_cell(const core::Transform& transform, const core::BoundingBox& box, const CellRect& rect) {
  core::Transform shown = transform;
  shown.position = core::Vec2{rect.center_x, rect.center_y};
  shown.scale = core::Vec2{fitted_scale(transform.scale.x, box.max.x - box.min.x, rect.width),
                           fitted_scale(transform.scale.y, box.max.y - box.min.y, rect.height)};
  return shown;
}

// Averages of the one-track cells only; a track no such cell covers is 40. None without a measurable cell.
std::optional<TableGrid> simple_grid(const core::WorldContext& world, const TableMeta& size,
                                     std::span<const TableCellEntry> cells) {
  const std::uint64_t rows = size.rows;
  const std::uint64_t cols = size.cols;
  // The vectors below are sized by these counts, so the limit must be tested before they are
  // allocated.
  if (!grid_size_measurable(rows, cols)) return std::nullopt;
  TableGrid grid;
  grid.column_widths.assign(cols, 0.0f);
  grid.row_heights.assign(rows, 0.0f);
  std::vector<std::uint32_t> col_counts(cols, 0);
  std::vector<std::uint32_t> row_counts(rows, 0);
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = std::numeric_limits<float>::infinity();
  bool measured = false;
  {
    const ColumnReader<core::BoundingBox> boxes(world.world);
    const ColumnReader<core::Transform> transforms(world.world);
    const ColumnReader<core::Geometry> geometries(world.world);
    const ColumnReader<TableCellSpan> spans(world.world);
    for (const TableCellEntry& cell : cells) {
      const core::BoundingBox* box = boxes.find(cell.entity);
      const core::Transform* transform = transforms.find(cell.entity);
      if (box == nullptr || transform == nullptr) continue;
      measured = true;
      const core::Rect rect = measured_cell_rect(geometries.find(cell.entity), *box, *transform);
      const CellPlace place = spans_of(spans, cell.entity);
      // A span of 0 counts as one track. A wider cell is left out because its width does not tell
      // how it is shared among its columns, though it may still count for its row.
      if (place.col_span <= 1 && cell.col < cols) {
        // Each sample is raised to 40 before the averaging: widths of 100 and 20 without the
        // stroke give (100 + 40) / 2 = 70, not 60.
        grid.column_widths[cell.col] += std::max(rect.max_x - rect.min_x - cell_stroke, min_dragged_track);
        ++col_counts[cell.col];
      }
      if (place.row_span <= 1 && cell.row < rows) {
        grid.row_heights[cell.row] += std::max(rect.max_y - rect.min_y - cell_stroke, min_dragged_track);
        ++row_counts[cell.row];
      }
      // Every measured cell counts for the origin, spanning ones too, since the cell in the corner
      // may span.
      min_x = std::min(min_x, rect.min_x);
      min_y = std::min(min_y, rect.min_y);
    }
  }
  // Without a measured cell the origin would still be infinite.
  if (!measured) return std::nullopt;
  for (std::uint64_t c = 0; c < cols; ++c) {
    grid.column_widths[c] = col_counts[c] == 0 ? min_dragged_track : grid.column_widths[c] / static_cast<float>(col_counts[c]);
  }
  for (std::uint64_t r = 0; r < rows; ++r) {
    grid.row_heights[r] = row_counts[r] == 0 ? min_dragged_track : grid.row_heights[r] / static_cast<float>(row_counts[r]);
  }
  grid.origin_x = min_x;
  grid.origin_y = min_y;
  return grid;
}

// Where the text is anchored, as a fraction of the cell's size from its centre. A change of size
// times this factor is how far the anchor moves relative to the centre.
float alignment_factor(core::text::TextAlign alignment) {
  switch (alignment) {
    case core::text::TextAlign::Left:
      return -0.5f;
    case core::text::TextAlign::Center:
      return 0.0f;
    case core::text::TextAlign::Right:
      return 0.5f;
  }
  return 0.0f;
}

float alignment_factor(core::text::VerticalAlign alignment) {
  switch (alignment) {
    case core::text::VerticalAlign::Top:
      return -0.5f;
    case core::text::VerticalAlign::Center:
      return 0.0f;
    case core::text::VerticalAlign::Bottom:
      return 0.5f;
  }
  return 0.0f;
}

// What an attached element needs of its cell's preview: the new scale, the old and new drawn sizes, and
// where in the cell the text (and so the attachment) is anchored.
struct CellResize {
  bool measured = false;  // the cell has bounds and a transform
  core::Vec2 scale;
  core::Vec2 old_size;
  core::Vec2 new_size;
  core::Vec2 anchor;
};

// Keeps an element at its distance from the cell's anchor and divides by the cell's new scale, so
// that it is not stretched along. Take a left-anchored cell growing from 100 to 200 wide, its
// scale going from 1 to 2, and an element at x = 10: (100 * -0.5 + 10) / 2 = -20, which the cell's
// scale draws 40 left of the centre. That is 60 from the left edge, as before.
core::Transform follower_transform(const core::Transform& own, const CellResize& cell) {
  const float sx = usable_scale(cell.scale.x);
  const float sy = usable_scale(cell.scale.y);
  core::Transform shown;
  shown.position = core::Vec2{((cell.new_size.x - cell.old_size.x) * cell.anchor.x + own.position.x) / sx,
                              ((cell.new_size.y - cell.old_size.y) * cell.anchor.y + own.position.y) / sy};
  shown.scale = core::Vec2{own.scale.x / sx, own.scale.y / sy};
  shown.rotation = own.rotation;
  shown.extra = 0.0f;
  return shown;
}

// An element hanging under a member of the table, with its own transform.
struct Attached {
  Entity entity;
  Entity parent;
  core::Transform transform;
};

// In the world's query order. Both walks read one column front to back: the members of the table are
// marked by index first (an index names at most one live entity), so each parented element costs a bit test.
std::vector<Attached> attached_to_members(const core::WorldContext& world, Entity table) {
  std::vector<Attached> out;
  std::vector<std::uint64_t> member_bits;
  for (auto [entity, member] : world.query<const core::GroupMember>()) {
    if (member.group != table) continue;
    // Sized at the first member and rounded up to whole words: 130 slots need 3, and index 70 is
    // bit 6 of word 1. Without members the vector stays empty and the second walk is skipped.
    if (member_bits.empty()) member_bits.assign((world.world.slot_count() + 63) / 64, 0);
    member_bits[entity.index / 64] |= std::uint64_t{1} << (entity.index % 64);
  }
  if (member_bits.empty()) return out;
  const auto marked = [&](Entity entity) {
    const std::size_t word = entity.index / 64;
    return word < member_bits.size() && (member_bits[word] >> (entity.index % 64) & 1) != 0;
  };
  const ColumnReader<core::Transform> transforms(world.world);
  for (auto [entity, parent] : world.query<const core::Parent>()) {
    // A stale parent id may share its index with a member: the member itself must be alive under it.
    if (!marked(parent.entity) || !world.world.contains(parent.entity)) continue;
    if (const core::Transform* transform = transforms.find(entity)) out.push_back({entity, parent.entity, *transform});
  }
  return out;
}

// Works out how the dragged grid changes one cell, for the elements under it. A cell lacking
// bounds or a transform comes back with measured false, and its scale and sizes must then not be
// used.
CellResize cell_resize(const core::WorldContext& world, const GridPlacer& placer, const TableCellEntry& entry) {
  CellResize resize;
  const auto box = world.get<core::BoundingBox>(entry.entity);
  const auto transform = world.get<core::Transform>(entry.entity);
  if (!box || !transform) return resize;
  CellPlace spans;
  if (const auto span = world.get<TableCellSpan>(entry.entity)) {
    spans.row_span = span->row_span;
    spans.col_span = span->col_span;
  }
  const CellRect rect = placed_rect(placer, entry, spans);
  resize.measured = true;
  resize.scale = previewed_cell(*transform, *box, rect).scale;
  resize.old_size = core::Vec2{drawn_extent(transform->scale.x, box->max.x - box->min.x),
                               drawn_extent(transform->scale.y, box->max.y - box->min.y)};
  resize.new_size = core::Vec2{rect.width, rect.height};
  if (const auto text = world.get<core::text::TextBoxContent>(entry.entity)) {
    resize.anchor = core::Vec2{alignment_factor(text->alignment), alignment_factor(text->vertical_align)};
  }
  return resize;
}

// A text box never narrower or lower than 40, also for a cell the preview drew smaller.
void keep_text_box_size(core::WorldContext& world, Entity cell) {
  bool changed = false;
  {
    auto content = world.get_mut<core::text::TextBoxContent>(cell);
    if (!content) return;
    // Written as a negated comparison so that a NaN width is replaced as well.
    if (!(content->width >= min_committed_text_side)) {
      content->width = min_committed_text_side;
      changed = true;
    }
    if (!content->height || !(*content->height >= min_committed_text_side)) {
      content->height = min_committed_text_side;
      changed = true;
    }
  }
  // The block above ends the mutable access before the world is passed on. A box that was already
  // large enough is not marked.
  if (changed) core::text::mark_text_box_content_changed(world, cell);
}

// The previewed place and size become the cell's own: position, rotation, scale (1, 1) and the size drawn.
void commit_previewed_cell(core::WorldContext& world, Entity cell, const core::Transform& shown) {
  core::Vec2 size{unbounded_cell_side, unbounded_cell_side};
  if (const auto box = world.get<core::BoundingBox>(cell)) {
    // The drawn size becomes the real one: a box 100 wide shown at scale 1.5 is placed 150 wide.
    // It has to be worked out from the old bounds before place_cell gives the cell its new size.
    size = core::Vec2{std::abs(shown.scale.x) * (box->max.x - box->min.x),
                      std::abs(shown.scale.y) * (box->max.y - box->min.y)};
  }
  place_cell(world, cell, size.x, size.y, shown.position);
  if (auto transform = world.get_mut<core::Transform>(cell)) {
    transform->rotation = shown.rotation;
    transform->extra = 0.0f;
  }
  keep_text_box_size(world, cell);
}

// Makes the preview permanent and fits the table around the result. The caller must have checked
// that each cell has an override, as it is dereferenced without a test. A cell is committed before
// its bounds are read back: its scale is 1 by then, so bounds plus position give its extent, with
// rotation ignored.
void commit_preview(core::WorldContext& world, const DraggedTable& dragged, const core::InteractionState& interaction) {
  float min_x = std::numeric_limits<float>::infinity();
  float min_y = std::numeric_limits<float>::infinity();
  float max_x = -std::numeric_limits<float>::infinity();
  float max_y = -std::numeric_limits<float>::infinity();
  for (const TableCellEntry& cell : dragged.cells) {
    const auto shown = interaction.transform_override(cell.entity);
    commit_previewed_cell(world, cell.entity, *shown);
    if (const auto box = world.get<core::BoundingBox>(cell.entity)) {
      min_x = std::min(min_x, box->min.x + shown->position.x);
      min_y = std::min(min_y, box->min.y + shown->position.y);
      max_x = std::max(max_x, box->max.x + shown->position.x);
      max_y = std::max(max_y, box->max.y + shown->position.y);
    }
  }
  // If no cell has bounds these are still infinite; the table then keeps its own bounds and
  // transform, though the cells are already committed.
  if (!std::isfinite(min_x) || !std::isfinite(min_y) || !std::isfinite(max_x) || !std::isfinite(max_y)) return;
  const float width = max_x - min_x;
  const float height = max_y - min_y;
  const auto table_shown = interaction.transform_override(dragged.table);
  if (auto bounds = world.get_mut<core::BoundingBox>(dragged.table)) {
    *bounds = core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  }
  if (auto transform = world.get_mut<core::Transform>(dragged.table)) {
    // The bounds are centred on the position: cells reaching from x = 10 to 210 give bounds of
    // -100 to 100 and a position of 110.
    transform->position = core::Vec2{(min_x + max_x) / 2.0f, (min_y + max_y) / 2.0f};
    if (table_shown) {
      transform->scale = table_shown->scale;
      transform->rotation = table_shown->rotation;
    }
  }
  world.changes.mark_changed<core::BoundingBox>(dragged.table);
  world.changes.mark_changed<core::Transform>(dragged.table);
}

// Commits a drag that has no complete preview, by measuring the world and placing each cell on the
// changed tracks. The drag is tested before the first write, so false means an unchanged world.
bool place_dragged_grid(core::WorldContext& world, const DraggedTable& dragged, std::uint32_t handle_id,
                        core::Vec2 point) {
  auto grid = measured_grid(world, dragged);
  if (!grid || !apply_border_drag(*grid, handle_id, point)) return false;
  const GridPlacer placer(*grid);
  for (const TableCellEntry& cell : dragged.cells) {
    const CellPlace place = cell_place(world, cell.entity).value_or(CellPlace{});
    const CellRect rect = placed_rect(placer, cell, place);
    place_cell(world, cell.entity, rect.width, rect.height, core::Vec2{rect.center_x, rect.center_y});
  }
  // The table's size comes from the tracks, not from the cells: columns of 100 and 60 make 160 +
  // 1.5 = 161.5, with the centre 80.75 past the origin.
  const float width = table_extent(grid->column_widths);
  const float height = table_extent(grid->row_heights);
  if (auto bounds = world.get_mut<core::BoundingBox>(dragged.table)) {
    *bounds = core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  }
  if (auto transform = world.get_mut<core::Transform>(dragged.table)) {
    transform->position = core::Vec2{grid->origin_x + width / 2.0f, grid->origin_y + height / 2.0f};
  }
  world.changes.mark_changed<core::BoundingBox>(dragged.table);
  world.changes.mark_changed<core::Transform>(dragged.table);
  return true;
}

}  // namespace

// The whole grid is measured on each call and searched, so the border found need not be one of the
// given cell's own.
std::optional<core::ElementHandle> table_border_handle(const core::WorldContext& world, Entity cell,
                                                       core::Vec2 pointer, float zoom) {
  const auto dragged = dragged_table_of(world, cell);
  if (!dragged) return std::nullopt;
  const auto grid = measured_grid(world, *dragged);
  if (!grid) return std::nullopt;
  const auto border = find_table_border(*grid, pointer, zoom);
  if (!border) return std::nullopt;
  return core::ElementHandle{border->position, border->handle_id, border->flags};
}

// Shows the drag without touching the world. The grid is measured from the world and not from
// earlier overrides, so the point is where the border should lie now, not a step from the last
// move. A drag that cannot be applied leaves the preceding preview standing.
void preview_border_drag(const core::WorldContext& world, Entity cell, std::uint32_t handle_id, core::Vec2 point,
                         core::InteractionState& interaction) {
  const auto dragged = dragged_table_of(world, cell);
  if (!dragged) return;
  auto grid = measured_grid(world, *dragged);
  if (!grid || !apply_border_drag(*grid, handle_id, point)) return;
  const TableResizePreview preview{dragged->table, handle_id, point.x, point.y};
  if (auto* previous = interaction.tool_state<TableResizePreview>(table_resize_preview_state)) {
    *previous = preview;
  } else {
    interaction.set_tool_state(table_resize_preview_state, preview);
  }
  const GridPlacer placer(*grid);
  {
    const ColumnReader<core::BoundingBox> boxes(world.world);
    const ColumnReader<core::Transform> transforms(world.world);
    const ColumnReader<TableCellSpan> spans(world.world);
    for (const TableCellEntry& entry : dragged->cells) {
      const core::BoundingBox* box = boxes.find(entry.entity);
      const core::Transform* transform = transforms.find(entry.entity);
      // A cell skipped here gets no override, and one cell without an override makes
      // finish_border_drag place the whole grid afresh.
      if (box == nullptr || transform == nullptr) continue;
      const CellRect rect = placed_rect(placer, entry, spans_of(spans, entry.entity));
      interaction.set_transform_override(entry.entity, previewed_cell(*transform, *box, rect));
    }
  }
  if (const auto transform = world.get<core::Transform>(dragged->table)) {
    // Only the position changes; scale and rotation pass through this override to commit_preview,
    // which copies them back to the table.
    core::Transform shown = *transform;
    shown.position = core::Vec2{grid->origin_x + table_extent(grid->column_widths) / 2.0f,
                                grid->origin_y + table_extent(grid->row_heights) / 2.0f};
    interaction.set_transform_override(dragged->table, shown);
  }
}

// Gives the elements hanging under the table's cells their transforms for the drag, writing
// nothing itself. The cells are collected and measured only once something is known to be
// attached, and the drag is applied to the averages of simple_grid.
std::vector<core::HandleFollower> border_drag_followers(const core::WorldContext& world, Entity cell,
                                                        std::uint32_t handle_id, core::Vec2 point) {
  const auto dragged = dragged_table_of(world, cell, false);
  if (!dragged) return {};
  // Mostly nothing hangs under a table's cells; then nothing needs measuring.
  const std::vector<Attached> attached = attached_to_members(world, dragged->table);
  if (attached.empty()) return {};
  const std::vector<TableCellEntry> cells =
      collect_table_cells(world, dragged->table, dragged->size.rows, dragged->size.cols);
  auto grid = simple_grid(world, dragged->size, cells);
  if (!grid || !apply_border_drag(*grid, handle_id, point)) return {};

  // Each cell by its entity, for finding an attached element's cell.
  std::vector<std::pair<std::uint64_t, std::size_t>> by_entity;
  by_entity.reserve(cells.size());
  for (std::size_t k = 0; k < cells.size(); ++k) by_entity.emplace_back(cells[k].entity.to_bits(), k);
  std::sort(by_entity.begin(), by_entity.end());
  const GridPlacer placer(*grid);
  // Filled on first use, so several elements under one cell have it measured only once.
  std::vector<std::optional<CellResize>> resized(cells.size());
  std::vector<core::HandleFollower> followers;
  for (const Attached& item : attached) {
    // Index 0 is the smallest there is, so the search lands on the first pair with these bits if
    // there is one.
    const auto found = std::lower_bound(by_entity.begin(), by_entity.end(),
                                        std::pair<std::uint64_t, std::size_t>{item.parent.to_bits(), 0});
    // A member of the group can be a parent without being among the collected cells; what hangs
    // under it gets no follower.
    if (found == by_entity.end() || found->first != item.parent.to_bits()) continue;
    std::optional<CellResize>& resize = resized[found->second];
    if (!resize) resize = cell_resize(world, placer, cells[found->second]);
    if (!resize->measured) continue;
    followers.push_back(core::HandleFollower{item.entity, follower_transform(item.transform, *resize)});
  }
  return followers;
}

// Ends the drag. If all cells have an override, the transforms last shown are committed and the
// handle and point are not used; otherwise those two decide the result. On false,
// structure_changed is left as it was.
bool finish_border_drag(core::WorldContext& world, Entity cell, std::uint32_t handle_id, core::Vec2 point,
                        const core::InteractionState& interaction) {
  const auto dragged = dragged_table_of(world, cell);
  // all_of is true for an empty list, so a table without cells has to be turned away before it.
  if (!dragged || dragged->cells.empty()) return false;
  const bool previewed = std::all_of(dragged->cells.begin(), dragged->cells.end(), [&](const TableCellEntry& entry) {
    return interaction.transform_overrides.contains(entry.entity);
  });
  if (previewed) {
    commit_preview(world, *dragged, interaction);
  } else if (!place_dragged_grid(world, *dragged, handle_id, point)) {
    return false;
  }
  world.changes.structure_changed = true;
  return true;
}

}  // namespace quillmere::plugins::table
