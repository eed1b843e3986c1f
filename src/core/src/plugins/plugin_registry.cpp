/*
 * Keeps the registered plug-ins in order, indexed by kind, and puts questions to them as a group.
 * The free functions combine the answers in one of four ways: the first real answer wins, any true
 * suffices, lists are joined, or every plug-in is simply called. Registration order therefore
 * decides between plug-ins that would both answer. PluginRegistry::register_plugin fills the
 * component and behavior registries as well as the map, while systems are kept in two separate
 * lists.
 */
#include "quillmere/core/plugins/plugin_registry.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/ui_event.hpp"

namespace quillmere::core {

void ElementPluginMap::insert(std::unique_ptr<ElementPlugin> plugin) {
  if (!plugin) return;
  const std::string_view kind = plugin->kind();
  const auto found = index_by_kind_.find(kind);
  if (found != index_by_kind_.end()) {
    // The newcomer takes over the slot, so order and indices stay valid: after a, b, c, a second b
    // still sits at index 1, between a and c.
    plugins_[found->second] = std::move(plugin);  // the earlier plug-in is destroyed here
    return;
  }
  // The size before push_back is the index the new plug-in will get. The key is copied into its
  // own string, as kind is only a view obtained from the plug-in.
  index_by_kind_.emplace(std::string(kind), plugins_.size());
  plugins_.push_back(std::move(plugin));
}

const ElementPlugin* ElementPluginMap::get(std::string_view kind) const {
  const auto found = index_by_kind_.find(kind);
  return found == index_by_kind_.end() ? nullptr : plugins_[found->second].get();
}

const ElementPlugin* ElementPluginMap::plugin_for_entity(const WorldContext& world, Entity entity) const {
  // The kind's own plug-in wins whenever it accepts the entity; only otherwise does the order decide.
  const ElementPlugin* named = nullptr;
  if (const auto type = world.get<EntityType>(entity)) named = get(type->name);
  // A matching name is not enough: a plug-in that declines the entity is passed over, and the
  // search below may still find another that owns it.
  if (named != nullptr && named->owns(world, entity)) return named;
  for (const auto& plugin : plugins_) {
    if (plugin->owns(world, entity)) return plugin.get();
  }
  return nullptr;
}

// The lowest rank wins among all readings. The returned view refers to the text supplied by the
// winning plug-in, which has to outlive the call.
std::optional<std::string_view> ElementPluginMap::kind_of(const WorldContext& world, const ComponentRegistry& components,
                                                         Entity entity) const {
  std::optional<KindReading> best;
  for (const auto& plugin : plugins_) {
    const auto reading = plugin->kind_of(world, components, entity);
    // The strict comparison lets the earlier plug-in keep a tie: ranks 2, 1, 1 in registration
    // order choose the second plug-in.
    if (reading && (!best || reading->rank < best->rank)) best = reading;
    // Nothing ranks below 0, so the remaining plug-ins need not be asked.
    if (best && best->rank == 0) break;
  }
  if (!best) return std::nullopt;
  return best->kind;
}

std::vector<std::string> ElementPluginMap::entity_tags(const WorldContext& world, Entity entity) const {
  std::vector<std::string> tags;
  for (const auto& plugin : plugins_) {
    auto answer = plugin->type_tags(world, entity);
    std::move(answer.begin(), answer.end(), std::back_inserter(tags));
  }
  // std::string compares as unsigned bytes (char_traits<char>::compare), a prefix first.
  std::sort(tags.begin(), tags.end());
  // unique removes only adjacent repeats, so it relies on the sort above: {b, a, b} becomes {a, b,
  // b} and then {a, b}.
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

// A null plug-in is ignored. Both register calls come before the insert because it moves the
// pointer away, leaving plugin null.
void PluginRegistry::register_plugin(std::unique_ptr<ElementPlugin> plugin) {
  if (!plugin) return;
  plugin->register_components(components);
  plugin->register_behaviors(behaviors);
  plugins.insert(std::move(plugin));
}

KindTraits ElementPluginMap::kind_traits() const {
  KindTraits traits;
  for (const auto& plugin : plugins_) {
    // Each plug-in fills a fresh object, so it neither sees nor alters what the others described;
    // merge then drops kinds named twice.
    KindTraits described;
    plugin->describe_kinds(described);
    traits.merge(described);
  }
  return traits;
}

void PluginRegistry::add_system(std::unique_ptr<WorldSystem> system) {
  if (system) systems.push_back(std::move(system));
}

void PluginRegistry::add_late_system(std::unique_ptr<WorldSystem> system) {
  if (system) late_systems.push_back(std::move(system));
}

// The first plug-in with an opinion settles the matter, whichever way it decides, and later ones
// are not asked.
PointerOpinion plugins_contains_pointer(const ElementPluginMap& plugins, ToolCallContext& context, Entity entity) {
  for (const auto& plugin : plugins) {
    const auto opinion = plugin.contains_pointer(context, entity);
    if (opinion != PointerOpinion::NoOpinion) return opinion;
  }
  return PointerOpinion::NoOpinion;
}

std::optional<std::vector<nlohmann::json>> plugins_pointer_action(const ElementPluginMap& plugins,
                                                                  ToolCallContext& context, Entity entity,
                                                                  std::string_view user_id,
                                                                  std::string_view user_display_name) {
  for (const auto& plugin : plugins) {
    if (auto answer = plugin.pointer_action(context, entity, user_id, user_display_name)) return answer;
  }
  return std::nullopt;
}

// Once one plug-in returns an event, the drag_commit of those after it is not called.
std::optional<UiEvent> plugins_drag_commit(const ElementPluginMap& plugins, ToolCallContext& context) {
  for (const auto& plugin : plugins) {
    if (auto answer = plugin.drag_commit(context)) return answer;
  }
  return std::nullopt;
}

std::optional<DropTarget> plugins_drop_target_at(const ElementPluginMap& plugins, ToolCallContext& context,
                                                 Vec2 point) {
  for (const auto& plugin : plugins) {
    if (auto answer = plugin.drop_target_at(context, point)) return answer;
  }
  return std::nullopt;
}

// no_handle_mode is translated to nullopt here, so a plug-in cannot report it as a real mode; any
// other value ends the search.
std::optional<std::uint8_t> plugins_classify_entities(const ElementPluginMap& plugins, ToolCallContext& context,
                                                      std::span<const Entity> entities) {
  for (const auto& plugin : plugins) {
    const std::uint8_t mode = plugin.classify_entities(context, entities);
    if (mode != no_handle_mode) return mode;
  }
  return std::nullopt;
}

// any_of stops at the first true, so an implementation of this hook cannot count on being called.
// With no plug-ins the result is false.
bool plugins_moves_with(const ElementPluginMap& plugins, ToolCallContext& context, std::span<const Entity> entities,
                        Entity entity) {
  return std::any_of(plugins.begin(), plugins.end(),
                     [&](const ElementPlugin& plugin) { return plugin.moves_with(context, entities, entity); });
}

bool plugins_previews_stale(const ElementPluginMap& plugins, ToolCallContext& context,
                            std::span<const Entity> entities) {
  return std::any_of(plugins.begin(), plugins.end(),
                     [&](const ElementPlugin& plugin) { return plugin.previews_stale(context, entities); });
}

bool plugins_manage_any(const ElementPluginMap& plugins, const WorldContext& world, std::span<const Entity> entities) {
  return std::any_of(plugins.begin(), plugins.end(),
                     [&](const ElementPlugin& plugin) { return plugin.manages_any(world, entities); });
}

std::optional<std::vector<Entity>> plugins_copied_contents(const ElementPluginMap& plugins, const WorldContext& world,
                                                           const ComponentRegistry& components, Entity entity) {
  for (const ElementPlugin& plugin : plugins) {
    if (auto contents = plugin.copied_contents(world, components, entity)) return contents;
  }
  return std::nullopt;
}

// Answers are appended in plug-in order without removing repeats, unlike entity_tags, so an entity
// named by two plug-ins appears twice.
std::vector<Entity> plugins_copied_along(const ElementPluginMap& plugins, const WorldContext& world,
                                         const ComponentRegistry& components, Entity entity) {
  std::vector<Entity> along;
  for (const ElementPlugin& plugin : plugins) {
    std::vector<Entity> answer = plugin.copied_along(world, components, entity);
    along.insert(along.end(), answer.begin(), answer.end());
  }
  return along;
}

std::vector<Entity> plugins_handle_edit_entities(const ElementPluginMap& plugins, const WorldContext& world,
                                                 Entity entity) {
  std::vector<Entity> entities;
  for (const ElementPlugin& plugin : plugins) {
    std::vector<Entity> answer = plugin.handle_edit_entities(world, entity);
    entities.insert(entities.end(), answer.begin(), answer.end());
  }
  return entities;
}

bool plugins_suppress_selection_update(const ElementPluginMap& plugins, const WorldContext& world,
                                       std::span<const Entity> selection) {
  return std::any_of(plugins.begin(), plugins.end(), [&](const ElementPlugin& plugin) {
    return plugin.suppresses_selection_update(world, selection);
  });
}

// Unlike the questions above, this reaches every plug-in; each has to work out for itself whether
// the drag concerns it.
void plugins_drag_start(const ElementPluginMap& plugins, ToolCallContext& context, std::span<const Entity> entities) {
  for (const auto& plugin : plugins) plugin.drag_start(context, entities);
}

void plugins_drag_preview(const ElementPluginMap& plugins, ToolCallContext& context) {
  for (const auto& plugin : plugins) plugin.drag_preview(context);
}

void plugins_drag_cancel(const ElementPluginMap& plugins, ToolCallContext& context) {
  for (const auto& plugin : plugins) plugin.drag_cancel(context);
}

// The plug-ins share one mutable list, so each sees the components as left by those registered
// before it.
void plugins_adopt_components(const ElementPluginMap& plugins, ToolCallContext& context, std::optional<Entity> entity,
                              std::vector<nlohmann::json>& components, Entity container, std::int64_t order) {
  for (const auto& plugin : plugins) plugin.adopt_components(context, entity, components, container, order);
}

}  // namespace quillmere::core
