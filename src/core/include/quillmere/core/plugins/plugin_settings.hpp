#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace quillmere::core {

struct WorldContext;

// A world resource: each plug-in's configuration JSON as the host last received it, and a version that
// counts the insertions so readers can tell that something changed. Entries are only ever replaced.
struct PluginSettings {
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
  };

  std::unordered_map<std::string, nlohmann::json, NameHash, std::equal_to<>> settings;
  std::uint64_t version = 0;

  // Stores the plug-in's configuration, replacing an earlier one, and raises the version.
  void insert(std::string_view name, nlohmann::json value);
  // The configuration stored for the plug-in, or null.
  const nlohmann::json* get(std::string_view name) const;
};

// Stores the configuration in the world's PluginSettings, creating the resource (empty, version 0) first
// when it is missing.
void store_plugin_settings(WorldContext& world, std::string_view name, nlohmann::json value);

}  // namespace quillmere::core
