#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/plugins/freedraw/components.hpp"

namespace quillmere::plugins::freedraw {

// The element plug-in of brush strokes, kind "freedraw": registers the "freedraw.stroke" codec and the
// brush behaviour, reports a stroke's colour to the panel and applies the panel's colour.
class FreedrawPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override;
  // An element without its type is a brush stroke when it carries one.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    return core::kind_if_carried(world, components, entity, "freedraw.stroke", freedraw_kind);
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
};

}  // namespace quillmere::plugins::freedraw
