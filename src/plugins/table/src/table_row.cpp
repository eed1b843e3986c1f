#include "quillmere/plugins/table/table_row.hpp"

#include <memory>

#include "quillmere/plugins/table/table_plugin.hpp"
#include "quillmere/plugins/table/tool/table_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "system/table_hover_buttons.hpp"

namespace quillmere::plugins::table {

// Tables draw nothing themselves: their cells are shapes with text boxes, drawn by those renderers, and so
// are the hover buttons, which the system after the plug-in keeps.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<TablePlugin>(), nullptr);
                set.add_system(std::make_unique<TableHoverButtons>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<TableTool>()); }};
}

}  // namespace quillmere::plugins::table
