#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/pdf/components.hpp"

namespace quillmere::plugins::pdf {

// Everything a "pdf.page" JSON asks for, read before the world is touched.
struct PageRecord {
  PdfPageSource source;
  core::Transform placement;  // used only for an entity without a Transform
  std::int32_t z_index = 0;
};

// Reads a "pdf.page" JSON object. Only a missing address fails ("Missing svgUrl"); a key of the wrong
// JSON type, or a number that a 32-bit float cannot hold, counts as absent and takes its default.
std::expected<PageRecord, std::string> read_page_record(const nlohmann::json& component);

// The codec of a PDF page element under the registry key "pdf.page", element kind "pdf". A page is an
// EntityType "pdf", a Transform, a BoundingBox centred on the origin, a ZIndex, its PdfPageSource, and an
// ElementMarker unless it has a Parent. Paste offsets use the shared "x", "y" and "position" shift.
class PdfPageSourceFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view element_kind_name = "pdf";

  std::string_view name() const override { return PdfPageSource::registry_key; }
  // Keeps a Transform the entity already has; replaces the page, bounds and z-index; adds the marker and
  // the entity type when missing. The first failing insert ends it ("Failed to insert ...: " and the
  // world's text), leaving what earlier steps inserted.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Takes off the page, the marker, the transform, the bounds and the z-index; the EntityType stays.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // remove then create, so that the JSON's placement replaces the element's; a JSON without an address
  // is refused before anything is removed, and the element keeps every component.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without a PdfPageSource or a Transform. "rotation", "scale" and "zIndex" only when they differ
  // from 0, (1, 1) and 0.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
};

}  // namespace quillmere::plugins::pdf
