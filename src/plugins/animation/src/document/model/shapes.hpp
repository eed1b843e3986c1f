#pragma once

// The drawable shape model: groups of drawable items with an optional transform. Only what drawing uses is
// carried; gradients, trims, repeaters, merges, round corners and unknown items are read and checked, then
// left out. The model owns copies of everything and is never changed once built.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "document/model/animated_value.hpp"
#include "document/model/transform.hpp"
#include "document/read/shape_items.hpp"

namespace quillmere::plugins::animation::lottie {

struct ParsedShape;

struct ParsedGroup {
  std::string name;
  std::vector<ParsedShape> items;
  std::optional<ParsedTransform> transform;

  friend bool operator==(const ParsedGroup&, const ParsedGroup&) = default;
};

struct PathItem {
  AnimatedPath path;
  friend bool operator==(const PathItem&, const PathItem&) = default;
};

struct RectItem {
  AnimatedVec2 position;
  AnimatedVec2 size;
  AnimatedScalar roundness;
  friend bool operator==(const RectItem&, const RectItem&) = default;
};

struct EllipseItem {
  AnimatedVec2 position;
  AnimatedVec2 size;
  friend bool operator==(const EllipseItem&, const EllipseItem&) = default;
};

struct PolystarItem {
  AnimatedVec2 position;
  AnimatedScalar points;
  AnimatedScalar outer_radius;
  AnimatedScalar outer_roundness;
  AnimatedScalar inner_radius;
  AnimatedScalar inner_roundness;
  AnimatedScalar rotation;
  std::int32_t star_type = 1;
  friend bool operator==(const PolystarItem&, const PolystarItem&) = default;
};

struct FillItem {
  AnimatedVec3 color;
  AnimatedScalar opacity;
  std::int32_t fill_rule = 1;
  friend bool operator==(const FillItem&, const FillItem&) = default;
};

struct StrokeDash {
  std::string name;
  AnimatedScalar value;
  friend bool operator==(const StrokeDash&, const StrokeDash&) = default;
};

struct StrokeItem {
  AnimatedVec3 color;
  AnimatedScalar opacity;
  AnimatedScalar width;
  std::optional<std::vector<StrokeDash>> dashes;
  std::int32_t line_cap = 1;
  friend bool operator==(const StrokeItem&, const StrokeItem&) = default;
};

struct GroupItem {
  ParsedGroup group;
  friend bool operator==(const GroupItem&, const GroupItem&) = default;
};

using ParsedShapeVariant =
    std::variant<PathItem, RectItem, EllipseItem, PolystarItem, FillItem, StrokeItem, GroupItem>;

struct ParsedShape : ParsedShapeVariant {
  using ParsedShapeVariant::ParsedShapeVariant;

  const ParsedShapeVariant& alternatives() const { return *this; }
  friend bool operator==(const ParsedShape& a, const ParsedShape& b) { return a.alternatives() == b.alternatives(); }
};

// One item of a layer's "shapes": a group item becomes its group; any other drawable item a group of its own
// (empty name, that item, no transform), so that a paint at the top level paints only itself; an item that
// draws nothing gives no group.
std::optional<ParsedGroup> parse_shape_group(const LottieShape& shape);
// One item of a group: the drawable kinds, nested groups (even empty ones) included; nothing for the rest.
std::optional<ParsedShape> parse_shape_item(const LottieShape& shape);
// A group's transform: anchor, position, scale and rotation with the layer defaults; its opacity and skew
// are not drawn.
ParsedTransform parse_shape_transform(const ShapeTransform& transform);

}  // namespace quillmere::plugins::animation::lottie
