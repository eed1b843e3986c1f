/*
 * Builds the slot through which a plugin set gains the line element: its elements callback adds
 * the plugin together with its renderer, while the tools entry stays empty.
 */
#include "quillmere/plugins/line_element/line_element_row.hpp"

#include <memory>

#include "quillmere/plugins/line_element/line_element_plugin.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::line_element {

scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<LineElementPlugin>(), std::make_unique<LineElementRenderer>());
              },
          .tools = {}};
}

}  // namespace quillmere::plugins::line_element
