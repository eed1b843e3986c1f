/*
 * Ties sticky notes and their stacks to the host: one factory registers the components, and each
 * of two behaviours is registered with a predicate that tests an entity for a marker component.
 */
#include "quillmere/plugins/sticker/sticker_plugin.hpp"

#include <memory>

#include "behavior/sticker_element_behavior.hpp"
#include "behavior/sticker_stack_behavior.hpp"
#include "factory/sticker_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {

bool StickerPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return sticker_plugin_owns(world, entity);
}

void StickerPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<StickerFactory>());
}

namespace {

bool is_sticky_note(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<StickerMarker>(entity);
}

bool is_sticky_stack(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<StickerStackMarker>(entity);
}

}  // namespace

void StickerPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // Function-local statics are built on the first call and shared by every later registry, so both
  // behaviours are const and hold no state of a single board.
  static const auto note = std::make_shared<const StickerElementBehavior>();
  static const auto stack = std::make_shared<const StickerStackElementBehavior>();
  // Pushed second, the stack's pair ends up in front of the note's pair.
  behaviors.push_front(is_sticky_note, note);
  behaviors.push_front(is_sticky_stack, stack);
}

}  // namespace quillmere::plugins::sticker
