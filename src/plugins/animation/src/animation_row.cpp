#include "quillmere/plugins/animation/animation_row.hpp"

#include <memory>

#include "quillmere/plugins/animation/animation_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "render/animation_renderer.hpp"
#include "tool/animation_tool.hpp"

namespace quillmere::plugins::animation {

// The kind with its renderer, and the placement tool.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<AnimationPlugin>(), std::make_unique<AnimationElementRenderer>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<AnimationTool>()); }};
}

}  // namespace quillmere::plugins::animation
