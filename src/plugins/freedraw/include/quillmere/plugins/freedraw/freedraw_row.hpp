#pragma once

#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::freedraw {

// What the plug-in list's "freedraw" row builds: the brush stroke plug-in with its renderer, and the brush
// tool.
scene::PluginRowSlot plugin_row();

}  // namespace quillmere::plugins::freedraw
