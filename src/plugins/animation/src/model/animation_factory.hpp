#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/animation/components.hpp"

namespace quillmere::plugins::animation {

inline constexpr float default_animation_size = 200.0f;

// Everything an "animation" JSON asks for, read before the world is touched.
struct AnimationRecord {
  Animation animation;
  core::Transform placement;  // used only for an entity without a Transform
  float size = default_animation_size;  // the side of the square BoundingBox, used only for an entity without one
  std::int32_t z_index = 0;
};

// Reads an "animation" JSON object. Only a record that is no object, or whose "filePath" is not a string,
// fails ("Missing 'filePath' field"). Every other key of the wrong JSON type, or a number a 32-bit float
// cannot hold, takes its default: "x", "y", "rotation" 0; "size" 200; "scale" (1, 1) unless its first two
// items are both numbers; "playing" and "looping" true unless a JSON boolean; "speed" 1; "targetFps" 60;
// "zIndex" 0 unless an integer in integer form. Other keys are ignored.
std::expected<AnimationRecord, std::string> read_animation_record(const nlohmann::json& component);

// The codec of an animation element under the registry key "animation", element kind "animation". An
// element is its Animation, an ElementMarker, EntityType "animation", a Transform, a square BoundingBox
// centred on the origin, an empty AnimationLinks and a ZIndex in the normal layer.
class AnimationFactory final : public core::ComponentFactory {
 public:
  static constexpr std::string_view element_kind_name = "animation";

  std::string_view name() const override { return Animation::registry_key; }
  // Replaces the Animation, the AnimationLinks and the ZIndex; adds the marker, the EntityType, the
  // Transform and the BoundingBox only where the entity has none, so that an existing placement wins over
  // the record's. The first failing insert ends it ("Failed to insert ...: " and the world's text),
  // leaving what earlier steps inserted.
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  // Takes off the Animation, the marker, the Transform, the BoundingBox, the AnimationLinks and the ZIndex,
  // each only when there; the EntityType stays. Never fails.
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  // Remove then create, so that the record's placement replaces the element's. A record create would refuse
  // is refused before anything is removed: a set_component without a "filePath" leaves the element whole.
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // None without an Animation, a Transform and a BoundingBox. "type", "filePath", "x", "y" and "size" (the
  // box's unscaled width) always; "playing" and "looping" only when false, "speed" and "targetFps" only when
  // more than 0.001 from 1 and 60, "zIndex" only when not 0. Rotation, scale and the box's height are not
  // written.
  std::optional<nlohmann::json> serialize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<nlohmann::json> snapshot(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<std::string_view> element_kind() const override { return element_kind_name; }
  std::optional<std::span<const std::string_view>> kind_component_types() const override {
    return std::span<const std::string_view>(kind_components_);
  }
  void reserve_storage(core::WorldContext& world, std::size_t count) const override;

 private:
  static constexpr std::array<std::string_view, 1> kind_components_{Animation::registry_key};
};

}  // namespace quillmere::plugins::animation
