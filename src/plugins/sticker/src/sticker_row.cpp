#include "quillmere/plugins/sticker/sticker_row.hpp"

#include <memory>

#include "quillmere/plugins/sticker/sticker_plugin.hpp"
#include "quillmere/plugins/sticker/tool/sticker_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "system/reaction_system.hpp"
#include "render/sticker_sheet_renderer.hpp"

namespace quillmere::plugins::sticker {

// The plug-in with its sheet renderer, whose world update keeps notes and stacks in step (the notes themselves
// are drawn as shapes by the shape renderer), and after it the reaction system, which keeps every note's
// reaction badges and the hovered note's reaction button; the tools place notes ("sticker") and stacks
// ("sticker-stack").
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<StickerPlugin>(), std::make_unique<StickerSheetRenderer>());
                // A late system: it follows the author labels and sizes the renderer's update gave the notes.
                set.add_late_system(std::make_unique<ReactionSystem>());
              },
          .tools =
              [](scene::PluginSet& set) {
                set.add_tool(std::make_unique<StickerTool>());
                set.add_tool(std::make_unique<StickerTool>(StickerTool::stack_tool()));
              }};
}

}  // namespace quillmere::plugins::sticker
