/*
 * Turns a panel's JSON into typed optional values, then writes them to a list of frames. Reading
 * touches no world state, so one parsed change serves every entity in the list. For each frame the
 * Frame component is altered first and its resulting look copied out; fill, border and title are
 * then painted from that copy, not from the change itself. That way a partial change still
 * repaints with the frame's full current values.
 */
#include "panel/frame_property_change.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "model/frame_outline.hpp"
#include "model/frame_values.hpp"
#include "model/frame_title.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/frame/frame_world.hpp"

namespace quillmere::plugins::frame {

namespace {

using nlohmann::json;

std::optional<utils::Color> change_color(const json& object, std::string_view key) {
  return parse_frame_color(core::json_fields::optional_string_view(object, key));
}

std::optional<float> change_width(const json& object, std::string_view key) {
  const auto width = core::json_fields::optional_finite_f32(object, key);
  if (!width) return std::nullopt;
  // A width of -3 becomes 0, which still counts as given: it keeps a nested width from being used
  // and is stored as the stroke width to apply.
  return std::max(*width, 0.0f);
}

// A nested object's member fills a value only when the flat key gave nothing.
template <typename T>
void fill_when_absent(std::optional<T>& value, std::optional<T> nested) {
  // With "strokeWidth" 2 and a nested width of 5, the result is 2. A flat key that failed to parse
  // is empty here as well, so the nested value replaces it.
  if (!value) value = std::move(nested);
}

// The flat keys are assigned first because the nested pass looks at what they left empty; swapping
// the two would let the flat reads overwrite nested values with nothing.
void read_stroke_change(const json& change, FrameStyleValues& style) {
  style.stroke_color = change_color(change, "strokeColor");
  style.stroke_width = change_width(change, "strokeWidth");
  style.stroke_style = parse_frame_stroke_style(core::json_fields::optional_string_view(change, "strokeStyle"));
  style.stroke_opacity = percent_alpha(core::json_member(change, "strokeOpacity"));
  style.stroke_none = is_none_value(core::json_member(change, "strokeColor"));
  if (const json* stroke = core::json_member(change, "stroke")) {
    fill_when_absent(style.stroke_color, change_color(*stroke, "color"));
    fill_when_absent(style.stroke_width, change_width(*stroke, "width"));
    fill_when_absent(style.stroke_style,
                     parse_frame_stroke_style(core::json_fields::optional_string_view(*stroke, "style")));
    fill_when_absent(style.stroke_opacity, percent_alpha(core::json_member(*stroke, "opacity")));
    // "none" is combined with or, not by precedence, so a flat colour and a nested "none" can both
    // be set. apply_frame_property_change settles that case for the width.
    style.stroke_none = style.stroke_none || is_none_value(core::json_member(*stroke, "color"));
  }
}

// Same precedence as the stroke: flat keys, then the "fill" object for the gaps, with "none"
// accepted from either place.
void read_fill_change(const json& change, FrameStyleValues& style) {
  style.fill_color = change_color(change, "fillColor");
  style.fill_opacity = percent_alpha(core::json_member(change, "fillOpacity"));
  style.fill_none = is_none_value(core::json_member(change, "fillColor"));
  if (const json* fill = core::json_member(change, "fill")) {
    fill_when_absent(style.fill_color, change_color(*fill, "color"));
    fill_when_absent(style.fill_opacity, percent_alpha(core::json_member(*fill, "opacity")));
    style.fill_none = style.fill_none || is_none_value(core::json_member(*fill, "color"));
  }
}

// The title colours have flat keys alone; no nested object is consulted for them.
void read_title_change(const json& change, FrameStyleValues& style) {
  style.title_color = change_color(change, "titleColor");
  style.title_fill_color = change_color(change, "titleFillColor");
  style.title_fill_none = is_none_value(core::json_member(change, "titleFillColor"));
  style.title_fill_opacity = percent_alpha(core::json_member(change, "titleFillOpacity"));
}

// A copy of the paint values as they stand after the change, along with the title entity to
// restyle.
struct FrameLook {
  utils::Color fill;
  utils::Color stroke;
  float stroke_width = 0.0f;
  std::uint32_t stroke_style = 0;
  utils::Color title;
  utils::Color title_fill;
  std::optional<core::Entity> title_entity;
};

// Changes the Frame in place and hands back what the other components are painted from, so that no borrow
// of the Frame is held while they are written.
std::optional<FrameLook> change_frame_values(core::WorldContext& world, core::Entity entity,
                                             const FramePropertyChange& change) {
  auto frame = world_get_frame_mut(world, entity);
  if (!frame) return std::nullopt;
  apply_frame_property_change(*frame, change);
  return FrameLook{frame->fill_color,  frame->stroke_color,     frame->stroke_width, frame->stroke_style,
                   frame->title_color, frame->title_fill_color, frame->title_entity};
}

// Takes the size from the box and the stroke from the look. Without a box the border is left as it
// is, though the Frame keeps its new values. The geometry is marked without comparing it to the
// old one.
void rebuild_frame_border(core::WorldContext& world, core::Entity entity, const FrameLook& look) {
  const auto bounds = world.get<core::BoundingBox>(entity);
  if (!bounds) return;
  const float width = bounds->max.x - bounds->min.x;
  const float height = bounds->max.y - bounds->min.y;
  sync_frame_outline(world, entity, width, height, look.stroke, look.stroke_width, look.stroke_style);
  world.changes.mark_changed<core::PolylineGeometry>(entity);
}

void restyle_title_entity(core::WorldContext& world, core::Entity title, const FrameLook& look) {
  if (auto content = world.get_mut<core::text::TextBoxContent>(title)) {
    // Both title colours come from the frame after the change, so a change that gave just one of
    // them, or just the opacity, restyles with the current value of the other.
    restyle_frame_title_box(*content, look.title, look.title_fill);
  }
  // Marked after the if statement, whose end releases the mutable borrow of the text box.
  world.changes.mark_changed<core::text::TextBoxContent>(title);
}

}  // namespace

FramePropertyChange read_frame_property_change(const json& change) {
  FramePropertyChange out;
  read_stroke_change(change, out.style);
  read_fill_change(change, out.style);
  // The view refers to text held by the JSON, so it is copied into a string that can outlive the
  // change object.
  if (const auto notes = core::json_fields::optional_string_view(change, "notes")) out.notes = std::string(*notes);
  read_title_change(change, out.style);
  const FrameStyleValues& style = out.style;
  // Must follow read_title_change, which fills these values. The optionals are tested for
  // presence, so a title fill opacity of 0 also asks for a restyle.
  out.restyles_title = style.title_color || style.title_fill_color || style.title_fill_opacity || style.title_fill_none;
  return out;
}

void apply_frame_property_change(Frame& frame, const FramePropertyChange& change) {
  if (change.notes) frame.notes = *change.notes;
  const FrameStyleValues& style = change.style;
  // Runs before the width rule below so that the rule has the last word: a "strokeColor" of
  // "#ff0000" with a nested colour of "none" and no width ends at width 0, while a given width of
  // 3 is kept.
  apply_frame_style(frame, style);
  // A colour from "strokeColor" with "none" under "stroke" still removes the border's width, unless one is
  // given; the codec's rule, which never sees both, leaves the width alone there.
  if (style.stroke_color && style.stroke_none && !style.stroke_width) frame.stroke_width = 0.0f;
}

// An empty list does nothing, and an entity without a Frame is passed over without stopping the
// ones after it.
void apply_frame_properties(core::WorldContext& world, std::span<const core::Entity> entities,
                            const FramePropertyChange& change) {
  for (const core::Entity entity : entities) {
    const auto look = change_frame_values(world, entity, change);
    if (!look) continue;
    (void)world.insert_component(entity, core::Fill::solid_color(look->fill));
    rebuild_frame_border(world, entity, *look);
    // Both conditions matter: a stroke, fill or notes change leaves the title box untouched, and a
    // frame may have no title entity.
    if (change.restyles_title && look->title_entity) restyle_title_entity(world, *look->title_entity, *look);
    // Comes after the fill, border and title writes, so the Frame is recorded once its dependent
    // components are already up to date.
    mark_frame_changed(world, entity);
  }
}

}  // namespace quillmere::plugins::frame
