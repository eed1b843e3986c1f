/*
 * Translates entity references inside component JSON between wire ids and local entity bits, and
 * takes components out of a pending store. The registry supplies the reference paths for a
 * component's type, and each path is rewritten by the shared walk, which leaves absent members and
 * values other than non-negative integers as they are.
 */
#include "quillmere/core/commands/entity_ref_remap.hpp"

#include "commands/entity_id_rewrite_walk.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

using nlohmann::json;

void remap_entity_ref_to_local(json& value, std::string_view path, WorldContext& world) {
  detail::rewrite_entity_refs_at(value, path, [&](std::uint64_t wire_id) {
    return world.entity_for_wire_id_or_placeholder(wire_id).to_bits();
  });
}

void remap_entity_ref_to_wire(json& value, std::string_view path, const WorldContext& world) {
  detail::rewrite_entity_refs_at(value, path, [&](std::uint64_t reference) { return world.to_wire_id(reference); });
}

// Works on a copy, so the caller's JSON keeps its ids; a component without a string type comes
// back unchanged.
json remap_component_entities(const ComponentRegistry& registry, const json& component, WorldContext& world) {
  json copy = component;
  const json* type = json_type_member(copy);
  if (type == nullptr || !type->is_string()) return copy;
  for (const std::string_view path : registry.entity_ref_fields(type->get_ref<const std::string&>())) {
    remap_entity_ref_to_local(copy, path, world);
  }
  return copy;
}

json localize_component_entity_refs(const ComponentRegistry& registry, const json& component, WorldContext& world) {
  return remap_component_entities(registry, component, world);
}

// Components without a string type are skipped, so the result can be shorter than the input and
// positions need not line up.
std::vector<std::string> component_type_names(std::span<const json> components) {
  std::vector<std::string> names;
  names.reserve(components.size());
  for (const auto& component : components) {
    const json* type = json_type_member(component);
    if (type != nullptr && type->is_string()) names.push_back(type->get<std::string>());
  }
  return names;
}

// Each name takes at most one entry, looked up by wire id and name together. Names without an
// entry are skipped, and the result follows the order of the names.
std::vector<json> take_pending_components(std::vector<std::string> names, PendingComponents& pending,
                                          std::uint64_t wire_id) {
  std::vector<json> taken;
  taken.reserve(names.size());
  for (auto& name : names) {
    auto entry = pending.find(std::pair{wire_id, std::move(name)});
    if (entry == pending.end()) continue;
    // The value is moved out before the erase, which invalidates the iterator.
    taken.push_back(std::move(entry->second));
    pending.erase(entry);
  }
  return taken;
}

}  // namespace quillmere::core
