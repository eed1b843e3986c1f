#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/transform.hpp"

namespace quillmere::core {

struct WorldError;

// Everything the JSON of a rectangle element asks for, read before the world is touched: the kind's own
// component (which holds the element's width and height) and the placement and stacking every such kind
// reads the same way.
template <typename Source>
struct RectElementRecord {
  Source source;
  Transform placement;  // used only for an entity without a Transform
  std::int32_t z_index = 0;
};

// Fills the record's placement and stacking from the JSON: "position" or "x"/"y", "rotation", "scale" and
// "zIndex", as element_placement_from_json and element_z_index_from_json read them.
void read_rect_element_placement(const nlohmann::json& component, Transform& placement, std::int32_t& z_index);

// How a kind's ElementMarker is put on and taken off: as a recorded change like every other component, or
// on the store itself, for a kind whose marker is no change of the element's data.
enum class ElementMarkerChange { recorded, unrecorded };

// What differs between the rectangle kinds' codecs beyond their own component and JSON.
struct RectElementKind {
  std::string_view element_kind;  // the EntityType the codec gives an element
  std::string_view source_name;   // the kind's component in "Failed to insert <name>: …"
  ElementMarkerChange marker = ElementMarkerChange::recorded;
};

// The shared steps of those codecs, for the template below.
ComponentResult insert_rect_element_placement(WorldContext& world, Entity entity, const Transform& placement);
ComponentResult rect_element_insert_failure(std::string_view what, const WorldError& error);
ComponentResult finish_rect_element(WorldContext& world, Entity entity, float width, float height, std::int32_t z_index,
                                    const RectElementKind& kind);
void remove_rect_element_parts(WorldContext& world, Entity entity, ElementMarkerChange marker);
// "width", "height", "x" and "y", then the turn, scale and stacking where they are not the default.
void write_rect_element_extent(nlohmann::json& out, float width, float height, const Transform& transform,
                               std::int32_t z_index);

// The codec of an element kind that is one component of its own on a rectangle centred on its Transform
// (images, videos, PDF pages). An element is an EntityType of the kind, a Transform, a BoundingBox centred
// on the origin, a ZIndex in the normal layer, the kind's component (its `width` and `height` give the
// box), and an ElementMarker unless it has a Parent. A kind supplies how its JSON reads and how its own
// fields are written back; the rest is the same for all of them:
// - create keeps a Transform the entity already has; replaces the component, bounds and z-index; adds the
//   marker and the entity type when missing. The first failing insert ends it ("Failed to insert …: " and
//   the world's text), leaving what earlier steps inserted.
// - remove takes off the component, the transform, the bounds, the z-index and the marker; the EntityType
//   stays. Each removal is recorded only when the component was there.
// - replace is remove then create, so that the JSON's placement replaces the element's; a JSON the kind
//   refuses is refused before anything is removed, and the element keeps every component.
// - serialize is none without the component or a Transform; "rotation", "scale" and "zIndex" only when they
//   differ from 0, (1, 1) and 0. snapshot is serialize.
// The member functions are defined in rect_element_factory_impl.hpp, which a kind's codec source includes
// once to instantiate the template for its component.
template <typename Source>
class RectElementFactory : public ComponentFactory {
 public:
  using Record = RectElementRecord<Source>;

  std::string_view name() const override { return Source::registry_key; }
  ComponentResult create(WorldContext& world, Entity entity, const nlohmann::json& component) const override;
  ComponentResult remove(WorldContext& world, Entity entity) const override;
  ComponentResult replace(WorldContext& world, Entity entity, const nlohmann::json& component) const override;
  std::optional<nlohmann::json> serialize(const WorldContext& world, Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const WorldContext& world, Entity entity) const override;
  std::optional<std::string_view> element_kind() const override { return kind_.element_kind; }
  std::optional<std::span<const std::string_view>> kind_component_types() const override {
    return std::span<const std::string_view>(kind_components_);
  }

 protected:
  explicit RectElementFactory(RectElementKind kind) : kind_(kind) {}

  // The kind's reading of its JSON; the error text is the refusal's.
  virtual std::expected<Record, std::string> read(const nlohmann::json& component) const = 0;
  // The kind's own fields into the JSON, beside the "type" and the extent this codec writes.
  virtual void write_source(nlohmann::json& out, const Source& source) const = 0;

 private:
  ComponentResult install(WorldContext& world, Entity entity, Record record) const;

  static constexpr std::array<std::string_view, 1> kind_components_{Source::registry_key};
  RectElementKind kind_;
};

}  // namespace quillmere::core
