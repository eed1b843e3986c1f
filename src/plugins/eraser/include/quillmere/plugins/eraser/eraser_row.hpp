#pragma once

#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::eraser {

// What the plug-in list's "eraser" row builds: the eraser tool alone; it has no element kind of its own.
scene::PluginRowSlot plugin_row();

}  // namespace quillmere::plugins::eraser
