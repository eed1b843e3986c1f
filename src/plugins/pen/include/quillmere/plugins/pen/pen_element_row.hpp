#pragma once

#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::pen {

// What the plug-in list's "pen-element" row builds: the pen stroke plug-in with its renderer.
scene::PluginRowSlot pen_element_row();

}  // namespace quillmere::plugins::pen
