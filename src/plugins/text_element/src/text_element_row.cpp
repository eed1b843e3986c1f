/*
 * Builds the row slot whose elements callback adds the plug-in, its renderer and the blank text
 * cleanup to a plugin set.
 */
#include "quillmere/plugins/text_element/text_element_row.hpp"

#include <memory>

#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/plugins/text_element/system/empty_text_cleanup.hpp"
#include "quillmere/plugins/text_element/text_element_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::text_element {

scene::PluginRowSlot plugin_row() {
  // Captures nothing; each call makes new objects and hands their ownership to the set.
  return {.elements = [](scene::PluginSet& set) {
            set.add_plugin(std::make_unique<TextElementPlugin>(), std::make_unique<TextElementRenderer>());
            set.add_system(std::make_unique<EmptyTextCleanup>());
          },
          .tools = {}};
}

}  // namespace quillmere::plugins::text_element
