#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::highlighter {

// Whether the entity is alive and carries a HighlighterGeometry: the behaviour's matcher, the plug-in's
// ownership and the renderer's claim.
bool has_highlighter_geometry(const core::WorldContext& world, core::Entity entity);

// Records in the world's change tracker that the entity's HighlighterGeometry changed.
void mark_highlighter_geometry_changed(core::WorldContext& world, core::Entity entity);

// The element plug-in of highlighter strokes, kind "highlighter": registers the
// "highlighter.element.geometry" codec and the stroke behaviour, reports colour, thickness and opacity to
// the panel and applies the panel's changes.
class HighlighterPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "highlighter";

  std::string_view kind() const override { return kind_name; }
  // An element without its type is a highlighter stroke when it carries one.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    return core::kind_if_carried(world, components, entity, "highlighter.element.geometry", kind_name, 0);
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"highlighter": {"color": "#RRGGBB", "thickness": t, "opacity": a}}; none without a HighlighterGeometry.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  // The section "highlighter", else "stroke", else the object itself: "color" (red, green and blue only),
  // "thickness", and "opacity" or "alpha". Locked strokes and other entities are passed over.
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
};

}  // namespace quillmere::plugins::highlighter
