#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::layout {

// The element plug-in of kind "layout": auto-layout containers, whose members carry a LayoutItem naming
// them. Registers the "layout" and "layout-item" codecs.
class LayoutPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "layout";

  std::string_view kind() const override { return kind_name; }
  // A container: it carries LayoutContainer, or its kind is "layout".
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
};

}  // namespace quillmere::plugins::layout
