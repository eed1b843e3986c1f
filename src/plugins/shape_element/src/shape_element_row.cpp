/*
 * Supplies the row through which the shape plug-in and its renderer enter a plug-in set together;
 * the set receives both as owning pointers, and the tools slot is empty.
 */
#include "quillmere/plugins/shape_element/shape_element_row.hpp"

#include <memory>

#include "quillmere/plugins/shape_element/render/shape_element_renderer.hpp"
#include "quillmere/plugins/shape_element/shape_element_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::shape_element {

scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) {
            set.add_plugin(std::make_unique<ShapeElementPlugin>(), std::make_unique<ShapeElementRenderer>());
          },
          .tools = {}};
}

}  // namespace quillmere::plugins::shape_element
