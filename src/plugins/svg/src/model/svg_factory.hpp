#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/svg/components.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::svg {

inline constexpr float default_icon_size = 24.0f;

// An icon's tint from element data. Text: surrounding white space and every leading "#" dropped, then 3
// (each digit doubled), 6 or 8 hexadecimal digits, alpha 255 unless given; anything else is none. Array:
// red, green, blue, alpha from its first four entries, 1 for each that is missing or no number, unclamped.
// Any other JSON type is none.
std::optional<utils::Color> parse_icon_color(const nlohmann::json& value);

// Everything an "svg.icon" JSON asks for, read before the world is touched.
struct IconRecord {
  SvgIconSource source;
  core::Transform placement;  // used only for an entity without a Transform
  std::int32_t z_index = 0;
};

// Reads an "svg.icon" JSON object: "Missing icon name" without a string "icon" or "name", "Missing atlas
// url" without a string "atlas" or "atlas_url". Every other malformed key takes its default.
std::expected<IconRecord, std::string> read_icon_record(const nlohmann::json& component);

// The codec of an icon element under the registry key "svg.icon", element kind "svg": its SvgIconSource,
// a Transform, a BoundingBox centred on the origin, a ZIndex in the normal layer, EntityType "svg", and an
// ElementMarker unless it is another element's child (it has a Parent).
class SvgFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view element_kind_name = "svg";

  std::string_view name() const override { return svg_icon_key; }
  // Keeps a Transform the entity already has. The first failing insert ends it ("Failed to insert ...: "
  // and the world's text), leaving what earlier steps inserted.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Takes off the icon source, the marker, the transform, the bounds and the z-index; the EntityType stays.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // remove then create, so that the JSON's placement replaces the element's. A JSON that names no icon or
  // no atlas is refused before anything is removed: the element keeps every component.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without an SvgIconSource or a Transform. "rotation", "scale", "opacity", "color" and "zIndex" only
  // when they differ from 0, (1, 1), 1 or more, no colour and 0; the colour without its alpha.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
  // Synced as one value: a glyph name without its atlas (or the other way round) draws nothing sensible.
  bool synced_whole() const override { return true; }
};

}  // namespace quillmere::plugins::svg
