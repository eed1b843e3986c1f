#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::frame {

// Whether the entity is a frame: it carries a Frame. The one test of the kind, for the behaviour's matcher and
// the plug-in's ownership alike.
bool matches_frame(const core::WorldContext& world, core::Entity entity);

// The element plug-in of kind "frame": registers the "frame" codec and puts the frame behaviour in front of
// every other (a frame also carries a shape Geometry, which other kinds' matchers look for), describes a
// selected frame to the panels and the title editor, and applies the panels' changes to frames.
class FramePlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "frame";

  std::string_view kind() const override { return kind_name; }
  // An element without its type is a frame when it carries a frame.
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    return core::kind_if_carried(world, components, entity, "frame", kind_name, 0);
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"frame", "shape"} and, while the title is being edited, "frameText"; none without a Frame, a
  // BoundingBox, a title entity or a text box on that entity.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  // ["frame", "shape"] for a frame, nothing for any other entity.
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  // The fill, border, notes and title colour keys (flat, or under "stroke" and "fill"); every listed frame
  // gets its solid Fill and its border rebuilt whatever the change holds. Other entities are skipped.
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
  // A frame is copied with its plain contents (followers that are neither children nor frames nor
  // connectors), then the connectors among its followers whose both ends are bound to those contents.
  std::optional<std::vector<core::Entity>> copied_contents(const core::WorldContext& world,
                                                           const core::ComponentRegistry& components,
                                                           core::Entity entity) const override;
};

}  // namespace quillmere::plugins::frame
