#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::shape {

// The element plug-in of kind "shape": every entity with a Geometry. It registers the "shape" record's
// factory and the two shape behaviours, reports the panel properties of a shape and applies the panel's
// fill and stroke changes in place (the host commits the difference as the undo step).
class ShapePlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "shape";

  std::string_view kind() const override { return kind_name; }
  // An element without its type and without a kind's own component: a shape when it has a shape's
  // geometry, else a connector when it has a connector's.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"shape": {kind, fill and stroke}, "text": the label's text box properties} (no "text" without a
  // label); none without a Geometry.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  // ["shape"] or ["shape", "text"] for a shape (no EntityType, or "shape"); empty for anything else.
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  // Puts the plain and then the labelled shape behaviour at the front, so the labelled one is asked first
  // and both come before every behaviour registered earlier.
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  // Never fails: keys of the wrong type are ignored, colours that do not read change nothing, locked
  // entities and entities without a Geometry are skipped.
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
};

}  // namespace quillmere::plugins::shape
