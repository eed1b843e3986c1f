/*
 * Builds transforms from optional properties, filling each empty field with its default. Layers
 * and shape groups share parse_transform_fields; opacity is read apart from it, because only
 * layers use theirs.
 */
#include "document/model/transform.hpp"

#include "document/model/property_conversion.hpp"

namespace quillmere::plugins::animation::lottie {

AnimatedScalar animated_scalar_or(const std::optional<AnimatedProperty>& property, float fallback) {
  // Only an empty field gets the fallback. An opacity present with a non-zero "a" and a "k" of 50
  // is not a keyframe list, so it converts to 0, not to 100 or 50.
  return property ? animated_scalar_from_property(*property) : AnimatedScalar{fallback};
}

AnimatedVec2 animated_vec2_or(const std::optional<AnimatedProperty>& property, Vec2 fallback) {
  return property ? animated_vec2_from_property(*property) : AnimatedVec2{fallback};
}

ParsedTransform parse_transform_fields(const std::optional<AnimatedProperty>& anchor,
                                       const std::optional<AnimatedProperty>& position,
                                       const std::optional<AnimatedProperty>& scale,
                                       const std::optional<AnimatedProperty>& rotation) {
  // Anchor, position and scale have the same type, so their order must follow ParsedTransform.
  return {animated_vec2_or(anchor, default_anchor), animated_vec2_or(position, default_position),
          animated_vec2_or(scale, default_scale), animated_scalar_or(rotation, default_rotation)};
}

ParsedTransform parse_layer_transform(const LottieTransform& transform) {
  return parse_transform_fields(transform.a, transform.p, transform.s, transform.r);
}

AnimatedScalar parse_layer_opacity(const LottieTransform& transform) {
  return animated_scalar_or(transform.o, default_opacity);
}

}  // namespace quillmere::plugins::animation::lottie
