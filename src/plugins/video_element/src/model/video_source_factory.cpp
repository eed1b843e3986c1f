#include "model/video_source_factory.hpp"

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

namespace quillmere::plugins::video_element {

namespace {

using core::json_member;
using nlohmann::json;

constexpr std::array<std::string_view, 1> video_kind_components{VideoSource::registry_key};

std::string video_text(const json& component, std::string_view key) {
  const json* value = json_member(component, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string{};
}

// The first spelling decides whenever it is present, even with a value of the wrong type; the second is
// read only when the first is absent altogether.
std::string video_aliased_text(const json& component, std::string_view key, std::string_view alias) {
  if (json_member(component, key) != nullptr) return video_text(component, key);
  return video_text(component, alias);
}

std::optional<float> video_number(const json* value) {
  if (value == nullptr) return std::nullopt;
  return core::finite_f32_from_json(*value);
}

float video_number_or(const json* value, float fallback) { return video_number(value).value_or(fallback); }

core::ComponentResult video_insert_failure(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

core::ComponentResult install_video(core::WorldContext& world, core::Entity entity, VideoRecord record) {
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, record.placement); !inserted) {
      return video_insert_failure("transform", inserted.error());
    }
  }
  const float width = record.source.width;
  const float height = record.source.height;
  if (auto inserted = world.insert_component(entity, std::move(record.source)); !inserted) {
    return video_insert_failure("video source", inserted.error());
  }
  const core::BoundingBox bounds{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  if (auto inserted = world.insert_component(entity, bounds); !inserted) {
    return video_insert_failure("bounds", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
      !inserted) {
    return video_insert_failure("zIndex", inserted.error());
  }
  if (!world.world.has<core::ElementMarker>(entity) && !world.world.has<core::Parent>(entity)) {
    (void)world.insert_component(entity, core::ElementMarker{});
  }
  if (!world.world.has<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(VideoSourceFactory::element_kind_name)});
  }
  return {};
}

core::ComponentResult refused(std::string text) {
  return std::unexpected(core::ComponentError::parse_error(std::move(text)));
}

}  // namespace

std::expected<VideoRecord, std::string> read_video_record(const json& component) {
  const json* url = json_member(component, "url");
  if (url == nullptr || !url->is_string()) return std::unexpected(std::string("Missing video url"));
  VideoRecord record;
  VideoSource& source = record.source;
  source.url = url->get<std::string>();
  source.poster_url = video_aliased_text(component, "poster_url", "posterUrl");
  source.object_key = video_text(component, "object_key");
  source.poster_object_key = video_aliased_text(component, "poster_object_key", "posterObjectKey");
  source.filename = video_text(component, "filename");
  source.duration = video_number_or(json_member(component, "duration"), 0.0f);
  const auto width = video_number(json_member(component, "width"));
  const auto height = video_number(json_member(component, "height"));
  if (width && height) {
    source.width = *width;
    source.height = *height;
  }
  record.placement = core::element_placement_from_json(component);
  record.z_index = core::element_z_index_from_json(component);
  return record;
}

core::ComponentResult VideoSourceFactory::create(core::WorldContext& world, core::Entity entity,
                                                 const json& component) const {
  auto record = read_video_record(component);
  if (!record) return refused(std::move(record.error()));
  return install_video(world, entity, std::move(*record));
}

core::ComponentResult VideoSourceFactory::remove(core::WorldContext& world, core::Entity entity) const {
  // Each removal is recorded only when the component was there.
  (void)world.remove_component<VideoSource>(entity);
  (void)world.remove_component<core::Transform>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  return {};
}

core::ComponentResult VideoSourceFactory::replace(core::WorldContext& world, core::Entity entity,
                                                  const json& component) const {
  // Read before removing: a JSON that builds no card must not strip the card it was meant to update.
  auto record = read_video_record(component);
  if (!record) return refused(std::move(record.error()));
  (void)remove(world, entity);
  return install_video(world, entity, std::move(*record));
}

std::optional<json> VideoSourceFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto source = world.get<VideoSource>(entity);
  const auto transform = world.get<core::Transform>(entity);
  if (!source || !transform) return std::nullopt;
  json out = json::object();
  out["type"] = std::string(VideoSource::registry_key);
  out["url"] = source->url;
  out["poster_url"] = source->poster_url;
  out["object_key"] = source->object_key;
  out["poster_object_key"] = source->poster_object_key;
  out["filename"] = source->filename;
  out["duration"] = core::f32_to_json(source->duration);
  out["width"] = core::f32_to_json(source->width);
  out["height"] = core::f32_to_json(source->height);
  out["x"] = core::f32_to_json(transform->position.x);
  out["y"] = core::f32_to_json(transform->position.y);
  const auto z = world.get<core::ZIndex>(entity);
  core::write_turn_scale_and_stacking(out, *transform, z ? z->value : 0);
  return out;
}

std::optional<json> VideoSourceFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  return serialize(world, entity);
}

std::optional<std::string_view> VideoSourceFactory::element_kind() const { return element_kind_name; }

std::optional<std::span<const std::string_view>> VideoSourceFactory::kind_component_types() const {
  return std::span<const std::string_view>(video_kind_components);
}

}  // namespace quillmere::plugins::video_element
