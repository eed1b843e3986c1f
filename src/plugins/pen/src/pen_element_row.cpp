#include "quillmere/plugins/pen/pen_element_row.hpp"

#include <memory>

#include "quillmere/plugins/pen/pen_element_plugin.hpp"
#include "quillmere/plugins/pen/render/stroke_renderer.hpp"
#include "quillmere/plugins/pen/stroke_element_behavior.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::pen {

// The row has no tools half: the pen tool is the "pen" row's.
scene::PluginRowSlot pen_element_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<PenElementPlugin>(),
                               std::make_unique<StrokeRenderer>(PenElementPlugin::kind_name, has_pen_geometry,
                                                                pen_watched_components()));
              },
          .tools = {}};
}

}  // namespace quillmere::plugins::pen
