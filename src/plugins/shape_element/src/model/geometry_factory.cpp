/*
 * Turns a JSON geometry record into the components of an entity: Geometry, a bounding box derived
 * from it, a mark that it clips its children, and a z index. Reading and writing are kept apart:
 * read_geometry parses the whole record into a GeometryRecord, and insert_geometry changes the
 * world only once that has succeeded. create and replace share both steps; create may add a
 * default label, while replace first removes the old geometry and bounds.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "model/record_values.hpp"
#include "model/shape_element_factories.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/component_writes.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/shape/model/shape_codec.hpp"

namespace quillmere::plugins::shape_element {

namespace {

using core::Geometry;

// A box-like kind read from a name (or one of its spellings) with its default size.
struct BoxKind {
  std::string_view name;
  std::uint32_t kind;
  float default_width;
  float default_height;
};

// Spellings of one kind share the same default size, and read_shape takes the first row whose name
// matches exactly. Kinds whose third value carries a meaning, such as a corner radius, are handled
// in code before this table is searched.
constexpr std::array box_kinds{
    BoxKind{"rect", Geometry::rect, 100, 100},
    BoxKind{"arrowRight", Geometry::arrow_right, 140, 80},
    BoxKind{"arrow_right", Geometry::arrow_right, 140, 80},
    BoxKind{"arrow-right", Geometry::arrow_right, 140, 80},
    BoxKind{"arrowLeft", Geometry::arrow_left, 140, 80},
    BoxKind{"arrow_left", Geometry::arrow_left, 140, 80},
    BoxKind{"arrow-left", Geometry::arrow_left, 140, 80},
    BoxKind{"arrowBoth", Geometry::arrow_both, 140, 80},
    BoxKind{"arrow_both", Geometry::arrow_both, 140, 80},
    BoxKind{"arrow-both", Geometry::arrow_both, 140, 80},
    BoxKind{"doubleArrow", Geometry::arrow_both, 140, 80},
    BoxKind{"double-arrow", Geometry::arrow_both, 140, 80},
    BoxKind{"speechBubble", Geometry::speech_bubble, 160, 100},
    BoxKind{"speech_bubble", Geometry::speech_bubble, 160, 100},
    BoxKind{"speech-bubble", Geometry::speech_bubble, 160, 100},
    BoxKind{"callout", Geometry::speech_bubble, 160, 100},
    BoxKind{"db", Geometry::db, 120, 80},
    BoxKind{"database", Geometry::db, 120, 80},
};

constexpr std::int32_t default_z = 1;

// What a geometry record asks for, read before anything in the world changes.
struct GeometryRecord {
  // The three values depend on the kind: radius for a circle, both radii for an ellipse, otherwise
  // width and height with an optional third number. stored_box relies on this layout.
  Geometry geometry;
  std::int32_t z = default_z;
};

// "size" as [width, height] when it is an array (a missing or non-number element takes its default), else
// "width" and "height".
std::array<float, 2> read_size(const nlohmann::json& record, float default_width, float default_height) {
  const nlohmann::json* size = core::json_member(record, "size");
  if (size == nullptr || !size->is_array()) {
    return {core::json_fields::finite_f32_or(record, "width", default_width),
            core::json_fields::finite_f32_or(record, "height", default_height)};
  }
  // Checks the index first, since nlohmann's const operator[] must not be called past the end.
  // With "size": [200], a rect becomes 200 wide and takes its default height of 100.
  const auto element = [size](std::size_t index) { return index < size->size() ? &(*size)[index] : nullptr; };
  return {number_or(element(0), default_width), number_or(element(1), default_height)};
}

// Missing sizes take defaults, but an unknown shape name is an error, so that the caller can
// reject the record before touching the entity.
std::expected<Geometry, std::string> read_shape(const nlohmann::json& record) {
  const nlohmann::json* shape = core::json_member(record, "shape");
  // A missing "shape", or one that is not a string, means a circle, so an empty record gives a
  // circle of radius 50.
  const std::string name = shape != nullptr && shape->is_string() ? shape->get<std::string>() : "circle";
  if (name == "circle")
    return Geometry{Geometry::circle, {core::json_fields::finite_f32_or(record, "radius", 50), 0, 0}};
  if (name == "ellipse") {
    const float rx = core::json_fields::finite_f32_or(record, "rx", 50);
    return Geometry{Geometry::ellipse, {rx, core::json_fields::finite_f32_or(record, "ry", 30), 0}};
  }
  if (name == "roundedRect") {
    const auto [width, height] = read_size(record, 100, 100);
    return Geometry{Geometry::rounded_rect,
                    {width, height, core::json_fields::finite_f32_or(record, "cornerRadius", 10)}};
  }
  if (name == "document") {
    const auto [width, height] = read_size(record, 80, 100);
    // Without "foldSize" the fold is half the shorter side: 40 for the default 80 by 100 page.
    const float fold = core::json_fields::finite_f32_or(record, "foldSize", 0.5f * std::min(width, height));
    return Geometry{Geometry::document, {width, height, fold}};
  }
  for (const BoxKind& box : box_kinds) {
    if (name != box.name) continue;
    const auto [width, height] = read_size(record, box.default_width, box.default_height);
    return Geometry{box.kind, {width, height, 0}};
  }
  return std::unexpected("Unknown shape type: " + name);
}

// "zIndex", or "z" when "zIndex" is absent: a number truncated towards zero and saturated to 32 bits.
std::int32_t read_z(const nlohmann::json& record) {
  const nlohmann::json* z = core::json_member(record, "zIndex");
  if (z == nullptr) z = core::json_member(record, "z");
  // A "zIndex" that is present but not a number gives the default; "z" is not tried in that case.
  if (z == nullptr || !z->is_number()) return default_z;
  const double truncated = std::trunc(z->get<double>());
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  // Clamped while still a double, because casting a value outside the 32-bit range is undefined.
  // So 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
  return static_cast<std::int32_t>(std::clamp(truncated, lowest, highest));
}

std::expected<GeometryRecord, std::string> read_geometry(const nlohmann::json& record) {
  auto geometry = read_shape(record);
  if (!geometry) return std::unexpected(std::move(geometry.error()));
  return GeometryRecord{*geometry, read_z(record)};
}

// The box of the numbers as stored: a circle and an ellipse by their radii, every other kind its half size.
core::BoundingBox stored_box(const Geometry& geometry) {
  const float a = geometry.values[0];
  const float b = geometry.values[1];
  switch (geometry.kind) {
    case Geometry::circle:
      return core::BoundingBox{{-a, -a}, {a, a}};
    case Geometry::ellipse:
      return core::BoundingBox{{-a, -b}, {a, b}};
    default:
      return core::BoundingBox{{-a / 2, -b / 2}, {a / 2, b / 2}};
  }
}

// Inserts what the record stands for; what was inserted before a failure stays.
core::ComponentResult insert_geometry(core::WorldContext& world, core::Entity entity, const GeometryRecord& record) {
  // The first failed insert of geometry or bounds ends the work with an error naming the part. The
  // result for the clip mark is dropped, so a failure there does not stop the z index from being
  // set.
  if (auto inserted = world.insert_component(entity, record.geometry); !inserted) {
    return core::insert_failure("geometry", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, stored_box(record.geometry)); !inserted) {
    return core::insert_failure("bounds", inserted.error());
  }
  (void)world.insert_component(entity, core::ClipChildren{});
  return core::place_z_index(world, entity, record.z);
}

}  // namespace

bool GeometryFactory::synced_whole() const { return true; }

core::ComponentResult GeometryFactory::create(core::WorldContext& world, core::Entity entity,
                                              const nlohmann::json& component) const {
  // A record that cannot be read is reported as a parse error before the entity is changed.
  auto record = read_geometry(component);
  if (!record) return std::unexpected(core::ComponentError::parse_error(std::move(record.error())));
  if (auto inserted = insert_geometry(world, entity, *record); !inserted) return inserted;
  // A shape's entity type comes before its geometry in a snapshot.
  const auto type = world.get<core::EntityType>(entity);
  // An entity with no type yet, or with another type, is finished here and gets no label, so the
  // type has to be in place before this call.
  if (!type || type->name != "shape") return {};
  return shape::insert_default_label(world, entity);
}

// Takes away the geometry and its derived bounds, but leaves the clip mark and z index in place.
// The results are ignored, so this reports success even if there was nothing to remove.
core::ComponentResult GeometryFactory::remove(core::WorldContext& world, core::Entity entity) const {
  (void)world.remove_component<Geometry>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  return {};
}

core::ComponentResult GeometryFactory::replace(core::WorldContext& world, core::Entity entity,
                                               const nlohmann::json& component) const {
  // Parsed before the removal, so that a bad record leaves the entity's present geometry as it
  // was.
  auto record = read_geometry(component);
  if (!record) return std::unexpected(core::ComponentError::parse_error(std::move(record.error())));
  (void)remove(world, entity);
  // Goes straight to the shared insert and not through create, so replacing a geometry does not
  // ask for another default label.
  return insert_geometry(world, entity, *record);
}

}  // namespace quillmere::plugins::shape_element
