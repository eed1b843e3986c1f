/*
 * Maps component keys to factories and runs component work through them. Registration fills three
 * linked structures: the factories in order, an index from key to position, and a map from element
 * kind to key. Creating, replacing and removing find the factory by the JSON's "type" or by key
 * and hand the work to it. Applying a list also spawns the entity when it is missing and tells its
 * parent afterwards. Serializing asks the factories that the entity's kind lists or, without such
 * a list, all of them.
 */
#include "quillmere/core/components/component_registry.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/core_component_factories.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/json_values.hpp"

namespace quillmere::core {

using nlohmann::json;

ComponentRegistry::ComponentRegistry() = default;
ComponentRegistry::~ComponentRegistry() = default;
ComponentRegistry::ComponentRegistry(ComponentRegistry&&) noexcept = default;
ComponentRegistry& ComponentRegistry::operator=(ComponentRegistry&&) noexcept = default;

ComponentRegistry ComponentRegistry::with_core_factories() {
  ComponentRegistry registry;
  for (auto& factory : make_core_component_factories()) registry.register_factory(std::move(factory));
  return registry;
}

// A null factory is ignored. A key registered again takes over the old slot, so the positions in
// index_by_key_ stay right and the visiting order does not change; factories are never erased,
// which is what keeps those positions valid.
void ComponentRegistry::register_factory(std::unique_ptr<ComponentFactory> factory) {
  if (!factory) return;
  const std::string key(factory->name());
  // The last factory to claim a kind wins. This runs before the branch for a known key, so a
  // replacement's kind is recorded too.
  if (const auto kind = factory->element_kind()) key_by_kind_.insert_or_assign(std::string(*kind), key);
  if (const auto found = index_by_key_.find(key); found != index_by_key_.end()) {
    factories_[found->second] = std::move(factory);
    return;
  }
  index_by_key_.emplace(key, factories_.size());
  factories_.push_back(std::move(factory));
}

// The registry keeps ownership. The pointer survives growth of factories_, since each factory sits
// behind a unique_ptr, but not a new registration under the same key.
const ComponentFactory* ComponentRegistry::factory_for_name(std::string_view key) const {
  const auto found = index_by_key_.find(key);
  return found == index_by_key_.end() ? nullptr : factories_[found->second].get();
}

std::optional<std::string_view> ComponentRegistry::key_for_kind(std::string_view kind) const {
  const auto found = key_by_kind_.find(kind);
  if (found == key_by_kind_.end()) return std::nullopt;
  // The view points into the string stored in the map, so it should not be kept across a later
  // registration.
  return std::string_view(found->second);
}

// Tells the two failures apart: no string "type" is a parse error, a type without a factory is an
// unknown type. factory_for_type_of does the same lookup but answers both with a null pointer.
std::expected<const ComponentFactory*, ComponentError> ComponentRegistry::factory_for_component(
    const json& component) const {
  const json* type = json_type_member(component);
  if (type == nullptr || !type->is_string()) {
    return std::unexpected(ComponentError::parse_error("Missing 'type' field"));
  }
  const auto& key = type->get_ref<const std::string&>();
  const ComponentFactory* factory = factory_for_name(key);
  if (factory == nullptr) return std::unexpected(ComponentError::unknown_type(key));
  return factory;
}

ComponentResult ComponentRegistry::create_component(WorldContext& world, Entity entity, const json& component) const {
  const auto factory = factory_for_component(component);
  if (!factory) return std::unexpected(factory.error());
  return (*factory)->create(world, entity, component);
}

ComponentResult ComponentRegistry::remove_component(WorldContext& world, Entity entity, std::string_view key) const {
  const ComponentFactory* factory = factory_for_name(key);
  if (factory == nullptr) return std::unexpected(ComponentError::unknown_type(key));
  return factory->remove(world, entity);
}

ComponentResult ComponentRegistry::replace_component(WorldContext& world, Entity entity, const json& component) const {
  const auto factory = factory_for_component(component);
  if (!factory) return std::unexpected(factory.error());
  return (*factory)->replace(world, entity, component);
}

const ComponentFactory* ComponentRegistry::factory_for_type_of(const json& component) const {
  const json* type = json_type_member(component);
  if (type == nullptr || !type->is_string()) return nullptr;
  return factory_for_name(type->get_ref<const std::string&>());
}

ComponentResult ComponentRegistry::apply_components(WorldContext& world, Entity entity,
                                                    std::span<const json> components) const {
  return apply_components_with(world, entity, components, [&](std::size_t, const json& component) {
    return create_component(world, entity, component);
  });
}

// Entry i of factories, when there and not null, saves the lookup for component i. With three
// components and factories = {f, nullptr}, the first is created by f and the other two are looked
// up by their "type".
ComponentResult ComponentRegistry::apply_components(WorldContext& world, Entity entity,
                                                    std::span<const json> components,
                                                    std::span<const ComponentFactory* const> factories) const {
  return apply_components_with(world, entity, components, [&](std::size_t index, const json& component) {
    const ComponentFactory* factory = index < factories.size() ? factories[index] : nullptr;
    return factory != nullptr ? factory->create(world, entity, component) : create_component(world, entity, component);
  });
}

// Shared body of both apply_components overloads; create makes the component at the given index.
// Components are applied in the order given, so the caller has to sort them beforehand. The first
// failure returns at once: components already created stay, as does an entity spawned here, and
// the parent is not told.
template <typename Create>
ComponentResult ComponentRegistry::apply_components_with(WorldContext& world, Entity entity,
                                                         std::span<const json> components, Create create) const {
  std::optional<Entity> parent;
  if (world.world.contains(entity)) {
    // Read before any component is applied, since one of them may be a new Parent. The parent told
    // below is therefore the one the entity had on entry; an entity spawned here had none, so
    // nobody is told.
    if (const auto stored = world.get<Parent>(entity)) parent = stored->entity;
  } else {
    // An identifier from outside may name any index; growing the table to reach a distant one would take
    // gigabytes.
    if (!world.can_spawn_at(entity)) {
      return std::unexpected(ComponentError::parse_error(fmt::format("entity index out of range: {}", entity)));
    }
    world.spawn_at(entity);
  }
  for (std::size_t index = 0; index < components.size(); ++index) {
    if (auto created = create(index, components[index]); !created) return created;
  }
  // A Parent can name an entity that the world does not contain, hence the check. Every factory is
  // called, whether or not the parent has its component, so after_command has to cope with a
  // parent that lacks it.
  if (parent && world.world.contains(*parent)) {
    for (const auto& factory : factories_) factory->after_command(world, *parent);
  }
  return {};
}

std::optional<json> ComponentRegistry::serialize_component(const WorldContext& world, Entity entity,
                                                           std::string_view key) const {
  const ComponentFactory* factory = factory_for_name(key);
  return factory == nullptr ? std::nullopt : factory->serialize(world, entity);
}

std::optional<json> ComponentRegistry::snapshot_component(const WorldContext& world, Entity entity,
                                                          std::string_view key) const {
  const ComponentFactory* factory = factory_for_name(key);
  return factory == nullptr ? std::nullopt : factory->snapshot(world, entity);
}

// When the entity's kind lists component types, only those are asked, in the listed order, and a
// listed key without a factory is skipped. Otherwise every factory is tried in registration order.
// A factory with an empty snapshot adds nothing.
std::vector<json> ComponentRegistry::serialize_entity(const WorldContext& world, Entity entity) const {
  std::vector<json> components;
  const auto append = [&](const ComponentFactory& factory) {
    if (auto snapshot = factory.snapshot(world, entity)) components.push_back(std::move(*snapshot));
  };
  if (const auto keys = component_types_of(world, entity)) {
    for (const std::string_view key : *keys) {
      if (const ComponentFactory* factory = factory_for_name(key)) append(*factory);
    }
  } else {
    for (const auto& factory : factories_) append(*factory);
  }
  return components;
}

// Goes from the entity's type name to the kind's key, on to its factory and to the list that
// factory gives. A break at any step gives an empty optional, which serialize_entity takes as "try
// them all".
std::optional<std::span<const std::string_view>> ComponentRegistry::component_types_of(const WorldContext& world,
                                                                                       Entity entity) const {
  std::optional<std::string_view> key;
  {
    // The inner scope ends the access to the component before the lookup goes on. key may outlive
    // it because it points into the registry's own map, not into the component.
    const auto type = world.get<EntityType>(entity);
    if (!type) return std::nullopt;
    key = key_for_kind(type->name);
  }
  if (!key) return std::nullopt;
  const ComponentFactory* factory = factory_for_name(*key);
  if (factory == nullptr) return std::nullopt;
  return factory->kind_component_types();
}

// Calls after_command on the factory of each component the command names. A Spawn does so once per
// component in list order, so a type listed twice is told twice. A Despawn names no component and
// tells nobody. Components without a string "type" or without a factory are passed over silently.
void ComponentRegistry::notify_command_applied(WorldContext& world, const WorldCommand& command) const {
  const Entity entity = command.entity();
  const auto notify = [&](std::string_view key) {
    if (const ComponentFactory* factory = factory_for_name(key)) factory->after_command(world, entity);
  };
  const auto notify_typed = [&](const json& component) {
    const json* type = json_type_member(component);
    if (type != nullptr && type->is_string()) notify(type->get_ref<const std::string&>());
  };
  std::visit(
      [&](const auto& kind) {
        using K = std::remove_cvref_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, WorldCommand::Spawn>) {
          for (const auto& component : kind.components) notify_typed(component);
        } else if constexpr (std::is_same_v<K, WorldCommand::AddComponent> ||
                             std::is_same_v<K, WorldCommand::SetComponent>) {
          notify_typed(kind.component);
        } else if constexpr (std::is_same_v<K, WorldCommand::RemoveComponent>) {
          notify(kind.component_type);
        }
      },
      command.kind);
}

// An unknown key gives the same empty span as a component that holds no references.
std::span<const std::string_view> ComponentRegistry::entity_ref_fields(std::string_view key) const {
  const ComponentFactory* factory = factory_for_name(key);
  return factory == nullptr ? std::span<const std::string_view>{} : factory->entity_ref_fields();
}

}  // namespace quillmere::core
