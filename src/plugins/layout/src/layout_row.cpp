#include "quillmere/plugins/layout/layout_row.hpp"

#include <memory>

#include "quillmere/plugins/layout/layout_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "system/layout_system.hpp"
#include "tool/layout_tool.hpp"

namespace quillmere::plugins::layout {

// Containers are drawn by the shape renderer. The system that arranges the members follows the plug-in;
// the tools half draws new containers.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<LayoutPlugin>(), nullptr);
                set.add_system(std::make_unique<LayoutSystem>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<LayoutTool>()); }};
}

}  // namespace quillmere::plugins::layout
