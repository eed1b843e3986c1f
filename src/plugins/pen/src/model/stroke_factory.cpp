/*
 * Turns stroke JSON into entity components and back, for pen and highlighter alike. Input arrives
 * as a parsed tree or as raw text; both readers fill the same StrokeRecord, and the text reader
 * declines input that the tree must settle. The installer then inserts geometry and bounds
 * unconditionally, but adds the marker, kind, transform and z-index only where the entity has
 * none. Replacing therefore has to remove components before it installs. A table per stroke kind
 * carries the defaults and switches that differ, so the two readers must be changed together
 * whenever a member's meaning changes.
 */
#include "quillmere/plugins/pen/model/stroke_factory.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/json/text_members.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/core/text/rich_text_json.hpp"
#include "quillmere/plugins/pen/components.hpp"

namespace quillmere::plugins::pen {

namespace {

using core::json_member;
using nlohmann::json;

constexpr std::array<std::string_view, 1> pen_components{pen_geometry_key};

// With these switches a colour written as an object falls back to the default black in both
// readers, and serialize writes position, rotation and scale even when they hold their defaults.
const StrokeKindTable pen_table{
    .registry_key = pen_geometry_key,
    .element_kind = "pen",
    .kind_components = pen_components,
    .geometry_name = "PenGeometry",
    .default_color = {0.0f, 0.0f, 0.0f, 1.0f},
    .default_thickness = 2.0f,
    .default_z_index = 100,
    .reads_color_object = false,
    .writes_identity_placement = true,
};

// A number as a finite f32, else the fallback: a number beyond the f32 range is no more usable than text.
float stroke_number(const json* value, float fallback) {
  if (value == nullptr) return fallback;
  return core::finite_f32_from_json(*value).value_or(fallback);
}

// Null for a missing item lets stroke_number supply the fallback, so short arrays need no length
// check in the callers.
const json* item_at(const json& array, std::size_t index) { return index < array.size() ? &array[index] : nullptr; }

std::optional<core::Vec2> handle_offset(const json& handle, std::string_view key) {
  const json* offset = json_member(handle, key);
  if (offset == nullptr) return std::nullopt;
  // The point reader takes a list of candidates, so the single offset is viewed as a list of one
  // without copying it.
  std::span<const json> single(offset, 1);
  return core::json_first_point(single);
}

// No list and an empty list are different results: a missing or non-array member gives none, which
// handles_json writes as null, while an empty array gives an empty list and is written as one.
std::optional<std::vector<core::StrokeHandle>> read_handles(const json& component) {
  const json* listed = json_member(component, "handles");
  if (listed == nullptr || !listed->is_array()) return std::nullopt;
  std::vector<core::StrokeHandle> handles;
  handles.reserve(listed->size());
  // Every item gives a handle, so that handle i stays with point i; one that is not an object has none.
  for (const json& item : *listed) handles.push_back({handle_offset(item, "in"), handle_offset(item, "out")});
  return handles;
}

// Fallbacks apply per channel, not to the colour as a whole: [1, 0.5] over a default of opaque
// black gives red 1, green 0.5, blue 0 and alpha 1. Items past the fourth are ignored.
utils::Color read_color(const json& component, const StrokeKindTable& table) {
  const utils::Color fallback = table.default_color;
  const json* color = json_member(component, "color");
  if (color == nullptr) return fallback;
  if (color->is_array()) {
    return {stroke_number(item_at(*color, 0), fallback.r), stroke_number(item_at(*color, 1), fallback.g),
            stroke_number(item_at(*color, 2), fallback.b), stroke_number(item_at(*color, 3), fallback.a)};
  }
  if (color->is_object() && table.reads_color_object) {
    return {stroke_number(json_member(*color, "r"), fallback.r), stroke_number(json_member(*color, "g"), fallback.g),
            stroke_number(json_member(*color, "b"), fallback.b), stroke_number(json_member(*color, "a"), fallback.a)};
  }
  return fallback;
}

// A pair that is not an array falls back as a whole, while a short or partly unusable array falls
// back item by item: [5] with fallback 1 gives (5, 1).
core::Vec2 read_pair(const json& component, std::string_view key, float fallback) {
  const json* pair = json_member(component, key);
  if (pair == nullptr || !pair->is_array()) return {fallback, fallback};
  return {stroke_number(item_at(*pair, 0), fallback), stroke_number(item_at(*pair, 1), fallback)};
}

core::Transform read_placement(const json& component) {
  core::Transform placement;
  placement.position = read_pair(component, "position", 0.0f);
  placement.scale = read_pair(component, "scale", 1.0f);
  placement.rotation = stroke_number(json_member(component, "rotation"), 0.0f);
  return placement;
}

// Clamped to the i32 range and truncated toward zero; a value that is not a number gives the fallback.
std::int32_t stacking_value(const json& value, std::int32_t fallback) {
  if (!value.is_number()) return fallback;
  const double number = value.get<double>();
  if (std::isnan(number)) return fallback;
  // A double holds both i32 limits exactly, so these comparisons are exact and the final cast
  // cannot overflow. For example 2.9 gives 2, -2.9 gives -2, and 3e9 gives 2147483647.
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  if (number <= low) return std::numeric_limits<std::int32_t>::min();
  if (number >= high) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(number));
}

json point_json(core::Vec2 point) { return core::f32_pair_to_json(point); }

json offset_json(const std::optional<core::Vec2>& offset) { return offset ? point_json(*offset) : json(nullptr); }

json points_json(const std::vector<core::Vec2>& points) {
  json::array_t written;
  written.reserve(points.size());
  for (const core::Vec2 point : points) written.push_back(point_json(point));
  return json(std::move(written));
}

json handles_json(const std::optional<std::vector<core::StrokeHandle>>& handles) {
  if (!handles) return nullptr;
  json::array_t written;
  written.reserve(handles->size());
  for (const core::StrokeHandle& handle : *handles) {
    json::object_t entry;
    entry.emplace("in", offset_json(handle.in));
    entry.emplace("out", offset_json(handle.out));
    written.emplace_back(std::move(entry));
  }
  return json(std::move(written));
}

json color_json(const utils::Color& color) {
  return json::array({core::f32_to_json(color.r), core::f32_to_json(color.g), core::f32_to_json(color.b),
                      core::f32_to_json(color.a)});
}

// The comparison is exact, so the smallest deviation from the defaults counts as a placement worth
// writing.
bool is_identity(const core::Transform& placement) {
  return placement.position == core::Vec2{0.0f, 0.0f} && placement.scale == core::Vec2{1.0f, 1.0f} &&
         placement.rotation == 0.0f;
}

core::ComponentResult insert_failure(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

// Shared by the create and replace paths. A failed insert of geometry, bounds, transform or
// z-index returns at once, and components inserted before it stay on the entity; failures of the
// marker and the kind are ignored.
template <typename G>
core::ComponentResult install_stroke(core::WorldContext& world, core::Entity entity, StrokeRecord record,
                                     const StrokeKindTable& table) {
  // Must come before the geometry is moved out of the record below, which would leave no points to
  // measure.
  const core::BoundingBox bounds = core::stroke_local_bounds(record.geometry);
  G geometry;
  // G derives from StrokeGeometry, so moving into its base part fills the shared fields for either
  // kind without copying the point list.
  static_cast<core::StrokeGeometry&>(geometry) = std::move(record.geometry);
  // The insert records the geometry's change, which is what the renderers' per-type sets watch.
  if (auto inserted = world.insert_component(entity, std::move(geometry)); !inserted) {
    return insert_failure(table.geometry_name, inserted.error());
  }
  if (!world.world.has<core::ElementMarker>(entity)) (void)world.insert_component(entity, core::ElementMarker{});
  // An entity that already names a kind keeps it; failing to name one is not the stroke's failure.
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(table.element_kind)});
  }
  // Bounds are derived from the geometry, so they are inserted even when the entity already has
  // some; stale ones would no longer match the new points.
  if (auto inserted = world.insert_component(entity, bounds); !inserted) {
    return insert_failure("BoundingBox", inserted.error());
  }
  // An existing transform wins over the record's placement. A caller that wants the record's
  // placement to take effect has to remove the transform first, as replace does; the z-index below
  // follows the same rule.
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, record.placement); !inserted) {
      return insert_failure("Transform", inserted.error());
    }
  }
  if (!world.world.has<core::ZIndex>(entity)) {
    if (auto inserted = world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
        !inserted) {
      return insert_failure("ZIndex", inserted.error());
    }
  }
  return {};
}

}  // namespace

const StrokeKindTable& pen_kind_table() { return pen_table; }

// Cannot report a failure: each missing or unusable member takes a fallback, so even an empty
// object gives a record. read_stroke_record_text has to agree with this reading for the input it
// accepts.
StrokeRecord read_stroke_record(const json& component, const StrokeKindTable& table) {
  StrokeRecord record;
  record.geometry.points = core::json_point_list(component, "points");
  record.geometry.handles = read_handles(component);
  record.geometry.color = read_color(component, table);
  record.geometry.thickness = stroke_number(json_member(component, "thickness"), table.default_thickness);
  record.placement = read_placement(component);
  // "z" counts only when "zIndex" is absent, even when "zIndex" holds no number.
  const json* z_index = json_member(component, "zIndex");
  if (z_index == nullptr) z_index = json_member(component, "z");
  // True as soon as a key is present, whether or not its value is usable: {"z": "top"} names a
  // z-index yet gets the table's default. replace uses this to decide whether the old z-index is
  // dropped.
  record.names_z_index = z_index != nullptr;
  record.z_index = z_index != nullptr ? stacking_value(*z_index, table.default_z_index) : table.default_z_index;
  return record;
}

namespace {

// --- A record read straight from its text, as read_stroke_record reads its tree ---

using core::json_text::TextValue;
using core::json_text::ValueKind;

// stroke_number of a value read from the text.
float text_number(const TextValue& value, float fallback) {
  if (value.kind != ValueKind::number) return fallback;
  const float narrowed = core::text::json_number_to_f32(value.number);
  return std::isfinite(narrowed) ? narrowed : fallback;
}

// The first numbers of an array's text, each as stroke_number reads it (`fallbacks` where an element is
// missing or no number); false when the text is no well-formed array.
template <std::size_t N>
bool read_numbers(std::string_view array_text, std::array<float, N>& numbers) {
  // `numbers` holds the fallbacks on entry. The walk goes on past the Nth element without storing
  // anything, so that the rest of the array is still checked for being well-formed.
  std::size_t index = 0;
  return core::json_text::for_each_element(array_text, [&](const TextValue& element) {
    if (index < N) numbers[index] = text_number(element, numbers[index]);
    ++index;
    return true;
  });
}

// point_of_json of a value read from the text: none for a value that is no point; false when an array's
// text is not well-formed.
bool read_point(const TextValue& value, std::optional<core::Vec2>& point) {
  point.reset();
  if (value.kind != ValueKind::array) return true;
  // Counts elements of any kind, so a bad first element does not let the second slide into its
  // place: ["a", 1, 2] is no point, while [1, 2, 3] gives (1, 2).
  std::size_t count = 0;
  std::optional<float> x;
  std::optional<float> y;
  const auto finite = [](const TextValue& element) -> std::optional<float> {
    if (element.kind != ValueKind::number) return std::nullopt;
    const float narrowed = core::text::json_number_to_f32(element.number);
    if (!std::isfinite(narrowed)) return std::nullopt;
    return narrowed;
  };
  const bool read = core::json_text::for_each_element(value.text, [&](const TextValue& element) {
    if (count == 0) x = finite(element);
    if (count == 1) y = finite(element);
    ++count;
    return true;
  });
  if (!read) return false;
  if (count >= 2 && x && y) point = core::Vec2{*x, *y};
  return true;
}

// The points are gathered in a buffer kept across strokes and then copied, so that the stroke's list holds
// no more room than its points, as the tree's reading reserves it.
bool read_points_text(const TextValue& value, std::vector<core::Vec2>& points) {
  if (value.kind != ValueKind::array) return true;
  thread_local std::vector<core::Vec2> gathered;
  gathered.clear();
  const bool read = core::json_text::for_each_element(value.text, [&](const TextValue& element) {
    std::optional<core::Vec2> point;
    // Two outcomes are kept apart here: an element that is merely no point is skipped and the list
    // goes on, while malformed text ends the whole read and sends it to the tree.
    if (!read_point(element, point)) return false;
    if (point) gathered.push_back(*point);
    return true;
  });
  // The caller's list is assigned only after a complete read, so a failed one leaves it untouched.
  // The buffer keeps its capacity for the next stroke on this thread.
  if (read) points.assign(gathered.begin(), gathered.end());
  return read;
}

bool read_handles_text(const TextValue& value, std::optional<std::vector<core::StrokeHandle>>& handles) {
  if (value.kind != ValueKind::array) return true;
  thread_local std::vector<core::StrokeHandle> gathered;
  gathered.clear();
  const bool read = core::json_text::for_each_element(value.text, [&](const TextValue& item) {
    core::StrokeHandle handle;
    if (item.kind == ValueKind::object) {
      bool has_in = false;
      bool has_out = false;
      const bool read_item = core::json_text::for_each_member(item.text, [&](const core::json_text::TextMember& member) {
        // A key written twice is left to the tree, which keeps one of them.
        if (member.key == "in") return !std::exchange(has_in, true) && read_point(member.value, handle.in);
        if (member.key == "out") return !std::exchange(has_out, true) && read_point(member.value, handle.out);
        return true;
      });
      if (!read_item) return false;
    }
    gathered.push_back(handle);
    return true;
  });
  if (read) handles.emplace(gathered.begin(), gathered.end());
  return read;
}

// The record of the text, or none where the tree must read it: a text that is no well-formed object, that
// writes a member the record reads twice, or a colour object of a kind that reads one.
std::optional<StrokeRecord> read_stroke_record_text(std::string_view component, const StrokeKindTable& table) {
  StrokeRecord record;
  // The member callback runs only for keys that are present, so the defaults must be in place
  // before the walk starts.
  record.geometry.color = table.default_color;
  record.geometry.thickness = table.default_thickness;
  std::array<float, 2> position{0.0f, 0.0f};
  std::array<float, 2> scale{1.0f, 1.0f};
  float rotation = 0.0f;
  std::optional<TextValue> z_index;
  std::optional<TextValue> z;
  unsigned seen = 0;
  // True the first time a bit is offered, false after that. With `seen` at 0, offering bit 4
  // returns true and sets it; offering 4 again finds it set and returns false, which hands a
  // repeated key to the tree.
  const auto once = [&seen](unsigned bit) { return (std::exchange(seen, seen | bit) & bit) == 0; };
  const bool read = core::json_text::for_each_member(component, [&](const core::json_text::TextMember& member) {
    const TextValue& value = member.value;
    if (member.key == "points") return once(1u << 0) && read_points_text(value, record.geometry.points);
    if (member.key == "handles") return once(1u << 1) && read_handles_text(value, record.geometry.handles);
    if (member.key == "color") {
      if (!once(1u << 2)) return false;
      // For a kind that reads colour objects this gives up, leaving the object to the tree. For
      // other kinds the default colour stands and the walk continues, matching read_color.
      if (value.kind == ValueKind::object) return !table.reads_color_object;
      if (value.kind != ValueKind::array) return true;
      // Channels start from the table's default, so a short array or an unusable item keeps that
      // channel's default, as in the tree's reading.
      std::array<float, 4> channels{table.default_color.r, table.default_color.g, table.default_color.b,
                                    table.default_color.a};
      if (!read_numbers(value.text, channels)) return false;
      record.geometry.color = {channels[0], channels[1], channels[2], channels[3]};
      return true;
    }
    if (member.key == "thickness") {
      // Storing before the repeat check does no harm: when `once` returns false the whole record
      // is discarded.
      record.geometry.thickness = text_number(value, table.default_thickness);
      return once(1u << 3);
    }
    if (member.key == "position") return once(1u << 4) && (value.kind != ValueKind::array || read_numbers(value.text, position));
    if (member.key == "scale") return once(1u << 5) && (value.kind != ValueKind::array || read_numbers(value.text, scale));
    if (member.key == "rotation") {
      rotation = text_number(value, 0.0f);
      return once(1u << 6);
    }
    // A value of either is read below; only its number matters, and a container's text stays valid only
    // during this call, so a container is kept as no number.
    if (member.key == "zIndex" || member.key == "z") {
      // The two keys have separate bits, so text holding both is accepted and the choice between
      // them waits until the walk is over, whatever their order.
      if (!once(member.key == "z" ? 1u << 8 : 1u << 7)) return false;
      TextValue kept = value;
      if (kept.kind != ValueKind::number) kept = TextValue{};
      (member.key == "z" ? z : z_index) = kept;
      return true;
    }
    return true;
  });
  if (!read) return std::nullopt;
  record.placement.position = {position[0], position[1]};
  record.placement.scale = {scale[0], scale[1]};
  record.placement.rotation = rotation;
  // "z" counts only when "zIndex" is absent, even when "zIndex" holds no number.
  const std::optional<TextValue>& stacking = z_index ? z_index : z;
  record.names_z_index = stacking.has_value();
  record.z_index = table.default_z_index;
  if (stacking && stacking->kind == ValueKind::number) {
    // Wrapping the number as JSON reuses the tree's clamping and truncation, so both readers give
    // the same z-index.
    record.z_index = stacking_value(nlohmann::json(stacking->number), table.default_z_index);
  }
  return record;
}

}  // namespace

// An empty outer optional means the text was declined before the world was touched, so the same
// entity can still be created from the tree. Otherwise the inner result tells whether the
// components went in.
template <typename G>
std::optional<core::ComponentResult> StrokeElementFactory<G>::create_from_text(core::WorldContext& world,
                                                                               core::Entity entity,
                                                                               std::string_view component) const {
  auto record = read_stroke_record_text(component, table_);
  if (!record) return std::nullopt;
  return install_stroke<G>(world, entity, std::move(*record), table_);
}

template <typename G>
core::ComponentResult StrokeElementFactory<G>::create(core::WorldContext& world, core::Entity entity,
                                                      const json& component) const {
  return install_stroke<G>(world, entity, read_stroke_record(component, table_), table_);
}

// The entity's kind is not among the components removed here, and since install_stroke keeps a
// kind that is already named, a later create on the same entity leaves it as it was.
template <typename G>
core::ComponentResult StrokeElementFactory<G>::remove(core::WorldContext& world, core::Entity entity) const {
  // Each removal is recorded only when the component was there.
  (void)world.remove_component<G>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::Transform>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  return {};
}

template <typename G>
core::ComponentResult StrokeElementFactory<G>::replace(core::WorldContext& world, core::Entity entity,
                                                       const json& component) const {
  // Read before anything is removed, so the record is complete by the time the old components go.
  StrokeRecord record = read_stroke_record(component, table_);
  (void)world.remove_component<G>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::Transform>(entity);
  // The z-index is dropped only when the JSON names one; otherwise the element keeps its place in
  // the stack. The transform above goes regardless, so JSON without a position puts the stroke
  // back at the origin.
  if (record.names_z_index) (void)world.remove_component<core::ZIndex>(entity);
  return install_stroke<G>(world, entity, std::move(record), table_);
}

// Gives none when the entity lacks this kind's geometry. The z-index is not written, so reading
// the result back names none, and replace then leaves the entity's current one alone.
template <typename G>
std::optional<json> StrokeElementFactory<G>::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto geometry = world.get<G>(entity);
  if (!geometry) return std::nullopt;
  // An entity without a transform is written with the default placement.
  core::Transform placement;
  if (const auto transform = world.get<core::Transform>(entity)) placement = *transform;
  json::object_t out;
  out.emplace("type", std::string(table_.registry_key));
  out.emplace("points", points_json(geometry->points));
  out.emplace("handles", handles_json(geometry->handles));
  out.emplace("color", color_json(geometry->color));
  out.emplace("thickness", core::f32_to_json(geometry->thickness));
  // When the placement is left out, reading gives the same values back, because read_placement
  // falls back to position 0, scale 1 and rotation 0.
  if (table_.writes_identity_placement || !is_identity(placement)) {
    out.emplace("position", core::f32_pair_to_json(placement.position));
    out.emplace("rotation", core::f32_to_json(placement.rotation));
    out.emplace("scale", core::f32_pair_to_json(placement.scale));
  }
  return json(std::move(out));
}

template <typename G>
std::optional<json> StrokeElementFactory<G>::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

// The member templates are defined in this source file, so other units can link only against the
// kinds instantiated here; a new stroke kind needs its own line.
template class StrokeElementFactory<pen::PenGeometry>;
template class StrokeElementFactory<pen::HighlighterGeometry>;

}  // namespace quillmere::plugins::pen
