#pragma once

// The transform of layers, shape groups and repeaters in the drawable model, and the values its fields take
// when the document leaves them empty. Only an empty field takes them: a field whose content is unusable
// converts to zero like any other property (an unusable scale is (0, 0), an unusable opacity 0). Skew is
// never applied, so "sk" and "sa" have no place here.

#include <optional>

#include "document/model/animated_value.hpp"
#include "document/read/animated_property.hpp"

namespace quillmere::plugins::animation::lottie {

inline constexpr Vec2 default_anchor{0.0f, 0.0f};
inline constexpr Vec2 default_position{0.0f, 0.0f};
inline constexpr Vec2 default_scale{100.0f, 100.0f};
inline constexpr float default_rotation = 0.0f;
inline constexpr float default_opacity = 100.0f;

struct ParsedTransform {
  AnimatedVec2 anchor = default_anchor;
  AnimatedVec2 position = default_position;
  AnimatedVec2 scale = default_scale;        // percent per axis
  AnimatedScalar rotation = default_rotation;  // degrees

  friend bool operator==(const ParsedTransform&, const ParsedTransform&) = default;
};

// An optional property converted, or the static `fallback` when the field is empty.
AnimatedScalar animated_scalar_or(const std::optional<AnimatedProperty>& property, float fallback);
AnimatedVec2 animated_vec2_or(const std::optional<AnimatedProperty>& property, Vec2 fallback);

// Anchor, position, scale and rotation with the defaults above.
ParsedTransform parse_transform_fields(const std::optional<AnimatedProperty>& anchor,
                                       const std::optional<AnimatedProperty>& position,
                                       const std::optional<AnimatedProperty>& scale,
                                       const std::optional<AnimatedProperty>& rotation);

// A layer's "ks": its transform, and its opacity (100 when empty).
ParsedTransform parse_layer_transform(const LottieTransform& transform);
AnimatedScalar parse_layer_opacity(const LottieTransform& transform);

}  // namespace quillmere::plugins::animation::lottie
