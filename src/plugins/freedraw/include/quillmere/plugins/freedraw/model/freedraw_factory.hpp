#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::plugins::freedraw {

// The codec of brush strokes under "freedraw.stroke": the outline polygon and its colour, with the
// element's marker, kind, local box (the box of the points), placement and stacking value.
//
// The object carries "points" and "color", and for a stroke that was moved, scaled or turned its placement
// ("position", "rotation", "scale"): undo, remote edits and pastes rebuild the element from this object
// alone, so a placement left out would put the stroke back where it was drawn.
class FreedrawFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override;
  // Reads the whole object first: fewer than 3 points fail with "freedraw.stroke requires at least 3
  // points" and an unreadable colour text with "Invalid hex color", the world untouched. Then inserts the
  // geometry (replacing one), the marker and kind when missing, the box always, and the placement and
  // stacking value when missing.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Takes off the geometry, the box, the placement, the stacking value and the marker; the kind stays.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // The stroke becomes the object's; a failing object leaves it exactly as it was. The placement and the
  // stacking value stay unless the object carries them.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // {"color": [r, g, b, a], "points": [[x, y], …], "type"}, with the placement when it is not the identity;
  // none without the geometry.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
  // An outline is only meaningful whole.
  bool synced_whole() const override { return true; }
};

}  // namespace quillmere::plugins::freedraw
