/*
 * Supplies the overlay's plug-in row: its elements callback creates the plug-in and its renderer
 * and adds them to the set together, while the tools entry stays empty.
 */
#include "quillmere/plugins/overlay/overlay_row.hpp"

#include <memory>

#include "quillmere/plugins/overlay/overlay_plugin.hpp"
#include "quillmere/plugins/overlay/render/overlay_renderer.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::overlay {

scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) {
            set.add_plugin(std::make_unique<OverlayPlugin>(), std::make_unique<OverlayRenderer>());
          },
          .tools = {}};
}

}  // namespace quillmere::plugins::overlay
