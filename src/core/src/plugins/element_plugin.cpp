/*
 * Supplies the neutral default for the hooks of an element plug-in, so that a concrete plug-in
 * overrides just those it needs. The defaults fit the way the plug-in registry combines answers:
 * nullopt, NoOpinion and no_handle_mode pass the question on to the next plug-in, false leaves an
 * any-of test undecided, and an empty vector adds nothing to a joined list. Hooks without a result
 * do nothing. The one function with logic of its own is kind_if_carried, which turns the presence
 * of a component into a kind reading.
 */
#include "quillmere/core/plugins/element_plugin.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/interaction/ui_event.hpp"

namespace quillmere::core {

// A plug-in that keeps this default is not chosen by plugin_for_entity, even when the entity's
// type name equals its kind, since that lookup also needs owns to be true.
bool ElementPlugin::owns(const WorldContext&, Entity) const { return false; }

std::optional<nlohmann::json> ElementPlugin::properties(const WorldContext&, Entity) const { return std::nullopt; }

std::vector<std::string> ElementPlugin::type_tags(const WorldContext&, Entity) const { return {}; }

void ElementPlugin::register_components(ComponentRegistry&) const {}

void ElementPlugin::register_behaviors(ElementBehaviors&) const {}

void ElementPlugin::apply_property(WorldContext&, std::span<const Entity>, const nlohmann::json&) const {}

void ElementPlugin::drag_start(ToolCallContext&, std::span<const Entity>) const {}

std::optional<std::vector<nlohmann::json>> ElementPlugin::pointer_action(ToolCallContext&, Entity, std::string_view,
                                                                         std::string_view) const {
  return std::nullopt;
}

PointerOpinion ElementPlugin::contains_pointer(ToolCallContext&, Entity) const { return PointerOpinion::NoOpinion; }

void ElementPlugin::drag_preview(ToolCallContext&) const {}

void ElementPlugin::drag_cancel(ToolCallContext&) const {}

std::optional<UiEvent> ElementPlugin::drag_commit(ToolCallContext&) const { return std::nullopt; }

void ElementPlugin::adopt_components(ToolCallContext&, std::optional<Entity>, std::vector<nlohmann::json>&, Entity,
                                     std::int64_t) const {}

std::optional<DropTarget> ElementPlugin::drop_target_at(ToolCallContext&, Vec2) const { return std::nullopt; }

bool ElementPlugin::moves_with(ToolCallContext&, std::span<const Entity>, Entity) const { return false; }

bool ElementPlugin::previews_stale(ToolCallContext&, std::span<const Entity>) const { return false; }

std::uint8_t ElementPlugin::classify_entities(ToolCallContext&, std::span<const Entity>) const {
  return no_handle_mode;
}

bool ElementPlugin::manages_any(const WorldContext&, std::span<const Entity>) const { return false; }

bool ElementPlugin::suppresses_selection_update(const WorldContext&, std::span<const Entity>) const { return false; }

bool ElementPlugin::take_z_order_step(WorldContext&, std::span<const Entity>) const { return false; }

std::vector<Entity> ElementPlugin::affected_by_delete(const WorldContext&, std::span<const Entity>) const {
  return {};
}

void ElementPlugin::after_delete(WorldContext&, std::span<const Entity>) const {}

// An empty vector would not be neutral here: plugins_copied_contents stops at the first engaged
// optional, so an engaged but empty list counts as an answer.
std::optional<std::vector<Entity>> ElementPlugin::copied_contents(const WorldContext&, const ComponentRegistry&,
                                                                  Entity) const {
  return std::nullopt;
}

std::vector<Entity> ElementPlugin::copied_along(const WorldContext&, const ComponentRegistry&, Entity) const {
  return {};
}

std::vector<Entity> ElementPlugin::handle_edit_entities(const WorldContext&, Entity) const { return {}; }

void ElementPlugin::describe_kinds(KindTraits&) const {}

bool ElementPlugin::editable_when_read_only() const { return false; }

void ElementPlugin::settings_changed(WorldContext&, const nlohmann::json&) const {}

// Presence is tested by serializing the component and discarding the result, so each call pays for
// one serialization. An unknown key gives nullopt, just as an absent component does. The reading
// keeps a view of kind, so that text has to outlive it. ElementPluginMap::kind_of prefers the
// lowest rank.
std::optional<KindReading> kind_if_carried(const WorldContext& world, const ComponentRegistry& components, Entity entity,
                                           std::string_view key, std::string_view kind, std::uint8_t rank) {
  const ComponentFactory* factory = components.factory_for_name(key);
  if (factory == nullptr || !factory->serialize(world, entity)) return std::nullopt;
  return KindReading{kind, rank};
}

std::optional<KindReading> ElementPlugin::kind_of(const WorldContext&, const ComponentRegistry&, Entity) const {
  return std::nullopt;
}

}  // namespace quillmere::core
