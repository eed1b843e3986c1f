/*
 * Connects audio cards to the element system by testing which component an entity carries. The
 * same AudioSource test decides which entities the plug-in owns and which get the card behaviour,
 * so the two answers cannot drift apart. Click areas have their own test and behaviour, and are
 * not owned unless they also carry an AudioSource.
 */
#include "quillmere/plugins/audio_element/audio_element_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "audio_behaviors.hpp"
#include "model/audio_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/audio_element/components.hpp"

namespace quillmere::plugins::audio_element {

bool owns_audio_source(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<AudioSource>(entity);
}

bool is_audio_hit_target(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<AudioHitTarget>(entity);
}

bool AudioElementPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return owns_audio_source(world, entity);
}

std::optional<nlohmann::json> AudioElementPlugin::properties(const core::WorldContext& world,
                                                             core::Entity entity) const {
  const auto source = world.get<AudioSource>(entity);
  if (!source) return std::nullopt;
  // Playback position, width and height are left out, so a reader of these properties sees the
  // sound's description but not the card's size or state.
  return nlohmann::json{{"url", source->url},
                        {"object_key", source->object_key},
                        {"filename", source->filename},
                        {"duration", core::f32_to_json(source->duration)}};
}

void AudioElementPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<AudioFactory>());
}

// Each pair joins a test to a shared, immutable behaviour object, so neither behaviour can keep
// state for a single entity.
void AudioElementPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  behaviors.push_back(owns_audio_source, std::make_shared<const AudioElementBehavior>());
  behaviors.push_back(is_audio_hit_target, std::make_shared<const AudioHitTargetBehavior>());
}

}  // namespace quillmere::plugins::audio_element
