#include "quillmere/plugins/audio_element/audio_element_row.hpp"

#include <memory>

#include "quillmere/plugins/audio_element/audio_element_plugin.hpp"
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::audio_element {

// The plug-in and its renderer; the audio tool joins the row once it is built.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<AudioElementPlugin>(), std::make_unique<AudioElementRenderer>());
              },
          .tools = {}};
}

}  // namespace quillmere::plugins::audio_element
