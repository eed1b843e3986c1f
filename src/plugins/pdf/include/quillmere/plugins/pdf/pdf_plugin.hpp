#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::pdf {

// Whether the entity is a live PDF page: it carries a PdfPageSource. Only looks the component up. The one
// test of the kind: the behaviour's matcher, the plug-in's and the renderer's ownership.
bool owns_pdf_page(const core::WorldContext& world, core::Entity entity);

// The element plug-in of kind "pdf": registers the "pdf.page" codec and the page's behaviour (the plain
// rectangle of core::RectElementBehavior), describes a page to the property panel and moves pages to
// another page of their document.
class PdfPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "pdf";

  std::string_view kind() const override { return kind_name; }
  // Turning a document's pages changes nothing of the board for others, so a read-only board allows it.
  bool editable_when_read_only() const override { return true; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // {"pdf": every field of the page under its camel-case JSON key}; none without a PdfPageSource.
  std::optional<nlohmann::json> properties(const core::WorldContext& world, core::Entity entity) const override;
  // ["pdf"] for a page, nothing for any other entity (every plug-in is asked about every entity).
  std::vector<std::string> type_tags(const core::WorldContext& world, core::Entity entity) const override;
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
  // Reads a non-negative integer "pageIndex" (low 32 bits) and a string "svgUrl"; with neither, nothing
  // happens. Otherwise each listed page gets the given fields and a recorded change; other entities are
  // skipped. No other field changes this way.
  void apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                      const nlohmann::json& property) const override;
};

}  // namespace quillmere::plugins::pdf
