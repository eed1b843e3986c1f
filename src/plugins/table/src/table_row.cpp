#include "quillmere/plugins/table/table_row.hpp"

#include <memory>

#include "quillmere/plugins/table/table_plugin.hpp"
#include "quillmere/plugins/table/tool/table_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::table {

// Tables draw nothing themselves: their cells are shapes with text boxes, drawn by those renderers.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<TablePlugin>(), nullptr); },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<TableTool>()); }};
}

}  // namespace quillmere::plugins::table
