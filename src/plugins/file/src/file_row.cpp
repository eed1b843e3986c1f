#include "quillmere/plugins/file/file_row.hpp"

#include <memory>

#include "quillmere/plugins/file/file_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "system/file_card_system.hpp"
#include "tool/file_tool.hpp"

namespace quillmere::plugins::file {

// No renderer of its own: the shape renderer draws the outline and the badge, the text renderer the texts
// that the card system lays out after the renderers' world updates.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<FilePlugin>(), nullptr);
                set.add_late_system(std::make_unique<FileCardSystem>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<FileTool>()); }};
}

}  // namespace quillmere::plugins::file
