/*
 * Supplies two callbacks that fill a plug-in set: one adds the element plug-in together with its
 * renderer, the other adds the tool. Objects are made only when a callback runs, and their
 * ownership passes to the set.
 */
#include "quillmere/plugins/audio_element/audio_element_row.hpp"

#include <memory>

#include "quillmere/plugins/audio_element/audio_element_plugin.hpp"
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"
#include "quillmere/plugins/audio_element/tool/audio_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::audio_element {

scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<AudioElementPlugin>(), std::make_unique<AudioElementRenderer>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<AudioTool>()); }};
}

}  // namespace quillmere::plugins::audio_element
