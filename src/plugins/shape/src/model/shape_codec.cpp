/*
 * Converts between a shape's JSON record and the components of its entity. Reading has two routes,
 * one straight over the raw text and one over a parsed tree; both fill a ShapeRecord before
 * touching the world and meet in install_shape, so a change to one route's defaults belongs in the
 * other too. The text route takes only records whose members it fully knows and gives no value for
 * the others. Writing goes from the components back to a record, and on_shape_command_applied
 * renews the database rings and the label's layout after a command.
 */
#include "quillmere/plugins/shape/model/shape_codec.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "geometry/shape_outline.hpp"
#include "model/shape_kinds.hpp"
#include "model/shape_values.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/core/components/component_writes.hpp"
#include "quillmere/core/json/text_members.hpp"
#include "quillmere/plugins/shape/geometry/shape_text_area.hpp"
#include "quillmere/plugins/shape/system/db_top_rings.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::Entity;
using core::Fill;
using core::Geometry;
using core::PolylineGeometry;
using core::json_member;
using core::text::TextAlign;
using core::text::TextBoxContent;
using core::text::VerticalAlign;
using nlohmann::json;

constexpr std::int32_t default_z = 1;
constexpr float default_stroke_width = 2.0f;
constexpr float default_label_font_size = 24.0f;
constexpr float default_label_padding = 0.0f;
constexpr float layout_mode_tolerance = 0.01f;
// The DbStrokeStyle pattern of a database shape without a stroke.
constexpr std::uint32_t db_no_stroke = 3;

// The style number is stored unchanged as the polyline's pattern and is passed to shape_outline,
// so the stroke_ constants have to agree with the PolylineGeometry patterns.
struct StrokeSpec {
  utils::Color color;
  float width = default_stroke_width;
  std::uint32_t style = stroke_solid;
};

// Everything a record asks for, read before the world is touched.
struct ShapeRecord {
  Geometry geometry;
  std::optional<Fill> fill;
  std::optional<StrokeSpec> stroke;
  // Used only when the entity has no Transform yet; install_shape leaves an existing one as it is.
  core::Transform placement;
  std::int32_t z = default_z;
};

// The camel-case key when present (its default when it is no number), else the snake-case one.
float camel_or_snake(const json& record, std::string_view camel, std::string_view snake, float fallback) {
  // A camel-case key of the wrong type hides the snake-case one: "cornerRadius": "x" beside
  // "corner_radius": 5 gives the fallback, not 5.
  if (const json* value = json_member(record, camel)) return number_or(value, fallback);
  return core::json_fields::finite_f32_or(record, snake, fallback);
}

// Null for a missing array, a value that is no array, or an index past the end, so callers can
// hand the result to number_or and get their default. The pointer refers into the array and lives
// no longer than it.
const json* array_element(const json* array, std::size_t index) {
  return array != nullptr && array->is_array() && index < array->size() ? &(*array)[index] : nullptr;
}

// A missing "shape", or one that is no string, means a rectangle; a string that names no kind is
// the one error here. text_geometry repeats these rules for the text route, so both have to change
// together.
std::expected<Geometry, std::string> read_geometry(const json& record) {
  const json* name = json_member(record, "shape");
  const std::string_view kind_name =
      name != nullptr && name->is_string() ? std::string_view(name->get_ref<const std::string&>()) : "rect";
  const auto kind = shape_kind_from_name(kind_name);
  if (!kind) return std::unexpected(fmt::format("Unknown shape type: {}", kind_name));
  const ShapeKindDefaults defaults = shape_kind_defaults(*kind);
  switch (*kind) {
    // Circles and ellipses store radii and the other kinds full width and height. The outline and
    // text area code relies on that difference.
    case Geometry::circle:
      return Geometry{*kind, {core::json_fields::finite_f32_or(record, "radius", defaults.first), 0, 0}};
    case Geometry::ellipse:
      return Geometry{*kind,
                      {core::json_fields::finite_f32_or(record, "rx", defaults.first),
                       core::json_fields::finite_f32_or(record, "ry", defaults.second), 0}};
    case Geometry::rounded_rect: {
      const ShapeSize size = read_shape_size(record, defaults.first, defaults.second);
      return Geometry{*kind, {size.width, size.height, camel_or_snake(record, "cornerRadius", "corner_radius", 10)}};
    }
    case Geometry::document: {
      const ShapeSize size = read_shape_size(record, defaults.first, defaults.second);
      // The default fold follows the size just read: 200 by 100 gives 0.2 * 100 = 20.
      const float fold = camel_or_snake(record, "foldSize", "fold_size", 0.2f * std::min(size.width, size.height));
      return Geometry{*kind, {size.width, size.height, fold}};
    }
    default: {
      const ShapeSize size = read_shape_size(record, defaults.first, defaults.second);
      return Geometry{*kind, {size.width, size.height, 0}};
    }
  }
}

std::expected<Fill, std::string> solid_fill(const json* value) {
  auto color = read_shape_color(value);
  if (!color) return std::unexpected(std::move(color.error()));
  return Fill::solid_color(*color);
}

// A non-negative integer percentage, capped at 100, as a 0..1 alpha; anything else is fully opaque.
float gradient_alpha(const json* opacity) {
  if (opacity == nullptr) return 1.0f;
  const auto percent = core::json_non_negative_integer(*opacity);
  if (!percent) return 1.0f;
  // 40 gives 0.4, and 250 is cut to 100 and gives 1.
  return static_cast<float>(std::min<std::uint64_t>(*percent, 100)) / 100.0f;
}

std::expected<Fill, std::string> gradient_fill(const json& object, std::uint8_t kind) {
  auto start = read_shape_color(json_member(object, "colorStart"));
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = read_shape_color(json_member(object, "colorEnd"));
  if (!end) return std::unexpected(std::move(end.error()));
  Fill fill;
  // The start colour's own alpha is dropped in favour of "opacity", so a half transparent
  // colorStart without that member becomes opaque. The end colour keeps its alpha.
  fill.start = utils::Color{start->r, start->g, start->b, gradient_alpha(json_member(object, "opacity"))};
  fill.end = *end;
  fill.angle = core::json_fields::finite_f32_or(object, "angle", 0.0f);
  fill.gradient_kind = kind;
  return fill;
}

// A "fill" member decides alone, even when it is null; "fillColor" is looked at only without it.
// An object whose type is a string other than "linear" or "radial" is a solid fill of its
// colorStart.
std::expected<std::optional<Fill>, std::string> read_fill(const json& record) {
  if (const json* fill = json_member(record, "fill")) {
    if (is_null_or_none(*fill)) return std::nullopt;
    const json* type = fill->is_object() ? json_member(*fill, "type") : nullptr;
    // Only a starting value, as each branch below assigns its own result.
    std::expected<Fill, std::string> read = std::unexpected(std::string{});
    if (type != nullptr && type->is_string()) {
      const auto& name = type->get_ref<const std::string&>();
      if (name == "linear") {
        read = gradient_fill(*fill, Fill::linear_gradient);
      } else if (name == "radial") {
        read = gradient_fill(*fill, Fill::radial_gradient);
      } else {
        read = solid_fill(json_member(*fill, "colorStart"));
      }
    } else {
      read = solid_fill(fill);
    }
    if (!read) return std::unexpected(std::move(read.error()));
    return *read;
  }
  const json* fill_color = json_member(record, "fillColor");
  if (fill_color == nullptr || is_null_or_none(*fill_color)) return std::nullopt;
  auto read = solid_fill(fill_color);
  if (!read) return std::unexpected(std::move(read.error()));
  return *read;
}

// A negative width has no outline to draw and would grow the label's area past the shape: it is held at 0,
// as the property panel holds it.
std::expected<std::optional<StrokeSpec>, std::string> stroke_of(const json* color, float width, const json* style) {
  auto parsed = read_shape_color(color);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return StrokeSpec{*parsed, std::max(width, 0.0f), parse_stroke_style(style)};
}

// Three forms are accepted: a "stroke" object with colour, width and style, a plain "stroke" value
// taken as the colour at the default width, and the separate strokeColor, strokeWidth and
// strokeStyle members. A "stroke" member, null included, hides the separate ones.
std::expected<std::optional<StrokeSpec>, std::string> read_stroke(const json& record) {
  if (const json* stroke = json_member(record, "stroke")) {
    if (is_null_or_none(*stroke)) return std::nullopt;
    if (stroke->is_object()) {
      return stroke_of(json_member(*stroke, "color"),
                       core::json_fields::finite_f32_or(*stroke, "width", default_stroke_width),
                       json_member(*stroke, "style"));
    }
    return stroke_of(stroke, default_stroke_width, nullptr);
  }
  const json* color = json_member(record, "strokeColor");
  const json* width = json_member(record, "strokeWidth");
  // Either of the two asks for a stroke, so strokeWidth alone still reaches stroke_of, with a null
  // colour. A strokeStyle alone does not.
  if (color == nullptr && width == nullptr) return std::nullopt;
  return stroke_of(color, number_or(width, default_stroke_width), json_member(record, "strokeStyle"));
}

core::Transform read_placement(const json& record) {
  core::Transform placement;
  // Once "position" is an array, "x" and "y" are ignored, even for an entry it lacks: [5] gives
  // (5, 0).
  if (const json* position = json_member(record, "position"); position != nullptr && position->is_array()) {
    placement.position = {number_or(array_element(position, 0), 0), number_or(array_element(position, 1), 0)};
  } else {
    placement.position = {core::json_fields::finite_f32_or(record, "x", 0),
                          core::json_fields::finite_f32_or(record, "y", 0)};
  }
  placement.rotation = core::json_fields::finite_f32_or(record, "rotation", 0);
  const json* scale = json_member(record, "scale");
  // Each axis falls back to 1 by itself, so [2] gives (2, 1), and a scale that is no array gives
  // (1, 1).
  placement.scale = {number_or(array_element(scale, 0), 1), number_or(array_element(scale, 1), 1)};
  return placement;
}

// "zIndex" when present, else "z": truncated toward zero and saturated to 32 bits; NaN gives 0, and a key
// that is no number gives 1.
std::int32_t read_z(const json& record) {
  const json* z = json_member(record, "zIndex");
  if (z == nullptr) z = json_member(record, "z");
  if (z == nullptr || !z->is_number()) return default_z;
  const double value = z->get<double>();
  if (std::isnan(value)) return 0;
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  // Clamped while still a double, because converting an out-of-range value to an integer is
  // undefined. Both limits are exact as doubles. -2.7 gives -2, and 3000000000 gives 2147483647.
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), lowest, highest));
}

// Stops at the first part that fails. Only geometry, fill and stroke can fail; placement and z
// fall back to defaults. As no world is passed in, a bad record cannot leave a half-built shape
// behind.
std::expected<ShapeRecord, std::string> read_record(const json& record) {
  ShapeRecord shape;
  auto geometry = read_geometry(record);
  if (!geometry) return std::unexpected(std::move(geometry.error()));
  shape.geometry = *geometry;
  auto fill = read_fill(record);
  if (!fill) return std::unexpected(std::move(fill.error()));
  shape.fill = *fill;
  auto stroke = read_stroke(record);
  if (!stroke) return std::unexpected(std::move(stroke.error()));
  shape.stroke = *stroke;
  shape.placement = read_placement(record);
  shape.z = read_z(record);
  return shape;
}

// Adds the component and turns a refusal into an error that names `what`. The value is taken by
// copy, so a caller that still needs its own passes it without moving.
template <typename T>
core::ComponentResult insert(core::WorldContext& world, Entity entity, T value, std::string_view what) {
  if (auto inserted = world.insert_component(entity, std::move(value)); !inserted) {
    return core::insert_failure(what, inserted.error());
  }
  return {};
}

// Keeps a component the entity already has. A failed insertion is ignored here, unlike in insert,
// so this suits only components the shape can do without.
template <typename T>
void insert_when_missing(core::WorldContext& world, Entity entity, T value) {
  if (!world.world.has<T>(entity)) (void)world.insert_component(entity, std::move(value));
}

// Derives the stroke's path for the shape's current scale. A document has no outline, so its
// points stay empty, but colour, width and pattern are stored all the same and shape_to_json can
// write the stroke back.
PolylineGeometry outline_polyline(const Geometry& geometry, const StrokeSpec& stroke, core::Vec2 scale) {
  ShapeOutline outline = shape_outline(geometry, stroke.width, stroke.style, scale.x, scale.y);
  PolylineGeometry polyline;
  polyline.points = std::move(outline.points);
  polyline.handles = std::move(outline.handles);
  polyline.joint = outline.joint;
  polyline.color = stroke.color;
  polyline.pattern = stroke.style;
  polyline.thickness = stroke.width;
  polyline.dash_spacing = core::pattern_spacing_for(stroke.style, stroke.width);
  polyline.closed = true;
  polyline.generated_outline = true;
  return polyline;
}

// The database pattern: a wavy stroke is drawn solid on the cylinder.
core::DbStrokeStyle db_stroke_style(const StrokeSpec& stroke) {
  switch (stroke.style) {
    case stroke_dashed:
      // The second value grows with the stroke: at width 2 it is 24 for dashed and 6 for dotted.
      return {core::DbStrokeStyle::dashed, 12 * stroke.width};
    case stroke_dotted:
      return {core::DbStrokeStyle::dotted, 3 * stroke.width};
    default:
      return {core::DbStrokeStyle::solid, 0.0f};
  }
}

core::ComponentResult insert_stroke(core::WorldContext& world, Entity entity, const ShapeRecord& record) {
  // The caller must have checked that the record has a stroke.
  const StrokeSpec& stroke = *record.stroke;
  core::Vec2 scale = record.placement.scale;
  // The entity's own scale goes before the record's, because install_shape keeps an existing
  // Transform and the inset of a dashed or dotted stroke depends on the scale really in use.
  if (auto transform = world.get<core::Transform>(entity)) scale = transform->scale;
  PolylineGeometry polyline = outline_polyline(record.geometry, stroke, scale);
  // Inserted as a copy, since the rings below are built from the same polyline.
  if (auto done = insert(world, entity, polyline, "stroke"); !done) return done;
  if (auto done = insert(world, entity, core::LocalZ{1}, "local z"); !done) return done;
  if (auto done = insert(world, entity, core::LineElementNoSelection{}, "line-element no-selection marker"); !done) {
    return done;
  }
  sync_db_top_rings(world, entity, record.geometry, &polyline, scale.x, scale.y);
  // Only a database shape carries a DbStrokeStyle besides its polyline.
  if (record.geometry.kind != Geometry::db) return {};
  return insert(world, entity, db_stroke_style(stroke), "db stroke style");
}

TextAlign read_alignment(const json& record) {
  const json* value = json_member(record, "alignment");
  if (value != nullptr && value->is_string()) {
    if (*value == "left") return TextAlign::Left;
    if (*value == "right") return TextAlign::Right;
  }
  return TextAlign::Center;
}

VerticalAlign read_vertical_align(const json& record) {
  const json* value = json_member(record, "verticalAlign");
  if (value != nullptr && value->is_string()) {
    // "middle", which vertical_align_name writes, needs no test of its own: it ends at Center like
    // other unknown words.
    if (*value == "top") return VerticalAlign::Top;
    if (*value == "bottom") return VerticalAlign::Bottom;
  }
  return VerticalAlign::Center;
}

core::text::Color read_label_color(const json& record) {
  const json* value = json_member(record, "textColor");
  if (value == nullptr || !value->is_string()) return core::text::default_text_color;
  // An unreadable text colour falls back to the default instead of failing the record, as a bad
  // fill or stroke colour would.
  return parse_label_color(value->get_ref<const std::string&>()).value_or(core::text::default_text_color);
}

core::text::Blocks read_blocks(const json& record) {
  // An array of blocks wins over "text", even when it is empty.
  if (const json* blocks = json_member(record, "blocks"); blocks != nullptr && blocks->is_array()) {
    return core::text::blocks_from_json(*blocks);
  }
  const json* text = json_member(record, "text");
  return core::text::blocks_from_plain_text(text != nullptr && text->is_string() ? text->get_ref<const std::string&>()
                                                                                 : std::string_view{});
}

// What a label takes from its record, read only when the shape shows a label.
struct LabelFields {
  bool bounds_mode = false;
  float font_size = default_label_font_size;
  core::text::Color color = core::text::default_text_color;
  core::text::Blocks blocks;
  float padding = default_label_padding;
  TextAlign alignment = TextAlign::Center;
  VerticalAlign vertical_align = VerticalAlign::Center;
};

// Nothing here can fail, since each field has a default. insert_default_label depends on that when
// it passes an empty object.
LabelFields read_label_fields(const json& record) {
  LabelFields fields;
  const json* mode = json_member(record, "textLayoutMode");
  fields.bounds_mode = mode != nullptr && mode->is_string() && *mode == "bounds";
  fields.font_size = core::json_fields::finite_f32_or(record, "fontSize", default_label_font_size);
  fields.color = read_label_color(record);
  fields.blocks = read_blocks(record);
  fields.padding = core::json_fields::finite_f32_or(record, "padding", default_label_padding);
  fields.alignment = read_alignment(record);
  fields.vertical_align = read_vertical_align(record);
  return fields;
}

TextBoxContent label_text_box(LabelFields fields, const ShapeRecord& shape) {
  // Bounds mode takes the stroke's width off the area. label_in_bounds_mode repeats this
  // calculation when the shape is written, so the two have to match.
  const TextArea area = fields.bounds_mode
                            ? bounds_text_area(shape.geometry, shape.stroke ? shape.stroke->width : 0.0f)
                            : shape_text_area(shape.geometry);
  TextBoxContent content = TextBoxContent(area.width).with_font_id(core::text::default_font_id);
  content.height = area.height;
  content.font_size = content.effective_font_size = fields.font_size;
  // Marks the layout as still to be done; only the box and its content are set here.
  content.layout_dirty = true;
  content.color = fields.color;
  content.blocks = std::move(fields.blocks);
  content.origin = {area.offset.x, area.offset.y};
  content.padding = fields.padding;
  content.resize_mode = core::text::ResizeMode::FixedFont;
  content.centered = true;
  content.overflow_clip = true;
  content.alignment = fields.alignment;
  content.vertical_align = fields.vertical_align;
  return content;
}

// `label`: the record's label fields, read when the shape shows a label.
template <typename LabelOf>
core::ComponentResult insert_label(core::WorldContext& world, Entity entity, LabelOf label, const ShapeRecord& shape) {
  // This is where label() runs, so the text members are not read at all for a shape that shows no
  // label.
  if (auto done = insert(world, entity, label_text_box(label(), shape), "text content"); !done) return done;
  // Links already on the entity are kept, whereas the content above is inserted anew.
  if (world.world.has<core::text::TextBoxLinks>(entity)) return {};
  return insert(world, entity, core::text::TextBoxLinks{}, "textbox links");
}

// Puts the record's components on the entity and returns at the first failure; what was inserted
// before it stays. The Transform comes ahead of the stroke because insert_stroke reads its scale.
// `label` is a callable that gives the LabelFields, which lets both reading routes share this
// code.
template <typename LabelOf>
core::ComponentResult install_shape(core::WorldContext& world, Entity entity, LabelOf label,
                                    const ShapeRecord& record) {
  // An entity that already has a Transform keeps its position, rotation and scale, and the
  // record's placement is ignored.
  if (!world.world.has<core::Transform>(entity)) {
    core::Transform transform = record.placement;
    transform.extra = 0.0f;
    if (auto done = insert(world, entity, transform, "transform"); !done) return done;
  }
  insert_when_missing(world, entity, core::ElementMarker{});
  insert_when_missing(world, entity, core::EntityType{"shape"});
  insert_when_missing(world, entity, core::Connectable{});
  if (auto done = insert(world, entity, record.geometry, "geometry"); !done) return done;
  (void)world.insert_component(entity, core::ClipChildren{});
  // Without a fill nothing is inserted, and a Fill already on the entity is not removed here.
  if (record.fill) {
    if (auto done = insert(world, entity, *record.fill, "fill"); !done) return done;
  }
  if (record.stroke) {
    if (auto done = insert_stroke(world, entity, record); !done) return done;
  } else if (record.geometry.kind == Geometry::db) {
    despawn_db_top_rings(world, entity);
    if (auto done = insert(world, entity, core::DbStrokeStyle{db_no_stroke, 0.0f}, "db stroke style");
        !done) {
      return done;
    }
  }
  // The bounds lie around the origin and come from the geometry alone, without scale or stroke
  // width: an extent of 100 by 60 gives (-50, -30) to (50, 30).
  const core::Vec2 extent = core::geometry_extent(record.geometry);
  const core::BoundingBox bounds{{-extent.x / 2, -extent.y / 2}, {extent.x / 2, extent.y / 2}};
  if (auto done = insert(world, entity, bounds, "bounds"); !done) return done;
  if (auto done = core::place_z_index(world, entity, record.z); !done) return done;
  // Has to come before insert_label, so that a shape with its text disabled gets neither content
  // nor links.
  if (world.world.has<core::DisableShapeText>(entity)) return {};
  return insert_label(world, entity, label, record);
}

// --- A record read straight from its text ---

// The members of the common record of a board snapshot, as its text gives them: each key known, once, and of
// the JSON type that record writes. A text with anything else is left to the tree (see read_text_record).
struct TextRecord {
  std::string kind_name = "rect";
  std::optional<double> position[2];
  bool has_size = false;
  std::optional<double> size[2];
  std::optional<double> radius, rx, ry, corner_radius, fold_size, rotation, z_index, font_size, padding;
  std::optional<json> fill;  // the member's string, as the colour readers take it
  // Set for any "stroke" member that is met. If `stroke` is empty while this is true, the member
  // was an object and its parts are in the fields below.
  bool has_stroke = false;
  std::optional<json> stroke;  // a string stroke ("none" or a colour)
  std::optional<json> stroke_color, stroke_style;
  std::optional<double> stroke_width;
  std::optional<std::string> text, text_color, alignment, vertical_align, text_layout_mode;
};

using core::json_text::TextMember;
using core::json_text::TextValue;
using core::json_text::ValueKind;

// The f32 number_or gives a member of the tree: narrowed, the fallback when absent or not finite.
float f32_or(const std::optional<double>& value, float fallback) {
  if (!value) return fallback;
  // The finite test follows the narrowing, because a double can be finite and still lie outside
  // the f32 range.
  const float narrowed = utils::narrow_to_f32(*value);
  return std::isfinite(narrowed) ? narrowed : fallback;
}

// Like the readers after it, answers false for a value of another type. That ends the walk over
// the members and leaves the whole record to the tree, whose rules for odd types then apply.
bool read_number(const TextValue& value, std::optional<double>& out) {
  if (value.kind != ValueKind::number) return false;
  out = value.number;
  return true;
}

bool read_text(const TextValue& value, std::optional<std::string>& out) {
  if (value.kind != ValueKind::string) return false;
  out = std::string(value.text);
  return true;
}

// Keeps the string as a JSON value so that solid_fill and stroke_of can serve both routes.
bool read_text_json(const TextValue& value, std::optional<json>& out) {
  if (value.kind != ValueKind::string) return false;
  out = json(value.text);
  return true;
}

// An array of exactly two numbers.
bool read_pair(const TextValue& value, std::optional<double> (&out)[2]) {
  if (value.kind != ValueKind::array) return false;
  std::size_t count = 0;
  const bool read = core::json_text::for_each_element(value.text, [&](const TextValue& element) {
    // Stops at a third element, before it could be written past the end of `out`. Arrays that are
    // too short are caught by the count below.
    if (element.kind != ValueKind::number || count == 2) return false;
    out[count++] = element.number;
    return true;
  });
  return read && count == 2;
}

bool read_stroke_object(const TextValue& value, TextRecord& record) {
  unsigned seen = 0;
  return core::json_text::for_each_member(value.text, [&](const TextMember& member) {
    // exchange sets the bit and returns the earlier set, so the first "width" sees 0 & 2 and
    // passes, while a second one sees 2 & 2 and stops the reading.
    const auto once = [&](unsigned bit) { return !(std::exchange(seen, seen | bit) & bit); };
    if (member.key == "color") return once(1) && read_text_json(member.value, record.stroke_color);
    if (member.key == "width") return once(2) && read_number(member.value, record.stroke_width);
    if (member.key == "style") return once(4) && read_text_json(member.value, record.stroke_style);
    return false;
  });
}

// The record's keys the direct reading knows, each with its place in the bit set of keys met.
constexpr std::array<std::string_view, 20> text_record_keys{
    "type",     "shape", "position", "size",      "radius",    "rx",            "ry",
    "cornerRadius", "foldSize", "rotation", "zIndex", "fontSize", "padding", "fill",
    "stroke",   "text",  "textColor", "alignment", "verticalAlign", "textLayoutMode"};

// One member of the record; false for one the direct reading leaves to the tree.
bool read_text_member(std::size_t key, const TextValue& value, TextRecord& record) {
  // The case numbers are positions in text_record_keys. Inserting or moving a key there means
  // renumbering here, or a value lands in the wrong field.
  switch (key) {
    // Only the type of the value is checked; the string itself is not kept.
    case 0: return value.kind == ValueKind::string;
    case 1:
      if (value.kind != ValueKind::string) return false;
      record.kind_name = std::string(value.text);
      return true;
    case 2: return read_pair(value, record.position);
    // Assigns and returns the same result: has_size becomes true only for a full pair of numbers.
    case 3: return record.has_size = read_pair(value, record.size);
    case 4: return read_number(value, record.radius);
    case 5: return read_number(value, record.rx);
    case 6: return read_number(value, record.ry);
    case 7: return read_number(value, record.corner_radius);
    case 8: return read_number(value, record.fold_size);
    case 9: return read_number(value, record.rotation);
    case 10: return read_number(value, record.z_index);
    case 11: return read_number(value, record.font_size);
    case 12: return read_number(value, record.padding);
    case 13: return read_text_json(value, record.fill);
    case 14:
      // Set before the value's type is looked at, for text_shape_record to tell a stroke object
      // without a colour from no stroke at all. A null stroke fails the string test below and goes
      // to the tree.
      record.has_stroke = true;
      if (value.kind == ValueKind::object) return read_stroke_object(value, record);
      return read_text_json(value, record.stroke);
    case 15: return read_text(value, record.text);
    case 16: return read_text(value, record.text_color);
    case 17: return read_text(value, record.alignment);
    case 18: return read_text(value, record.vertical_align);
    case 19: return read_text(value, record.text_layout_mode);
    default: return false;
  }
}

// The record's members, or none when the text has a member the direct reading leaves to the tree, or one
// written twice (where the tree keeps the later).
std::optional<TextRecord> read_text_record(std::string_view text) {
  TextRecord record;
  std::uint32_t met = 0;
  const bool read = core::json_text::for_each_member(text, [&](const TextMember& member) {
    const auto found = std::ranges::find(text_record_keys, member.key);
    // Keys outside the table, such as "scale", "blocks" or "fillColor", end the direct reading.
    if (found == text_record_keys.end()) return false;
    const auto key = static_cast<std::size_t>(found - text_record_keys.begin());
    // The table's 20 keys fit the 32 bits; a table of more than 32 would need a wider set.
    const std::uint32_t bit = std::uint32_t{1} << key;
    if ((met & bit) != 0) return false;
    met |= bit;
    return read_text_member(key, member.value, record);
  });
  // A record filled halfway is dropped here, so callers see either the complete members or none.
  if (!read) return std::nullopt;
  return record;
}

// read_geometry of the same record.
std::optional<Geometry> text_geometry(const TextRecord& record) {
  const auto kind = shape_kind_from_name(record.kind_name);
  // No message is made here: the tree's reading meets the same unknown name and reports it.
  if (!kind) return std::nullopt;
  const ShapeKindDefaults defaults = shape_kind_defaults(*kind);
  const ShapeSize size = record.has_size ? ShapeSize{f32_or(record.size[0], defaults.first), f32_or(record.size[1], defaults.second)}
                                         : ShapeSize{defaults.first, defaults.second};
  switch (*kind) {
    case Geometry::circle:
      return Geometry{*kind, {f32_or(record.radius, defaults.first), 0, 0}};
    case Geometry::ellipse:
      return Geometry{*kind, {f32_or(record.rx, defaults.first), f32_or(record.ry, defaults.second), 0}};
    case Geometry::rounded_rect:
      return Geometry{*kind, {size.width, size.height, f32_or(record.corner_radius, 10)}};
    case Geometry::document:
      // The same fallback as in read_geometry, from the size after its own defaults.
      return Geometry{*kind, {size.width, size.height, f32_or(record.fold_size, 0.2f * std::min(size.width, size.height))}};
    default:
      return Geometry{*kind, {size.width, size.height, 0}};
  }
}

// read_record of the same record; none where the tree's reading fails, for its message.
std::optional<ShapeRecord> text_shape_record(const TextRecord& record) {
  ShapeRecord shape;
  const auto geometry = text_geometry(record);
  if (!geometry) return std::nullopt;
  shape.geometry = *geometry;
  if (record.fill && !is_null_or_none(*record.fill)) {
    auto fill = solid_fill(&*record.fill);
    if (!fill) return std::nullopt;
    shape.fill = *fill;
  }
  // Skips the stroke when the member is absent or says none. A string is then a colour at the
  // default width, and otherwise the parts of the object are used: {"width": 4} calls stroke_of
  // with a null colour, 4 and a null style.
  if (record.has_stroke && !(record.stroke && is_null_or_none(*record.stroke))) {
    auto stroke = record.stroke ? stroke_of(&*record.stroke, default_stroke_width, nullptr)
                                : stroke_of(record.stroke_color ? &*record.stroke_color : nullptr,
                                            f32_or(record.stroke_width, default_stroke_width),
                                            record.stroke_style ? &*record.stroke_style : nullptr);
    if (!stroke) return std::nullopt;
    shape.stroke = *stroke;
  }
  shape.placement.position = {f32_or(record.position[0], 0), f32_or(record.position[1], 0)};
  shape.placement.rotation = f32_or(record.rotation, 0);
  // "scale" is not among the keys of the direct reading, so a record that gets this far has none.
  shape.placement.scale = {1, 1};
  if (record.z_index) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // The same truncation and clamping as in read_z. Its NaN case is left out, as JSON has no
    // notation for NaN.
    shape.z = static_cast<std::int32_t>(std::clamp(std::trunc(*record.z_index), lowest, highest));
  }
  return shape;
}

// read_label_fields of the same record.
LabelFields text_label_fields(TextRecord& record) {
  LabelFields fields;
  // Comparing an empty optional with a string gives false, so an absent member means the shape's
  // own text area. The alignment tests below work the same way and leave the centred defaults.
  fields.bounds_mode = record.text_layout_mode == "bounds";
  fields.font_size = f32_or(record.font_size, default_label_font_size);
  if (record.text_color) {
    fields.color = parse_label_color(*record.text_color).value_or(core::text::default_text_color);
  }
  // Only plain text can occur, because a record with "blocks" has already gone to the tree.
  fields.blocks = core::text::blocks_from_plain_text(record.text ? std::string_view(*record.text) : std::string_view{});
  fields.padding = f32_or(record.padding, default_label_padding);
  if (record.alignment == "left") fields.alignment = TextAlign::Left;
  if (record.alignment == "right") fields.alignment = TextAlign::Right;
  if (record.vertical_align == "top") fields.vertical_align = VerticalAlign::Top;
  if (record.vertical_align == "bottom") fields.vertical_align = VerticalAlign::Bottom;
  return fields;
}

// Checks first, so a component the shape never had is passed over, and the result of the removal
// is ignored.
template <typename T>
void remove_when_present(core::WorldContext& world, Entity entity) {
  if (world.world.has<T>(entity)) (void)world.remove_component<T>(entity);
}

// Null stands for no fill, a string for a solid colour and an object for a gradient, the forms
// read_fill takes.
json fill_to_json(const Fill* fill) {
  if (fill == nullptr) return nullptr;
  if (!fill->is_gradient()) return format_hex_rgba(fill->start);
  json gradient = json::object();
  gradient["type"] = fill->gradient_kind == Fill::radial_gradient ? "radial" : "linear";
  gradient["colorStart"] = format_hex_rgba(fill->start);
  gradient["colorEnd"] = format_hex_rgba(fill->end);
  gradient["angle"] = core::f32_to_json(fill->angle);
  // gradient_fill takes the start alpha from this member and not from colorStart, so it has to be
  // written for the transparency to survive.
  gradient["opacity"] = opacity_percent(fill->start.a);
  return gradient;
}

std::string_view alignment_name(TextAlign alignment) {
  switch (alignment) {
    case TextAlign::Left:
      return "left";
    case TextAlign::Right:
      return "right";
    default:
      return "center";
  }
}

std::string_view vertical_align_name(VerticalAlign alignment) {
  switch (alignment) {
    case VerticalAlign::Top:
      return "top";
    case VerticalAlign::Bottom:
      return "bottom";
    default:
      // "center" would read back the same way, but only this word is written.
      return "middle";
  }
}

// The label fills the bounds text area (with the outline's width as inset) within a hundredth.
bool label_in_bounds_mode(const TextBoxContent& content, const Geometry& geometry, const PolylineGeometry* outline) {
  const float inset = outline != nullptr ? std::max(outline->thickness, 0.0f) : 0.0f;
  // Where both modes give the same area, they cannot be told apart: a rounded rectangle without an
  // outline has its full size in either, so its label counts as being in bounds mode.
  const TextArea area = bounds_text_area(geometry, inset);
  // Without a fixed height there is nothing to compare with the area, so the label is not in
  // bounds mode.
  if (!content.height) return false;
  const float offset_distance = std::hypot(content.origin.x - area.offset.x, content.origin.y - area.offset.y);
  return std::abs(content.width - area.width) <= layout_mode_tolerance &&
         std::abs(*content.height - area.height) <= layout_mode_tolerance && offset_distance <= layout_mode_tolerance;
}

// Writes the members read_geometry expects for the kind: radii for circles and ellipses, otherwise
// a size, with the third value only for the two kinds that use it.
void write_geometry(json& record, const Geometry& geometry) {
  record["shape"] = shape_kind_name(geometry.kind);
  const auto& v = geometry.values;
  switch (geometry.kind) {
    case Geometry::circle:
      record["radius"] = core::f32_to_json(v[0]);
      return;
    case Geometry::ellipse:
      record["rx"] = core::f32_to_json(v[0]);
      record["ry"] = core::f32_to_json(v[1]);
      return;
    default:
      break;
  }
  record["size"] = json::array({core::f32_to_json(v[0]), core::f32_to_json(v[1])});
  if (geometry.kind == Geometry::rounded_rect) record["cornerRadius"] = core::f32_to_json(v[2]);
  if (geometry.kind == Geometry::document) record["foldSize"] = core::f32_to_json(v[2]);
}

void write_label(json& record, const TextBoxContent& content, const Geometry& geometry,
                 const PolylineGeometry* outline) {
  record["fontSize"] = core::f32_to_json(content.font_size);
  record["padding"] = core::f32_to_json(content.padding);
  record["textColor"] = core::text::color_to_hex(content.color);
  record["alignment"] = alignment_name(content.alignment);
  record["verticalAlign"] = vertical_align_name(content.vertical_align);
  // Even text that came in as a plain "text" member goes out as blocks. Such a record is later
  // read through the tree, because "blocks" is not a key of the direct reading.
  if (!content.blocks.empty()) {
    json blocks = core::text::blocks_to_json(content.blocks);
    if (blocks.is_array() && !blocks.empty()) record["blocks"] = std::move(blocks);
  }
  // Written only for bounds mode, since a missing member reads as the other mode.
  if (label_in_bounds_mode(content, geometry, outline)) record["textLayoutMode"] = "bounds";
}

// Uses the object form with the three members read_stroke_object knows, so a written stroke does
// not keep a record from the direct reading.
json stroke_to_json(const PolylineGeometry& outline) {
  json stroke = json::object();
  stroke["color"] = format_hex_rgba(outline.color);
  stroke["width"] = core::f32_to_json(outline.thickness);
  stroke["style"] = stroke_style_name(outline.pattern);
  return stroke;
}

}  // namespace

// Names the component types install_shape puts on an entity, apart from DbStrokeStyle, which only
// database shapes get. A component added there belongs here as well if most shapes will carry it.
void reserve_shape_storage(core::WorldContext& world, std::size_t count) {
  world.reserve_components<core::Transform>(count);
  world.reserve_components<core::ElementMarker>(count);
  world.reserve_components<core::EntityType>(count);
  world.reserve_components<core::Connectable>(count);
  world.reserve_components<Geometry>(count);
  world.reserve_components<core::ClipChildren>(count);
  world.reserve_components<Fill>(count);
  world.reserve_components<PolylineGeometry>(count);
  world.reserve_components<core::LocalZ>(count);
  world.reserve_components<core::LineElementNoSelection>(count);
  world.reserve_components<core::BoundingBox>(count);
  world.reserve_components<core::ZIndex>(count);
  world.reserve_components<TextBoxContent>(count);
  world.reserve_components<core::text::TextBoxLinks>(count);
}

// No value means that the text was not taken and the world is untouched, so the record can still
// go through insert_shape_from_json. A returned result means the installation ran, whether it
// worked or failed, and trying again would start from a changed entity.
std::optional<core::ComponentResult> insert_shape_from_text(core::WorldContext& world, Entity entity,
                                                            std::string_view text) {
  auto record = read_text_record(text);
  if (!record) return std::nullopt;
  const auto shape = text_shape_record(*record);
  if (!shape) return std::nullopt;
  // The lambda borrows the local record, which works because install_shape calls it before
  // returning.
  return install_shape(world, entity, [&] { return text_label_fields(*record); }, *shape);
}

core::ComponentResult insert_shape_from_json(core::WorldContext& world, Entity entity, const json& record) {
  auto read = read_record(record);
  // Read errors are returned before anything is inserted, so the entity stays as it was.
  if (!read) return std::unexpected(core::ComponentError::parse_error(std::move(read.error())));
  return install_shape(world, entity, [&] { return read_label_fields(record); }, *read);
}

// Despawns the children first, then takes off the components that are present. EntityType and
// Connectable are not in the list and stay; install_shape inserts those only when missing.
void remove_shape_components(core::WorldContext& world, Entity entity) {
  core::despawn_children(world, entity);
  remove_when_present<TextBoxContent>(world, entity);
  remove_when_present<core::text::TextBoxLinks>(world, entity);
  remove_when_present<core::Transform>(world, entity);
  remove_when_present<core::ZIndex>(world, entity);
  remove_when_present<core::ElementMarker>(world, entity);
  remove_when_present<Geometry>(world, entity);
  remove_when_present<Fill>(world, entity);
  remove_when_present<PolylineGeometry>(world, entity);
  remove_when_present<core::LocalZ>(world, entity);
  remove_when_present<core::LineElementNoSelection>(world, entity);
  remove_when_present<core::BoundingBox>(world, entity);
}

// Gives none for an entity without a Geometry; other components are optional. Rotation 0 and scale
// (1, 1) are left out because they are the defaults on reading. A record with a scale can only be
// read back through the tree.
std::optional<json> shape_to_json(const core::WorldContext& world, Entity entity) {
  const auto geometry = world.get<Geometry>(entity);
  if (!geometry) return std::nullopt;
  json record = json::object();
  record["type"] = "shape";
  if (const auto transform = world.get<core::Transform>(entity)) {
    record["position"] = core::f32_pair_to_json(transform->position);
    if (!(transform->rotation == 0.0f)) record["rotation"] = core::f32_to_json(transform->rotation);
    if (!(transform->scale.x == 1.0f && transform->scale.y == 1.0f)) {
      record["scale"] = core::f32_pair_to_json(transform->scale);
    }
  }
  write_geometry(record, *geometry);
  if (const auto z = world.get<core::ZIndex>(entity)) record["zIndex"] = z->value;
  {
    const auto fill = world.get<Fill>(entity);
    // Written as null when there is no fill, whereas "stroke" is left out when there is no
    // outline. Both read back as absent.
    record["fill"] = fill_to_json(fill ? &*fill : nullptr);
  }
  const auto outline = world.get<PolylineGeometry>(entity);
  if (const auto content = world.get<TextBoxContent>(entity)) {
    write_label(record, *content, *geometry, outline ? &*outline : nullptr);
  }
  if (outline) record["stroke"] = stroke_to_json(*outline);
  return record;
}

// Goes by the entity's type name alone. An entity without an EntityType is still written as a
// shape if it has a Geometry.
std::optional<json> shape_json_unless_sticker(const core::WorldContext& world, Entity entity) {
  if (const auto type = world.get<core::EntityType>(entity); type && type->name == "sticker") return std::nullopt;
  return shape_to_json(world, entity);
}

void on_shape_command_applied(core::WorldContext& world, Entity entity) {
  std::optional<Geometry> geometry;
  // Geometry and outline are copied out of the world, so the values stay good while rings are
  // despawned and built below.
  if (const auto stored = world.get<Geometry>(entity)) geometry = *stored;
  const bool database = geometry && geometry->kind == Geometry::db;
  if (geometry) {
    // A database shape's rings are built again after every command; those its own spawn made a moment ago
    // are rebuilt in place, which a board's load would otherwise pay as a spawn, a despawn and a spawn each.
    if (database && !db_top_rings_unseen(world, entity)) despawn_db_top_rings(world, entity);
    std::optional<PolylineGeometry> outline;
    if (const auto stored = world.get<PolylineGeometry>(entity)) outline = *stored;
    // Without a Transform the rings are built at scale 1.
    core::Vec2 scale{1, 1};
    if (const auto transform = world.get<core::Transform>(entity)) scale = transform->scale;
    sync_db_top_rings(world, entity, *geometry, outline ? &*outline : nullptr, scale.x, scale.y);
  }
  // A label whose layout is still current is left alone, which saves laying it out again after
  // commands that did not affect it. Database shapes skip this test and always have their label
  // laid out again.
  if (!database && text::text_layout_is_current(world, entity)) return;
  if (auto content = world.get_mut<TextBoxContent>(entity)) {
    content->layout_dirty = true;
    // The old layout is dropped together with setting the flag, so nothing can go on using it
    // until the new one is made.
    content->layout.reset();
  }
  core::text::mark_text_box_content_changed(world, entity);
}

// Gives a shape an empty label. Does nothing, and reports success, when the entity is no shape,
// already has a label or has its text disabled.
core::ComponentResult insert_default_label(core::WorldContext& world, Entity entity) {
  const auto geometry = world.get<Geometry>(entity);
  if (!geometry || world.world.has<TextBoxContent>(entity) || world.world.has<core::DisableShapeText>(entity)) return {};
  ShapeRecord shape;
  shape.geometry = *geometry;
  // The empty object makes read_label_fields return its defaults: no text, size 24, centred, not
  // in bounds mode. In that mode label_text_box needs only the geometry, so the rest of the
  // ShapeRecord can stay unset.
  return insert_label(world, entity, [] { return read_label_fields(json::object()); }, shape);
}

}  // namespace quillmere::plugins::shape
