/*
 * Shows buttons around the selected table for adding and selecting rows and columns. On each run
 * the table is found from the selection, its cells are measured into a grid, and the tracks under
 * the pointer are looked up. All that shapes the layout is folded into a key: the buttons are
 * despawned and built anew only when the key or the table changes, and are otherwise just
 * recoloured. They are ordinary entities listed in buttons, while their icon parts are found again
 * through Parent. A click is described by an event name and payload on the button; the table
 * itself is not edited here.
 */
#include "system/table_hover_buttons.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "geometry/grid_measure.hpp"
#include "model/column_reader.hpp"
#include "model/table_kinds.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace quillmere::plugins::table {

namespace {

using core::Entity;

// Sizes in screen pixels, divided by the zoom where they are used so the buttons keep their screen size.
constexpr float hover_margin_pixels = 46.0f;
constexpr float add_button_pixels = 17.0f;
constexpr float column_grip_width_pixels = 26.0f;
constexpr float column_grip_height_pixels = 16.0f;
constexpr float row_grip_width_pixels = 13.0f;
constexpr float row_grip_height_pixels = 26.0f;
constexpr float button_gap_pixels = 8.0f;
constexpr float plus_bar_length_pixels = 8.0f;
constexpr float plus_bar_thickness_pixels = 1.8f;
constexpr float grip_dot_step_pixels = 5.4f;
constexpr float grip_dot_radius_pixels = 1.3f;
constexpr float button_ring_pixels = 1.0f;
// A hovered track narrower or lower than this on screen gets no "+" buttons.
constexpr float wide_column_pixels = 44.0f;
constexpr float tall_row_pixels = 34.0f;
// Pixel sizes are divided by the zoom, so this floor bounds them: the 46 pixel margin grows to at
// most 46 / 0.01 = 4600 units.
constexpr float min_hover_zoom = 0.01f;
// In world units, unlike the pixel sizes above. It is both the size of a track no cell measures
// and the least a measured cell may contribute.
constexpr float hover_min_track = 40.0f;
constexpr std::int32_t hover_button_z = 100;

constexpr utils::Color button_fill{0.84f, 0.84f, 0.87f, 0.72f};
constexpr utils::Color hovered_button_fill{0.72f, 0.72f, 0.77f, 0.92f};
constexpr utils::Color button_ring{0.0f, 0.0f, 0.0f, 0.1f};
constexpr utils::Color button_icon{0.36f, 0.36f, 0.42f, 0.95f};

// The add events carry "table_id" and "position", the select events "table_id" and "col" or "row";
// whatever handles the clicks has to agree on these names.
constexpr std::string_view add_column_event = "table_add_column";
constexpr std::string_view add_row_event = "table_add_row";
constexpr std::string_view select_column_event = "table_select_column";
constexpr std::string_view select_row_event = "table_select_row";

// Without the resource the pointer is taken to be at the world's origin; run puts the resource in
// place before it asks.
core::Vec2 hover_pointer(const core::WorldContext& world) {
  if (const auto* hover = world.resource<renderer::HoverState>()) return hover->pointer;
  return core::Vec2{0.0f, 0.0f};
}

// The view's zoom, or 1 when the world has none. The result is at least 0.01, so it can be divided
// by without a check.
float hover_zoom(const core::WorldContext& world) {
  const auto* zoom = world.resource<core::ViewZoom>();
  if (zoom == nullptr) return 1.0f;
  // A NaN zoom counts as the floor too.
  return zoom->zoom >= min_hover_zoom ? zoom->zoom : min_hover_zoom;
}

std::optional<Entity> table_of_member(const core::WorldContext& world, Entity entity) {
  const auto member = world.get<core::GroupMember>(entity);
  if (!member) return std::nullopt;
  return member->group;
}

// The first selected entity that is a table, or a cell of one, names the table.
std::optional<Entity> selected_table(const core::WorldContext& world, std::span<const Entity> selection) {
  for (const Entity entity : selection) {
    if (is_table(world, entity)) return entity;
    if (!is_table_cell(world, entity)) continue;
    // A cell whose group is not a table does not end the search; the next selected entity is
    // tried.
    if (const auto group = table_of_member(world, entity); group && is_table(world, *group)) return group;
  }
  return std::nullopt;
}

// The grid as the buttons see it: each track the average of its one-track cells' scaled bounds (40 when no
// such cell covers it), the origin the top-left of every measured cell.
struct HoverGrid {
  // These two only view vectors held by the caller, so a grid is good until those vectors are next
  // refilled.
  std::span<const float> widths;
  std::span<const float> heights;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  float width = 0.0f;   // tracks plus one stroke
  float height = 0.0f;
};

// Scales the box about the cell's origin, then moves it; rotation is ignored. A negative scale
// swaps the ends, which min and max put right: x from -50 to 50 at scale -2 and position 10 gives
// 100 and -100, hence -90 to 110.
core::Rect scaled_bounds(const core::BoundingBox& box, const core::Transform& transform) {
  const float x0 = box.min.x * transform.scale.x;
  const float x1 = box.max.x * transform.scale.x;
  const float y0 = box.min.y * transform.scale.y;
  const float y1 = box.max.y * transform.scale.y;
  return {std::min(x0, x1) + transform.position.x, std::min(y0, y1) + transform.position.y,
          std::max(x0, x1) + transform.position.x, std::max(y0, y1) + transform.position.y};
}

// Turns the sums into averages in place: 180 over 3 cells becomes 60. A count of 0 takes the fixed
// size instead, which also avoids dividing by zero. Both vectors must have the same length.
void average_tracks(std::vector<float>& sums, const std::vector<std::uint32_t>& counts) {
  for (std::size_t k = 0; k < sums.size(); ++k) {
    sums[k] = counts[k] == 0 ? hover_min_track : sums[k] / static_cast<float>(counts[k]);
  }
}

// The first track begins half a stroke inside the origin. With origin 0 and tracks of 40 and 60,
// track 1 starts at 0.75 + 40 = 40.75. The index may be at most the number of tracks.
float track_start(float origin, std::span<const float> tracks, std::size_t index) {
  float start = origin + cell_stroke / 2.0f;
  for (std::size_t k = 0; k < index; ++k) start += tracks[k];
  return start;
}

// The first track that holds the coordinate, from its start up to (not including) its end.
std::optional<std::uint64_t> hovered_track(float origin, std::span<const float> tracks, float at) {
  float start = origin + cell_stroke / 2.0f;
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    // Leaving out the end gives a shared border to the later track, so one coordinate never
    // matches two. The outer half stroke on either side belongs to no track.
    if (start <= at && at < start + tracks[k]) return k;
    start += tracks[k];
  }
  return std::nullopt;
}

// The track whose centre is nearest the grid's middle; the lower index on a tie. None without tracks.
std::optional<std::uint64_t> middle_track(float origin, std::span<const float> tracks, float extent) {
  const float middle = origin + extent / 2.0f;
  std::optional<std::uint64_t> best;
  float best_distance = 0.0f;
  float start = origin + cell_stroke / 2.0f;
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    const float distance = std::abs(start + tracks[k] / 2.0f - middle);
    // Strictly less keeps the lower index on a tie. Two tracks of 40 from origin 0 have an extent
    // of 81.5 and a middle of 40.75; their centres, 20.75 and 60.75, are both 20 away, so track 0
    // wins.
    if (!best || distance < best_distance) {
      best = k;
      best_distance = distance;
    }
    start += tracks[k];
  }
  return best;
}

// Buttons and icon parts are both made here, so each new entity moves the change counter on.
Entity spawn_hover_part(core::WorldContext& world) {
  const Entity entity = world.spawn();
  ++world.change_counter;
  return entity;
}

// Adds one piece of a button's icon. The offset is from the button's centre, and half is half the
// size of the geometry, which the caller must keep in step with it. The part is not listed in
// buttons; its Parent is what lets despawn_buttons find it.
void add_button_part(core::WorldContext& world, Entity button, core::Vec2 offset, const core::Geometry& geometry,
                     core::Vec2 half) {
  const Entity part = spawn_hover_part(world);
  (void)world.world.insert(part, core::Parent{button});
  (void)world.world.insert(part, core::NonSelectable{});
  (void)world.world.insert(part, core::Transform{.position = offset, .scale = {1.0f, 1.0f}});
  (void)world.world.insert(part, geometry);
  (void)world.world.insert(part, core::Fill::solid_color(button_icon));
  (void)world.world.insert(part, core::BoundingBox{{-half.x, -half.y}, {half.x, half.y}});
  (void)world.world.insert(part, core::LocalZ{1});
  // One created mark stands for every component inserted above.
  world.changes.mark_created(part);
}

// A radius of half the shorter side rounds the ends fully: 8 by 1.8 gets a radius of 0.9, and a
// square becomes a circle.
core::Geometry rounded_bar(float width, float height) {
  return core::Geometry{core::Geometry::rounded_rect, {width, height, std::min(width, height) / 2.0f}};
}

// Width and height arrive already divided by the zoom, while the ring's thickness is divided here.
// The button has no Parent, so its position is in world coordinates, which pointer_on_button
// relies on.
Entity spawn_button(core::WorldContext& world, core::Vec2 centre, float width, float height, float zoom,
                    std::string_view event, nlohmann::json payload) {
  const Entity button = spawn_hover_part(world);
  (void)world.world.insert(button, core::Transform{.position = centre, .scale = {1.0f, 1.0f}});
  (void)world.world.insert(button, rounded_bar(width, height));
  (void)world.world.insert(button, core::Fill::solid_color(button_fill));
  (void)world.world.insert(button, core::Stroke{button_ring, button_ring_pixels / zoom});
  (void)world.world.insert(button, core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}});
  (void)world.world.insert(button, core::NonSelectable{});
  (void)world.world.insert(button, core::ZIndex{hover_button_z, core::ZIndex::normal_layer});
  (void)world.world.insert(button, core::ClickAction{std::string(event), std::move(payload)});
  world.changes.mark_created(button);
  return button;
}

Entity spawn_add_button(core::WorldContext& world, core::Vec2 centre, float zoom, std::string_view event,
                        std::uint64_t table_id, std::uint64_t position) {
  // At zoom 2 the 17 pixel button is 8.5 units wide, which is 17 pixels on screen again.
  const float side = add_button_pixels / zoom;
  const Entity button =
      spawn_button(world, centre, side, side, zoom, event, nlohmann::json{{"table_id", table_id}, {"position", position}});
  const float length = plus_bar_length_pixels / zoom;
  const float thickness = plus_bar_thickness_pixels / zoom;
  // Two bars with the same centre, one lying and one standing, cross to form the plus.
  add_button_part(world, button, {0.0f, 0.0f}, rounded_bar(length, thickness), {length / 2.0f, thickness / 2.0f});
  add_button_part(world, button, {0.0f, 0.0f}, rounded_bar(thickness, length), {thickness / 2.0f, length / 2.0f});
  return button;
}

Entity spawn_grip(core::WorldContext& world, core::Vec2 centre, float width, float height, float zoom, bool along_x,
                  std::string_view event, nlohmann::json payload) {
  const Entity button = spawn_button(world, centre, width, height, zoom, event, std::move(payload));
  const float radius = grip_dot_radius_pixels / zoom;
  const float step = grip_dot_step_pixels / zoom;
  const core::Geometry dot{core::Geometry::circle, {radius, 0.0f, 0.0f}};
  // Three dots, at -5.4, 0 and 5.4 from the centre at zoom 1, in a line along x or along y.
  for (const float offset : {-step, 0.0f, step}) {
    add_button_part(world, button, along_x ? core::Vec2{offset, 0.0f} : core::Vec2{0.0f, offset}, dot, {radius, radius});
  }
  return button;
}

// Tests the full rectangle, edges included, so the cut-off corners count as on the button. The
// size comes from the first two geometry values, where rounded_bar stored the width and height;
// any other geometry kind is never hit.
bool pointer_on_button(const core::WorldContext& world, Entity button, core::Vec2 pointer) {
  const auto transform = world.get<core::Transform>(button);
  const auto geometry = world.get<core::Geometry>(button);
  if (!transform || !geometry || geometry->kind != core::Geometry::rounded_rect) return false;
  return std::abs(pointer.x - transform->position.x) <= geometry->values[0] / 2.0f &&
         std::abs(pointer.y - transform->position.y) <= geometry->values[1] / 2.0f;
}

// Gives the button the fill that fits the pointer's place. This runs for each button on each frame
// that gets that far, so it must stay quiet when nothing differs.
void recolour(core::WorldContext& world, Entity button, core::Vec2 pointer) {
  const utils::Color wanted = pointer_on_button(world, button, pointer) ? hovered_button_fill : button_fill;
  {
    auto fill = world.get_mut<core::Fill>(button);
    // Leaving early when both ends already have the wanted colour keeps a resting pointer from
    // marking a change every frame.
    if (!fill || (fill->start == wanted && fill->end == wanted)) return;
    fill->start = wanted;
    fill->end = wanted;
  }
  // Marked only after the block has released the mutable hold on the fill.
  world.changes.mark_changed<core::Fill>(button);
}

}  // namespace

// A track index counts only when its track was found, so two keys without a hovered column are
// equal whatever their column fields hold.
bool operator==(const HoverButtonsKey& a, const HoverButtonsKey& b) {
  return a.table_id == b.table_id && a.zoom_key == b.zoom_key && a.left_key == b.left_key && a.top_key == b.top_key &&
         a.width_key == b.width_key && a.height_key == b.height_key && a.near == b.near &&
         a.column_found == b.column_found && (!a.column_found || a.column == b.column) && a.row_found == b.row_found &&
         (!a.row_found || a.row == b.row) && a.column_wide == b.column_wide && a.row_tall == b.row_tall;
}

// Rounds to a whole number that can be compared exactly. Converting a double that does not fit
// into the integer is undefined, so NaN becomes 0 and values out of range become the nearest
// limit.
std::int64_t hover_buttons_key_value(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2^63 is exactly representable; anything at or past it does not fit.
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // The lower limit itself is representable, so only values below it are clamped.
  if (rounded < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

// Removes the listed buttons with their icon parts, leaving the list empty. The key and the table
// are left to the caller, as run sets both again straight after.
void TableHoverButtons::despawn_buttons(core::WorldContext& world) {
  if (buttons.empty()) return;
  const std::unordered_set<Entity> listed(buttons.begin(), buttons.end());
  // The parts are gathered first and despawned after the walk, so the query never runs over
  // storage that is being changed.
  std::vector<Entity> parts;
  for (auto [entity, parent] : world.query<const core::Parent>()) {
    if (listed.contains(parent.entity)) parts.push_back(entity);
  }
  for (const Entity part : parts) (void)world.despawn(part);
  for (const Entity button : buttons) {
    // A button may have been despawned by something else since it was listed, so only live ones
    // are removed.
    if (world.world.contains(button)) (void)world.despawn(button);
  }
  buttons.clear();
}

// Does nothing when no table is shown, so it can be called on every frame. Clearing the key as
// well makes the next run that finds a table build its buttons afresh.
void TableHoverButtons::hide(core::WorldContext& world) {
  if (!table) return;
  despawn_buttons(world);
  table.reset();
  layout_key.reset();
}

namespace {

// Measures the grid into the sums kept between frames (the grid's tracks point into them); none when no
// cell has a box and a transform.
std::optional<HoverGrid> measure_hover_grid(const core::WorldContext& world, const std::vector<TableCellEntry>& cells,
                                            const TableMeta& size, std::vector<float>& column_sums,
                                            std::vector<float>& row_sums, std::vector<std::uint32_t>& column_counts,
                                            std::vector<std::uint32_t>& row_counts) {
  // Refills the kept vectors with zeros at the grid's size. They are sized by the counts the table
  // claims, not by its cells, so the caller must have checked grid_size_measurable first.
  column_sums.assign(size.cols, 0.0f);
  row_sums.assign(size.rows, 0.0f);
  column_counts.assign(size.cols, 0);
  row_counts.assign(size.rows, 0);
  HoverGrid grid;
  // Starts at infinity so the first measured cell sets the origin; if it is still infinite after
  // the loop, no cell was measured and there is no grid.
  grid.origin_x = std::numeric_limits<float>::infinity();
  grid.origin_y = std::numeric_limits<float>::infinity();
  {
    const ColumnReader<core::BoundingBox> boxes(world.world);
    const ColumnReader<core::Transform> transforms(world.world);
    const ColumnReader<TableCellSpan> spans(world.world);
    for (const TableCellEntry& cell : cells) {
      const core::BoundingBox* box = boxes.find(cell.entity);
      const core::Transform* transform = transforms.find(cell.entity);
      // A cell lacking either component is skipped here only; the others still measure the grid.
      if (box == nullptr || transform == nullptr) continue;
      const core::Rect rect = scaled_bounds(*box, *transform);
      std::uint64_t row_span = 1;
      std::uint64_t col_span = 1;
      if (const TableCellSpan* span = spans.find(cell.entity)) {
        row_span = span->row_span;
        col_span = span->col_span;
      }
      // A cell across several columns does not tell how wide any one of them is, so it is left out
      // of the widths, though it still counts for the origin below. A span of 0 is treated as 1,
      // and a slot outside the grid is skipped so the index stays in range.
      if (col_span <= 1 && cell.col < size.cols) {
        // One stroke is taken off because the outline adds it: a cell 101.5 wide gives 100. A cell
        // 30 wide would give 28.5 and is raised to 40 before it enters the average.
        column_sums[cell.col] += std::max(rect.max_x - rect.min_x - cell_stroke, hover_min_track);
        ++column_counts[cell.col];
      }
      // Rows are judged separately, so a cell over two columns and one row still measures its row.
      if (row_span < 2 && cell.row < size.rows) {
        row_sums[cell.row] += std::max(rect.max_y - rect.min_y - cell_stroke, hover_min_track);
        ++row_counts[cell.row];
      }
      grid.origin_x = std::min(grid.origin_x, rect.min_x);
      grid.origin_y = std::min(grid.origin_y, rect.min_y);
    }
  }
  if (!std::isfinite(grid.origin_x) || !std::isfinite(grid.origin_y)) return std::nullopt;
  // Only now do the sums become track sizes, so the extents below have to be taken after this.
  average_tracks(column_sums, column_counts);
  average_tracks(row_sums, row_counts);
  grid.widths = column_sums;
  grid.heights = row_sums;
  grid.width = table_extent(grid.widths);
  grid.height = table_extent(grid.heights);
  return grid;
}

// The tracks under the pointer, when it is near the table.
struct HoveredTracks {
  // Near with no track is possible: the pointer may be in the margin beyond a corner. When near is
  // false neither track is set.
  bool near = false;
  std::optional<std::uint64_t> column;
  std::optional<std::uint64_t> row;
};

// The margin keeps the buttons within reach, as they lie outside the table: at zoom 1 the add
// buttons end 8 + 17 = 25 units from its edge, inside the 46 of the margin.
HoveredTracks hovered_tracks(const HoverGrid& grid, core::Vec2 pointer, float zoom) {
  HoveredTracks hovered;
  const float margin = hover_margin_pixels / zoom;
  hovered.near = grid.origin_x - margin <= pointer.x && pointer.x <= grid.origin_x + grid.width + margin &&
                 grid.origin_y - margin <= pointer.y && pointer.y <= grid.origin_y + grid.height + margin;
  if (hovered.near) {
    // Column and row are looked up apart, so a pointer above the table still finds the column
    // below it, with no row.
    hovered.column = hovered_track(grid.origin_x, grid.widths, pointer.x);
    hovered.row = hovered_track(grid.origin_y, grid.heights, pointer.y);
  }
  return hovered;
}

// What the buttons' layout depends on: a frame with the same key keeps the buttons it has.
HoverButtonsKey hover_layout_key(Entity shown, const HoverGrid& grid, const HoveredTracks& hovered, float zoom) {
  const double z = zoom;
  HoverButtonsKey key;
  key.column_found = hovered.column.has_value();
  key.column = hovered.column.value_or(0);
  key.row_found = hovered.row.has_value();
  key.row = hovered.row.value_or(0);
  key.table_id = shown.to_bits();
  // Zoom is compared in steps of 1/512, and the places below in steps of half a screen pixel, so
  // tiny shifts do not rebuild the buttons. At zoom 1 a left edge of 10 or 10.2 gives the key 20,
  // and 10.3 gives 21.
  key.zoom_key = hover_buttons_key_value(512.0 * z);
  key.left_key = hover_buttons_key_value(2.0 * z * grid.origin_x);
  key.top_key = hover_buttons_key_value(2.0 * z * grid.origin_y);
  key.width_key = hover_buttons_key_value(2.0 * z * grid.width);
  key.height_key = hover_buttons_key_value(2.0 * z * grid.height);
  key.near = hovered.near;
  // Compared in screen pixels: a column of 40 units is too narrow at zoom 1 and wide enough at
  // zoom 2, where it shows as 80. The index is only used once a column is known to be hovered.
  key.column_wide = hovered.column && grid.widths[*hovered.column] * zoom >= wide_column_pixels;
  key.row_tall = hovered.row && grid.heights[*hovered.row] * zoom >= tall_row_pixels;
  return key;
}

// The add buttons on both sides of a wide hovered column and a tall hovered row, and the column and row
// grips (over the middle tracks when none is hovered).
void spawn_hover_buttons(core::WorldContext& world, const HoverGrid& grid, const HoveredTracks& hovered,
                         const HoverButtonsKey& key, float zoom, std::uint64_t id, std::vector<Entity>& buttons) {
  const std::optional<std::uint64_t>& column = hovered.column;
  const std::optional<std::uint64_t>& row = hovered.row;
  // The line through the centres of the buttons above the table. The larger of the two button
  // heights is used so both kinds share it: at zoom 1 it lies 8 + 17 / 2 = 16.5 above the origin.
  const float top_line = grid.origin_y - button_gap_pixels / zoom -
                         std::max(add_button_pixels, column_grip_height_pixels) / zoom / 2.0f;
  const float left_line = grid.origin_x - button_gap_pixels / zoom -
                          std::max(add_button_pixels, row_grip_width_pixels) / zoom / 2.0f;
  if (column && key.column_wide) {
    const float left = track_start(grid.origin_x, grid.widths, *column);
    // The position is the track index at that edge: for hovered column 1 the left button carries 1
    // and the right one 2.
    buttons.push_back(spawn_add_button(world, {left, top_line}, zoom, add_column_event, id, *column));
    buttons.push_back(spawn_add_button(world, {left + grid.widths[*column], top_line}, zoom, add_column_event, id,
                                       *column + 1));
  }
  // The same for rows, with the buttons on the line left of the table, at the row's top and bottom
  // edges.
  if (row && key.row_tall) {
    const float top = track_start(grid.origin_y, grid.heights, *row);
    buttons.push_back(spawn_add_button(world, {left_line, top}, zoom, add_row_event, id, *row));
    buttons.push_back(spawn_add_button(world, {left_line, top + grid.heights[*row]}, zoom, add_row_event, id, *row + 1));
  }
  // The grip does not depend on the track's size, so a hovered column too narrow for add buttons
  // still gets one. With no tracks at all there is no middle either, and no grip.
  if (const auto k = column ? column : middle_track(grid.origin_x, grid.widths, grid.width)) {
    const float centre = track_start(grid.origin_x, grid.widths, *k) + grid.widths[*k] / 2.0f;
    buttons.push_back(spawn_grip(world, {centre, top_line}, column_grip_width_pixels / zoom,
                                 column_grip_height_pixels / zoom, zoom, true, select_column_event,
                                 nlohmann::json{{"table_id", id}, {"col", *k}}));
  }
  // Falls back on its own: a pointer above the table gives the hovered column's grip together with
  // the middle row's.
  if (const auto k = row ? row : middle_track(grid.origin_y, grid.heights, grid.height)) {
    const float centre = track_start(grid.origin_y, grid.heights, *k) + grid.heights[*k] / 2.0f;
    buttons.push_back(spawn_grip(world, {left_line, centre}, row_grip_width_pixels / zoom,
                                 row_grip_height_pixels / zoom, zoom, false, select_row_event,
                                 nlohmann::json{{"table_id", id}, {"row", *k}}));
  }
}

}  // namespace

// Runs the whole update for one frame. Hiding also forgets the key, while a pointer that merely
// moves away from the table keeps the key and only loses the buttons.
void TableHoverButtons::run(core::WorldContext& world, core::InteractionState* interaction) {
  // The host writes the pointer into the resource only once someone has put it there.
  if (!world.has_resource<renderer::HoverState>()) {
    // The zoom given here plays no part in the buttons, since hover_zoom reads ViewZoom instead.
    world.insert_resource(renderer::HoverState{.hovered = std::nullopt, .pointer = {0.0f, 0.0f}, .zoom = 0.0f});
  }
  const core::Vec2 pointer = hover_pointer(world);
  const float zoom = hover_zoom(world);
  // Buttons would trail behind a table being dragged, so they go at once and are built again after
  // the drag.
  if (interaction == nullptr || interaction->dragging) return hide(world);
  const std::optional<Entity> found = selected_table(world, interaction->selection);
  if (!found || !world.world.contains(*found)) return hide(world);
  const Entity shown = *found;
  // The size is copied out so the hold on the record ends before entities are spawned or despawned
  // below.
  TableMeta size;
  {
    const auto meta = world_get_table_meta(world, shown);
    if (!meta) return;
    size = *meta;
  }
  // A grid claiming more tracks than any table operation measures gets no buttons either.
  if (!grid_size_measurable(size.rows, size.cols)) return hide(world);
  const std::vector<TableCellEntry> cells = collect_table_cells(world, shown, size.rows, size.cols);
  if (cells.empty()) return;
  const std::optional<HoverGrid> grid =
      measure_hover_grid(world, cells, size, column_sums_, row_sums_, column_counts_, row_counts_);
  if (!grid) return;
  const HoveredTracks hovered = hovered_tracks(*grid, pointer, zoom);
  const HoverButtonsKey key = hover_layout_key(shown, *grid, hovered, zoom);
  // A first run has no key yet and always builds. The pointer itself is not in the key, only the
  // tracks it hits and whether it is near, so moving within one cell keeps the same buttons.
  if (table != shown || !layout_key || !(*layout_key == key)) {
    despawn_buttons(world);
    if (hovered.near) spawn_hover_buttons(world, *grid, hovered, key, zoom, shown.to_bits(), buttons);
    // Stored also when the pointer is far and nothing was spawned, so the following frames with a
    // distant pointer find the key unchanged and do no more work.
    layout_key = key;
    table = shown;
  }
  // Done on every such frame, outside the key check, because the pointer can move on or off a
  // button while the layout stays the same.
  for (const Entity button : buttons) recolour(world, button, pointer);
}

}  // namespace quillmere::plugins::table
