/*
 * Gives the plug-in set two separate callbacks, one adding the icon plug-in paired with its
 * renderer and one adding the placing tool; each object is created only when its callback runs.
 */
#include "quillmere/plugins/svg/svg_row.hpp"

#include <memory>

#include "quillmere/plugins/svg/svg_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "render/svg_renderer.hpp"
#include "tool/svg_tool.hpp"

namespace quillmere::plugins::svg {

scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) {
            set.add_plugin(std::make_unique<SvgPlugin>(), std::make_unique<SvgElementRenderer>());
          },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<SvgTool>()); }};
}

}  // namespace quillmere::plugins::svg
