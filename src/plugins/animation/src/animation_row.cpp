#include "quillmere/plugins/animation/animation_row.hpp"

#include <memory>

#include "quillmere/plugins/animation/animation_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "tool/animation_tool.hpp"

namespace quillmere::plugins::animation {

// The elements half only: the renderer and the placement tool are not built yet.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<AnimationPlugin>(), nullptr); },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<AnimationTool>()); }};
}

}  // namespace quillmere::plugins::animation
