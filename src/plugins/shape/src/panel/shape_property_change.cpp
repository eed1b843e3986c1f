/*
 * Carries out one panel change on a group of entities. The JSON is read once into optional values,
 * then each entity that is not locked and has a Geometry gets the fill part and the stroke part,
 * independently of each other. Fill and outline are copied out of the world, edited as local
 * values and inserted again at the end. A fill change touches only Fill, while a stroke change can
 * also rebuild the outline path, the db rings and style, and the bounding box.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "geometry/shape_outline.hpp"
#include "model/shape_values.hpp"
#include "panel/shape_panel.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::Entity;
using core::Fill;
using core::Geometry;
using core::PolylineGeometry;
using nlohmann::json;

constexpr float panel_default_stroke_width = 2.0f;
constexpr float thickness_epsilon = 1.1920929e-7f;
constexpr float patterned_span_tolerance = 0.5f;
constexpr std::uint64_t max_opacity = 100;
constexpr std::uint32_t panel_db_no_stroke = 3;
constexpr utils::Color opaque_white{1, 1, 1, 1};
constexpr utils::Color opaque_black{0, 0, 0, 1};

// The keys of one property change, each absent when missing or of the wrong JSON type.
struct PropertyChange {
  std::optional<std::string> stroke_color;
  std::optional<std::string> stroke_style;
  std::optional<float> stroke_width;
  std::optional<std::uint64_t> stroke_opacity;
  std::optional<std::string> fill_color;
  std::optional<std::string> fill_type;
  std::optional<std::string> fill_color_end;
  std::optional<float> fill_angle;
  std::optional<std::uint64_t> fill_opacity;

  // Presence is what counts here, not the value: a fillOpacity of 0 is still a change.
  bool fill_change() const { return fill_color || fill_type || fill_color_end || fill_angle || fill_opacity; }
  bool stroke_change() const { return stroke_color || stroke_style || stroke_width || stroke_opacity; }
  // Reads the optional without a check, so callers test fill_opacity first. 25 gives 0.25, and the
  // cap in percent_at keeps the result at 1 or below.
  float fill_alpha() const { return static_cast<float>(*fill_opacity) / 100.0f; }
  float stroke_alpha() const { return static_cast<float>(*stroke_opacity) / 100.0f; }
  float new_width() const { return stroke_width.value_or(panel_default_stroke_width); }
};

// 250 is read as 100. An absent value stays absent, which keeps it distinct from an opacity of 0.
std::optional<std::uint64_t> percent_at(const json& object, std::string_view key) {
  const auto percent = core::json_fields::optional_unsigned(object, key);
  if (!percent) return std::nullopt;
  return std::min(*percent, max_opacity);
}

// A target that already holds a value is left alone, so what is read first wins: "strokeColor"
// beats "color" inside "stroke" when both are given.
template <typename T>
void fill_in(std::optional<T>& target, std::optional<T> nested) {
  if (!target) target = std::move(nested);
}

PropertyChange read_change(const json& property) {
  PropertyChange change;
  change.stroke_color = core::json_fields::optional_string(property, "strokeColor");
  change.stroke_style = core::json_fields::optional_string(property, "strokeStyle");
  change.stroke_width = core::json_fields::optional_finite_f32(property, "strokeWidth");
  change.stroke_opacity = percent_at(property, "strokeOpacity");
  change.fill_color = core::json_fields::optional_string(property, "fillColor");
  change.fill_type = core::json_fields::optional_string(property, "fillType");
  change.fill_color_end = core::json_fields::optional_string(property, "fillColorEnd");
  change.fill_angle = core::json_fields::optional_finite_f32(property, "fillAngle");
  change.fill_opacity = percent_at(property, "fillOpacity");
  // The nested forms only supply what the top level leaves out.
  if (const json* stroke = core::json_member(property, "stroke"); stroke != nullptr && stroke->is_object()) {
    fill_in(change.stroke_color, core::json_fields::optional_string(*stroke, "color"));
    fill_in(change.stroke_width, core::json_fields::optional_finite_f32(*stroke, "width"));
    fill_in(change.stroke_style, core::json_fields::optional_string(*stroke, "style"));
    fill_in(change.stroke_opacity, percent_at(*stroke, "opacity"));
  }
  // Only the colour and the opacity have a nested form here; type, end colour and angle are taken
  // from the top level alone.
  if (const json* fill = core::json_member(property, "fill"); fill != nullptr && fill->is_object()) {
    fill_in(change.fill_color, core::json_fields::optional_string(*fill, "color"));
    fill_in(change.fill_opacity, percent_at(*fill, "opacity"));
  }
  return change;
}

// An absent key, "none" and unreadable text all give nullopt, and the callers then keep the colour
// they have.
std::optional<utils::Color> parsed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_optional_hex_color(*text);
}

// Alpha is left out because the fill and stroke paths each settle it by their own rules.
void set_rgb(utils::Color& target, const utils::Color& source) {
  target.r = source.r;
  target.g = source.g;
  target.b = source.b;
}

void apply_fill_change(core::WorldContext& world, Entity entity, const PropertyChange& change) {
  // An absent colour compares unequal to "none", so a change without fillColor goes on. With
  // "none" the component is removed and the other fill keys of the same change are ignored.
  if (change.fill_color == "none") {
    if (world.world.has<Fill>(entity)) (void)world.remove_component<Fill>(entity);
    return;
  }
  // The starting point for a shape without a Fill. A change that holds only fillOpacity 40
  // therefore gives it a white fill with alpha 0.4.
  Fill fill = Fill::solid_color(opaque_white);
  if (const auto current = world.get<Fill>(entity)) fill = *current;
  if (change.fill_type) {
    if (*change.fill_type == "linear" || *change.fill_type == "radial") {
      // Only a fill that was not a gradient gets fresh end values, so switching from linear to
      // radial keeps its end colour and angle. The reset comes first so that values given in the
      // change override it.
      if (!fill.is_gradient()) {
        fill.end = opaque_black;
        fill.angle = 0.0f;
      }
      fill.gradient_kind = *change.fill_type == "radial" ? Fill::radial_gradient : Fill::linear_gradient;
      if (const auto end = parsed(change.fill_color_end)) fill.end = *end;
      if (change.fill_angle) fill.angle = *change.fill_angle;
    } else {
      // Any type text other than "linear" and "radial" ends up here. The end colour and angle stay
      // stored, but the reset above replaces them if the fill becomes a gradient again.
      fill.gradient_kind = Fill::solid;
    }
  }
  if (change.fill_color) {
    if (const auto color = parsed(change.fill_color)) {
      set_rgb(fill.start, *color);
      // An explicit opacity outranks the alpha in the text: "#FF000080" alone gives about 0.5, and
      // with fillOpacity 100 it gives 1. If the text does not parse, colour and alpha both stay as
      // they were.
      fill.start.a = change.fill_opacity ? change.fill_alpha() : color->a;
    }
  } else if (change.fill_opacity) {
    fill.start.a = change.fill_alpha();
  }
  // With a fillType these two keys were already handled above. Without one they apply only to a
  // fill that is a gradient already; a solid fill ignores them.
  if (!change.fill_type && fill.is_gradient()) {
    if (const auto end = parsed(change.fill_color_end)) fill.end = *end;
    if (change.fill_angle) fill.angle = *change.fill_angle;
  }
  (void)world.insert_component(entity, fill);
}

// An entity without a Transform counts as unscaled.
core::Vec2 scale_of(const core::WorldContext& world, Entity entity) {
  if (const auto transform = world.get<core::Transform>(entity)) return transform->scale;
  return {1, 1};
}

// Wraps the name as JSON because the shared parser takes a JSON pointer; a name it does not know
// becomes solid.
std::uint32_t style_code(const std::string& name) {
  const json value = name;
  return parse_stroke_style(&value);
}

// A fresh outline for a shape that had none, or none when the kind draws no outline at this width.
std::optional<PolylineGeometry> new_outline(const Geometry& geometry, float width) {
  // Half the width is passed twice, without regard to scale or pattern. That is enough for a first
  // path, because restyle_stroke recomputes it for every outline it has just created.
  ShapeOutline outline = shape_outline_points(geometry, width / 2, width / 2);
  if (outline.empty()) return std::nullopt;
  PolylineGeometry polyline;
  polyline.points = std::move(outline.points);
  polyline.handles = std::move(outline.handles);
  polyline.joint = outline.joint;
  polyline.color = opaque_black;
  polyline.thickness = width;
  polyline.closed = true;
  polyline.generated_outline = true;
  return polyline;
}

// Whether the outline's path no longer spans what its thickness and pattern call for.
bool outline_span_stale(const PolylineGeometry& polyline, const core::Vec2 extent, core::Vec2 scale) {
  // A solid outline with extent 100 and thickness 4 expects a span of 104 with tolerance 4, so 100
  // to 108 passes. For a pattern the path is expected inside the shape: an inset of 2 gives 96,
  // and only 95.5 to 96.5 passes.
  core::Vec2 expected{extent.x + polyline.thickness, extent.y + polyline.thickness};
  float tolerance = polyline.thickness;
  if (polyline.pattern != stroke_solid) {
    const core::Vec2 inset = stroke_half_inset(polyline.pattern, polyline.thickness, scale.x, scale.y);
    expected = {extent.x - 2 * inset.x, extent.y - 2 * inset.y};
    tolerance = patterned_span_tolerance;
  }
  const auto bounds = core::polyline_path_extent(polyline);
  if (!bounds) return true;
  // Written as a negated "within tolerance" so that a NaN span counts as stale.
  return !(std::abs(bounds->width() - expected.x) <= tolerance) ||
         !(std::abs(bounds->height() - expected.y) <= tolerance);
}

core::DbStrokeStyle db_style_of(const PolylineGeometry& polyline) {
  // Only dashed and dotted are carried over; every other pattern, wavy included, is stored as
  // solid.
  const std::uint32_t pattern = polyline.pattern == stroke_dashed   ? core::DbStrokeStyle::dashed
                                : polyline.pattern == stroke_dotted ? core::DbStrokeStyle::dotted
                                                                    : core::DbStrokeStyle::solid;
  return {pattern, std::max(polyline.dash_spacing, 0.0f)};
}

// Keeps the outline component with its path and pattern and only zeroes alpha, thickness and
// spacing. A later strokeColor thus finds an outline to restyle, and restyle_stroke brings it back
// with thickness 2 and alpha 1 unless the change says otherwise.
void hide_stroke(core::WorldContext& world, Entity entity, const Geometry& geometry) {
  std::optional<PolylineGeometry> polyline;
  if (const auto current = world.get<PolylineGeometry>(entity)) polyline = *current;
  if (polyline) {
    polyline->color.a = 0.0f;
    polyline->thickness = 0.0f;
    polyline->dash_spacing = 0.0f;
    (void)world.insert_component(entity, std::move(*polyline));
  }
  // Runs even when there was no outline, so a db shape ends up with the no-stroke style and
  // without its rings in either case.
  if (geometry.kind == Geometry::db) {
    despawn_db_top_rings(world, entity);
    (void)world.insert_component(entity, core::DbStrokeStyle{panel_db_no_stroke, 0.0f});
  }
}

// False when the shape had no outline and its kind draws none: nothing changed.
bool restyle_stroke(core::WorldContext& world, Entity entity, const Geometry& geometry, const PropertyChange& change) {
  const core::Vec2 scale = scale_of(world, entity);
  std::optional<PolylineGeometry> polyline;
  if (const auto current = world.get<PolylineGeometry>(entity)) polyline = *current;
  const bool created = !polyline;
  if (created) {
    polyline = new_outline(geometry, change.new_width());
    if (!polyline) return false;
  }
  // Taken before the edits below, because the refresh test compares the edited outline with these.
  const float old_thickness = polyline->thickness;
  const std::uint32_t old_pattern = polyline->pattern;

  if (change.stroke_width) {
    polyline->thickness = std::max(*change.stroke_width, 0.0f);
  } else if (change.stroke_color && !(polyline->thickness > 0.0f)) {
    // A new colour on a stroke of zero width would stay unseen, so it gets the default width. An
    // explicit width, even 0, takes the branch above instead.
    polyline->thickness = panel_default_stroke_width;
  }
  if (change.stroke_style) polyline->pattern = style_code(*change.stroke_style);
  if (change.stroke_color) {
    if (const auto color = parse_optional_hex_color(*change.stroke_color)) {
      const float current_alpha = polyline->color.a;
      set_rgb(polyline->color, *color);
      // Unlike for fills, the alpha digits in the text are not used: "#FF000080" on a stroke with
      // alpha 0.3 keeps 0.3. A stroke whose alpha was 0 becomes fully opaque, unless the change
      // gives an opacity.
      polyline->color.a = change.stroke_opacity ? change.stroke_alpha() : current_alpha > 0.0f ? current_alpha : 1.0f;
    }
  } else if (change.stroke_opacity) {
    polyline->color.a = change.stroke_alpha();
  }

  // The path depends on extent, thickness, pattern and scale, so a change of colour alone on an
  // outline that still fits keeps its points. The negated comparison also makes a NaN difference
  // force a refresh.
  const bool refresh = created || outline_span_stale(*polyline, core::geometry_extent(geometry), scale) ||
                       !(std::abs(polyline->thickness - old_thickness) <= thickness_epsilon) ||
                       polyline->pattern != old_pattern;
  if (refresh) {
    ShapeOutline outline = shape_outline(geometry, polyline->thickness, polyline->pattern, scale.x, scale.y);
    // An empty result leaves the previous points, handles and joint in place.
    if (!outline.empty()) {
      polyline->points = std::move(outline.points);
      polyline->handles = std::move(outline.handles);
      polyline->joint = outline.joint;
    }
  }
  // Derived from the final pattern and thickness, so it has to follow the edits above.
  polyline->dash_spacing = core::pattern_spacing_for(polyline->pattern, polyline->thickness);
  // The rings and the db style read the local outline, so both must be done before it is moved
  // into the world below.
  sync_db_top_rings(world, entity, geometry, &*polyline, scale.x, scale.y);
  if (geometry.kind == Geometry::db) (void)world.insert_component(entity, db_style_of(*polyline));
  (void)world.insert_component(entity, std::move(*polyline));
  (void)world.insert_component(entity, core::LocalZ{1});
  (void)world.insert_component(entity, core::LineElementNoSelection{});
  return true;
}

// The box is centred on the local origin and leaves the stroke width out: an extent of 100 by 60
// gives (-50, -30) to (50, 30).
void reset_bounds(core::WorldContext& world, Entity entity, const Geometry& geometry) {
  const core::Vec2 extent = core::geometry_extent(geometry);
  (void)world.insert_component(entity, core::BoundingBox{{-extent.x / 2, -extent.y / 2}, {extent.x / 2, extent.y / 2}});
}

void apply_stroke_change(core::WorldContext& world, Entity entity, const Geometry& geometry,
                         const PropertyChange& change) {
  // "none" hides the stroke and ignores any width, style or opacity in the same change. When
  // restyling reports that nothing changed, the return below leaves the bounding box alone too.
  if (change.stroke_color == "none") {
    hide_stroke(world, entity, geometry);
  } else if (!restyle_stroke(world, entity, geometry, change)) {
    return;
  }
  reset_bounds(world, entity, geometry);
}

}  // namespace

void apply_shape_property(core::WorldContext& world, std::span<const Entity> entities, const json& property) {
  const PropertyChange change = read_change(property);
  if (!change.fill_change() && !change.stroke_change()) return;
  for (const Entity entity : entities) {
    if (world.world.has<core::Locked>(entity)) continue;
    std::optional<Geometry> geometry;
    // The Geometry is copied so that access to the stored one ends before the steps below insert
    // and remove components.
    if (const auto stored = world.get<Geometry>(entity)) geometry = *stored;
    if (!geometry) continue;
    if (change.fill_change()) apply_fill_change(world, entity, change);
    if (change.stroke_change()) apply_stroke_change(world, entity, *geometry, change);
  }
}

}  // namespace quillmere::plugins::shape
