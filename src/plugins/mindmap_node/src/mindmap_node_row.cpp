#include "quillmere/plugins/mindmap_node/mindmap_node_row.hpp"

#include <memory>

#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_hover_buttons.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_renderer.hpp"
#include "quillmere/plugins/mindmap_node/tool/mind_map_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::mindmap_node {

// Nodes are drawn through what the renderer's update derives from them (outlines, title boxes, connectors,
// badges); the hover buttons beside the hovered node run after every renderer's update.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<MindMapPlugin>(), std::make_unique<MindMapRenderer>());
                set.add_late_system(std::make_unique<MindMapFrameHoverButtons>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<MindMapTool>()); }};
}

}  // namespace quillmere::plugins::mindmap_node
