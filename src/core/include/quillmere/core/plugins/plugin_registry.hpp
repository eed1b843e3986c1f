#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"

namespace quillmere::core {

// The element plug-ins of a board engine by kind name, at most one per name. Walks follow registration
// order (a plug-in that replaces another of its kind takes that one's place), so every question put to all
// plug-ins has the same winner on every run.
class ElementPluginMap {
 public:
  // Stores the plug-in under its kind; one stored under that name before is destroyed.
  void insert(std::unique_ptr<ElementPlugin> plugin);

  // The plug-in registered under exactly this name (byte for byte), or null.
  const ElementPlugin* get(std::string_view kind) const;

  // The plug-in that owns the entity: the plug-in named by its EntityType when that one accepts it, else
  // the first plug-in, in order, that does; null when none does.
  const ElementPlugin* plugin_for_entity(const WorldContext& world, Entity entity) const;
  // The type tags of every plug-in for the entity, sorted byte-wise and without repeats.
  std::vector<std::string> entity_tags(const WorldContext& world, Entity entity) const;
  // The kind the entity's components make it by every plug-in's kind_of: the answer of the lowest rank, the
  // earliest plug-in's among equals; none when no plug-in answers.
  std::optional<std::string_view> kind_of(const WorldContext& world, const ComponentRegistry& components,
                                          Entity entity) const;
  // Every plug-in's description of its kinds, in registration order.
  KindTraits kind_traits() const;

  class iterator {
   public:
    using value_type = const ElementPlugin;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(const std::unique_ptr<ElementPlugin>* at) : at_(at) {}
    const ElementPlugin& operator*() const { return **at_; }
    const ElementPlugin* operator->() const { return at_->get(); }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      auto old = *this;
      ++at_;
      return old;
    }
    friend bool operator==(const iterator&, const iterator&) = default;

   private:
    const std::unique_ptr<ElementPlugin>* at_ = nullptr;
  };
  // Every plug-in once, in registration order.
  iterator begin() const { return iterator(plugins_.data()); }
  iterator end() const { return iterator(plugins_.data() + plugins_.size()); }
  std::size_t size() const { return plugins_.size(); }
  bool empty() const { return plugins_.empty(); }

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
  };
  std::vector<std::unique_ptr<ElementPlugin>> plugins_;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_by_kind_;
};

// Everything the element plug-ins contribute to a board engine: behaviours, world systems, component
// factories and the plug-ins themselves. Filled once while the engine starts, read-only afterwards.
struct PluginRegistry {
  ElementBehaviors behaviors;
  // Run by the host once per frame, in order.
  std::vector<std::unique_ptr<WorldSystem>> systems;
  // Run by the render runtime after the renderers' world updates.
  std::vector<std::unique_ptr<WorldSystem>> late_systems;
  ComponentRegistry components = ComponentRegistry::with_core_factories();
  ElementPluginMap plugins;

  // Registers the plug-in's factories and behaviours, then stores it under its kind. A plug-in of a kind
  // already stored replaces it; the earlier one's factories and behaviours stay registered.
  void register_plugin(std::unique_ptr<ElementPlugin> plugin);
  // Appends a per-frame world system.
  void add_system(std::unique_ptr<WorldSystem> system);
  // Appends a system that runs after the renderers' world updates.
  void add_late_system(std::unique_ptr<WorldSystem> system);

  const ElementPlugin* get(std::string_view kind) const { return plugins.get(kind); }
  const ElementPluginMap& iter() const { return plugins; }
  const ElementPlugin* plugin_for_entity(const WorldContext& world, Entity entity) const {
    return plugins.plugin_for_entity(world, entity);
  }
  std::vector<std::string> entity_tags(const WorldContext& world, Entity entity) const {
    return plugins.entity_tags(world, entity);
  }
  // Every plug-in's description of its kinds, in registration order.
  KindTraits kind_traits() const { return plugins.kind_traits(); }
};

// ---- Questions put to every plug-in, in the map's order ----
// A yes/no question is yes when any plug-in says yes (the walk stops there); a question with an optional
// answer takes the first answer present; a hook without a result reaches every plug-in.

// The first Yes or No; NoOpinion when every plug-in has none.
PointerOpinion plugins_contains_pointer(const ElementPluginMap& plugins, ToolCallContext& context, Entity entity);
std::optional<std::vector<nlohmann::json>> plugins_pointer_action(const ElementPluginMap& plugins,
                                                                  ToolCallContext& context, Entity entity,
                                                                  std::string_view user_id,
                                                                  std::string_view user_display_name);
std::optional<UiEvent> plugins_drag_commit(const ElementPluginMap& plugins, ToolCallContext& context);
std::optional<DropTarget> plugins_drop_target_at(const ElementPluginMap& plugins, ToolCallContext& context,
                                                 Vec2 point);
// The first handle mode other than no_handle_mode, or none.
std::optional<std::uint8_t> plugins_classify_entities(const ElementPluginMap& plugins, ToolCallContext& context,
                                                      std::span<const Entity> entities);

bool plugins_moves_with(const ElementPluginMap& plugins, ToolCallContext& context, std::span<const Entity> entities,
                        Entity entity);
bool plugins_previews_stale(const ElementPluginMap& plugins, ToolCallContext& context,
                            std::span<const Entity> entities);
bool plugins_manage_any(const ElementPluginMap& plugins, const WorldContext& world, std::span<const Entity> entities);
bool plugins_suppress_selection_update(const ElementPluginMap& plugins, const WorldContext& world,
                                       std::span<const Entity> selection);

void plugins_drag_start(const ElementPluginMap& plugins, ToolCallContext& context, std::span<const Entity> entities);
void plugins_drag_preview(const ElementPluginMap& plugins, ToolCallContext& context);
void plugins_drag_cancel(const ElementPluginMap& plugins, ToolCallContext& context);
// The first answer present; none when no plug-in takes the entity for a container of its kind.
std::optional<std::vector<Entity>> plugins_copied_contents(const ElementPluginMap& plugins, const WorldContext& world,
                                                           const ComponentRegistry& components, Entity entity);
// Every plug-in's answer, one after another in the map's order.
std::vector<Entity> plugins_copied_along(const ElementPluginMap& plugins, const WorldContext& world,
                                         const ComponentRegistry& components, Entity entity);
std::vector<Entity> plugins_handle_edit_entities(const ElementPluginMap& plugins, const WorldContext& world,
                                                 Entity entity);

void plugins_adopt_components(const ElementPluginMap& plugins, ToolCallContext& context, std::optional<Entity> entity,
                              std::vector<nlohmann::json>& components, Entity container, std::int64_t order);

}  // namespace quillmere::core
