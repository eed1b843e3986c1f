#include "model/image_factory.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::image_element {

namespace {

using core::json_member;
using nlohmann::json;

constexpr std::array<std::string_view, 1> image_kind_components{ImageSource::registry_key};

std::string image_text(const json& component, std::string_view key) {
  const json* value = json_member(component, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string{};
}

std::optional<float> image_number(const json* value) {
  if (value == nullptr) return std::nullopt;
  return core::finite_f32_from_json(*value);
}

struct ImageSize {
  float width = ImageSource::default_size;
  float height = ImageSource::default_size;
};

// "width" and "height" as a pair; else "size", an array [w, h] whose entries default one by one, or an
// object whose "width" and "height" count only together.
ImageSize read_image_size(const json& component) {
  const auto width = image_number(json_member(component, "width"));
  const auto height = image_number(json_member(component, "height"));
  if (width && height) return {*width, *height};
  const json* size = json_member(component, "size");
  if (size == nullptr) return {};
  if (size->is_array()) {
    const auto entry = [&](std::size_t at) {
      return at < size->size() ? image_number(&(*size)[at]).value_or(ImageSource::default_size)
                               : ImageSource::default_size;
    };
    return {entry(0), entry(1)};
  }
  const auto inner_width = image_number(json_member(*size, "width"));
  const auto inner_height = image_number(json_member(*size, "height"));
  if (inner_width && inner_height) return {*inner_width, *inner_height};
  return {};
}

core::ComponentResult image_insert_failure(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

core::ComponentResult install_image(core::WorldContext& world, core::Entity entity, ImageRecord record) {
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, record.placement); !inserted) {
      return image_insert_failure("transform", inserted.error());
    }
  }
  const float half_width = record.source.width / 2.0f;
  const float half_height = record.source.height / 2.0f;
  if (auto inserted = world.insert_component(entity, std::move(record.source)); !inserted) {
    return image_insert_failure("image source", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, core::BoundingBox{{-half_width, -half_height}, {half_width, half_height}});
      !inserted) {
    return image_insert_failure("bounds", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
      !inserted) {
    return image_insert_failure("zIndex", inserted.error());
  }
  if (!world.world.has<core::ElementMarker>(entity) && !world.world.has<core::Parent>(entity)) {
    (void)world.insert_component(entity, core::ElementMarker{});
  }
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(ImageFactory::element_kind_name)});
  }
  return {};
}

core::ComponentResult refused_image(std::string text) {
  return std::unexpected(core::ComponentError::parse_error(std::move(text)));
}

}  // namespace

std::expected<ImageRecord, std::string> read_image_record(const json& component) {
  const json* url = json_member(component, "url");
  if (url == nullptr || !url->is_string()) return std::unexpected(std::string("Missing image url"));
  ImageRecord record;
  record.source.url = url->get<std::string>();
  record.source.object_key = image_text(component, "object_key");
  const ImageSize size = read_image_size(component);
  record.source.width = size.width;
  record.source.height = size.height;
  record.source.filename = image_text(component, "filename");
  record.placement = core::element_placement_from_json(component);
  record.z_index = core::element_z_index_from_json(component);
  return record;
}

core::ComponentResult ImageFactory::create(core::WorldContext& world, core::Entity entity,
                                           const json& component) const {
  auto record = read_image_record(component);
  if (!record) return refused_image(std::move(record.error()));
  return install_image(world, entity, std::move(*record));
}

core::ComponentResult ImageFactory::remove(core::WorldContext& world, core::Entity entity) const {
  (void)world.remove_component<ImageSource>(entity);
  (void)world.remove_component<core::Transform>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  return {};
}

core::ComponentResult ImageFactory::replace(core::WorldContext& world, core::Entity entity,
                                            const json& component) const {
  // Read before removing: a JSON that builds no image must not strip the image it was meant to update.
  auto record = read_image_record(component);
  if (!record) return refused_image(std::move(record.error()));
  (void)remove(world, entity);
  return install_image(world, entity, std::move(*record));
}

std::optional<json> ImageFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto source = world.get<ImageSource>(entity);
  const auto transform = world.get<core::Transform>(entity);
  if (!source || !transform) return std::nullopt;
  json out = json::object();
  out["type"] = std::string(ImageSource::registry_key);
  out["url"] = source->url;
  out["object_key"] = source->object_key;
  out["filename"] = source->filename;
  out["width"] = core::f32_to_json(source->width);
  out["height"] = core::f32_to_json(source->height);
  out["x"] = core::f32_to_json(transform->position.x);
  out["y"] = core::f32_to_json(transform->position.y);
  const auto z = world.get<core::ZIndex>(entity);
  core::write_turn_scale_and_stacking(out, *transform, z ? z->value : 0);
  return out;
}

std::optional<json> ImageFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

std::optional<std::string_view> ImageFactory::element_kind() const { return element_kind_name; }

std::optional<std::span<const std::string_view>> ImageFactory::kind_component_types() const {
  return std::span<const std::string_view>(image_kind_components);
}

}  // namespace quillmere::plugins::image_element
