#include "quillmere/plugins/line/line_row.hpp"

#include <memory>

#include "quillmere/plugins/line/line_plugin.hpp"
#include "quillmere/plugins/line/system/label_gaps.hpp"
#include "quillmere/plugins/line/system/line_system.hpp"
#include "quillmere/plugins/line/tool/line_tool.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::line {

// Connectors are drawn by the line-element row's renderer, so this row adds its plug-in without one. The
// connector system is a late system: it re-attaches bound ends to the elements as the renderers' world
// updates left them this frame. The label-gap system follows it, so that labels sit on the connectors as
// that system left them and see the text layout the renderers made this frame.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<LinePlugin>(), nullptr);
                set.add_late_system(std::make_unique<LineSystem>());
                set.add_late_system(std::make_unique<LabelGapSystem>());
              },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<LineTool>()); }};
}

}  // namespace quillmere::plugins::line
