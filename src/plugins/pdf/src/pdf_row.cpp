/*
 * Supplies the plugin row as two callbacks: one adds a new PdfPlugin with its PdfRenderer to a
 * set, the other adds a new PdfTool.
 */
#include "quillmere/plugins/pdf/pdf_row.hpp"

#include <memory>

#include "quillmere/plugins/pdf/pdf_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "render/pdf_renderer.hpp"
#include "tool/pdf_tool.hpp"

namespace quillmere::plugins::pdf {

scene::PluginRowSlot plugin_row() {
  return {.elements =
              [](scene::PluginSet& set) { set.add_plugin(std::make_unique<PdfPlugin>(), std::make_unique<PdfRenderer>()); },
          .tools = [](scene::PluginSet& set) { set.add_tool(std::make_unique<PdfTool>()); }};
}

}  // namespace quillmere::plugins::pdf
