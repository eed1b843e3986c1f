#pragma once

// The typed animated values of the drawable model: each one static value, or a non-empty list of keyframes
// in the order of the document (times are neither sorted nor checked).

#include <optional>
#include <variant>
#include <vector>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::animation::lottie {

using core::Vec2;

// A colour's red, green and blue; the document's fourth (alpha) item is never read.
struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

// The two inner control points of the timing curve of the segment that starts at a keyframe: (x1, y1) from
// its out handle "o", (x2, y2) from its in handle "i".
struct KeyframeEasing {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;

  friend constexpr bool operator==(const KeyframeEasing&, const KeyframeEasing&) = default;
};

// A path's points; the three lists are read independently and their lengths are not compared.
struct BezierPath {
  std::vector<Vec2> vertices;
  std::vector<Vec2> in_tangents;
  std::vector<Vec2> out_tangents;
  bool closed = false;

  friend bool operator==(const BezierPath&, const BezierPath&) = default;
};

template <typename Value>
struct Keyframe {
  float time = 0.0f;
  Value value{};
  std::optional<KeyframeEasing> easing;  // none for a hold keyframe
  bool hold = false;                     // the value stays until the next keyframe

  friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

using ScalarKeyframe = Keyframe<float>;
using Vec2Keyframe = Keyframe<Vec2>;
using Vec3Keyframe = Keyframe<Vec3>;
using PathKeyframe = Keyframe<BezierPath>;

using AnimatedScalar = std::variant<float, std::vector<ScalarKeyframe>>;
using AnimatedVec2 = std::variant<Vec2, std::vector<Vec2Keyframe>>;
using AnimatedVec3 = std::variant<Vec3, std::vector<Vec3Keyframe>>;
using AnimatedPath = std::variant<BezierPath, std::vector<PathKeyframe>>;

}  // namespace quillmere::plugins::animation::lottie
