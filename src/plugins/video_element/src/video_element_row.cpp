/*
 * Offers the video element to a plug-in set in two separate halves, one for the plug-in with its
 * renderer and one for the placement tool.
 */
#include "quillmere/plugins/video_element/video_element_row.hpp"

#include <memory>

#include "quillmere/plugins/video_element/video_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "render/video_renderer.hpp"
#include "tool/video_tool.hpp"

namespace quillmere::plugins::video_element {

scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                // Each call makes new objects and hands their ownership to the set.
                set.add_plugin(std::make_unique<VideoPlugin>(), std::make_unique<VideoRenderer>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<VideoTool>()); }};
}

}  // namespace quillmere::plugins::video_element
