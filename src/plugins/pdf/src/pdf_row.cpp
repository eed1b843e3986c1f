#include "quillmere/plugins/pdf/pdf_row.hpp"

#include <memory>

#include "quillmere/plugins/pdf/pdf_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"

namespace quillmere::plugins::pdf {

// The row brings the plug-in alone for now: no page renderer, and no tool in its tools half.
scene::PluginRowSlot plugin_row() {
  return {.elements = [](scene::PluginSet& set) { set.add_plugin(std::make_unique<PdfPlugin>(), nullptr); },
          .tools = {}};
}

}  // namespace quillmere::plugins::pdf
