#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillmere/scene/plugin_constructors.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::scene {

// Builds the set a plug-in list names, row by row in list order, then appends the voting world system.
// Fails, with nothing kept, on a list that cannot be read ("invalid plugins config: " and the reader's
// message) or that names rows the table does not know ("unknown plugins in config: " and those names as a
// list of quoted texts, after every known row was built). Rows whose constructors are empty are left out,
// and one info line under "quillmere_scene" names the entries not built yet.
std::expected<PluginSet, std::string> load_plugins(const PluginConstructors& constructors);
std::expected<PluginSet, std::string> load_plugins(const PluginConstructors& constructors,
                                                   std::string_view config_text);

// What the board engine build calls, and never fails: the loaded set, or, when loading fails, one error
// line with the error text under "quillmere_scene" and the fallback set.
PluginSet build_plugin_set(const PluginConstructors& constructors);
PluginSet build_plugin_set(const PluginConstructors& constructors, std::string_view config_text);

// The set a board engine gets when its list cannot be loaded: grid, overlay, shapes, layout and tables,
// connectors, media, task cards, mind maps and text, some without their tools, then the voting system.
PluginSet fallback_plugin_set(const PluginConstructors& constructors);

// The slot of a plug-in list name (compared byte for byte), for filling a table by name; null for a name
// the list does not know.
PluginRowSlot* plugin_row_slot(PluginConstructors& constructors, std::string_view name);

}  // namespace quillmere::scene
