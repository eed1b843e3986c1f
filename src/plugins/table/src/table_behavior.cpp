/*
 * Answers the select tool's questions for tables and their cells, with the variant chosen at
 * construction deciding nearly every answer. Resizing runs through set_size or the rect calls: a
 * table is laid out again by resize_table, while a cell goes alone to place_cell. A border drag
 * begins with handle_at_point on a cell, is previewed through map_point and is written by
 * apply_handle_edit. Text editing fits the cell's text box first, then hands over to the embedded
 * text box base class. The object keeps no state between calls beyond its variant; what a drag has
 * to remember travels in the InteractionState.
 */
#include "table_behavior.hpp"

#include <algorithm>

#include "layout/border_drag.hpp"
#include "layout/cell_placement.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"
#include "quillmere/plugins/text/editing/text_box_editing.hpp"

namespace quillmere::plugins::table {

namespace {

using core::Entity;

constexpr float min_side = 40.0f;

// A side of at least 40; a NaN difference counts as 40, which max would pass through.
float at_least_min_side(float side) { return std::isnan(side) ? min_side : std::max(side, min_side); }

// Takes the size only, so a cell asked for 25 by 90 is placed at 40 by 90.
void resize_cell_alone(core::WorldContext& world, Entity cell, float width, float height) {
  place_cell(world, cell, at_least_min_side(width), at_least_min_side(height), std::nullopt);
}

// The size is clamped but the target keeps the rect's raw edges. A rect from x 10 to 35 asks for
// width 40 while the target still says 10 and 35. An inverted rect gives a negative difference,
// which also becomes 40.
bool resize_table_to_rect(core::WorldContext& world, Entity table, const core::Rect& rect) {
  return resize_table(world, table, at_least_min_side(rect.max_x - rect.min_x),
                      at_least_min_side(rect.max_y - rect.min_y),
                      TableTarget{rect.min_x, rect.min_y, rect.max_x, rect.max_y});
}

}  // namespace

// The tolerance is ignored, so a near miss outside the rectangle is no hit.
bool TableBehavior::hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                             const core::WorldContext& world, Entity entity, float tolerance) const {
  (void)tolerance;
  // The two values are the full width and height, centred on the local origin: 200 by 100 spans
  // -100 to 100 and -50 to 50. Other geometry, or none, falls back to the bounds passed in.
  if (const auto geometry = world.get<core::Geometry>(entity); geometry && geometry->kind == core::Geometry::rect) {
    const float hw = geometry->values[0] / 2.0f;
    const float hh = geometry->values[1] / 2.0f;
    return core::point_in_rotated_rect(point, transform, core::BoundingBox{{-hw, -hh}, {hw, hh}});
  }
  return core::point_in_rotated_rect(point, transform, bounds);
}

// Always holds a value: false for a cell, true for a table. The next two answers follow the same
// pattern.
std::optional<bool> TableBehavior::can_move(const core::WorldContext&, Entity) const { return !cell(); }

std::optional<bool> TableBehavior::can_resize(const core::WorldContext&, Entity) const { return !cell(); }

std::optional<bool> TableBehavior::joins_selection_bounds(const core::WorldContext&, Entity) const { return !cell(); }

std::uint8_t TableBehavior::handle_mode(const core::WorldContext&, Entity) const { return cell() ? 3 : 0; }

bool TableBehavior::resizes_by_size(const core::WorldContext&, Entity) const { return true; }

bool TableBehavior::uses_own_size_resize(std::uint8_t) const { return true; }

void TableBehavior::set_size(float width, float height, bool, core::WorldContext& world, Entity entity) const {
  if (cell()) {
    resize_cell_alone(world, entity, width, height);
    return;
  }
  (void)resize_table(world, entity, width, height);
}

// For a cell the rect's position is dropped and the result is always true; for a table the result
// is that of resize_table.
bool TableBehavior::set_size_from_rect(const core::Rect& rect, bool, core::WorldContext& world, Entity entity) const {
  if (cell()) {
    resize_cell_alone(world, entity, rect.max_x - rect.min_x, rect.max_y - rect.min_y);
    return true;
  }
  return resize_table_to_rect(world, entity, rect);
}

// The mode plays no part, and the false passed on is a flag that set_size_from_rect ignores.
bool TableBehavior::resize_to_rect(const core::Rect& rect, std::uint8_t, core::WorldContext& world,
                                   Entity entity) const {
  return set_size_from_rect(rect, false, world, entity);
}

std::optional<core::ElementHandle> TableBehavior::handle_at_point(core::Vec2 point, const core::Transform&,
                                                                  const core::BoundingBox&,
                                                                  const core::WorldContext& world, Entity entity,
                                                                  float zoom) const {
  if (!cell()) return std::nullopt;
  return table_border_handle(world, entity, point, zoom);
}

// The point comes back unchanged. The world is const here, so the preview can leave its result
// only in the interaction state.
core::Vec2 TableBehavior::map_point(std::uint32_t handle_id, core::Vec2 point, const core::WorldContext& world,
                                    Entity entity, core::InteractionState& interaction, float) const {
  if (cell()) preview_border_drag(world, entity, handle_id, point, interaction);
  return point;
}

// A table answers with an empty list rather than nullopt, which is a different answer to the
// caller.
std::optional<std::vector<core::HandleFollower>> TableBehavior::kind_list_b(const core::WorldContext& world,
                                                                            Entity entity, std::uint32_t handle_id,
                                                                            core::Vec2 point) const {
  if (!cell()) return std::vector<core::HandleFollower>{};
  return border_drag_followers(world, entity, handle_id, point);
}

// A table returns false before finish_border_drag is reached, so nothing is written for it.
bool TableBehavior::apply_handle_edit(std::uint32_t handle_id, core::Vec2 point, core::WorldContext& world,
                                      Entity entity, const core::InteractionState& interaction, float) const {
  return cell() && finish_border_drag(world, entity, handle_id, point, interaction);
}

std::vector<std::string> TableBehavior::snapshot_component_types() const {
  if (cell()) return {"shape", "transform", "bounds", std::string(meta_key)};
  return {"transform", "bounds", std::string(meta_key), "group.members"};
}

// A cell names its shape whether or not this is a resize. For a table, any other change gives an
// empty list, not nullopt.
std::optional<std::vector<std::string>> TableBehavior::resized_component_types(bool is_resize) const {
  if (cell()) return std::vector<std::string>{"shape"};
  if (!is_resize) return std::vector<std::string>{};
  return std::vector<std::string>{"bounds", std::string(meta_key), "group.members"};
}

std::optional<std::string> TableBehavior::text_component_type() const {
  if (!cell()) return std::nullopt;
  return "shape";
}

// The fit must come before the base call, so that editing starts, and the point is looked up, in a
// box that already matches the cell. The word selection and typing calls below keep the same
// order.
void TableBehavior::begin_editing(core::WorldContext& world, Entity entity, std::optional<core::Vec2> point) const {
  if (!cell()) return;
  fit_cell_text_box(world, entity);
  EmbeddedTextBoxBehavior::begin_editing(world, entity, point);
}

void TableBehavior::select_word_at(core::WorldContext& world, Entity entity, core::Vec2 point) const {
  if (!cell()) return;
  fit_cell_text_box(world, entity);
  EmbeddedTextBoxBehavior::select_word_at(world, entity, point);
}

std::optional<Entity> TableBehavior::neighbour_for_key(const core::WorldContext& world, Entity entity,
                                                       std::string_view arrow_key) const {
  if (!cell()) return std::nullopt;
  return neighbour_cell(world, entity, arrow_key);
}

std::optional<Entity> TableBehavior::next_in_tab_order(const core::WorldContext& world, Entity entity,
                                                       bool backwards) const {
  if (!cell()) return std::nullopt;
  return tab_order_cell(world, entity, backwards);
}

bool TableBehavior::edit_with_text(core::WorldContext& world, Entity entity, std::optional<std::string> text) const {
  if (!cell()) return false;
  fit_cell_text_box(world, entity);
  return EmbeddedTextBoxBehavior::edit_with_text(world, entity, std::move(text));
}

// The cell entity is its own text box, so no separate child has to be found.
std::optional<Entity> TableBehavior::text_box_entity(const core::WorldContext&, Entity entity) const {
  if (!cell()) return std::nullopt;
  return entity;
}

}  // namespace quillmere::plugins::table
