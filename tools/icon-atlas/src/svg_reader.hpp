#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "icon_shape.hpp"

namespace kavelo::icon_atlas {

// Curves stay within this distance of the drawing, in glyph units (the unit square's side is 1).
inline constexpr double curve_tolerance = 1.0 / 2048.0;

// Reads one SVG document of the icon subset (svg, g, path, rect, circle, ellipse, line, polyline, polygon;
// transforms; fill, stroke, opacities, fill-rule, stroke-width, style, display none; linear and radial
// gradients) into shapes of the glyph's unit square: the viewBox (else width × height) is scaled by its
// longer side and centred, y down. One drawn element is one shape, in paint order. A document that uses
// anything outside the subset fails with the reason, so that it is left out rather than drawn wrongly.
std::expected<std::vector<Shape>, std::string> read_svg_document(std::string_view text);

}  // namespace kavelo::icon_atlas
