#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outline.hpp"

namespace kavelo::icon_atlas {

using font_atlas::Point;
using font_atlas::Quad;

// A 2 × 3 affine map (a, b, c, d, e, f): (x, y) → (a·x + c·y + e, b·x + d·y + f), the SVG order.
struct Affine {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // this ∘ other: other first.
  Affine then_after(const Affine& other) const {
    return {a * other.a + c * other.b,     b * other.a + d * other.b,     a * other.c + c * other.d,
            b * other.c + d * other.d,     a * other.e + c * other.f + e, b * other.e + d * other.f + f};
  }
  double determinant() const { return a * d - b * c; }
  std::optional<Affine> inverse() const;
};

struct GradientStop {
  double offset = 0.0;
  std::uint32_t color = 0;  // RGBA packed, red in the low byte, straight alpha
};

// A gradient already mapped to the glyph: `transform` takes a unit-square point to the gradient's own
// space, where the parameter is x (linear) or the distance from the origin (radial).
struct ShapeGradient {
  bool radial = false;
  Affine transform;
  std::vector<GradientStop> stops;  // at most eight, offsets rising
};

struct Paint {
  std::uint32_t color = 0;  // alpha 0 and no gradient: not painted
  std::optional<ShapeGradient> gradient;
  bool painted() const { return gradient.has_value() || (color >> 24) != 0; }
};

// One path record of a glyph: quadratic contours in the glyph's unit square (y down).
struct Shape {
  std::vector<Quad> curves;
  std::uint32_t fill_rule = 0;  // 0 non-zero, 1 even-odd
  Paint fill;
  Paint stroke;
  double stroke_width = 0.0;  // glyph units
};

struct IconGlyph {
  std::string name;
  std::vector<Shape> shapes;
};

inline std::uint32_t pack_rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

}  // namespace kavelo::icon_atlas
