#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::pen {

// The element plug-in of pen strokes, kind "pen-element": registers the "pen.element.geometry" codec and the
// stroke behaviour, reports a stroke's colour and thickness to the panel and applies the panel's changes.
class PenElementPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "pen-element";

  std::string_view kind() const override { return kind_name; }
  // An element without its type is a pen stroke when it carries one.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    return core::kind_if_carried(world, components, entity, "pen.element.geometry", "pen", 0);
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"pen": {"color": "#RRGGBB", "thickness": t}}; none without a PenGeometry.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  // The section "pen", else "stroke", else the object itself: "color" (all four bytes, so a six-digit
  // colour makes the stroke opaque) and "thickness". Locked strokes and other entities are passed over.
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
};

}  // namespace quillmere::plugins::pen
