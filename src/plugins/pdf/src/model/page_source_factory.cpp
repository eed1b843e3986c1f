#include "model/page_source_factory.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/components/core_component_json.hpp"

namespace quillmere::plugins::pdf {

namespace {

using core::json_member;
using nlohmann::json;

constexpr std::array<std::string_view, 1> page_kind_components{PdfPageSource::registry_key};

// The string under `key`, else the one under `fallback_key` (when given), else none.
const std::string* page_string(const json& component, std::string_view key, std::string_view fallback_key = {}) {
  if (const json* value = json_member(component, key); value != nullptr && value->is_string()) {
    return &value->get_ref<const std::string&>();
  }
  if (fallback_key.empty()) return nullptr;
  const json* value = json_member(component, fallback_key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::string page_text(const json& component, std::string_view key, std::string_view fallback_key = {}) {
  const std::string* text = page_string(component, key, fallback_key);
  return text != nullptr ? *text : std::string{};
}

// A non-negative integer's low 32 bits: page numbers wrap as the stored unsigned 32-bit field does.
std::uint32_t page_number(const json& component, std::string_view key, std::uint32_t fallback) {
  const json* value = json_member(component, key);
  if (value == nullptr) return fallback;
  const auto number = core::json_non_negative_integer(*value);
  return number ? static_cast<std::uint32_t>(*number) : fallback;
}

// A size below 1 would give the page no area to draw or pick.
float page_extent(const json& component, std::string_view key, float fallback) {
  const json* value = json_member(component, key);
  if (value == nullptr) return fallback;
  const auto extent = core::finite_f32_from_json(*value);
  return extent ? std::max(*extent, 1.0f) : fallback;
}

core::ComponentResult page_insert_failure(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

core::ComponentResult install_page(core::WorldContext& world, core::Entity entity, PageRecord record) {
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, record.placement); !inserted) {
      return page_insert_failure("transform", inserted.error());
    }
  }
  const float width = record.source.width;
  const float height = record.source.height;
  if (auto inserted = world.insert_component(entity, std::move(record.source)); !inserted) {
    return page_insert_failure("pdf page source", inserted.error());
  }
  // The marker is no change of the element's data, so it is placed on the store itself.
  if (!world.world.has<core::ElementMarker>(entity) && !world.world.has<core::Parent>(entity)) {
    (void)world.world.insert(entity, core::ElementMarker{});
  }
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(PdfPageSourceFactory::element_kind_name)});
  }
  const core::BoundingBox bounds{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  if (auto inserted = world.insert_component(entity, bounds); !inserted) {
    return page_insert_failure("bounds", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
      !inserted) {
    return page_insert_failure("zIndex", inserted.error());
  }
  return {};
}

}  // namespace

std::expected<PageRecord, std::string> read_page_record(const json& component) {
  const std::string* svg_url = page_string(component, "svgUrl", "svg_url");
  if (svg_url == nullptr) return std::unexpected(std::string("Missing svgUrl"));
  PageRecord record;
  PdfPageSource& source = record.source;
  source.svg_url = *svg_url;
  source.doc_id = page_text(component, "docId", "doc_id");
  source.url_template = page_text(component, "urlTemplate");
  source.page_index = page_number(component, "pageIndex", 0);
  source.page_count = page_number(component, "pageCount", 1);
  source.width = page_extent(component, "width", PdfPageSource::default_width);
  source.height = page_extent(component, "height", PdfPageSource::default_height);
  source.source_object_key = page_text(component, "sourceObjectKey", "source_object_key");
  source.source_name = page_text(component, "sourceName", "source_name");
  record.placement = core::element_placement_from_json(component);
  record.z_index = core::element_z_index_from_json(component);
  return record;
}

core::ComponentResult PdfPageSourceFactory::create(core::WorldContext& world, core::Entity entity,
                                                   const json& component) const {
  auto record = read_page_record(component);
  if (!record) return std::unexpected(core::ComponentError::parse_error(std::move(record.error())));
  return install_page(world, entity, std::move(*record));
}

core::ComponentResult PdfPageSourceFactory::remove(core::WorldContext& world, core::Entity entity) const {
  // Each removal is recorded only when the component was there; the marker's is not recorded at all.
  (void)world.remove_component<PdfPageSource>(entity);
  (void)world.world.remove<core::ElementMarker>(entity);
  (void)world.remove_component<core::Transform>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  return {};
}

core::ComponentResult PdfPageSourceFactory::replace(core::WorldContext& world, core::Entity entity,
                                                    const json& component) const {
  // Read before removing: a JSON that builds no page must not strip the element it was meant to update.
  auto record = read_page_record(component);
  if (!record) return std::unexpected(core::ComponentError::parse_error(std::move(record.error())));
  (void)remove(world, entity);
  return install_page(world, entity, std::move(*record));
}

std::optional<json> PdfPageSourceFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto source = world.get<PdfPageSource>(entity);
  const auto transform = world.get<core::Transform>(entity);
  if (!source || !transform) return std::nullopt;
  json out = json::object();
  out["type"] = std::string(PdfPageSource::registry_key);
  out["docId"] = source->doc_id;
  out["pageIndex"] = source->page_index;
  out["pageCount"] = source->page_count;
  out["svgUrl"] = source->svg_url;
  out["urlTemplate"] = source->url_template;
  out["sourceObjectKey"] = source->source_object_key;
  out["sourceName"] = source->source_name;
  out["width"] = core::f32_to_json(source->width);
  out["height"] = core::f32_to_json(source->height);
  out["x"] = core::f32_to_json(transform->position.x);
  out["y"] = core::f32_to_json(transform->position.y);
  const auto z = world.get<core::ZIndex>(entity);
  core::write_turn_scale_and_stacking(out, *transform, z ? z->value : 0);
  return out;
}

std::optional<json> PdfPageSourceFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

std::optional<std::string_view> PdfPageSourceFactory::element_kind() const { return element_kind_name; }

std::optional<std::span<const std::string_view>> PdfPageSourceFactory::kind_component_types() const {
  return std::span<const std::string_view>(page_kind_components);
}

}  // namespace quillmere::plugins::pdf
