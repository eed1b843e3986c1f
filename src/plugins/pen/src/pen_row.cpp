/*
 * Supplies the pen tool alone; the elements half stays empty because another row adds the stroke
 * elements.
 */
#include "quillmere/plugins/pen/pen_row.hpp"

#include <memory>

#include "quillmere/plugins/pen/tool/pen_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::pen {

scene::PluginRowSlot plugin_row() {
  return {.elements = {}, .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<PenTool>()); }};
}

}  // namespace quillmere::plugins::pen
