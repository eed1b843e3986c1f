#include "quillmere/plugins/frame/frame_row.hpp"

#include <memory>

#include "quillmere/plugins/frame/frame_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "system/frame_system.hpp"
#include "tool/frame_tool.hpp"

namespace quillmere::plugins::frame {

// The frame has no renderer of its own (shapes draw its fill, the text renderer its title, the connector
// renderer its border). The system that keeps outlines, titles and membership follows the plug-in.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<FramePlugin>(), nullptr);
                set.add_system(std::make_unique<FrameSystem>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<FrameTool>()); }};
}

}  // namespace quillmere::plugins::frame
