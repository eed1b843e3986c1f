#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_host_tasks.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/renderer/host/host.hpp"

// PDF documents on the board: a document's other pages are laid out beside and below its first one, each
// placed with the document tool from the first page's source.
namespace kavelo::app {

void spawn_pdf_pages(quillmere::renderer::Host& host, const PdfPagesLayout& layout) {
  for (std::int64_t index = 1; index < layout.page_count; ++index) {
    host.activate_tool("pdf", pdf_page_settings(layout, index));
  }
}

bool lay_out_selected_pdf_pages(quillmere::renderer::Host& host) {
  const auto selection = host.selected_entities();
  if (selection.empty()) return false;
  const auto components = host.entity_components_json(selection.front());
  if (!components || !components->is_object()) return false;
  const auto page = components->find("pdf.page");
  if (page == components->end()) return false;
  const auto layout = pdf_pages_layout(*page);
  if (!layout) return false;
  const quillmere::core::Entity first = selection.front();
  host.apply_plugin_property("pdf", std::span<const quillmere::core::Entity>(&first, 1),
                             nlohmann::json{{"pageIndex", 0}, {"svgUrl", pdf_page_url(*layout, 0)}});
  spawn_pdf_pages(host, *layout);
  return true;
}

}  // namespace kavelo::app
