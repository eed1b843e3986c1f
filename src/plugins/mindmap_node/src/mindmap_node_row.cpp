#include "quillmere/plugins/mindmap_node/mindmap_node_row.hpp"

#include <memory>

#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::mindmap_node {

// The element plug-in alone for now: its renderer, hover buttons and tool join the row as they are built.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<MindMapPlugin>(), nullptr); },
          .tools = {}};
}

}  // namespace quillmere::plugins::mindmap_node
