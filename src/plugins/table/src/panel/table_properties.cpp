/*
 * Builds the JSON the panels read for one selected cell. The text box's own properties come first,
 * then the box measured at the cell's scale is written over them, and the slot, spans and group id
 * are added beside them when present. Nothing in the world is changed.
 */
#include "panel/table_properties.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/panel/text_box_properties.hpp"

namespace quillmere::plugins::table {

namespace {

using nlohmann::json;

json text_properties(const core::WorldContext& world, const core::text::TextBoxContent& content) {
  if (const auto* shared = world.resource<text::SharedFontLoader>()) {
    // The loader stays borrowed until the properties are built, since they are given a pointer
    // into it; without the resource they are built with a null pointer.
    const auto fonts = shared->borrow();
    return text::text_box_properties_json(content, &*fonts);
  }
  return text::text_box_properties_json(content, nullptr);
}

json world_point(float x, float y) {
  json point = json::object();
  point["x"] = core::f32_to_json(x);
  point["y"] = core::f32_to_json(y);
  return point;
}

// The box at the cell's scale around its centre offset, moved by the position; the offset is not scaled
// and rotation is left out, as the panels place their editors.
void write_scaled_box(json& properties, const core::text::TextBoxContent& content, const core::Transform& transform) {
  // A mirrored cell has a negative scale, and the absolute value keeps its size positive. A box
  // with no height of its own takes its width as height before scaling.
  const float width = content.width * std::abs(transform.scale.x);
  const float height = content.height.value_or(content.width) * std::abs(transform.scale.y);
  const float cx = content.origin.x;
  const float cy = content.origin.y;
  const float x = transform.position.x;
  const float y = transform.position.y;
  json bounds = json::object();
  // With width 100, scale 2, origin 10 and position 50, the scaled width is 200 and x runs from 50
  // + (10 - 100) = -40 to 50 + (10 + 100) = 160. The origin stays 10 rather than becoming 20.
  bounds["min"] = world_point(x + std::min(cx - width / 2, cx + width / 2), y + std::min(cy - height / 2, cy + height / 2));
  bounds["max"] = world_point(x + std::max(cx - width / 2, cx + width / 2), y + std::max(cy - height / 2, cy + height / 2));
  properties["textWorldBounds"] = std::move(bounds);
  properties["boxWidth"] = core::f32_to_json(width);
  properties["boxHeight"] = core::f32_to_json(height);
  properties["effectiveBoxWidth"] = core::f32_to_json(width);
  properties["effectiveBoxHeight"] = core::f32_to_json(height);
}

}  // namespace

std::optional<json> table_cell_properties(const core::WorldContext& world, core::Entity entity) {
  if (!is_table_cell(world, entity)) return std::nullopt;
  // Declared outside the block so the text outlives the holds on the two components, which end
  // before the slot and the group are read.
  json text;
  {
    const auto content = world.get<core::text::TextBoxContent>(entity);
    const auto transform = world.get<core::Transform>(entity);
    if (!content || !transform) return std::nullopt;
    text = text_properties(world, *content);
    // Keys can only be written into an object, so any other kind of value gives way to an empty
    // one first.
    if (!text.is_object()) text = json::object();
    write_scaled_box(text, *content, *transform);
  }
  json result = json::object();
  result["text"] = std::move(text);
  if (const auto place = cell_place(world, entity)) {
    result["tableCellMeta"] = json{{"row", place->row},
                                   {"col", place->col},
                                   {"rowSpan", place->row_span},
                                   {"colSpan", place->col_span}};
  }
  // The id goes out as one 64-bit integer, the same form the hover buttons use for "table_id".
  if (const auto member = world.get<core::GroupMember>(entity)) result["groupId"] = member->group.to_bits();
  return result;
}

}  // namespace quillmere::plugins::table
