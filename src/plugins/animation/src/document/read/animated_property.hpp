#pragma once

// The two Lottie records of values that can change over time: one animatable property, and the seven
// properties of a layer's transform ("ks"). A property's "k" is kept whole; whether it holds a static value
// or keyframes is decided only when it is converted, by its "a" flag.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "document/read/value_readers.hpp"

namespace quillmere::plugins::animation::lottie {

struct AnimatedProperty {
  std::int32_t a = 0;  // 0: "k" is a static value; anything else: "k" holds keyframes
  nlohmann::json k;    // any JSON kind; numbers keep their kind (unsigned, signed, float)
  std::optional<std::string> x;
  std::optional<std::int32_t> ix;

  friend bool operator==(const AnimatedProperty&, const AnimatedProperty&) = default;
};

// Each field is absent when its key is missing or null. "sk" and "sa" are read and checked, never used.
struct LottieTransform {
  std::optional<AnimatedProperty> a;  // anchor point
  std::optional<AnimatedProperty> p;  // position
  std::optional<AnimatedProperty> s;  // scale, percent per axis
  std::optional<AnimatedProperty> r;  // rotation, degrees
  std::optional<AnimatedProperty> o;  // opacity, percent
  std::optional<AnimatedProperty> sk;
  std::optional<AnimatedProperty> sa;

  friend bool operator==(const LottieTransform&, const LottieTransform&) = default;
};

// One property from an object or an array node ("struct AnimatedProperty" for any other node).
LottieRead<AnimatedProperty> animated_property_from_content(const Document& document, const Node& node);
// A field that may be left empty: null is none, anything else is a property.
LottieRead<std::optional<AnimatedProperty>> read_optional_animated_property(const Document& document,
                                                                            const Node& node);
// A layer's "ks" ("struct LottieTransform" for a node neither object nor array).
LottieRead<LottieTransform> read_lottie_transform(const Document& document, const Node& node);

// The tree of one value as a plain JSON value: number kinds kept, a key repeated in an object keeps its last
// value. The tree's nesting limit bounds the depth.
nlohmann::json json_from_node(const Node& node);

// The text readers of optional fields.
LottieRead<std::optional<std::string>> read_optional_text(const Document& document, const Node& node);
LottieRead<std::optional<std::int32_t>> read_optional_i32(const Document& document, const Node& node);

}  // namespace quillmere::plugins::animation::lottie
