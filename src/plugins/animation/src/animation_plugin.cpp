/*
 * Connects the Animation component to the core by registering its factory and its behaviour.
 * Having that component is the whole test of ownership, and owns() shares it with the registered
 * behaviour, so the two cannot disagree.
 */
#include "quillmere/plugins/animation/animation_plugin.hpp"

#include <memory>

#include "animation_behavior.hpp"
#include "model/animation_factory.hpp"
#include "model/animation_size_cache.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/animation/components.hpp"

namespace quillmere::plugins::animation {

bool owns_animation(const core::WorldContext& world, core::Entity entity) { return world.world.has<Animation>(entity); }

AnimationPlugin::AnimationPlugin() : AnimationPlugin(AnimationSizeCache::global()) {}

AnimationPlugin::AnimationPlugin(const AnimationSizeCache& sizes) : sizes_(&sizes) {}

bool AnimationPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return owns_animation(world, entity);
}

void AnimationPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<AnimationFactory>());
}

// The behaviour keeps a pointer to the cache and is held by shared ownership, so a cache given to
// the constructor must outlive the registered behaviours as well as the plug-in.
void AnimationPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  behaviors.push_back(owns_animation, std::make_shared<const AnimationBehavior>(*sizes_));
}

}  // namespace quillmere::plugins::animation
