/*
 * Supplies the highlighter's row for the plug-in set, as two callbacks that create their objects
 * when called.
 */
#include "quillmere/plugins/highlighter/highlighter_row.hpp"

#include <memory>

#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/highlighter/tool/highlighter_tool.hpp"
#include "quillmere/plugins/highlighter/render/highlighter_renderer.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::highlighter {

// The plug-in and its renderer, and the highlighter tool.
scene::PluginRowSlot plugin_row() {
  // Elements and tools are separate callbacks, so one can be run without the other; each call
  // hands newly made objects to the set.
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<HighlighterPlugin>(), std::make_unique<HighlighterRenderer>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<HighlighterTool>()); }};
}

}  // namespace quillmere::plugins::highlighter
