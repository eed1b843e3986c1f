/*
 * Applies a panel's property object to a list of connectors. read_connector_change reads the
 * object once, and apply_connector_property then makes up to three passes over the unlocked
 * entities: geometry, label font and colour, label orientation. The geometry pass works on a copy
 * of the component, changes the stroke first, converts between line and polyline when the line
 * type asks for it, and stores the result with new bounds. The font pass edits the label's text
 * entity and queues an undo action from its JSON before and after.
 */
#include "panel/property_change.hpp"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/line_plugin.hpp"
#include "quillmere/plugins/line/system/route_choice.hpp"
#include "quillmere/plugins/line/system/route_shaping.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Entity;
using core::LineGeometry;
using core::PolylineGeometry;
using core::Vec2;
using nlohmann::json;

// The index of a name is the number written into the geometry, so reordering a table would change
// what a chosen name stores. The tables in line_properties.cpp turn the same numbers back into
// names.
constexpr std::array<std::string_view, 4> change_pattern_names{"solid", "dashed", "dotted", "wavy"};
constexpr std::array<std::string_view, 4> change_arrow_names{"none", "end", "start", "both"};
constexpr std::array<std::string_view, 6> change_arrow_style_names{"triangle", "angle",  "stealth",
                                                                   "diamond",  "circle", "triangleThin"};
// A label's text box is brought back to this width when a font size is chosen for it.
constexpr float panel_label_text_width = 250.0f;
// A width this close to the target counts as being there already and is left as it is.
constexpr float panel_label_width_tolerance = 0.5f;

std::optional<std::uint32_t> property_enum(const json& property, const char* key,
                                           std::span<const std::string_view> names) {
  const auto found = property.find(key);
  if (found == property.end() || !found->is_string()) return std::nullopt;
  const std::string& name = found->get_ref<const std::string&>();
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    // Names match exactly, case included: "dotted" gives 2, while "Dotted" gives nothing and so
    // leaves the stroke's value alone.
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

// The text box's reader takes a size only above 0, so a smaller one is no size here either.
std::optional<float> panel_label_font_size(const json& property) {
  const auto size = core::json_fields::optional_finite_f32(property, "labelFontSize");
  if (!size || *size <= 0.0f) return std::nullopt;
  return size;
}

core::BoundingBox connector_box_of(const core::Rect& rect) {
  return core::BoundingBox{{rect.min_x, rect.min_y}, {rect.max_x, rect.max_y}};
}

// Colour, thickness, pattern (each recomputing the dash length) and arrows, each when the change names it.
template <typename Geometry>
void apply_stroke(Geometry& geometry, float Geometry::*spacing, const ConnectorChange& change) {
  if (change.color) geometry.color = *change.color;
  if (change.thickness) geometry.thickness = *change.thickness;
  if (change.pattern) geometry.pattern = *change.pattern;
  // Comes after both assignments, so that a change of one is combined with the stored value of the
  // other: a dashed line going from thickness 2 to 3 goes from 24 to 36. A change of colour or
  // arrows alone keeps the stored spacing.
  if (change.thickness || change.pattern) geometry.*spacing = dash_length(geometry.pattern, geometry.thickness);
  using Arrow = decltype(geometry.arrow);
  // The two geometries may hold this number in different integer types, hence the cast to the
  // field's own type. The tables give at most 3 for an arrow and 5 for a style, so narrowing to 8
  // bits loses nothing.
  if (change.arrow) geometry.arrow = static_cast<Arrow>(*change.arrow);
  using ArrowStyle = decltype(geometry.arrow_style);
  if (change.arrow_style) geometry.arrow_style = static_cast<ArrowStyle>(*change.arrow_style);
}

void store_line(core::WorldContext& world, Entity entity, LineGeometry line) {
  // Computed before the line is moved into the world. Both components are stored together so that
  // the bounds match the new path.
  const core::BoundingBox bounds = connector_box_of(line_element::line_bounds(line));
  (void)world.insert_component(entity, std::move(line));
  (void)world.insert_component(entity, bounds);
}

void store_polyline(core::WorldContext& world, Entity entity, PolylineGeometry polyline) {
  // As in store_line, the bounds have to be taken before the move empties the polyline.
  const core::BoundingBox bounds = connector_box_of(line_element::polyline_bounds(polyline));
  (void)world.insert_component(entity, std::move(polyline));
  (void)world.insert_component(entity, bounds);
}

// Within this of each other two points of an elbow count as one, as the route passes take them.
constexpr float same_point_distance = 0.5f;

// From `first` out along x, then along y into `last`. A line already level or upright has no corner: one at
// an end would leave a run of no length there, and an arrow head at that end no direction to point in.
std::vector<Vec2> one_corner_elbow(Vec2 first, Vec2 last) {
  // From (0, 0) to (100, 50) the corner is (100, 0).
  const Vec2 corner{last.x, first.y};
  const auto apart = [](Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y) > same_point_distance; };
  // From (0, 0) to (100, 0.3) the corner (100, 0) is 0.3 from the last point, within the limit, so
  // the two ends alone are returned.
  if (!apart(corner, first) || !apart(corner, last)) return {first, last};
  return {first, corner, last};
}

// The elbow polyline made of a line.
PolylineGeometry elbow_from_line(const LineGeometry& line) {
  PolylineGeometry polyline;
  // The elbow is built from the two ends; control points of a curved line have no part in it.
  polyline.points = one_corner_elbow(line.start, line.end);
  polyline.color = line.color;
  polyline.thickness = line.thickness;
  polyline.pattern = line.pattern;
  polyline.arrow = static_cast<std::uint8_t>(line.arrow);
  polyline.arrow_style = static_cast<std::uint8_t>(line.arrow_style);
  polyline.dash_spacing = dash_length(polyline.pattern, polyline.thickness);
  polyline.joint = core::LineJoint::Sharp;
  polyline.orthogonal = true;
  return polyline;
}

// The line from the polyline's first to its last point, curved as a panel's "curved" asks.
LineGeometry line_from_polyline(const PolylineGeometry& polyline, Vec2 first, Vec2 last, bool curved) {
  LineGeometry line;
  line.start = first;
  line.end = last;
  if (curved) {
    // The control points are the two other corners of the box the ends span: for (0, 0) and (100,
    // 50) they are (100, 0) and (0, 50). change_line curves a line by the same rule, so both kinds
    // end up with the same curve.
    line.ctrl1 = Vec2{last.x, first.y};
    line.ctrl2 = Vec2{first.x, last.y};
  }
  line.color = polyline.color;
  line.thickness = polyline.thickness;
  line.pattern = polyline.pattern;
  line.arrow = polyline.arrow;
  line.arrow_style = polyline.arrow_style;
  line.pattern_spacing = dash_length(line.pattern, line.thickness);
  return line;
}

std::optional<core::Transform> bound_target_transform(const core::WorldContext& world,
                                                const std::optional<line_element::BindingEndpoint>& end) {
  // An end bound to nothing has no target to ask about.
  if (!end) return std::nullopt;
  return core::resolve_world_transform(world, end->target);
}

// The elbow path through the polyline's points: made orthogonal and tidied with its ends kept, then, for a
// bound connector, the sides and path the route choice finds for that shape.
RoutePath panel_elbow_path(const core::WorldContext& world, Entity connector, std::span<const Vec2> points, Vec2 first,
                     Vec2 last) {
  RoutePath route = simplify_route(orthogonalize_route(points, std::nullopt, std::nullopt), false, false);
  // Too few points are left to form a path, so a new elbow is drawn between the ends.
  if (route.size() < 2) return one_corner_elbow(first, last);
  // Put back exactly, so that the path still meets the connector's ends whatever the passes above
  // did to them. Points that now lie on a straight run are dropped afterwards.
  route.front() = first;
  route.back() = last;
  drop_collinear_points(route);
  std::optional<line_element::LineBinding> binding;
  // Copied out, so that the route choice works on its own binding and not on the world's
  // component.
  if (const auto bound = world.get<line_element::LineBinding>(connector)) binding = *bound;
  if (!binding) return route;
  auto chosen = choose_elbow_route(connector, binding->start, binding->end, world, route, true,
                                   bound_target_transform(world, binding->start),
                                   bound_target_transform(world, binding->end));
  // Without a choice the tidied path still stands, so a bound connector gets an elbow either way.
  if (!chosen) return route;
  return std::move(chosen->route);
}

void change_line(core::WorldContext& world, Entity entity, LineGeometry line, const ConnectorChange& change) {
  // The stroke is changed before any conversion, so that a new elbow copies the new colour,
  // thickness, pattern and arrows.
  apply_stroke(line, &LineGeometry::pattern_spacing, change);
  // A missing line type becomes an empty view, which matches none of the names below; the path is
  // then kept and the stroke alone changes. An unknown name acts the same way.
  const std::string_view type = change.line_type ? std::string_view(*change.line_type) : std::string_view{};
  if (type == "elbow") {
    (void)world.remove_component<LineGeometry>(entity);
    // The line component is removed first: change_geometry and connector_properties look for a
    // line before a polyline, so one left behind would hide the elbow.
    store_polyline(world, entity, elbow_from_line(line));
    return;
  }
  if (type == "straight") {
    line.ctrl1.reset();
    line.ctrl2.reset();
  } else if (is_curved_type(type)) {
    // Choosing "curved" again replaces existing control points with these default ones.
    line.ctrl1 = Vec2{line.end.x, line.start.y};
    line.ctrl2 = Vec2{line.start.x, line.end.y};
  }
  store_line(world, entity, std::move(line));
}

void change_polyline(core::WorldContext& world, Entity entity, PolylineGeometry polyline,
                     const ConnectorChange& change) {
  apply_stroke(polyline, &PolylineGeometry::dash_spacing, change);
  if (change.joint) polyline.joint = *change.joint;
  const std::string_view type = change.line_type ? std::string_view(*change.line_type) : std::string_view{};
  // Taken before the points are replaced. With fewer than two points there are no ends, and the
  // conversion to a line is skipped.
  const auto ends = first_and_last_points(polyline.points);
  if (type == "elbow") {
    if (ends) polyline.points = panel_elbow_path(world, entity, polyline.points, ends->first, ends->second);
    // Handles would describe curves that an orthogonal path does not have, so they go, along with
    // automatic smoothing.
    polyline.handles.reset();
    polyline.auto_smooth = false;
    polyline.orthogonal = true;
  } else if ((type == "straight" || is_curved_type(type)) && ends) {
    (void)world.remove_component<PolylineGeometry>(entity);
    // The points between the ends are dropped here, and the polyline component has already been
    // removed so that the entity is left with one kind of geometry.
    store_line(world, entity, line_from_polyline(polyline, ends->first, ends->second, is_curved_type(type)));
    return;
  }
  // Reached by an elbow, by a change without a known line type, and by a polyline too short to
  // become a line.
  store_polyline(world, entity, std::move(polyline));
}

void change_geometry(core::WorldContext& world, Entity entity, const ConnectorChange& change) {
  std::optional<LineGeometry> line;
  // A copy, because the functions below remove or replace the component while they still use its
  // values.
  if (const auto current = world.get<LineGeometry>(entity)) line = *current;
  if (line) {
    change_line(world, entity, std::move(*line), change);
    // Returning here keeps a line that has just become an elbow from being taken up again as a
    // polyline and changed twice.
    return;
  }
  std::optional<PolylineGeometry> polyline;
  if (const auto current = world.get<PolylineGeometry>(entity)) polyline = *current;
  if (polyline) change_polyline(world, entity, std::move(*polyline), change);
}

std::optional<Entity> label_text_of(const core::WorldContext& world, Entity connector) {
  if (const auto label = world.get<LineLabel>(connector)) return label->text_entity;
  return std::nullopt;
}

void change_label_font(core::WorldContext& world, Entity connector, std::optional<float> font_size,
                       const std::optional<utils::Color>& color) {
  const auto text = label_text_of(world, connector);
  // A connector without a label has no text to change, and the geometry pass has already dealt
  // with the rest.
  if (!text) return;
  const plugins::text::TextBoxContentFactory codec;
  // Serialized before the edit below, since this is what the undo action restores.
  const std::optional<json> before = codec.serialize(world, *text);
  {
    auto content = core::text::text_box_content_mut(world, *text);
    if (!content) return;
    if (font_size) {
      // Both sizes are set, so the effective size does not keep a value from before the choice.
      content->font_size = *font_size;
      content->effective_font_size = *font_size;
      // A width of 300 becomes 250, while 250.3 is within the tolerance and stays.
      if (std::fabs(content->width - panel_label_text_width) > panel_label_width_tolerance) content->width = panel_label_text_width;
      content->layout_dirty = true;
    }
    if (color) {
      // The colour is stored fully opaque, whatever alpha the caller passes.
      content->color = utils::Color{color->r, color->g, color->b, 1.0f};
      content->layout_dirty = true;
    }
  }
  core::text::mark_text_box_content_changed(world, *text);
  // Serialized again after the edit. If the chosen values were already in place the two sides are
  // equal and no undo step is queued.
  queue_component_change(world, *text, before, codec.serialize(world, *text));
}

void change_label_orientation(core::WorldContext& world, Entity connector, bool horizontal) {
  {
    auto label = world.get_mut<LineLabel>(connector);
    if (label) {
      // An orientation already in place ends here, so the label and its connector are not marked
      // and nothing is laid out again.
      if (label->horizontal == horizontal) return;
      label->horizontal = horizontal;
    }
  }
  // The label is placed and its gap cut again on the next frame.
  world.changes.mark_changed<LineLabel>(connector);
  // The gap for the label is cut in the connector's path, so the geometry is marked as well as the
  // label, in both forms because the kind of path is not looked up here.
  world.changes.mark_changed<LineGeometry>(connector);
  world.changes.mark_changed<PolylineGeometry>(connector);
}

bool locked_connector(const core::WorldContext& world, Entity entity) { return world.world.has<core::Locked>(entity); }

}  // namespace

float dash_length(std::uint32_t pattern, float thickness) {
  if (pattern == LineGeometry::dashed) return 12.0f * thickness;
  if (pattern == LineGeometry::dotted) return 3.0f * thickness;
  return 0.0f;
}

ConnectorChange read_connector_change(const json& property) {
  ConnectorChange change;
  if (!property.is_object()) return change;
  const char* type_key = property.contains("lineType") ? "lineType" : "line_type";
  if (const auto type = core::json_fields::optional_string_view(property, type_key)) {
    // Copied into a string, so the change does not depend on the property object staying alive.
    change.line_type = std::string(*type);
  }
  change.arrow = property_enum(property, "arrow", change_arrow_names);
  change.pattern = property_enum(property, "pattern", change_pattern_names);
  change.arrow_style = property_enum(property, "arrowStyle", change_arrow_style_names);
  // Only a number still finite as an f32: the codecs write any other as null, so the other clients would
  // read a default where this one kept the value.
  change.thickness = core::json_fields::optional_finite_f32(property, "thickness");
  // Malformed colour text gives nothing, which leaves the connector's colour as it was.
  change.color = parse_hex_rgb(core::json_fields::optional_string_view(property, "color"));
  if (const auto joint = core::json_fields::optional_string_view(property, "joint")) {
    change.joint = *joint == "rounded" ? core::LineJoint::Rounded : core::LineJoint::Sharp;
  }
  return change;
}

void apply_connector_property(core::WorldContext& world, std::span<const Entity> entities, const json& property) {
  const ConnectorChange change = read_connector_change(property);
  for (const Entity entity : entities) {
    // A change with no fields set still stores the geometry and computes its bounds anew.
    if (!locked_connector(world, entity)) change_geometry(world, entity, change);
  }
  if (!property.is_object()) return;

  const std::optional<float> font_size = panel_label_font_size(property);
  const std::optional<utils::Color> label_color =
      parse_hex_rgb(core::json_fields::optional_string_view(property, "labelColor"));
  // One valid value is enough for the pass; the other stays empty and is left alone. With neither,
  // no text entity is touched.
  if (font_size || label_color) {
    for (const Entity entity : entities) {
      if (!locked_connector(world, entity)) change_label_font(world, entity, font_size, label_color);
    }
  }

  const auto horizontal = property.find("labelHorizontal");
  // A number or string under this key is ignored and not read as true or false.
  if (horizontal != property.end() && horizontal->is_boolean()) {
    for (const Entity entity : entities) {
      if (!locked_connector(world, entity)) change_label_orientation(world, entity, horizontal->get<bool>());
    }
  }
}

void queue_component_change(core::WorldContext& world, Entity entity, const std::optional<json>& before,
                            const std::optional<json>& after) {
  // Compared as JSON, so an edit that ends in the same serialized state counts as no change.
  if (!before || !after || *before == *after) return;
  const auto set_component = [&](const json& component) {
    return json{{"type", "set_component"}, {"entity", entity.to_bits()}, {"component", component}};
  };
  json action = json::object();
  action["forward"] = json::array({set_component(*after)});
  action["inverse"] = json::array({set_component(*before)});
  core::push_commit_action(world, std::move(action));
}

std::optional<std::pair<Vec2, Vec2>> first_and_last_points(std::span<const Vec2> points) {
  // Guards front() and back(), and keeps a single point from being used as both ends.
  if (points.size() < 2) return std::nullopt;
  return std::pair{points.front(), points.back()};
}

bool is_curved_type(std::string_view line_type) { return line_type == "curved"; }

}  // namespace quillmere::plugins::line
