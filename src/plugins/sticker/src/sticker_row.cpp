#include "quillmere/plugins/sticker/sticker_row.hpp"

#include <memory>

#include "quillmere/plugins/sticker/sticker_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::sticker {

// The plug-in alone for now: the sheet renderer and the tool come with the notes' drawing and input.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<StickerPlugin>(), nullptr); },
          .tools = {}};
}

}  // namespace quillmere::plugins::sticker
