#include "quillmere/plugins/svg/svg_row.hpp"

#include <memory>

#include "quillmere/plugins/svg/svg_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::svg {

// The icon renderer and the icon tool are not built yet: the row brings the codec and the behaviour alone.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<SvgPlugin>(), nullptr); },
          .tools = {}};
}

}  // namespace quillmere::plugins::svg
