/*
 * Supplies the button row: its elements function adds a fresh plug-in and renderer to the given
 * set, which takes ownership of both.
 */
#include "quillmere/plugins/button/button_row.hpp"

#include <memory>

#include "quillmere/plugins/button/button_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "render/button_renderer.hpp"

namespace quillmere::plugins::button {

scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) {
                set.add_plugin(std::make_unique<ButtonPlugin>(), std::make_unique<ButtonElementRenderer>());
              },
          .tools = {}};
}

}  // namespace quillmere::plugins::button
