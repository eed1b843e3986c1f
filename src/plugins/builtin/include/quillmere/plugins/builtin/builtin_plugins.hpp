#pragma once

#include <expected>
#include <string>

#include "quillmere/scene/plugin_constructors.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::builtin {

// The constructors of every row of the plug-in list whose plug-in this program has; the other slots are
// empty, and loading reports them as not built yet.
const scene::PluginConstructors& builtin_plugin_constructors();

// Plug-in loading of the built-in list with the built-in constructors.
std::expected<scene::PluginSet, std::string> load_plugins();
// What the board engine build calls: the loaded set, or the fallback set after one error line.
scene::PluginSet build_plugin_set();

}  // namespace quillmere::plugins::builtin
