#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The names a "shape" record gives its kind and the size a kind takes when the record gives none.
namespace quillmere::plugins::shape {

struct ShapeKindDefaults {
  // Width and height; a circle's radius and an ellipse's rx, ry are the first two.
  float first = 0.0f;
  float second = 0.0f;
};

// The Geometry kind of a name, matched exactly ("rounded_rect", "database", "callout" are accepted too);
// none for any other name.
std::optional<std::uint32_t> shape_kind_from_name(std::string_view name);

// The written name of a kind ("roundedRect", "db", "speechBubble"); a kind beyond the table writes as "rect".
std::string_view shape_kind_name(std::uint32_t kind);

// The kind's default size.
ShapeKindDefaults shape_kind_defaults(std::uint32_t kind);

}  // namespace quillmere::plugins::shape
