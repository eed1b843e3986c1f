/*
 * Builds the component list for a new table cell as JSON, for a spawn command to carry. Callers
 * supply the geometry and slot, while the look and text settings are fixed here, so a change to
 * them reaches each cell made through this function.
 */
#include "model/cell_json.hpp"

#include <nlohmann/json.hpp>

#include "model/table_kinds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::plugins::table {

std::vector<nlohmann::json> new_cell_components(core::Entity table, std::uint64_t row, std::uint64_t col, float cx,
                                                float cy, float width, float height) {
  using nlohmann::json;
  std::vector<json> components;
  components.reserve(4);
  components.push_back(json{{"type", "entity_type"}, {"entity_type", cell_kind}});
  // The position is the centre of the rect. With opacity 0 the white fill does not show until the
  // opacity is raised.
  components.push_back(json{{"type", "shape"},
                            {"shape", "rect"},
                            {"position", core::f32_pair_to_json({cx, cy})},
                            {"size", core::f32_pair_to_json({width, height})},
                            {"fillColor", "#FFFFFF"},
                            {"fillOpacity", 0.0},
                            {"strokeColor", "#9CA3AF"},
                            {"strokeWidth", 1.5},
                            {"text", ""},
                            {"textLayoutMode", "bounds"},
                            {"padding", 12.0},
                            {"fontSize", 18.0},
                            {"alignment", "center"},
                            {"verticalAlign", "middle"}});
  // The table is stored as its packed identifier, so its entity must already be known when the
  // list is built.
  components.push_back(json{{"type", "group.member"}, {"group", table.to_bits()}});
  components.push_back(json{{"type", cell_key}, {"row", row}, {"col", col}});
  return components;
}

}  // namespace quillmere::plugins::table
