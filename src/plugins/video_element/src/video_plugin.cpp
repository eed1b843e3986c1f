/*
 * Connects the video components to the host: a factory for the source component, a readout of its
 * properties and a behaviour for each of two kinds of entity. The component an entity carries
 * decides which behaviour applies, through the two free predicates registered beside the
 * behaviours. Only VideoSource makes an entity the plug-in's own; a hit target gets a behaviour
 * without being owned.
 */
#include "quillmere/plugins/video_element/video_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "model/video_source_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "video_behaviors.hpp"

namespace quillmere::plugins::video_element {

bool owns_video_source(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<VideoSource>(entity);
}

bool is_video_hit_target(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<VideoHitTarget>(entity);
}

bool VideoPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return owns_video_source(world, entity);
}

std::optional<nlohmann::json> VideoPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  const auto source = world.get<VideoSource>(entity);
  if (!source) return std::nullopt;
  // A selection of the fields: the poster's address and key, which the tool writes, are not
  // reported.
  return nlohmann::json{{"url", source->url},
                        {"object_key", source->object_key},
                        {"filename", source->filename},
                        {"duration", core::f32_to_json(source->duration)}};
}

void VideoPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<VideoSourceFactory>());
}

void VideoPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // One shared const instance answers for every entity its predicate matches, so facts about a
  // single card must come from the world and entity passed in.
  behaviors.push_back(owns_video_source, std::make_shared<const VideoElementBehavior>());
  behaviors.push_back(is_video_hit_target, std::make_shared<const VideoHitTargetBehavior>());
}

}  // namespace quillmere::plugins::video_element
