/*
 * Offers the pen element to the scene as one plugin row: its elements callback adds a new plugin
 * and its renderer to the set together, and the row brings no tools.
 */
#include "quillmere/plugins/pen_element/pen_element_row.hpp"

#include <memory>

#include "quillmere/plugins/pen/pen_element_plugin.hpp"
#include "quillmere/plugins/pen_element/render/pen_element_renderer.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::pen_element {

scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<pen::PenElementPlugin>(), std::make_unique<PenElementRenderer>());
              },
          .tools = {}};
}

}  // namespace quillmere::plugins::pen_element
