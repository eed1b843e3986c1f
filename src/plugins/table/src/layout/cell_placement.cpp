/*
 * Gives one cell a new size by writing each component that holds it, so that shape, bounds, text
 * box and outline agree. Handles to the written components go out of scope before the outline is
 * rebuilt and the changes are marked. Resizing a table and laying out a spanning cell for an
 * insertion both go through here.
 */
#include "layout/cell_placement.hpp"
#include "model/table_kinds.hpp"

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"

namespace quillmere::plugins::table {

void place_cell(core::WorldContext& world, core::Entity cell, float width, float height,
                std::optional<core::Vec2> centre) {
  if (auto transform = world.get_mut<core::Transform>(cell)) {
    if (centre) transform->position = *centre;
    transform->scale = core::Vec2{1.0f, 1.0f};
  }
  if (auto geometry = world.get_mut<core::Geometry>(cell); geometry && geometry->kind == core::Geometry::rect) {
    geometry->values[0] = width;
    geometry->values[1] = height;
  }
  if (auto bounds = world.get_mut<core::BoundingBox>(cell)) {
    *bounds = core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  }
  // The lambda drops the content handle on return and leaves just a flag, which decides at the end
  // whether the text box is marked.
  const bool has_text_box = [&] {
    auto content = world.get_mut<core::text::TextBoxContent>(cell);
    if (!content) return false;
    content->width = width - cell_stroke;
    content->height = height - cell_stroke;
    content->origin = core::text::TextPoint{0.0f, 0.0f};
    content->layout_dirty = true;
    return true;
  }();
  // The outline is derived from the cell's shape, so it is synced after the new size is in
  // Geometry; earlier it would follow the old size.
  if (world.world.has<core::PolylineGeometry>(cell)) {
    shape::sync_shape_outline_polyline(world, cell);
    world.changes.mark_changed<core::PolylineGeometry>(cell);
  }
  if (world.world.has<core::Transform>(cell)) world.changes.mark_changed<core::Transform>(cell);
  if (world.world.has<core::Geometry>(cell)) world.changes.mark_changed<core::Geometry>(cell);
  if (world.world.has<core::BoundingBox>(cell)) world.changes.mark_changed<core::BoundingBox>(cell);
  if (has_text_box) core::text::mark_text_box_content_changed(world, cell);
}

}  // namespace quillmere::plugins::table
