#pragma once

// Tables written straight into a world as the codecs leave them: a "table" group with its TableMeta and
// member list, and one rect cell per slot with its outline, text box, slot and (for merged cells) span,
// placed on the grid every table operation keeps (a cell one stroke larger than its tracks).

#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"
#include "quillmere/plugins/table/components.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"

namespace quillmere::plugins::table::test {

// A cell the grid gets besides the one-slot ones: it starts on (row, col) and covers the span; the slots it
// covers get no cell of their own.
struct MergedCell {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::uint64_t row_span = 1;
  std::uint64_t col_span = 1;
};

struct GridTable {
  core::Entity table;
  // Row-major; a slot covered by a merged cell (not its first) holds no cell.
  std::vector<std::optional<core::Entity>> slots;
  std::uint64_t cols = 0;

  core::Entity at(std::uint64_t row, std::uint64_t col) const { return *slots[row * cols + col]; }
};

inline float sum_before(const std::vector<float>& tracks, std::uint64_t end) {
  return std::accumulate(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(end), 0.0f);
}

// gcc 12 takes the empty optional of handles for an uninitialised vector when the geometry is moved into
// the world (a false positive of its optional moves).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
inline core::Entity spawn_grid_cell(core::WorldContext& world, core::Entity table, std::uint64_t row, std::uint64_t col,
                                    const CellRect& rect, std::string_view text) {
  const core::Entity cell = world.spawn();
  (void)world.insert_component(cell, core::EntityType{std::string(cell_kind)});
  (void)world.insert_component(cell, core::GroupMember{table});
  (void)world.insert_component(cell, TableCellMeta{row, col});
  (void)world.insert_component(cell, core::Transform{{rect.center_x, rect.center_y}, {1.0f, 1.0f}, 0.0f, 0.0f});
  (void)world.insert_component(cell, core::Geometry{core::Geometry::rect, {rect.width, rect.height, 0.0f}});
  (void)world.insert_component(
      cell, core::BoundingBox{{-rect.width / 2.0f, -rect.height / 2.0f}, {rect.width / 2.0f, rect.height / 2.0f}});
  core::PolylineGeometry outline;
  outline.thickness = 1.5f;
  outline.closed = true;
  outline.generated_outline = true;
  (void)world.insert_component(cell, std::move(outline));
  core::text::TextBoxContent box;
  box.width = rect.width - 1.5f;
  box.height = rect.height - 1.5f;
  box.centered = true;
  (void)world.insert_component(cell, text::with_plain_text(std::move(box), text));
  return cell;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A table of widths.size() columns and heights.size() rows whose left and top edges lie at the origin.
inline GridTable make_grid_table(core::WorldContext& world, const std::vector<float>& widths,
                                 const std::vector<float>& heights, float origin_x = 0.0f, float origin_y = 0.0f,
                                 const std::vector<MergedCell>& merged = {}) {
  GridTable out;
  out.cols = widths.size();
  out.table = world.spawn();
  (void)world.insert_component(out.table, core::EntityType{std::string(table_kind)});
  (void)world.insert_component(out.table, core::Group{});
  (void)world.insert_component(out.table, TableMeta{heights.size(), widths.size()});
  const float width = table_extent(widths);
  const float height = table_extent(heights);
  (void)world.insert_component(
      out.table, core::Transform{{origin_x + width / 2.0f, origin_y + height / 2.0f}, {1.0f, 1.0f}, 0.0f, 0.0f});
  (void)world.insert_component(out.table, core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}});

  out.slots.assign(widths.size() * heights.size(), std::nullopt);
  std::vector<bool> covered(out.slots.size(), false);
  std::vector<core::Entity> members;
  for (const MergedCell& m : merged) {
    const CellRect rect = table_cell_rect(origin_x, origin_y, widths, heights, m.col, m.row, m.col_span, m.row_span);
    const core::Entity cell = spawn_grid_cell(world, out.table, m.row, m.col, rect, "");
    (void)world.insert_component(cell, TableCellSpan{m.row_span, m.col_span});
    for (std::uint64_t r = m.row; r < m.row + m.row_span; ++r) {
      for (std::uint64_t c = m.col; c < m.col + m.col_span; ++c) covered[r * out.cols + c] = true;
    }
    out.slots[m.row * out.cols + m.col] = cell;
  }
  for (std::uint64_t r = 0; r < heights.size(); ++r) {
    for (std::uint64_t c = 0; c < widths.size(); ++c) {
      const std::uint64_t k = r * out.cols + c;
      if (covered[k]) continue;
      const CellRect rect = table_cell_rect(origin_x, origin_y, widths, heights, c, r, 1, 1);
      out.slots[k] = spawn_grid_cell(world, out.table, r, c, rect, "");
    }
  }
  for (const auto& slot : out.slots) {
    if (slot) members.push_back(*slot);
  }
  (void)world.insert_component(out.table, core::GroupMembers{std::move(members)});
  return out;
}

inline std::optional<TableGrid> measure(const core::WorldContext& world, core::Entity table) {
  TableMeta size;
  {
    const auto meta = world_get_table_meta(world, table);
    if (!meta) return std::nullopt;
    size = *meta;
  }
  const auto cells = collect_table_cells(world, table, size.rows, size.cols);
  return measure_table_grid(world, size.rows, size.cols, cells);
}

}  // namespace quillmere::plugins::table::test
