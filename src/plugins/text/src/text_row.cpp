#include "quillmere/plugins/text/text_row.hpp"

#include <memory>

#include "quillmere/plugins/text/plugin/text_plugin.hpp"
#include "quillmere/plugins/text/plugin/text_tool.hpp"
#include "quillmere/plugins/text/system/text_renderer.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::text {

scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) {
            set.add_plugin(std::make_unique<TextPlugin>(), std::make_unique<TextRenderer>());
          },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<TextTool>()); }};
}

}  // namespace quillmere::plugins::text
