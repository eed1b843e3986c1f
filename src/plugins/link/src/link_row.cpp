/*
 * Gives the scene a row whose elements callback adds the link plug-in paired with its renderer;
 * the tools slot stays empty.
 */
#include "quillmere/plugins/link/link_row.hpp"

#include <memory>

#include "quillmere/plugins/link/link_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "render/link_renderer.hpp"

namespace quillmere::plugins::link {

scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) {
    set.add_plugin(std::make_unique<LinkPlugin>(), std::make_unique<LinkElementRenderer>());
  },
          .tools = {}};
}

}  // namespace quillmere::plugins::link
