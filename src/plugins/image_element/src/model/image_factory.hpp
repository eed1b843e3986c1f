#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/image_element/components.hpp"

namespace quillmere::plugins::image_element {

// Everything an "image.source" JSON asks for, read before the world is touched.
struct ImageRecord {
  ImageSource source;
  core::Transform placement;  // used only for an entity without a Transform
  std::int32_t z_index = 0;
};

// Reads an "image.source" JSON object. Only a missing or non-string "url" fails ("Missing image url").
// The size is "width" and "height" when both are numbers, else what "size" says (an array [w, h] or an
// object {"width", "height"}), else 100 × 100; any other malformed key takes its default.
std::expected<ImageRecord, std::string> read_image_record(const nlohmann::json& component);

// The codec of an image element under the registry key "image.source", element kind "image": an
// EntityType "image", a Transform, a BoundingBox centred on the origin, a ZIndex in the normal layer, its
// ImageSource, and an ElementMarker unless it has a Parent.
class ImageFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view element_kind_name = "image";

  std::string_view name() const override { return ImageSource::registry_key; }
  // Keeps a Transform the entity already has; replaces the source, bounds and z-index; adds the marker and
  // the entity type when missing. The first failing insert ends it ("Failed to insert ...: " and the
  // world's text), leaving what earlier steps inserted.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Takes off the source, the transform, the bounds, the z-index and the marker; the EntityType stays.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // remove then create, so that the JSON's placement replaces the element's; a JSON without a string "url"
  // is refused before anything is removed, and the element keeps every component.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without an ImageSource or a Transform. "rotation", "scale" and "zIndex" only when they differ from
  // 0, (1, 1) and 0; the corner radius is never written.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
};

}  // namespace quillmere::plugins::image_element
