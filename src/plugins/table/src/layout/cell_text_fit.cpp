/*
 * Keeps a cell's text box equal to the area inside its outline. The area is computed first from
 * geometry, outline thickness and scale; the text box is then compared with it field by field, and
 * a new layout is requested when a field differed, so repeated calls on a settled cell cost no
 * layout.
 */
#include <algorithm>
#include <cmath>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"

namespace quillmere::plugins::table {

namespace {

// This is the float epsilon; from a width of 2 upward neighbouring floats lie further apart, so
// there any different width counts as a change.
constexpr float width_tolerance = 1.1920929e-7f;
constexpr float scroll_tolerance = 0.01f;

struct TextArea {
  float width = 0.0f;
  float height = 0.0f;
};

// The area inside the cell's outline at its scale; other kinds than rect give their whole extent.
std::optional<TextArea> cell_text_area(const core::WorldContext& world, core::Entity cell) {
  core::Geometry geometry;
  {
    const auto stored = world.get<core::Geometry>(cell);
    if (!stored) return std::nullopt;
    geometry = *stored;
  }
  // Stroke and scale are left out for these kinds.
  if (geometry.kind != core::Geometry::rect) {
    const core::Vec2 extent = core::geometry_extent(geometry);
    return TextArea{extent.x, extent.y};
  }
  float thickness = 0.0f;
  if (const auto outline = world.get<core::PolylineGeometry>(cell)) thickness = std::max(outline->thickness, 0.0f);
  core::Vec2 scale{1.0f, 1.0f};
  if (const auto transform = world.get<core::Transform>(cell)) scale = transform->scale;
  // The stroke is taken off before scaling, and a mirrored scale still gives a positive size:
  // width 100, thickness 2 and scale -1.5 give 98 × 1.5 = 147.
  return TextArea{std::max(geometry.values[0] - thickness, 0.0f) * std::abs(scale.x),
                  std::max(geometry.values[1] - thickness, 0.0f) * std::abs(scale.y)};
}

}  // namespace

void fit_cell_text_box(core::WorldContext& world, core::Entity cell) {
  const auto area = cell_text_area(world, cell);
  if (!area) return;
  bool changed = false;
  {
    auto content = world.get_mut<core::text::TextBoxContent>(cell);
    if (!content) return;
    const auto set = [&](auto& field, const auto& value) {
      if (field == value) return;
      field = value;
      changed = true;
    };
    if (std::abs(content->width - area->width) > width_tolerance) {
      content->width = area->width;
      changed = true;
    }
    set(content->height, std::optional<float>(area->height));
    set(content->origin, core::text::TextPoint{0.0f, 0.0f});
    set(content->auto_fit, core::text::AutoFit::None);
    set(content->resize_mode, core::text::ResizeMode::FixedFont);
    set(content->overflow_clip, true);
    set(content->single_line, false);
    // While the cell is being edited its scroll offset is kept, so the text does not jump under
    // the caret.
    if (!content->is_editing && std::abs(content->scroll_y) > scroll_tolerance) {
      content->scroll_y = 0.0f;
      changed = true;
    }
    if (changed) content->layout_dirty = true;
  }
  // Marked after the block, once the content handle is gone.
  if (changed) core::text::mark_text_box_content_changed(world, cell);
}

}  // namespace quillmere::plugins::table
