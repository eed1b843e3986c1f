#pragma once

// One read `AnimatedProperty` into the typed value its user asks for. The conversions never fail: content
// they cannot use becomes a zero, an empty path, a dropped keyframe or a component of 0, silently. Only the
// property's "a" decides between a static value and keyframes, never the form of its "k".

#include <nlohmann/json_fwd.hpp>

#include "document/model/animated_value.hpp"
#include "document/read/animated_property.hpp"

namespace quillmere::plugins::animation::lottie {

AnimatedScalar animated_scalar_from_property(const AnimatedProperty& property);
AnimatedVec2 animated_vec2_from_property(const AnimatedProperty& property);
AnimatedVec3 animated_vec3_from_property(const AnimatedProperty& property);
AnimatedPath animated_path_from_property(const AnimatedProperty& property);

// A path object, or the first item of a non-empty array; anything else is the empty path.
BezierPath read_bezier_path(const nlohmann::json& value);

}  // namespace quillmere::plugins::animation::lottie
