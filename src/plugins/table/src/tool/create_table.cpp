/*
 * Builds the commands that spawn a new table centred on a point: one for the table, then one for
 * each slot, row by row. Every id is reserved before any command is built, because the table's
 * member list names the cells while each cell is made with the table's id. Apart from those
 * reservations the world is left as it is; the table appears once the caller has the commands
 * applied.
 */
#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/components.hpp"
#include "quillmere/plugins/table/tool/table_tool.hpp"
#include "model/cell_json.hpp"
#include "model/table_kinds.hpp"

namespace quillmere::plugins::table {

namespace {

using nlohmann::json;

constexpr float column_width = 220.0f;
constexpr float row_height = 120.0f;
// Board numbers are single-precision, written as the double of that float.
json f32(float value) { return json(static_cast<double>(value)); }

json pair(float a, float b) { return json::array({f32(a), f32(b)}); }

json table_components(std::uint64_t rows, std::uint64_t cols, float x, float y, const std::vector<core::Entity>& cells) {
  json members = json::array();
  for (const core::Entity cell : cells) members.push_back(cell.to_bits());
  // Cells are made one stroke larger than their track, so the bounds need one stroke beyond the
  // tracks: 3 columns give 660 + cell_stroke.
  const float width = static_cast<float>(cols) * column_width + cell_stroke;
  const float height = static_cast<float>(rows) * row_height + cell_stroke;
  return json::array({
      json{{"type", "entity_type"}, {"entity_type", table_kind}},
      json{{"type", "group"}},
      json{{"type", "group.members"}, {"members", std::move(members)}},
      json{{"type", meta_key}, {"rows", rows}, {"cols", cols}},
      json{{"type", "transform"}, {"position", pair(x, y)}, {"rotation", 0.0}, {"scale", json::array({1.0, 1.0})}},
      json{{"type", "bounds"}, {"size", pair(width, height)}},
  });
}

std::vector<json> as_list(json array) {
  std::vector<json> out;
  out.reserve(array.size());
  for (json& item : array) out.push_back(std::move(item));
  return out;
}

}  // namespace

std::vector<core::WorldCommand> create_table(std::uint64_t rows, std::uint64_t cols, float x, float y,
                                             core::WorldContext& world) {
  const core::Entity table = world.reserve_entity_id();
  std::vector<core::Entity> cells;
  cells.reserve(rows * cols);
  // The ids lie row by row, which the index r * cols + c below relies on: with 4 columns, row 1
  // and column 2 is cells[6].
  for (std::uint64_t k = 0; k < rows * cols; ++k) cells.push_back(world.reserve_entity_id());

  std::vector<core::WorldCommand> commands;
  commands.reserve(1 + cells.size());
  commands.emplace_back(core::WorldCommand::Spawn{table, as_list(table_components(rows, cols, x, y, cells))});
  // The edges of the tracks, without the stroke. For 3 columns around x = 0, left is -330 and the
  // cell centres fall at -220, 0 and 220.
  const float left = x - static_cast<float>(cols) * column_width / 2.0f;
  const float top = y - static_cast<float>(rows) * row_height / 2.0f;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      const float cx = left + (static_cast<float>(c) + 0.5f) * column_width;
      const float cy = top + (static_cast<float>(r) + 0.5f) * row_height;
      commands.emplace_back(
          core::WorldCommand::Spawn{cells[r * cols + c], new_cell_components(table, r, c, cx, cy, column_width + cell_stroke,
                                                                            row_height + cell_stroke)});
    }
  }
  return commands;
}

}  // namespace quillmere::plugins::table
