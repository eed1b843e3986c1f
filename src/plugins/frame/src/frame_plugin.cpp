/*
 * Connects the frame element to the host by forwarding each plug-in call to the unit that does the
 * work: codec, behaviour, panel description, property changes and copying. The class keeps no
 * state of its own; what it needs arrives as arguments. Ownership, type tags, copying and the
 * registered behaviour share matches_frame, so changing that test changes them together.
 */
#include "quillmere/plugins/frame/frame_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "frame_behavior.hpp"
#include "model/frame_copied_contents.hpp"
#include "model/frame_factory.hpp"
#include "panel/frame_properties.hpp"
#include "panel/frame_property_change.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {

bool matches_frame(const core::WorldContext& world, core::Entity entity) { return world.world.has<Frame>(entity); }

bool FramePlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return matches_frame(world, entity);
}

std::optional<nlohmann::json> FramePlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  return frame_properties(world, entity);
}

std::vector<std::string> FramePlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  // Needed because the tags below are constants and would otherwise be reported for any entity.
  if (!matches_frame(world, entity)) return {};
  return {std::string(kind_name), "shape"};
}

void FramePlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<FrameFactory>());
}

void FramePlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // Position matters: appended at the back, the frame could be claimed first by a matcher that
  // looks for its shape Geometry. One const instance is enough, as the behaviour holds no state.
  behaviors.push_front(matches_frame, std::make_shared<const FrameBehavior>());
}

void FramePlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                 const nlohmann::json& property) const {
  // The JSON is read once, and the same parsed change is applied to the whole selection.
  apply_frame_properties(world, entities, read_frame_property_change(property));
}

std::optional<std::vector<core::Entity>> FramePlugin::copied_contents(const core::WorldContext& world,
                                                                      const core::ComponentRegistry& components,
                                                                      core::Entity entity) const {
  // No value means the entity is not a frame, which differs from a list that happens to be empty.
  if (!matches_frame(world, entity)) return std::nullopt;
  return frame_copied_contents(world, components, entity);
}

}  // namespace quillmere::plugins::frame
