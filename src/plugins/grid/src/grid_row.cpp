/*
 * Supplies the grid's row for a plug-in set: the elements callback builds a new plug-in and
 * renderer pair at each call, and the tools slot stays empty.
 */
#include "quillmere/plugins/grid/grid_row.hpp"

#include <memory>

#include "quillmere/plugins/grid/grid_plugin.hpp"
#include "quillmere/plugins/grid/render/grid_renderer.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::grid {

scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) {
            set.add_plugin(std::make_unique<GridPlugin>(), std::make_unique<GridRenderer>());
          },
          .tools = {}};
}

}  // namespace quillmere::plugins::grid
