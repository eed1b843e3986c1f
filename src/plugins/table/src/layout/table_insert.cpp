/*
 * Works out the commands that add one row or column to a table. The grid is measured and given the
 * new track, existing cells are shifted or widened around it, new cells are spawned in the slots
 * no span covers, and the table's own size, members and place come last. Spanning cells are laid
 * out in the live world for a moment to write out their shape, and a backup then undoes that. The
 * two cursor functions at the end are separate helpers that resume a search where the last call
 * stopped.
 */
#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "layout/cell_placement.hpp"
#include "model/cell_json.hpp"
#include "model/saturating.hpp"
#include "model/table_kinds.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/shape/model/shape_codec.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"

namespace quillmere::plugins::table {

namespace {

using core::Entity;
using core::WorldCommand;
using nlohmann::json;

constexpr float smallest_average_track = 40.0f;
constexpr float default_inserted_width = 220.0f;
constexpr float default_inserted_height = 120.0f;
constexpr float smallest_spanned_text = 40.0f;

// A cell's slot and spans before and after the edit.
struct MovedCell {
  Entity entity;
  CellPlace before;
  CellPlace after;
};

// A slot on the inserted track, packed as one number: its index along the other axis.
using TrackSlots = std::unordered_set<std::uint64_t>;

// The components a spanning cell's placement writes, as they were, so that the world is put back once the
// cell's shape has been written out: the commands carry the new placement, and the host reads their
// inverses off the world as it is before they are applied.
class CellBackup {
 public:
  // A component the cell lacks leaves its slot empty, which later tells the destructor to remove
  // it if the placement added it.
  CellBackup(core::WorldContext& world, Entity cell) : world_(world), cell_(cell) {
    keep(transform_);
    keep(geometry_);
    keep(bounds_);
    keep(text_);
    keep(outline_);
    keep(span_);
  }
  CellBackup(const CellBackup&) = delete;
  CellBackup& operator=(const CellBackup&) = delete;
  // The stored values are moved back into the world, which is fine because the backup ends here.
  // The world must outlive this object, as it is held by reference.
  ~CellBackup() {
    put_back(transform_);
    put_back(geometry_);
    put_back(bounds_);
    put_back(text_);
    put_back(outline_);
    put_back(span_);
  }

 private:
  template <typename T>
  void keep(std::optional<T>& slot) {
    if (const auto stored = world_.get<T>(cell_)) slot = *stored;
  }
  template <typename T>
  void put_back(std::optional<T>& slot) {
    if (slot) {
      (void)world_.insert_component(cell_, std::move(*slot));
    } else if (world_.world.has<T>(cell_)) {
      (void)world_.remove_component<T>(cell_);
    }
  }

  core::WorldContext& world_;
  Entity cell_;
  std::optional<core::Transform> transform_;
  std::optional<core::Geometry> geometry_;
  std::optional<core::BoundingBox> bounds_;
  std::optional<core::text::TextBoxContent> text_;
  std::optional<core::PolylineGeometry> outline_;
  std::optional<TableCellSpan> span_;
};

// Along means the axis that grows: the column index when a column is inserted. These two return
// references so that the edit can change the place through them; the across pair only reads.
std::uint64_t& along(CellPlace& place, TableAxis axis) { return axis == TableAxis::column ? place.col : place.row; }
std::uint64_t& span_along(CellPlace& place, TableAxis axis) {
  return axis == TableAxis::column ? place.col_span : place.row_span;
}
std::uint64_t across(const CellPlace& place, TableAxis axis) { return axis == TableAxis::column ? place.row : place.col; }
std::uint64_t span_across(const CellPlace& place, TableAxis axis) {
  return axis == TableAxis::column ? place.row_span : place.col_span;
}

// Both spans are written even though an insertion changes just one, so the other keeps its value
// in the component.
json inserted_span_json(const CellPlace& place) {
  return json{{"type", cell_span_key}, {"rowSpan", place.row_span}, {"colSpan", place.col_span}};
}

json position_json(const char* type, float x, float y) {
  return json{{"type", type}, {"position", core::f32_pair_to_json({x, y})}};
}

// The size a new track gets: the axis's average when it is above the minimum, else the default.
float inserted_track_size(const std::vector<float>& tracks, TableAxis axis) {
  float sum = 0.0f;
  for (const float track : tracks) sum += track;
  // The divisor is at least 1, so an empty list gives an average of 0 and falls through to the
  // default.
  const float average = sum / static_cast<float>(std::max<std::size_t>(tracks.size(), 1));
  // Tracks of 100 and 200 give a new one of 150; an average of exactly 40 is not above the minimum
  // and gives 220 for a column or 120 for a row.
  if (average > smallest_average_track) return average;
  return axis == TableAxis::column ? default_inserted_width : default_inserted_height;
}

// A spanning cell laid out on the new grid, written out as its shape, and the world put back as it was.
std::optional<json> placed_shape_json(core::WorldContext& world, const MovedCell& cell, const CellRect& rect) {
  // The backup must be a named local made before the first write: its destructor runs at the end
  // of the function, after the returned shape has been built from the temporary placement.
  const CellBackup backup(world, cell.entity);
  (void)world_insert_table_cell_span(world, cell.entity, cell.after.row_span, cell.after.col_span);
  place_cell(world, cell.entity, rect.width, rect.height, core::Vec2{rect.center_x, rect.center_y});
  // The placement has set the text box to the rect less the stroke; here each side is also kept at
  // 40 or more, so a narrow merged cell still has room for text.
  if (auto text = world.get_mut<core::text::TextBoxContent>(cell.entity)) {
    text->width = std::max(rect.width - cell_stroke, smallest_spanned_text);
    text->height = std::max(rect.height - cell_stroke, smallest_spanned_text);
  }
  return shape::shape_json_unless_sticker(world, cell.entity);
}

}  // namespace

std::expected<void, core::WorldError> world_insert_table_cell_span(core::WorldContext& world, core::Entity cell,
                                                                   std::uint64_t row_span, std::uint64_t col_span) {
  return world.insert_component(cell, TableCellSpan{row_span, col_span});
}

// Returns an empty list when the table has no meta, no cells or no measurable grid. The order of
// the commands is: slots and spans of existing cells, their shapes and positions, the new cells,
// then the table.
std::vector<core::WorldCommand> table_change_commands(core::WorldContext& world, core::Entity table, TableAxis axis,
                                                      std::optional<std::uint64_t> position) {
  TableMeta size;
  {
    const auto meta = world_get_table_meta(world, table);
    if (!meta) return {};
    // The size is copied out so that the meta handle is gone before the world is written further
    // down.
    size = *meta;
  }
  const std::vector<TableCellEntry> cells = collect_table_cells(world, table, size.rows, size.cols);
  if (cells.empty()) return {};
  // Beyond the grids that are measured at all (at most 1,024 tracks a side), nothing is inserted, so the
  // counts below stay far from wrapping.
  auto grid = measure_table_grid(world, size.rows, size.cols, cells);
  if (!grid) return {};

  const bool column = axis == TableAxis::column;
  const std::uint64_t count = column ? size.cols : size.rows;
  // A missing position or one past the end appends. With 3 columns, 0 inserts before the first,
  // while 3 and 7 both give 3.
  const std::uint64_t at = position && *position <= count ? *position : count;
  // A reference into the grid, so the insertion below changes the grid that all later rects,
  // centres and extents are computed from. The average is taken before the new track is in the
  // list.
  std::vector<float>& tracks = column ? grid->column_widths : grid->row_heights;
  const float inserted = inserted_track_size(tracks, axis);
  tracks.insert(tracks.begin() + static_cast<std::ptrdiff_t>(at), inserted);
  const TableMeta grown{column ? size.rows : size.rows + 1, column ? size.cols + 1 : size.cols};
  // The number of slots on the new track, which is the count of the axis that does not grow: a new
  // column has one slot for each row.
  const std::uint64_t across_count = column ? grown.rows : grown.cols;

  std::vector<WorldCommand> commands;
  std::vector<MovedCell> moved;
  moved.reserve(cells.size());
  // The slots of the new track that a widened or moved cell covers: no new cell goes there.
  TrackSlots covered;
  for (const TableCellEntry& entry : cells) {
    CellPlace place = cell_place(world, entry.entity).value_or(CellPlace{});
    // The slot from the collection replaces the stored one, as the two differ when the grid was
    // repaired; only the spans are used as stored.
    place.row = entry.row;
    place.col = entry.col;
    MovedCell cell{entry.entity, place, place};
    const std::uint64_t index = along(place, axis);
    const std::uint64_t span = span_along(place, axis);
    // A cell at or after the new track moves by one; a cell that starts before it and reaches over
    // it widens instead. A cell in column 1 with span 3 covers 1 to 3: inserting at 2 makes its
    // span 4, at 1 moves it to column 2, and at 4 leaves it alone.
    if (index >= at) along(cell.after, axis) = add_saturating(index, 1);
    if (index < at && at < add_saturating(index, span)) span_along(cell.after, axis) = add_saturating(span, 1);

    if (index >= at) {
      commands.emplace_back(
          WorldCommand::SetComponent{cell.entity, json{{"type", cell_key}, {"row", cell.after.row}, {"col", cell.after.col}}});
    }
    if (span_along(cell.after, axis) != span) commands.emplace_back(WorldCommand::SetComponent{cell.entity, inserted_span_json(cell.after)});

    const std::uint64_t start = along(cell.after, axis);
    // The start is compared first, so the unsigned subtraction cannot wrap. Shifted cells now
    // start after the new track and fail this test; widened ones pass.
    if (start <= at && at - start < span_along(cell.after, axis)) {
      const std::uint64_t first = across(cell.after, axis);
      // The end is cut at the table's edge, so a span that reaches past the table adds no slots
      // outside it and the loop stays short.
      const std::uint64_t last = std::min(add_saturating(first, span_across(cell.after, axis)), across_count);
      for (std::uint64_t k = first; k < last; ++k) covered.insert(k);
    }
    moved.push_back(cell);
  }

  const float origin_x = grid->origin_x;
  const float origin_y = grid->origin_y;
  // Runs after the first loop because a rect needs the final slots and spans. The grid's origin
  // stays, so cells before the new track keep their place and those after it move by its size.
  for (const MovedCell& cell : moved) {
    const CellRect rect = table_cell_rect(origin_x, origin_y, grid->column_widths, grid->row_heights, cell.after.col,
                                          cell.after.row, cell.after.col_span, cell.after.row_span);
    // Only spanning cells have their shape written again, since a widened one changes size. Cells
    // of one slot keep their size, as no existing track changed, and get just a position.
    if (cell.after.row_span > 1 || cell.after.col_span > 1) {
      if (auto shape = placed_shape_json(world, cell, rect)) {
        commands.emplace_back(WorldCommand::SetComponent{cell.entity, std::move(*shape)});
      }
    }
    commands.emplace_back(WorldCommand::SetComponent{cell.entity, position_json("transform", rect.center_x, rect.center_y)});
  }

  std::vector<Entity> spawned;
  // One new cell for each slot of the track that is left free. In a 4-row table where a widened
  // cell covers rows 1 and 2, a new column gets cells in rows 0 and 3.
  for (std::uint64_t k = 0; k < across_count; ++k) {
    if (covered.contains(k)) continue;
    const std::uint64_t row = column ? k : at;
    const std::uint64_t col = column ? at : k;
    const float cx = table_track_centre(origin_x, grid->column_widths, col);
    const float cy = table_track_centre(origin_y, grid->row_heights, row);
    // A cell is one stroke larger than its track on each axis, so neighbours' outlines overlap on
    // the shared border.
    const float width = grid->column_widths[col] + cell_stroke;
    const float height = grid->row_heights[row] + cell_stroke;
    // The id is reserved now so that the spawn command and the member list can both name the cell
    // before it exists.
    const Entity cell = world.reserve_entity_id();
    spawned.push_back(cell);
    commands.emplace_back(WorldCommand::Spawn{cell, new_cell_components(table, row, col, cx, cy, width, height)});
  }

  // The command carries the full member list, so it starts from the present members and the new
  // cells are added at the end.
  core::GroupMembers members;
  if (const auto current = world.get<core::GroupMembers>(table)) members = *current;
  members.members.insert(members.members.end(), spawned.begin(), spawned.end());
  const float extent_x = table_extent(grid->column_widths);
  const float extent_y = table_extent(grid->row_heights);
  commands.emplace_back(WorldCommand::SetComponent{table, json{{"type", meta_key}, {"rows", grown.rows}, {"cols", grown.cols}}});
  commands.emplace_back(WorldCommand::SetComponent{table, core::group_members_to_json(members)});
  // The table's position is the centre of the grid, so it shifts although the origin stays: origin
  // 10 and extent 400 give 210.
  commands.emplace_back(WorldCommand::SetComponent{
      table, position_json("transform", origin_x + extent_x / 2.0f, origin_y + extent_y / 2.0f)});
  commands.emplace_back(
      WorldCommand::SetComponent{table, json{{"type", "bounds"}, {"size", core::f32_pair_to_json({extent_x, extent_y})}}});
  return commands;
}

// The cursor is moved past the returned cell, so calling again with the same cursor gives the next
// match, and none once the cells run out. Only the slot a cell starts in is compared: one in
// column 1 with span 2 is not found for column 2.
std::optional<core::Entity> next_cell_in_row_or_column(std::span<const TableCellEntry> cells, std::size_t& cursor,
                                                       TableAxis axis, std::uint64_t index) {
  while (cursor < cells.size()) {
    const TableCellEntry& cell = cells[cursor++];
    if ((axis == TableAxis::column ? cell.col : cell.row) == index) return cell.entity;
  }
  return std::nullopt;
}

// Resumes from the cursor in the same way, keeping the order of the entities. Each one is looked
// up by a linear search of the removed list.
std::optional<core::Entity> next_entity_not_in(std::span<const core::Entity> entities, std::size_t& cursor,
                                               std::span<const core::Entity> removed) {
  while (cursor < entities.size()) {
    const core::Entity entity = entities[cursor++];
    if (std::find(removed.begin(), removed.end(), entity) == removed.end()) return entity;
  }
  return std::nullopt;
}

}  // namespace quillmere::plugins::table
