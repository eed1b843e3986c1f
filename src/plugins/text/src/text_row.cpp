/*
 * Hands over two callbacks, one adding the plugin together with its renderer, the other the tool;
 * nothing is constructed until a callback runs, and each run makes new objects.
 */
#include "quillmere/plugins/text/text_row.hpp"

#include <memory>

#include "quillmere/plugins/text/text_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "system/text_renderer.hpp"
#include "tool/text_tool.hpp"

namespace quillmere::plugins::text {

scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) {
            set.add_plugin(std::make_unique<TextPlugin>(), std::make_unique<TextRenderer>());
          },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<TextTool>()); }};
}

}  // namespace quillmere::plugins::text
