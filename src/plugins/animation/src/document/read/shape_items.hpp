#pragma once

// The shape items of a Lottie shape layer ("shapes") and of a group ("it"), read strictly: each record holds
// what was read and nothing more; what an item means for drawing is the shape conversion's business. Fields
// are in declaration order, which is also the order of the array form and of the missing-field checks;
// members are named after their JSON keys.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "document/read/animated_property.hpp"

namespace quillmere::plugins::animation::lottie {

struct LottieShape;

struct ShapeGroup {
  std::string nm;
  std::vector<LottieShape> it;
  std::int32_t bm = 0;

  friend bool operator==(const ShapeGroup&, const ShapeGroup&) = default;
};

struct ShapePath {
  std::string nm;
  AnimatedProperty ks;  // path data: a path object, or keyframes of them
  std::int32_t d = 1;

  friend bool operator==(const ShapePath&, const ShapePath&) = default;
};

struct ShapeRect {
  std::string nm;
  AnimatedProperty p;
  AnimatedProperty s;
  std::optional<AnimatedProperty> r;

  friend bool operator==(const ShapeRect&, const ShapeRect&) = default;
};

struct ShapeEllipse {
  std::string nm;
  AnimatedProperty p;
  AnimatedProperty s;

  friend bool operator==(const ShapeEllipse&, const ShapeEllipse&) = default;
};

struct ShapePolystar {
  std::string nm;
  std::int32_t sy = 1;
  AnimatedProperty p;
  AnimatedProperty pt;
  AnimatedProperty or_;  // "or" (outer radius); the key is a reserved word of the language
  std::optional<AnimatedProperty> os;
  std::optional<AnimatedProperty> ir;
  std::optional<AnimatedProperty> is;
  std::optional<AnimatedProperty> r;

  friend bool operator==(const ShapePolystar&, const ShapePolystar&) = default;
};

struct ShapeFill {
  std::string nm;
  AnimatedProperty c;
  AnimatedProperty o;
  std::int32_t r = 1;

  friend bool operator==(const ShapeFill&, const ShapeFill&) = default;
};

// One entry of a stroke's dash list; any text is accepted in "n".
struct DashItem {
  std::string n;
  AnimatedProperty v;

  friend bool operator==(const DashItem&, const DashItem&) = default;
};

struct ShapeStroke {
  std::string nm;
  AnimatedProperty c;
  AnimatedProperty o;
  AnimatedProperty w;
  std::int32_t lc = 1;
  std::int32_t lj = 1;
  float ml = 0.0f;
  std::optional<std::vector<DashItem>> d;

  friend bool operator==(const ShapeStroke&, const ShapeStroke&) = default;
};

struct GradientColors {
  std::int32_t p = 0;
  AnimatedProperty k;

  friend bool operator==(const GradientColors&, const GradientColors&) = default;
};

struct ShapeGradientFill {
  std::string nm;
  std::int32_t t = 1;
  AnimatedProperty s;
  AnimatedProperty e;
  GradientColors g;
  AnimatedProperty o;
  std::int32_t r = 1;

  friend bool operator==(const ShapeGradientFill&, const ShapeGradientFill&) = default;
};

struct ShapeGradientStroke {
  std::string nm;
  std::int32_t t = 1;
  AnimatedProperty s;
  AnimatedProperty e;
  GradientColors g;
  AnimatedProperty o;
  AnimatedProperty w;
  std::int32_t lc = 1;
  std::int32_t lj = 1;
  float ml = 0.0f;

  friend bool operator==(const ShapeGradientStroke&, const ShapeGradientStroke&) = default;
};

struct ShapeTransform {
  std::string nm;
  std::optional<AnimatedProperty> a;
  std::optional<AnimatedProperty> p;
  std::optional<AnimatedProperty> s;
  std::optional<AnimatedProperty> r;
  std::optional<AnimatedProperty> o;
  std::optional<AnimatedProperty> sk;
  std::optional<AnimatedProperty> sa;

  friend bool operator==(const ShapeTransform&, const ShapeTransform&) = default;
};

struct ShapeTrim {
  std::string nm;
  AnimatedProperty s;
  AnimatedProperty e;
  AnimatedProperty o;
  std::int32_t m = 1;

  friend bool operator==(const ShapeTrim&, const ShapeTrim&) = default;
};

struct ShapeRepeater {
  std::string nm;
  AnimatedProperty c;
  AnimatedProperty o;
  ShapeTransform tr;

  friend bool operator==(const ShapeRepeater&, const ShapeRepeater&) = default;
};

struct ShapeMerge {
  std::string nm;
  std::int32_t mm = 1;

  friend bool operator==(const ShapeMerge&, const ShapeMerge&) = default;
};

struct ShapeRoundCorners {
  std::string nm;
  AnimatedProperty r;

  friend bool operator==(const ShapeRoundCorners&, const ShapeRoundCorners&) = default;
};

// An item whose tag names no kind: it keeps nothing.
struct ShapeUnknown {
  friend bool operator==(const ShapeUnknown&, const ShapeUnknown&) = default;
};

// The alternatives in the order of the tags "gr", "sh", "rc", "el", "sr", "fl", "st", "gf", "gs", "tr",
// "tm", "rp", "mm", "rd": a group's "it" may name a kind by this position too.
using LottieShapeVariant =
    std::variant<ShapeGroup, ShapePath, ShapeRect, ShapeEllipse, ShapePolystar, ShapeFill, ShapeStroke,
                 ShapeGradientFill, ShapeGradientStroke, ShapeTransform, ShapeTrim, ShapeRepeater, ShapeMerge,
                 ShapeRoundCorners, ShapeUnknown>;

struct LottieShape : LottieShapeVariant {
  using LottieShapeVariant::LottieShapeVariant;

  const LottieShapeVariant& alternatives() const { return *this; }
  friend bool operator==(const LottieShape& a, const LottieShape& b) { return a.alternatives() == b.alternatives(); }
};

// A layer's "shapes", read from the document: tags must be text.
LottieRead<std::vector<LottieShape>> read_shape_list_from_text(const Document& document, const Node& node);
// A group's "it": a tag may also be a non-negative integer, the position of its kind above (14 and beyond
// are unknown).
LottieRead<std::vector<LottieShape>> read_shape_list_from_value(const Document& document, const Node& node);

// What an item holds once its tag is taken out: its members by key (object form; the tag among them is
// skipped like any key its record does not list), or its values after the tag by position (array form).
struct ShapeItemBody {
  const Node& item;  // the whole item, where faults point
  bool by_key = true;
  std::span<const Node> values;  // array form only
};

LottieRead<ShapeGroup> read_shape_group(const Document& document, const ShapeItemBody& body);
LottieRead<ShapePath> read_shape_path(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeRect> read_shape_rect(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeEllipse> read_shape_ellipse(const Document& document, const ShapeItemBody& body);
LottieRead<ShapePolystar> read_shape_polystar(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeFill> read_shape_fill(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeStroke> read_shape_stroke(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeGradientFill> read_shape_gradient_fill(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeGradientStroke> read_shape_gradient_stroke(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeTransform> read_shape_transform(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeTrim> read_shape_trim(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeRepeater> read_shape_repeater(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeMerge> read_shape_merge(const Document& document, const ShapeItemBody& body);
LottieRead<ShapeRoundCorners> read_shape_round_corners(const Document& document, const ShapeItemBody& body);

}  // namespace quillmere::plugins::animation::lottie
