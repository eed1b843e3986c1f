#pragma once

#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::pen_element {

// What the plug-in list's "pen-element" row builds: the pen stroke plug-in with its renderer (the pen tool
// is the "pen" row's).
scene::PluginRowSlot plugin_row();

}  // namespace quillmere::plugins::pen_element
