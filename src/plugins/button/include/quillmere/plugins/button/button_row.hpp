#pragma once

#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::button {

// What the plug-in list's row builds from this plug-in: the plug-in and its renderer.
scene::PluginRowSlot plugin_row();

}  // namespace quillmere::plugins::button
