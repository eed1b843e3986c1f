/*
 * Fills the plug-in slot with no elements and a callback that makes a new EraserTool for the set
 * it receives.
 */
#include "quillmere/plugins/eraser/eraser_row.hpp"

#include <memory>

#include "quillmere/plugins/eraser/tool/eraser_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::eraser {

scene::PluginRowSlot plugin_row() {
  return {.elements = {}, .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<EraserTool>()); }};
}

}  // namespace quillmere::plugins::eraser
