/*
 * Connects the sticker plug-in to the host. Most calls are passed straight to free functions that
 * work on the world, while the registration methods hand over the factories and behaviours for the
 * two element kinds, note and stack. Which behaviour an entity gets is decided by its marker
 * component, through the two small predicates below.
 */
#include "quillmere/plugins/sticker/sticker_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "quillmere/core/plugins/kind_traits.hpp"

#include "sticker_element_behavior.hpp"
#include "sticker_stack_behavior.hpp"
#include "model/sticker_factory.hpp"
#include "model/sticker_stack_factory.hpp"
#include "panel/sticker_properties.hpp"
#include "panel/sticker_property_change.hpp"
#include "geometry/stack_press.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/sticker/components.hpp"

namespace quillmere::plugins::sticker {

bool StickerPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  return sticker_plugin_owns(world, entity);
}

std::optional<nlohmann::json> StickerPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  return sticker_properties(world, entity);
}

std::vector<std::string> StickerPlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  // Entities the plug-in does not own get an empty list, so no tag is put on another plug-in's
  // elements.
  if (!sticker_plugin_owns(world, entity)) return {};
  return {"text", "sticker"};
}

void StickerPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<StickerFactory>());
  components.register_factory(std::make_unique<StickerStackFactory>());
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
  // Static, so repeated registrations share one object of each behaviour. That works because they
  // are const and the note's holds no data; adding mutable state would make it common to all users
  // of the registry.
  static const auto note = std::make_shared<const StickerElementBehavior>();
  static const auto stack = std::make_shared<const StickerStackElementBehavior>();
  // Each predicate is paired with its own behaviour, and a swapped pair would still compile. The
  // stack goes to the front last and so ends up ahead of the note.
  behaviors.push_front(is_sticky_note, note);
  behaviors.push_front(is_sticky_stack, stack);
}

void StickerPlugin::describe_kinds(core::KindTraits& traits) const {
  // Only the stack's key is added here; notes are not given this trait.
  traits.commit_edits_while_selected.emplace_back(StickerStackFactory::registry_key);
}

void StickerPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                   const nlohmann::json& property) const {
  apply_sticker_property(world, entities, property);
}

std::optional<std::vector<nlohmann::json>> StickerPlugin::pointer_action(core::ToolCallContext& context,
                                                                         core::Entity entity, std::string_view user_id,
                                                                         std::string_view user_display_name) const {
  auto note = note_pulled_off_stack(context, entity, user_id, user_display_name);
  // No pulled note means no action at all, which the caller can tell apart from an action with an
  // empty list.
  if (!note) return std::nullopt;
  // The note is wrapped as a one-element list, and moved because it is not used again here.
  return std::vector<nlohmann::json>{std::move(*note)};
}

core::PointerOpinion StickerPlugin::contains_pointer(core::ToolCallContext& context, core::Entity entity) const {
  return stack_hover_opinion(context, entity);
}

}  // namespace quillmere::plugins::sticker
