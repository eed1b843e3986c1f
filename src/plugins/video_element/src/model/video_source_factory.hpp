#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/video_element/components.hpp"

namespace quillmere::plugins::video_element {

// Everything a "video.source" JSON asks for, read before the world is touched.
struct VideoRecord {
  VideoSource source;
  core::Transform placement;  // used only for an entity without a Transform
  std::int32_t z_index = 0;
};

// Reads a "video.source" JSON object. Only a missing or non-string "url" fails ("Missing video url"); a key
// of the wrong JSON type, or a number that a 32-bit float cannot hold, counts as absent and takes its
// default. The size is read as a pair: both "width" and "height" numbers, or 320 × 180.
std::expected<VideoRecord, std::string> read_video_record(const nlohmann::json& component);

// The codec of a video card under the registry key "video.source", element kind "video". A card is an
// EntityType "video", a Transform, a BoundingBox centred on the origin, a ZIndex, its VideoSource, and an
// ElementMarker unless it has a Parent. Every insert and removal is recorded as a change of its type, which
// is how the renderer learns of cards that appear, move or go.
class VideoSourceFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view element_kind_name = "video";

  std::string_view name() const override { return VideoSource::registry_key; }
  // Keeps a Transform the entity already has; replaces the source, bounds and z-index; adds the marker and
  // the entity type when missing. The first failing insert ends it ("Failed to insert ...: " and the
  // world's text), leaving what earlier steps inserted.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Takes off the source, the transform, the bounds, the z-index and the marker; the EntityType stays.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // remove then create, so that the JSON's placement replaces the card's; a JSON without a string "url" is
  // refused before anything is removed, and the card keeps every component.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without a VideoSource or a Transform. "rotation", "scale" and "zIndex" only when they differ from
  // 0, (1, 1) and 0; the aliases "posterUrl" and "posterObjectKey" are never written.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override;
  std::optional<std::span<const std::string_view>> kind_component_types() const override;
};

}  // namespace quillmere::plugins::video_element
