#include "quillmere/plugins/pdf/pdf_row.hpp"

#include <memory>

#include "quillmere/plugins/pdf/pdf_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "render/pdf_renderer.hpp"

namespace quillmere::plugins::pdf {

// The row brings the plug-in and its page renderer; no tool in its tools half yet.
scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) { set.add_plugin(std::make_unique<PdfPlugin>(), std::make_unique<PdfRenderer>()); },
          .tools = {}};
}

}  // namespace quillmere::plugins::pdf
