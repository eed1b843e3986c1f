/*
 * Describes the plugin to the scene as two callbacks, one adding the element plugin with its
 * renderer and the other adding the tool.
 */
#include "quillmere/plugins/freedraw/freedraw_row.hpp"

#include <memory>

#include "quillmere/plugins/freedraw/freedraw_plugin.hpp"
#include "quillmere/plugins/freedraw/render/freedraw_renderer.hpp"
#include "quillmere/plugins/freedraw/tool/freedraw_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::freedraw {

scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                // Built inside the callback, so each set it runs on receives its own plugin and
                // renderer.
                set.add_plugin(std::make_unique<FreedrawPlugin>(), std::make_unique<FreedrawRenderer>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<FreedrawTool>()); }};
}

}  // namespace quillmere::plugins::freedraw
