#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::svg {

// Whether the entity shows an icon: it carries an SvgIconSource (icon elements and the icons other
// elements carry as children).
bool owns_icon_source(const core::WorldContext& world, core::Entity entity);

// Whether at least one entity of the world carries an SvgIconSource.
bool any_icon_entity(const core::WorldContext& world);

// The element plug-in of kind "svg": registers the "svg.icon" codec and the default element behaviour for
// every entity with an icon. Icons have no properties and no type tags.
class SvgPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "svg";

  std::string_view kind() const override { return kind_name; }
  // An element without its type is an icon when it carries an icon source.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::svg
