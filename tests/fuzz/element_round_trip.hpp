#pragma once

// What the element-codec targets share: an element's component JSON read onto an entity through its
// plug-in's factories, written, and read again onto a fresh entity. The first read normalises whatever the
// input was, so from there a write and a read must give the same JSON back.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace kavelo::fuzz {

inline std::optional<nlohmann::json> read_and_write(const quillmere::core::ComponentRegistry& registry,
                                                   const nlohmann::json& component, std::string_view key) {
  quillmere::core::WorldContext world;
  const quillmere::core::Entity entity = world.spawn();
  if (!registry.create_component(world, entity, component)) return std::nullopt;
  return registry.serialize_component(world, entity, key);
}

// Feeds the input, as component JSON of type `key`, to the plug-in's factories.
inline void check_element_round_trip(const quillmere::core::ElementPlugin& plugin, std::string_view key,
                                     std::string_view input) {
  auto value = quillmere::core::json_decode::parse_outside_json(input);
  if (!value) return;
  if (value->is_object()) (*value)["type"] = std::string(key);
  auto registry = quillmere::core::ComponentRegistry::with_core_factories();
  plugin.register_components(registry);
  const auto first = read_and_write(registry, *value, key);
  if (!first) return;
  const auto second = read_and_write(registry, nlohmann::json::parse(first->dump()), key);
  if (!second) fail("a written element no longer reads");
  const auto third = read_and_write(registry, nlohmann::json::parse(second->dump()), key);
  if (!third || *third != *second) fail("writing and reading again changed the element");
}

}  // namespace kavelo::fuzz
