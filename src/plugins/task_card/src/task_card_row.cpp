#include "quillmere/plugins/task_card/task_card_row.hpp"

#include <memory>

#include "quillmere/plugins/task_card/task_card_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "render/task_card_renderer.hpp"
#include "tool/task_card_tool.hpp"

namespace quillmere::plugins::task_card {

// The card is drawn through its child entities, which its renderer keeps up to date.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<TaskCardPlugin>(), std::make_unique<TaskCardElementRenderer>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<TaskCardTool>()); }};
}

}  // namespace quillmere::plugins::task_card
