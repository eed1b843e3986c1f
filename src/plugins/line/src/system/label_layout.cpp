// One label's layout on its connector: where its text sits, how wide its text box is, how large a gap the
// connector's stroke leaves around it and where on the board the label lies.

#include <algorithm>
#include <cmath>
#include <optional>

#include "geometry/label_placement.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/geometry/path_geometry.hpp"
#include "quillmere/plugins/line/system/label_gaps.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {

namespace {

// Moves closer than this (squared) and turns smaller than this are noise: writing them would record a
// change every frame.
constexpr float text_move_tolerance_squared = 0.001f;
constexpr float label_turn_tolerance = 0.001f;
// A fitted width within this of the current one is left alone.
constexpr float label_width_tolerance = 0.5f;
// The fit: the widest line, the padding on both sides and a little room for the caret; never narrower than
// the smallest box a label can be clicked in.
constexpr float label_fit_slack = 6.0f;
constexpr float label_min_width = 20.0f;
// The stroke stays open this far beyond the text on every side.
constexpr float own_gap_margin = 2.0f;

void place_label_text(core::WorldContext& world, core::Entity text, core::Vec2 anchor, float angle) {
  bool moved = false;
  {
    auto transform = world.get_mut<core::Transform>(text);
    if (!transform) return;
    const core::Vec2 d = transform->position - anchor;
    if (d.x * d.x + d.y * d.y > text_move_tolerance_squared) {
      transform->position = anchor;
      moved = true;
    }
    if (std::abs(transform->rotation - angle) > label_turn_tolerance) {
      transform->rotation = angle;
      moved = true;
    }
  }
  if (moved) world.changes.mark_changed<core::Transform>(text);
}

float widest_line(const core::text::CachedTextLayout& layout) {
  float widest = 0.0f;
  for (const auto& line : layout.lines) widest = std::max(widest, line.trimmed_width);
  return widest;
}

// The text box's width after fitting it to its laid-out lines; 0 without a text box. A box whose text
// wrapped is widened to the label maximum; otherwise, unless it is being edited, it takes the width of its
// widest line. Either change asks for a new layout.
float fit_label_width(core::WorldContext& world, core::Entity text) {
  bool changed = false;
  float width = 0.0f;
  {
    auto content = world.get_mut<core::text::TextBoxContent>(text);
    if (!content) return 0.0f;
    if (content->layout_dirty) {
      // Measured on the next layout.
    } else if (!content->layout) {
      if (!content->is_editing) {
        content->layout_dirty = true;
        changed = true;
      }
    } else {
      const float widest = widest_line(*content->layout);
      const float inner = std::max(content->width - 2.0f * content->padding, 0.0f) - label_width_tolerance;
      if (widest >= inner && content->layout->lines.size() >= 2 && content->width < label_max_width) {
        content->width = label_max_width;
        content->layout_dirty = true;
        changed = true;
      } else if (!content->is_editing) {
        const float target =
            std::clamp(widest + 2.0f * content->padding + label_fit_slack, label_min_width, label_max_width);
        if (std::abs(content->width - target) > label_width_tolerance) {
          content->width = target;
          content->layout_dirty = true;
          changed = true;
        }
      }
    }
    width = content->width;
  }
  if (changed) world.changes.mark_changed<core::text::TextBoxContent>(text);
  return width;
}

void mark_connector_redrawn(core::WorldContext& world, core::Entity connector) {
  world.changes.mark_changed<core::LineGeometry>(connector);
  world.changes.mark_changed<core::PolylineGeometry>(connector);
}

// The connector's own gap takes the label's size and angle; a connector without a gap is left without one.
void size_own_gap(core::WorldContext& world, core::Entity connector, float half_width, float half_height,
                  float angle) {
  bool written = false;
  {
    auto gap = world.get_mut<line_element::LineGap>(connector);
    if (!gap) return;
    if (gap->half_width != half_width || gap->half_height != half_height) {
      gap->half_width = half_width;
      gap->half_height = half_height;
      written = true;
    }
    if (std::abs(gap->angle - angle) > label_turn_tolerance) {
      gap->angle = angle;
      written = true;
    }
  }
  if (written) mark_connector_redrawn(world, connector);
}

}  // namespace

std::optional<LabelRect> lay_out_line_label(core::WorldContext& world, core::Entity connector, core::Entity text,
                                            float t) {
  const std::optional<core::Vec2> anchor = label_anchor(world, connector, t);
  float angle = 0.0f;
  if (const auto label = world.get<LineLabel>(connector); label && !label->horizontal) {
    angle = label_angle(world, connector, t, false);
  }
  if (anchor) place_label_text(world, text, *anchor, angle);

  const float width = fit_label_width(world, text);
  float height = 0.0f;
  {
    const auto box = world.get<core::BoundingBox>(text);
    if (!box) return std::nullopt;
    height = box->max.y - box->min.y;
  }
  if (!(width > 0.0f) || !(height > 0.0f)) return std::nullopt;

  const float half_width = own_gap_margin + width * 0.5f;
  const float half_height = own_gap_margin + height * 0.5f;
  size_own_gap(world, connector, half_width, half_height, angle);

  if (!anchor) return std::nullopt;
  const auto transform = world.get<core::Transform>(connector);
  const auto box = world.get<core::BoundingBox>(connector);
  if (!transform || !box) return std::nullopt;
  const core::Vec2 pivot{(box->min.x + box->max.x) * 0.5f, (box->min.y + box->max.y) * 0.5f};
  const core::Vec2 centre = transform_point_about_pivot(*anchor, *transform, pivot);
  return LabelRect{connector, centre.x, centre.y, half_width, half_height, angle};
}

}  // namespace quillmere::plugins::line
