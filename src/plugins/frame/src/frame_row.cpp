#include "quillmere/plugins/frame/frame_row.hpp"

#include <memory>

#include "quillmere/plugins/frame/frame_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::frame {

// The elements half only: the frame has no renderer of its own (shapes draw its fill, the text renderer its
// title, the connector renderer its border), and no tool yet.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<FramePlugin>(), nullptr); },
          .tools = {}};
}

}  // namespace quillmere::plugins::frame
