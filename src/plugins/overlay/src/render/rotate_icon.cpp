/*
 * Rasterises the rotate icon on the CPU by testing sample points against two arrow shapes, each an
 * arc band plus a triangular head. The share of samples hit in a pixel becomes its alpha. The
 * drawing runs once, on the first request, and later calls return the same buffer.
 */
#include "render/rotate_icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillmere::plugins::overlay {

namespace {

// All shape sizes are in icon pixels and assume a side of 24, so they must change together with
// rotate_icon_size. The farthest point, an outer head corner, lies 7.5 + 3.2 = 10.7 from the
// centre and so stays inside the 12 available.
constexpr float center = 12.0f;
constexpr float arc_radius = 7.5f;
constexpr float stroke_half_width = 1.1f;
constexpr float head_length = 4.0f;
constexpr float head_half_width = 3.2f;
constexpr int samples_per_axis = 4;  // 16 coverage samples per pixel

struct Arrow {
  float start;  // radians, screen angles (y down): increasing angles turn clockwise on screen
  float end;
};

// Each arrow's shaft runs clockwise from start to end (200° to 320° and 20° to 140°); its head points onwards
// along the circle, so the two arrows chase each other.
constexpr std::array<Arrow, 2> arrows = {{{3.4907f, 5.5851f}, {0.3491f, 2.4435f}}};

struct V {
  float x, y;
};

// Twice the signed area of the triangle o, a, b: the sign tells on which side of the line o-a the
// point b lies, and 0 means on it.
float cross(V o, V a, V b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Works for either winding of the corners. A point on an edge gives a zero, which counts as
// neither sign, so it is inside.
bool in_triangle(V p, V a, V b, V c) {
  const float d1 = cross(a, b, p);
  const float d2 = cross(b, c, p);
  const float d3 = cross(c, a, p);
  const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

bool on_shaft(V p, const Arrow& arrow) {
  const float dx = p.x - center;
  const float dy = p.y - center;
  if (std::abs(std::sqrt(dx * dx + dy * dy) - arc_radius) > stroke_half_width) return false;
  // atan2 answers in -π to π, while the arrows' ranges lie in 0 to 2π. Straight above the centre
  // it gives -1.571, shifted to 4.712, which falls within the first arrow. The comparison needs
  // start < end, so an arc may not cross angle 0.
  float angle = std::atan2(dy, dx);
  if (angle < 0) angle += 2.0f * std::numbers::pi_v<float>;
  return angle >= arrow.start && angle <= arrow.end;
}

// The head's base is centred on the shaft's end and spans the radius; its tip lies along the
// tangent in the direction of growing angle.
bool on_head(V p, const Arrow& arrow) {
  const V radial{std::cos(arrow.end), std::sin(arrow.end)};
  const V tangent{-radial.y, radial.x};
  const V base{center + radial.x * arc_radius, center + radial.y * arc_radius};
  const V tip{base.x + tangent.x * head_length, base.y + tangent.y * head_length};
  const V outer{base.x + radial.x * head_half_width, base.y + radial.y * head_half_width};
  const V inner{base.x - radial.x * head_half_width, base.y - radial.y * head_half_width};
  return in_triangle(p, tip, outer, inner);
}

bool covered(V p) {
  return std::any_of(arrows.begin(), arrows.end(),
                     [&](const Arrow& arrow) { return on_shaft(p, arrow) || on_head(p, arrow); });
}

std::vector<std::uint8_t> draw_icon() {
  std::vector<std::uint8_t> pixels(rotate_icon_size * rotate_icon_size * 4, 0);
  for (std::uint32_t y = 0; y < rotate_icon_size; ++y) {
    for (std::uint32_t x = 0; x < rotate_icon_size; ++x) {
      int hits = 0;
      for (int sy = 0; sy < samples_per_axis; ++sy) {
        for (int sx = 0; sx < samples_per_axis; ++sx) {
          const V p{x + (sx + 0.5f) / samples_per_axis, y + (sy + 0.5f) / samples_per_axis};
          if (covered(p)) ++hits;
        }
      }
      // Rounded to nearest: 8 hits of 16 give 127.5 and so alpha 128.
      const auto alpha = static_cast<std::uint8_t>(
          std::lround(255.0f * static_cast<float>(hits) / (samples_per_axis * samples_per_axis)));
      pixels[(y * rotate_icon_size + x) * 4 + 3] = alpha;  // rgb stay black
    }
  }
  return pixels;
}

}  // namespace

const std::vector<std::uint8_t>& rotate_icon_rgba() {
  static const std::vector<std::uint8_t> pixels = draw_icon();
  return pixels;
}

}  // namespace quillmere::plugins::overlay
