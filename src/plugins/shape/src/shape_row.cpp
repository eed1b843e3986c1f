#include "quillmere/plugins/shape/shape_row.hpp"

#include <memory>

#include "quillmere/plugins/shape/shape_plugin.hpp"
#include "quillmere/plugins/shape/system/shape_system.hpp"
#include "quillmere/plugins/shape/tool/shape_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::shape {

// The shape plug-in draws nothing itself: the shape-element row's renderer draws its elements.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<ShapePlugin>(), nullptr);
                set.add_system(std::make_unique<ShapeSystem>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<ShapeTool>()); }};
}

}  // namespace quillmere::plugins::shape
