#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::scene {

// One entry of the plug-in list: a bare name or an object {"id": name, ...}. Both forms carry nothing but
// the name and are treated alike once read.
struct PluginEntry {
  std::string name;
  friend bool operator==(const PluginEntry&, const PluginEntry&) = default;
};

// The plug-in list as read: a bare array of entries, or an object whose one "plugins" key holds that array.
struct PluginConfig {
  std::vector<PluginEntry> plugins;
  friend bool operator==(const PluginConfig&, const PluginConfig&) = default;
};

// The list every board engine is built from: the object form, one name per line, CR LF line ends.
std::string_view default_plugin_config_text();

// Reads a plug-in list text. The error is "invalid plugins config: " and the reader's message (a syntax
// error names its line and column; a text of neither form says which untagged form failed).
std::expected<PluginConfig, std::string> read_plugin_config(std::string_view text);

}  // namespace quillmere::scene
