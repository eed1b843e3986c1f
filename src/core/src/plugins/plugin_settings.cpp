/*
 * Stores plug-in settings as JSON values by name in a world resource, with a counter that rises on
 * each write.
 */
#include "quillmere/core/plugins/plugin_settings.hpp"

#include <utility>

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

void PluginSettings::insert(std::string_view name, nlohmann::json value) {
  // Counts writes rather than differences: storing an equal value raises it too.
  ++version;
  const auto found = settings.find(name);
  if (found != settings.end()) {
    found->second = std::move(value);
  } else {
    settings.emplace(std::string(name), std::move(value));
  }
}

// Null means the name is absent; a stored JSON null gives a valid pointer.
const nlohmann::json* PluginSettings::get(std::string_view name) const {
  const auto found = settings.find(name);
  return found == settings.end() ? nullptr : &found->second;
}

void store_plugin_settings(WorldContext& world, std::string_view name, nlohmann::json value) {
  // Creating the resource on first use ensures that resource_mut below has something to return.
  if (!world.has_resource<PluginSettings>()) world.insert_resource(PluginSettings{});
  world.resource_mut<PluginSettings>()->insert(name, std::move(value));
}

}  // namespace quillmere::core
