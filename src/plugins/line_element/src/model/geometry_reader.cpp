/*
 * Turns connector JSON into stored geometry, either a line with optional control points or a
 * polyline with elbows, handles and fill. A world reader normally parses first, removes the other
 * geometry kind, inserts the new one and its bounds, and then completes transform, z-index and
 * entity type. Lines have a second path that works on the raw text; it answers nullopt for text it
 * does not take, and otherwise has to apply the same defaults and rules as the tree path. Unusable
 * numbers, names and fills fall back quietly, while a refused line colour fails the read.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/geometry_names.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/json/text_members.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::LineGeometry;
using core::PolylineGeometry;
using core::PolylineHandle;
using core::Vec2;
using nlohmann::json;

// Shared by lines and polylines and by both reading paths, so an absent or unusable thickness
// gives the same width whichever reader runs.
constexpr float default_reader_thickness = 2.0f;
constexpr std::int32_t default_z_value = 2;
// finish_connector stores this name and keeps_its_geometry later looks for it. Polylines get it as
// well, so the type name alone does not tell the two geometries apart.
constexpr std::string_view connector_kind = "line";

// For listed points, where a bad coordinate becomes 0 instead of dropping the point.
float element_number_or_zero(const json& value) { return core::finite_f32_from_json(value).value_or(0.0f); }

// A connector that already holds its geometry is not read again as the element JSON of its own kind.
bool keeps_its_geometry(const core::WorldContext& world, core::Entity entity) {
  {
    const auto type = world.get<core::EntityType>(entity);
    // An entity with no type yet, or with another type, is read in full even if it holds geometry,
    // which is then replaced.
    if (!type || type->name != connector_kind) return false;
  }
  return world.world.has<LineGeometry>(entity) || world.world.has<PolylineGeometry>(entity);
}

// Tests first, so that a component that is not there needs no removal; the removal's own result is
// discarded.
template <typename T>
void remove_when_present(core::WorldContext& world, core::Entity entity) {
  if (world.world.has<T>(entity)) (void)world.remove_component<T>(entity);
}

std::expected<void, std::string> insert_bounds(core::WorldContext& world, core::Entity entity, const core::Rect& box) {
  auto inserted = world.insert_component(entity, core::BoundingBox{{box.min_x, box.min_y}, {box.max_x, box.max_y}});
  if (!inserted) return std::unexpected(fmt::format("Failed to insert bounds: {}", inserted.error()));
  return {};
}

// What both readers add once the geometry is stored: a transform, the z-index (`z_read`, as read_z_index
// reads it) and the element kind.
std::expected<void, std::string> finish_connector(core::WorldContext& world, core::Entity entity,
                                                  std::optional<std::int32_t> z_read) {
  // An existing transform is left as it is; only an entity without one gets the default.
  if (!world.world.has<core::Transform>(entity)) {
    auto inserted = world.insert_component(entity, core::Transform{});
    if (!inserted) return std::unexpected(fmt::format("Failed to insert transform: {}", inserted.error()));
  }
  // Without a usable z in the JSON the value is 2, even for an entity that already has a z-index:
  // a stored 7 becomes 2, and its layer becomes the normal one.
  const std::int32_t z = z_read.value_or(default_z_value);
  // Carries the outcome out of the scope below, so that the insert runs only after the mutable
  // access to the component has ended.
  bool had_z_index = false;
  {
    // Written in place, unrecorded: the geometry stored beside it already marks the entity changed.
    const auto existing = world.get_mut<core::ZIndex>(entity);
    if (existing) {
      had_z_index = true;
      if (existing->value != z || existing->layer != core::ZIndex::normal_layer) {
        existing->value = z;
        existing->layer = core::ZIndex::normal_layer;
      }
    }
  }
  if (!had_z_index) {
    auto inserted = world.insert_component(entity, core::ZIndex{z, core::ZIndex::normal_layer});
    if (!inserted) return std::unexpected(fmt::format("Failed to insert z-index: {}", inserted.error()));
  }
  // A type already present is kept, so an element of another kind can hold connector geometry.
  // keeps_its_geometry is then false for it, and each later read replaces the geometry.
  if (!world.world.has<core::EntityType>(entity)) {
    auto inserted = world.insert_component(entity, core::EntityType{std::string(connector_kind)});
    if (!inserted) return std::unexpected(fmt::format("Failed to insert entity type: {}", inserted.error()));
  }
  return {};
}

// Exact names only; with any other style read_path goes on to "points".
bool is_elbow_style(std::string_view style) { return style == "elbow" || style == "elbowH" || style == "elbowV"; }

// Start, corner and end; elbowV turns at (start x, end y), elbow and elbowH at (end x, start y).
std::vector<Vec2> elbow_points(const json& component, std::string_view style) {
  const Vec2 start{core::json_fields::finite_f32_or(component, "startX", 0),
                   core::json_fields::finite_f32_or(component, "startY", 0)};
  // endY defaults to 100 here, not to 0 as for a plain segment, so the elbow has two legs. With no
  // coordinates given, "elbow" runs (0, 0), (100, 0), (100, 100) and "elbowV" runs (0, 0), (0,
  // 100), (100, 100).
  const Vec2 end{core::json_fields::finite_f32_or(component, "endX", 100),
                 core::json_fields::finite_f32_or(component, "endY", 100)};
  const Vec2 corner = style == "elbowV" ? Vec2{start.x, end.y} : Vec2{end.x, start.y};
  return {start, corner, end};
}

// Objects give ("x", "y"), arrays of two or more their first two elements; anything else is skipped.
std::vector<Vec2> listed_points(const json& list) {
  // The result can be shorter than the list: [[1, 2], 5, {"x": 3}] gives (1, 2) and (3, 0),
  // because the bare 5 is skipped while the object's missing "y" counts as 0.
  std::vector<Vec2> points;
  points.reserve(list.size());
  for (const json& element : list) {
    if (element.is_object()) {
      const json* x = core::json_member(element, "x");
      const json* y = core::json_member(element, "y");
      points.push_back({x ? element_number_or_zero(*x) : 0.0f, y ? element_number_or_zero(*y) : 0.0f});
    } else if (element.is_array() && element.size() >= 2) {
      points.push_back({element_number_or_zero(element[0]), element_number_or_zero(element[1])});
    }
  }
  return points;
}

// Settles the points and the orthogonal flag together. An elbow style wins: "points" is ignored
// and orthogonal is true whatever the JSON says. Otherwise an array under "points" is used even if
// it is empty, so the polyline can end up without points.
void read_path(const json& component, PolylineGeometry& polyline) {
  const std::string_view style = core::json_fields::string_view_or(component, "style");
  if (is_elbow_style(style)) {
    polyline.points = elbow_points(component, style);
    polyline.orthogonal = true;
    return;
  }
  if (const json* list = core::json_member(component, "points"); list != nullptr && list->is_array()) {
    polyline.points = listed_points(*list);
  } else {
    // Reached when "points" is absent or no array: a single segment, by default from (0, 0) to
    // (100, 0), as for a line.
    polyline.points = {{core::json_fields::finite_f32_or(component, "startX", 0),
                        core::json_fields::finite_f32_or(component, "startY", 0)},
                       {core::json_fields::finite_f32_or(component, "endX", 100),
                        core::json_fields::finite_f32_or(component, "endY", 0)}};
  }
  polyline.orthogonal = core::json_fields::is_true(component, "orthogonal");
}

// One entry per point once "handles" lists any; entries it does not give as objects stay empty.
std::optional<std::vector<PolylineHandle>> read_handles(const json& component, std::size_t point_count) {
  const json* list = core::json_member(component, "handles");
  if (list == nullptr || !list->is_array() || list->empty()) return std::nullopt;
  // Sized by the points, not by the list. With 3 points and 1 entry the last two handles stay
  // empty; with 3 points and 5 entries the last two entries are ignored. Entry i belongs to the
  // i-th point that read_path kept.
  std::vector<PolylineHandle> handles(point_count);
  const std::size_t given = std::min(point_count, list->size());
  for (std::size_t i = 0; i < given; ++i) {
    const json& entry = (*list)[i];
    if (!entry.is_object()) continue;
    handles[i].in = read_handle_offset(core::json_member(entry, "in"));
    handles[i].out = read_handle_offset(core::json_member(entry, "out"));
  }
  return handles;
}

// A fill the colour parser refuses is dropped rather than failing the read.
std::optional<utils::Color> read_fill(const json& component) {
  const json* value = core::json_member(component, "fill");
  // Absent and null both mean no fill and never reach the colour parser, whereas for "color" both
  // are handed to it.
  if (value == nullptr || value->is_null()) return std::nullopt;
  auto fill = parse_color_field(value);
  if (!fill) return std::nullopt;
  return *fill;
}

// The clamp comes before the cast because converting a double outside the integer's range is
// undefined: 3e9 becomes 2147483647, and -2.7 truncates to -2. The clamp does not stop NaN, so
// callers must reject it first.
std::int32_t clamp_to_i32(double value) {
  constexpr double least = std::numeric_limits<std::int32_t>::min();
  constexpr double greatest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::clamp(value, least, greatest)));
}

}  // namespace

// Passes the pointer on as it is, null included, so the colour parser decides what an absent
// colour means.
std::expected<utils::Color, std::string> parse_color_field(const json* value) { return utils::parse_color(value); }

// An absent or unknown name gives 0, the index of "solid"; "dotted" gives 2.
std::uint32_t parse_line_pattern(std::optional<std::string_view> name) {
  return number_of_name(line_pattern_names, name);
}

std::uint32_t parse_arrow(std::optional<std::string_view> name) { return number_of_name(arrow_names, name); }

std::uint32_t parse_arrow_style(std::optional<std::string_view> name) {
  return number_of_name(arrow_style_names, name);
}

// "z" counts only when "zIndex" is absent. A "zIndex" that is no number is not replaced by "z":
// {"zIndex": "high", "z": 5} gives nullopt, and finish_connector then uses its default.
std::optional<std::int32_t> read_z_index(const json& component) {
  const json* value = core::json_member(component, "zIndex");
  if (value == nullptr) value = core::json_member(component, "z");
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // Tested before is_number_integer, which is true for unsigned values as well: a value above the
  // signed 64-bit range would not survive being read as int64. As unsigned, 3000000000 is capped
  // at 2147483647.
  if (value->is_number_unsigned()) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(),
                                                             std::numeric_limits<std::int32_t>::max()));
  }
  if (value->is_number_integer()) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value->get<std::int64_t>(),
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  }
  const double number = value->get<double>();
  // Parsed JSON text has no NaN, but a tree built in code may. Infinities go on and clamp to the
  // ends of the range.
  if (std::isnan(number)) return std::nullopt;
  return clamp_to_i32(number);
}

// One of the two keys is enough to make a point; the missing half takes its default. With the line
// starting at (10, 20) and only ctrl1X = 50 given, the first control point is (50, 20).
std::optional<Vec2> read_control_point(const json& component, std::string_view x_key, std::string_view y_key,
                                       float default_x, float default_y) {
  if (core::json_member(component, x_key) == nullptr && core::json_member(component, y_key) == nullptr) {
    return std::nullopt;
  }
  return Vec2{core::json_fields::finite_f32_or(component, x_key, default_x),
              core::json_fields::finite_f32_or(component, y_key, default_y)};
}

// Unlike a listed point, a pair with one bad coordinate is dropped whole, since a handle may be
// absent while a point must keep its place.
std::optional<Vec2> read_handle_offset(const json* value) {
  if (value == nullptr || !value->is_array() || value->size() < 2) return std::nullopt;
  const auto x = core::finite_f32_from_json((*value)[0]);
  const auto y = core::finite_f32_from_json((*value)[1]);
  if (!x || !y) return std::nullopt;
  return Vec2{*x, *y};
}

std::expected<LineGeometry, std::string> parse_line_geometry(const json& component) {
  LineGeometry line;
  line.start = {core::json_fields::finite_f32_or(component, "startX", 0),
                core::json_fields::finite_f32_or(component, "startY", 0)};
  line.end = {core::json_fields::finite_f32_or(component, "endX", 100),
              core::json_fields::finite_f32_or(component, "endY", 0)};
  // Has to follow start and end, which supply the missing halves: the first control point leans on
  // the start, the second on the end.
  line.ctrl1 = read_control_point(component, "ctrl1X", "ctrl1Y", line.start.x, line.start.y);
  line.ctrl2 = read_control_point(component, "ctrl2X", "ctrl2Y", line.end.x, line.end.y);
  auto color = parse_color_field(core::json_member(component, "color"));
  if (!color) return std::unexpected(std::move(color.error()));
  line.color = *color;
  line.thickness = core::json_fields::finite_f32_or(component, "thickness", default_reader_thickness);
  line.pattern = parse_line_pattern(core::json_fields::optional_string_view(component, "pattern"));
  line.arrow = parse_arrow(core::json_fields::optional_string_view(component, "arrow"));
  line.arrow_style = parse_arrow_style(core::json_fields::optional_string_view(component, "arrowStyle"));
  // Derived from pattern and thickness rather than read from the JSON, so both must be set before
  // this line.
  line.pattern_spacing = core::pattern_spacing_for(line.pattern, line.thickness);
  return line;
}

std::expected<PolylineGeometry, std::string> parse_polyline_geometry(const json& component) {
  PolylineGeometry polyline;
  // The only member that can fail a polyline; a refused fill merely leaves it unfilled.
  auto color = parse_color_field(core::json_member(component, "color"));
  if (!color) return std::unexpected(std::move(color.error()));
  polyline.color = *color;
  polyline.thickness = core::json_fields::finite_f32_or(component, "thickness", default_reader_thickness);
  polyline.pattern = parse_line_pattern(core::json_fields::optional_string_view(component, "pattern"));
  // An absent joint compares unequal to the name, so it gives Sharp, as does an unknown one.
  polyline.joint = core::json_fields::optional_string_view(component, "joint") == rounded_joint_name
                       ? core::LineJoint::Rounded
                       : core::LineJoint::Sharp;
  // The narrowing loses nothing: the name tables yield at most 3 for the arrow and 5 for its
  // style.
  polyline.arrow = static_cast<std::uint8_t>(parse_arrow(core::json_fields::optional_string_view(component, "arrow")));
  polyline.arrow_style =
      static_cast<std::uint8_t>(parse_arrow_style(core::json_fields::optional_string_view(component, "arrowStyle")));
  // Must run before read_handles, which needs the final number of points.
  read_path(component, polyline);
  polyline.handles = read_handles(component, polyline.points.size());
  polyline.auto_smooth = core::json_fields::is_true(component, "autoSmooth");
  polyline.closed = core::json_fields::is_true(component, "closed");
  polyline.fill_color = read_fill(component);
  polyline.round_caps = core::json_fields::is_true(component, "roundCaps");
  polyline.dash_spacing = core::pattern_spacing_for(polyline.pattern, polyline.thickness);
  return polyline;
}

std::expected<void, std::string> read_line_geometry(core::WorldContext& world, core::Entity entity,
                                                    const json& component) {
  // Reports success without reading anything, so a new "zIndex" in this JSON is ignored along with
  // the geometry.
  if (keeps_its_geometry(world, entity)) return {};
  // Read in full before anything is removed: a refused colour leaves the entity as it was.
  auto line = parse_line_geometry(component);
  if (!line) return std::unexpected(std::move(line.error()));
  remove_when_present<PolylineGeometry>(world, entity);
  // Taken now because the next statement moves the line into the world.
  const core::Rect box = line_bounds(*line);
  if (auto inserted = world.insert_component(entity, std::move(*line)); !inserted) {
    return std::unexpected(fmt::format("Failed to insert line geometry: {}", inserted.error()));
  }
  // An error from here on is returned with the new geometry already stored; nothing is rolled
  // back.
  if (auto stored = insert_bounds(world, entity, box); !stored) return stored;
  return finish_connector(world, entity, read_z_index(component));
}

std::expected<void, std::string> read_polyline_geometry(core::WorldContext& world, core::Entity entity,
                                                        const json& component) {
  // Comes before the outline test, so a connector that keeps its geometry loses nothing there
  // either.
  if (keeps_its_geometry(world, entity)) return {};
  // An outline another element keeps: that element writes its polyline, not this JSON.
  if (world.world.has<core::LineElementNoSelection>(entity)) {
    // Only a line geometry goes. A polyline already on the entity stays, and no bounds, transform,
    // z-index or type is added.
    remove_when_present<LineGeometry>(world, entity);
    return {};
  }
  auto polyline = parse_polyline_geometry(component);
  if (!polyline) return std::unexpected(std::move(polyline.error()));
  remove_when_present<LineGeometry>(world, entity);
  // Computed before the polyline is moved into the world below.
  const core::Rect box = polyline_bounds(*polyline);
  if (auto inserted = world.insert_component(entity, std::move(*polyline)); !inserted) {
    return std::unexpected(fmt::format("Failed to insert polyline geometry: {}", inserted.error()));
  }
  if (auto stored = insert_bounds(world, entity, box); !stored) return stored;
  return finish_connector(world, entity, read_z_index(component));
}

namespace {

// --- "line.element.geometry" read straight from its text, as parse_line_geometry and the z-index reader
// read its tree ---

using core::json_text::TextValue;
using core::json_text::ValueKind;

// number_or of a value read from the text.
float text_number_or(const std::optional<TextValue>& value, float fallback) {
  if (!value || value->kind != ValueKind::number) return fallback;
  // Finiteness is tested after the narrowing, because a number that is finite as a double need not
  // be finite as an f32.
  const float narrowed = core::text::json_number_to_f32(value->number);
  return std::isfinite(narrowed) ? narrowed : fallback;
}

// read_z_index of a number read from the text: an integer's double clamps and truncates to what its
// integer gives.
std::optional<std::int32_t> text_z_index(const std::optional<TextValue>& z_index, const std::optional<TextValue>& z) {
  // Presence decides, not usability: a "zIndex" that was no number still fills its slot, so "z" is
  // not consulted, just as in read_z_index.
  const std::optional<TextValue>& value = z_index ? z_index : z;
  if (!value || value->kind != ValueKind::number || std::isnan(value->number)) return std::nullopt;
  return clamp_to_i32(value->number);
}

// The members the reader reads, by name.
constexpr std::array<std::string_view, 13> line_text_keys{"startX", "startY", "endX",  "endY",    "ctrl1X",
                                                          "ctrl1Y", "ctrl2X", "ctrl2Y", "color",  "thickness",
                                                          "pattern", "arrow", "arrowStyle"};

// values and strings run parallel to line_text_keys. An empty slot means the member was absent,
// which stays distinct from a member of an unusable kind; control points depend on that
// difference.
struct LineText {
  std::array<std::optional<TextValue>, line_text_keys.size()> values;
  std::array<std::string, line_text_keys.size()> strings;
  std::optional<TextValue> z_index;
  std::optional<TextValue> z;

  // The key must be one of line_text_keys: for any other name the search ends at the table's end,
  // and the index would lie one past the array.
  const std::optional<TextValue>& at(std::string_view key) const {
    return values[static_cast<std::size_t>(std::ranges::find(line_text_keys, key) - line_text_keys.begin())];
  }
  // A string member's text (its value keeps none: the texts are this record's own copies).
  std::optional<std::string_view> text(std::string_view key) const {
    const auto index = static_cast<std::size_t>(std::ranges::find(line_text_keys, key) - line_text_keys.begin());
    if (!values[index] || values[index]->kind != ValueKind::string) return std::nullopt;
    // A view into this record's own string, valid only while the record lives and is not changed.
    return std::string_view(strings[index]);
  }
};

// None for a text that is no well-formed object, that writes a member read here twice, or whose colour
// is neither a string nor absent (the colour parser reads those from the tree).
std::optional<LineText> read_line_text(std::string_view component) {
  LineText line;
  // Returning false from the callback gives up on the text, and the result is then nullopt;
  // returning true goes on to the next member.
  const bool read = core::json_text::for_each_member(component, [&line](const core::json_text::TextMember& member) {
    if (member.key == "zIndex" || member.key == "z") {
      auto& slot = member.key == "z" ? line.z : line.z_index;
      // A repeated member ends this path instead of choosing between its two values. "z" and
      // "zIndex" have separate slots, so giving both is no repetition.
      if (slot) return false;
      // Only a number counts: anything else is kept as no number.
      slot = member.value.kind == ValueKind::number ? member.value : TextValue{};
      return true;
    }
    const auto found = std::ranges::find(line_text_keys, member.key);
    // Members the line does not use are passed over, and repeats among them do not matter.
    if (found == line_text_keys.end()) return true;
    const auto index = static_cast<std::size_t>(found - line_text_keys.begin());
    if (line.values[index]) return false;
    const TextValue& value = member.value;
    if (member.key == "color" && value.kind != ValueKind::string && value.kind != ValueKind::null) return false;
    if (value.kind == ValueKind::string) line.strings[index] = std::string(value.text);
    // The value's own text lives only during this call.
    line.values[index] = TextValue{value.kind, value.flag, value.number, {}};
    return true;
  });
  if (!read) return std::nullopt;
  return line;
}

// The text counterpart of read_control_point. A filled slot counts as present whatever its kind,
// so a lone "ctrl1X": "a" puts the first control point on the line's start.
std::optional<Vec2> text_control_point(const LineText& line, std::string_view x_key, std::string_view y_key,
                                       float default_x, float default_y) {
  if (!line.at(x_key) && !line.at(y_key)) return std::nullopt;
  return Vec2{text_number_or(line.at(x_key), default_x), text_number_or(line.at(y_key), default_y)};
}

// Follows parse_line_geometry member by member. A default or rule changed in one must change in
// the other, or the same JSON would give different lines depending on the path taken.
std::expected<LineGeometry, std::string> line_geometry_of_text(const LineText& text) {
  LineGeometry line;
  line.start = {text_number_or(text.at("startX"), 0), text_number_or(text.at("startY"), 0)};
  line.end = {text_number_or(text.at("endX"), 100), text_number_or(text.at("endY"), 0)};
  line.ctrl1 = text_control_point(text, "ctrl1X", "ctrl1Y", line.start.x, line.start.y);
  line.ctrl2 = text_control_point(text, "ctrl2X", "ctrl2Y", line.end.x, line.end.y);
  // The colour parser reads a value of the tree: a string's (or a null's) is built for it.
  const auto& color_value = text.at("color");
  // Declared out here because parse_color_field receives a pointer to its content. An absent
  // colour leaves it empty and passes a null pointer, which is not the same as passing a JSON
  // null.
  std::optional<json> color_tree;
  if (color_value) {
    // read_line_text lets only strings and nulls through for "color", so whatever is not a string
    // here is null. The kind test also guarantees that text("color") holds a value to dereference.
    color_tree = color_value->kind == ValueKind::string ? json(std::string(*text.text("color"))) : json(nullptr);
  }
  auto color = parse_color_field(color_tree ? &*color_tree : nullptr);
  if (!color) return std::unexpected(std::move(color.error()));
  line.color = *color;
  line.thickness = text_number_or(text.at("thickness"), default_reader_thickness);
  line.pattern = parse_line_pattern(text.text("pattern"));
  line.arrow = parse_arrow(text.text("arrow"));
  line.arrow_style = parse_arrow_style(text.text("arrowStyle"));
  line.pattern_spacing = core::pattern_spacing_for(line.pattern, line.thickness);
  return line;
}

}  // namespace

// The result has two layers. An outer nullopt means the text was not taken and the world is
// untouched; a value inside is the final outcome of the read, success or error.
std::optional<std::expected<void, std::string>> read_line_geometry_text(core::WorldContext& world,
                                                                        core::Entity entity,
                                                                        std::string_view component) {
  const auto text = read_line_text(component);
  if (!text) return std::nullopt;
  // Asked only after the text was accepted, so unsuitable text gives nullopt even for a connector
  // that keeps its geometry.
  if (keeps_its_geometry(world, entity)) return std::expected<void, std::string>{};
  auto line = line_geometry_of_text(*text);
  // The error becomes a value inside the optional: a refused colour is a finished, failed read,
  // not a text left unread. Nothing has been removed from the entity yet.
  if (!line) return std::unexpected(std::move(line.error()));
  remove_when_present<PolylineGeometry>(world, entity);
  // Needed before the insert, which leaves the local line moved from.
  const core::Rect box = line_bounds(*line);
  if (auto inserted = world.insert_component(entity, std::move(*line)); !inserted) {
    return std::unexpected(fmt::format("Failed to insert line geometry: {}", inserted.error()));
  }
  if (auto stored = insert_bounds(world, entity, box); !stored) return stored;
  // Ends in the same step as the tree path, so only the source of the z value differs.
  return finish_connector(world, entity, text_z_index(text->z_index, text->z));
}

}  // namespace quillmere::plugins::line_element
