#pragma once

#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::animation {

// What the plug-in list's row builds from this plug-in: the one entry the program's table is filled from.
scene::PluginRowSlot plugin_row();

}  // namespace quillmere::plugins::animation
