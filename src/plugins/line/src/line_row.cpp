#include "quillmere/plugins/line/line_row.hpp"

#include <memory>

#include "quillmere/plugins/line/line_plugin.hpp"
#include "quillmere/plugins/line/tool/line_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::line {

// Connectors are drawn by the line-element row's renderer, so this row adds its plug-in without one.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<LinePlugin>(), nullptr); },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<LineTool>()); }};
}

}  // namespace quillmere::plugins::line
