#pragma once

#include <string_view>

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"

// A shape's outline and paint live in the core, which reads them (shape_geometry.hpp, shape_style.hpp); these
// are the keys of their records.
namespace quillmere::plugins::shape_element {

inline constexpr std::string_view geometry_key = "shape-element.geometry";
inline constexpr std::string_view fill_key = "shape-element.fill";
inline constexpr std::string_view stroke_key = "shape-element.stroke";
inline constexpr std::string_view shadow_key = "shape-element.shadow";

}  // namespace quillmere::plugins::shape_element
