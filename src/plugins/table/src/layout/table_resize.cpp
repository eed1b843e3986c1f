/*
 * Resizes a whole table by scaling its tracks in proportion and placing each cell afresh on the
 * result. Scales on single cells are first turned into sizes, then the grid is measured, scaled
 * and anchored, and finally cells and table are written. Unlike the insertion of a track, this
 * changes the world directly and returns no commands.
 */
#include <algorithm>
#include <cmath>

#include "layout/cell_placement.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"

namespace quillmere::plugins::table {

namespace {

constexpr float min_track = 40.0f;
// Closer to (1, 1) than this, a cell's scale is measured as it is and only reset when the cell is placed.
constexpr float scale_fold_distance = 0.001f;
constexpr float min_folded_side = 1.0f;

// A scale the user gave one cell (a resize of the cell alone that went through its transform) becomes its
// size, so that the measurement sees the cell as drawn.
void fold_cell_scale(core::WorldContext& world, core::Entity cell) {
  core::Vec2 scale{1.0f, 1.0f};
  if (const auto transform = world.get<core::Transform>(cell)) scale = transform->scale;
  // The distance covers both axes: a scale of (1.0005, 1) is 0.0005 away and is left, while (1.5,
  // 1) is folded.
  if (std::hypot(scale.x - 1.0f, scale.y - 1.0f) < scale_fold_distance) return;
  // A mirrored cell has a negative scale, and its size must still come out positive.
  const float sx = std::abs(scale.x);
  const float sy = std::abs(scale.y);
  if (auto geometry = world.get_mut<core::Geometry>(cell); geometry && geometry->kind == core::Geometry::rect) {
    geometry->values[0] = std::max(sx * geometry->values[0], min_folded_side);
    geometry->values[1] = std::max(sy * geometry->values[1], min_folded_side);
  }
  if (auto bounds = world.get_mut<core::BoundingBox>(cell)) {
    const float w = sx * (bounds->max.x - bounds->min.x);
    const float h = sy * (bounds->max.y - bounds->min.y);
    *bounds = core::BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  }
  // Reset once the sizes hold the scale, or it would count twice: a width of 100 at scale 2 is now
  // 200 at scale 1.
  if (auto transform = world.get_mut<core::Transform>(cell)) transform->scale = core::Vec2{1.0f, 1.0f};
  if (world.world.has<core::PolylineGeometry>(cell)) {
    shape::sync_shape_outline_polyline(world, cell);
    world.changes.mark_changed<core::PolylineGeometry>(cell);
  }
  world.changes.mark_changed<core::Transform>(cell);
  world.changes.mark_changed<core::Geometry>(cell);
  world.changes.mark_changed<core::BoundingBox>(cell);
}

// The minimum is applied to each track after scaling, so the sum can exceed the target. With
// tracks of 100 and 50, an extent of 150 and a target of 60, the factor is 0.4 and both end at 40
// (40, and 20 raised to 40).
void scale_tracks(std::vector<float>& tracks, float target) {
  const float extent = table_extent(tracks);
  const float factor = extent > 0.0f ? target / extent : 1.0f;
  for (float& track : tracks) track = std::max(track * factor, min_track);
}

// The edge the user did not drag stays: the right (bottom) one when it moved no more than the left (top).
float leading_edge(float origin, float old_extent, float new_extent, float target_min, float target_max) {
  // With origin 0, old extent 200 and a target from 50 to 200, the right edge moved 0 and the left
  // 50, so the right one holds: a new extent of 170 starts at 30, not 50. A tie also holds the
  // right edge.
  if (std::abs(target_max - (origin + old_extent)) <= std::abs(target_min - origin)) return target_max - new_extent;
  return target_min;
}

}  // namespace

bool resize_table(core::WorldContext& world, core::Entity table, float width, float height,
                  std::optional<TableTarget> target) {
  TableMeta size;
  {
    const auto meta = world_get_table_meta(world, table);
    if (!meta) return false;
    size = *meta;
  }
  const std::vector<TableCellEntry> cells = collect_table_cells(world, table, size.rows, size.cols);
  if (cells.empty()) return false;
  // All cells are folded before the measurement, because the grid is derived from their sizes.
  for (const TableCellEntry& cell : cells) fold_cell_scale(world, cell.entity);

  auto grid = measure_table_grid(world, size.rows, size.cols, cells);
  if (!grid) return false;
  // Taken before scaling, as the choice of the edge that stays needs the old extents.
  const float old_width = table_extent(grid->column_widths);
  const float old_height = table_extent(grid->row_heights);
  scale_tracks(grid->column_widths, width);
  scale_tracks(grid->row_heights, height);
  // Measured again instead of using the requested size, which the minimum track may have exceeded.
  const float new_width = table_extent(grid->column_widths);
  const float new_height = table_extent(grid->row_heights);

  // Without a target the top left corner stays and the table grows to the right and downward.
  float left = grid->origin_x;
  float top = grid->origin_y;
  if (target) {
    left = leading_edge(grid->origin_x, old_width, new_width, target->min_x, target->max_x);
    top = leading_edge(grid->origin_y, old_height, new_height, target->min_y, target->max_y);
  }

  for (const TableCellEntry& cell : cells) {
    const CellPlace place = cell_place(world, cell.entity).value_or(CellPlace{});
    const CellRect rect = table_cell_rect(left, top, grid->column_widths, grid->row_heights, cell.col, cell.row,
                                          place.col_span, place.row_span);
    place_cell(world, cell.entity, rect.width, rect.height, core::Vec2{rect.center_x, rect.center_y});
  }

  // The table's box is centred on its own origin, so its position below is the centre of the new
  // grid.
  if (auto bounds = world.get_mut<core::BoundingBox>(table)) {
    *bounds = core::BoundingBox{{-new_width / 2.0f, -new_height / 2.0f}, {new_width / 2.0f, new_height / 2.0f}};
  }
  if (auto transform = world.get_mut<core::Transform>(table)) {
    transform->position = core::Vec2{left + new_width / 2.0f, top + new_height / 2.0f};
    transform->scale = core::Vec2{1.0f, 1.0f};
  }
  world.changes.mark_changed<core::BoundingBox>(table);
  world.changes.mark_changed<core::Transform>(table);
  world.changes.structure_changed = true;
  return true;
}

}  // namespace quillmere::plugins::table
