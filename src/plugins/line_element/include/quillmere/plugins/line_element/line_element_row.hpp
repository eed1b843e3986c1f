#pragma once

#include "quillmere/scene/plugin_constructors.hpp"

namespace quillmere::plugins::line_element {

// What the plug-in list's row "line-element" builds: the connector plug-in with the renderer that draws
// every connector and outline polyline.
scene::PluginRowSlot plugin_row();

}  // namespace quillmere::plugins::line_element
