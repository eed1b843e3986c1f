#include "quillmere/plugins/image_element/image_element_row.hpp"

#include <memory>

#include "quillmere/plugins/image_element/image_element_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::image_element {

scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<ImageElementPlugin>(), nullptr); },
          .tools = {}};
}

}  // namespace quillmere::plugins::image_element
