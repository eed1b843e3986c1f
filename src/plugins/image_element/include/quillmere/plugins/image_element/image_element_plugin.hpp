#pragma once

#include <optional>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::image_element {

// Whether the entity is an image element: it carries an ImageSource.
bool owns_image_source(const core::WorldContext& world, core::Entity entity);

// The element plug-in of kind "image-element": registers the "image.source" codec and the plain turned
// rectangle behaviour, and describes an image to the application. Property changes do not reach images
// through it.
class ImageElementPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "image-element";

  std::string_view kind() const override { return kind_name; }
  // An element without its type is an image when it carries an image source.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    return core::kind_if_carried(world, components, entity, "image.source", "image", 0);
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"url", "object_key", "filename"}; none without an ImageSource.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::image_element
