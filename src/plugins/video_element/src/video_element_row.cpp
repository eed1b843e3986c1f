#include "quillmere/plugins/video_element/video_element_row.hpp"

#include <memory>

#include "quillmere/plugins/video_element/video_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::video_element {

// The plug-in alone for now: the card renderer and the video tool join the row as they are built.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<VideoPlugin>(), nullptr); },
          .tools = {}};
}

}  // namespace quillmere::plugins::video_element
