#pragma once

#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::pen {

// What the plug-in list's "pen" row builds: the pen tool alone (the strokes' plug-in is "pen-element").
scene::PluginRowSlot plugin_row();

}  // namespace quillmere::plugins::pen
