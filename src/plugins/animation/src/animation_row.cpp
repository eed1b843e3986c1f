#include "quillmere/plugins/animation/animation_row.hpp"

#include <memory>

#include "quillmere/plugins/animation/animation_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "render/animation_renderer.hpp"

namespace quillmere::plugins::animation {

// The elements half only: the placement tool is not built yet.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<AnimationPlugin>(), std::make_unique<AnimationElementRenderer>());
              },
          .tools = {}};
}

}  // namespace quillmere::plugins::animation
