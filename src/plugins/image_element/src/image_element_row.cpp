/*
 * Gives the scene two callbacks that add image elements to a plug-in set, one for the plug-in with
 * its renderer and one for the tool.
 */
#include "quillmere/plugins/image_element/image_element_row.hpp"

#include <memory>

#include "quillmere/plugins/image_element/image_element_plugin.hpp"
#include "quillmere/plugins/image_element/render/image_renderer.hpp"
#include "quillmere/plugins/image_element/tool/image_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::image_element {

// Nothing is constructed until a callback runs, and each run hands new objects to the set.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<ImageElementPlugin>(), std::make_unique<ImageRenderer>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<ImageTool>()); }};
}

}  // namespace quillmere::plugins::image_element
