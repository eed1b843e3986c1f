#include "quillmere/plugins/layout/layout_row.hpp"

#include <memory>

#include "quillmere/plugins/layout/layout_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "system/layout_system.hpp"

namespace quillmere::plugins::layout {

// The elements half only: containers are drawn by the shape renderer, and the tool comes later. The system
// that arranges the members follows the plug-in.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<LayoutPlugin>(), nullptr);
                set.add_system(std::make_unique<LayoutSystem>());
              },
          .tools = {}};
}

}  // namespace quillmere::plugins::layout
