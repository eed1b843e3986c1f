/*
 * Connects PDF page elements to the engine: it tells which entities are pages, reports their
 * properties, registers their codec and behavior, and applies property changes. Ownership rests on
 * the PdfPageSource component alone. A property change is first parsed into a PageChange, then
 * written to each selected page, and the component is marked changed so that the new page gets
 * drawn.
 */
#include "quillmere/plugins/pdf/pdf_plugin.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "model/page_source_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/rect_element_behavior.hpp"
#include "quillmere/plugins/pdf/components.hpp"

namespace quillmere::plugins::pdf {

namespace {

using nlohmann::json;

// What a property change asks of a page; neither field set means the change is not one for pages.
struct PageChange {
  std::optional<std::uint32_t> page_index;
  // Points into the property JSON, which must therefore outlive the PageChange.
  const std::string* svg_url = nullptr;
};

PageChange read_page_change(const json& property) {
  PageChange change;
  if (const json* index = core::json_member(property, "pageIndex")) {
    // A negative or fractional index leaves the field unset. A larger one keeps its low 32 bits,
    // so 4294967298 becomes 2, the same wrapping the codec applies.
    if (const auto number = core::json_non_negative_integer(*index)) change.page_index = static_cast<std::uint32_t>(*number);
  }
  if (const json* url = core::json_member(property, "svgUrl"); url != nullptr && url->is_string()) {
    change.svg_url = &url->get_ref<const std::string&>();
  }
  return change;
}

json page_properties(const PdfPageSource& source) {
  return json{{"docId", source.doc_id},
              {"pageIndex", source.page_index},
              {"pageCount", source.page_count},
              {"svgUrl", source.svg_url},
              {"urlTemplate", source.url_template},
              {"sourceObjectKey", source.source_object_key},
              {"sourceName", source.source_name},
              {"width", core::f32_to_json(source.width)},
              {"height", core::f32_to_json(source.height)}};
}

}  // namespace

// A free function, so that it can serve both as the plugin's own test and as the predicate stored
// with the behavior.
bool owns_pdf_page(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<PdfPageSource>(entity);
}

bool PdfPlugin::owns(const core::WorldContext& world, core::Entity entity) const { return owns_pdf_page(world, entity); }

std::optional<json> PdfPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  const auto source = world.get<PdfPageSource>(entity);
  // Nullopt tells the caller that the entity is no page, as opposed to a page with empty fields.
  if (!source) return std::nullopt;
  return json{{"pdf", page_properties(*source)}};
}

std::vector<std::string> PdfPlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  if (!owns_pdf_page(world, entity)) return {};
  return {std::string(kind_name)};
}

void PdfPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<PdfPageSourceFactory>());
}

void PdfPlugin::register_behaviors(core::ElementBehaviors& behaviors) const {
  // Pages use the shared rectangle behavior as it is, chosen by the same ownership test as
  // everything else here.
  behaviors.push_back(owns_pdf_page, std::make_shared<const core::RectElementBehavior>());
}

void PdfPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                               const json& property) const {
  const PageChange change = read_page_change(property);
  // Changes meant for other kinds of element end here, before any component is borrowed or marked.
  if (!change.page_index && change.svg_url == nullptr) return;
  for (const core::Entity entity : entities) {
    {
      auto source = world.get_mut<PdfPageSource>(entity);
      // A selection may mix pages with other elements; those without a page source are passed over
      // and get no mark.
      if (!source) continue;
      if (change.page_index) source->page_index = *change.page_index;
      if (change.svg_url != nullptr) source->svg_url = *change.svg_url;
    }
    // Marked once the exclusive borrow is released; the renderer learns of the new page from the mark.
    world.changes.mark_changed<PdfPageSource>(entity);
  }
}

}  // namespace quillmere::plugins::pdf
