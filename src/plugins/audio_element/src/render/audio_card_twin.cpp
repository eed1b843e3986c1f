/*
 * Computes on the CPU where a card's quad lies and what colour it has at a point.
 * audio_card_shapes turns the uniform's size and progress into positions; audio_card_colour
 * measures the signed distance from the point to each shape, negative inside, turns it into a
 * coverage and blends the layers from back to front. audio_card_corners is independent of both and
 * applies the rotation, so the colour functions work in the unturned card.
 */
#include "render/audio_card_twin.hpp"

#include <algorithm>
#include <cmath>

#include "layout/audio_card_metrics.hpp"

namespace quillmere::plugins::audio_element {
namespace {

using core::Vec2;

constexpr float icon_bar_x = 0.26f;
constexpr Vec2 icon_bar_half{0.16f, 0.42f};
constexpr float icon_bar_radius = 0.05f;
constexpr Vec2 play_a{-0.30f, -0.46f};
constexpr Vec2 play_b{-0.30f, 0.46f};
constexpr Vec2 play_c{0.52f, 0.0f};
constexpr float negligible_turn = 0.0001f;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 a) { return std::sqrt(dot(a, a)); }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 scaled(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// Signed distance to a rounded box. At the centre of a pause bar, with half size (0.16, 0.42) and
// radius 0.05, q is (-0.11, -0.37), so the result is -0.11 - 0.05 = -0.16, the distance to the
// nearer side.
float round_box(Vec2 p, Vec2 centre, Vec2 half, float radius) {
  const Vec2 q{std::fabs(p.x - centre.x) - half.x + radius, std::fabs(p.y - centre.y) - half.y + radius};
  return std::min(std::max(q.x, q.y), 0.0f) + length({std::max(q.x, 0.0f), std::max(q.y, 0.0f)}) - radius;
}

// Signed distance to a triangle: the nearest of the three edges gives the size, the side of the
// edges gives the sign. The factor s cancels the winding, so the corners may come in either order,
// but they must be distinct because each edge's squared length is a divisor. For the play icon the
// origin gives about -0.254.
float triangle(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2) {
  const Vec2 e0 = sub(p1, p0), e1 = sub(p2, p1), e2 = sub(p0, p2);
  const Vec2 v0 = sub(p, p0), v1 = sub(p, p1), v2 = sub(p, p2);
  const Vec2 pq0 = sub(v0, scaled(e0, std::clamp(dot(v0, e0) / dot(e0, e0), 0.0f, 1.0f)));
  const Vec2 pq1 = sub(v1, scaled(e1, std::clamp(dot(v1, e1) / dot(e1, e1), 0.0f, 1.0f)));
  const Vec2 pq2 = sub(v2, scaled(e2, std::clamp(dot(v2, e2) / dot(e2, e2), 0.0f, 1.0f)));
  const float s = sign(e0.x * e2.y - e0.y * e2.x);
  const float d0 = std::min(std::min(dot(pq0, pq0), dot(pq1, pq1)), dot(pq2, pq2));
  const float d1 = std::min(std::min(s * (v0.x * e0.y - v0.y * e0.x), s * (v1.x * e1.y - v1.y * e1.x)),
                            s * (v2.x * e2.y - v2.y * e2.x));
  return -std::sqrt(d0) * sign(d1);
}

// An edge point (d = 0) is half covered, and with pixel 1 the ramp runs from full to none over
// about 0.35 on either side. The small constant keeps the divisor above zero when pixel is 0.
float coverage(float d, float pixel) { return std::clamp(0.5f - d / (0.7f * pixel + 0.0001f), 0.0f, 1.0f); }

// Blends a colour over dst with straight alpha, hence the division by the resulting alpha; a
// nearly transparent result is cleared instead of divided. Black at alpha 0.08 over opaque white
// gives 0.92 in each colour channel.
void over(std::array<float, 4>& dst, const std::array<float, 4>& colour, float cover) {
  const float alpha = colour[3] * cover;
  const float a = alpha + dst[3] * (1.0f - alpha);
  if (a <= 0.0001f) {
    dst = {0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  for (int i = 0; i < 3; ++i) dst[i] = (colour[i] * alpha + dst[i] * dst[3] * (1.0f - alpha)) / a;
  dst[3] = a;
}

}  // namespace

AudioCardShapes audio_card_shapes(const AudioUniform& uniform) {
  const float w = uniform.world_size[0];
  const float h = uniform.world_size[1];
  AudioCardShapes shapes;
  shapes.pad = PAD * w;
  shapes.radius = R_RATIO * w;
  shapes.bar_half = BAR_HALF * w;
  // The bar is placed from the bottom edge and the button is centred in what remains above it, so
  // extra height moves both. For 300 × 102: bar_y = 102 - 18 - 4.2 = 79.8, content_bottom = 60.6
  // and the button's centre is at (35.4, 39.3).
  shapes.bar_y = h - shapes.pad - shapes.bar_half;
  const float content_bottom = shapes.bar_y - shapes.bar_half - GAP_BAR * w;
  shapes.button = {shapes.pad + shapes.radius, (shapes.pad + content_bottom) * 0.5f};
  shapes.track_start = shapes.pad;
  shapes.track_end = w - shapes.pad;
  shapes.fill_end = shapes.pad + (w - 2.0f * shapes.pad) * std::clamp(uniform.progress, 0.0f, 1.0f);
  shapes.thumb_radius = THUMB_RATIO * shapes.bar_half;
  shapes.ring_half = THUMB_RING * shapes.thumb_radius;
  shapes.has_track = w - shapes.pad > shapes.pad;
  shapes.has_fill = shapes.has_track && shapes.fill_end > shapes.pad + FILL_MIN_LENGTH;
  return shapes;
}

std::array<Vec2, 4> audio_card_corners(const AudioUniform& uniform) {
  const Vec2 size{uniform.world_size[0], uniform.world_size[1]};
  const Vec2 centre = scaled(size, 0.5f);
  const float c = std::cos(uniform.rotation);
  const float s = std::sin(uniform.rotation);
  std::array<Vec2, 4> corners{};
  const Vec2 unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    Vec2 local{unit[i].x * size.x, unit[i].y * size.y};
    if (std::fabs(uniform.rotation) > negligible_turn) {
      // The turn is about the card's centre, while world_pos is the top-left corner of the
      // unturned card. A quarter turn of a 300 × 100 card takes local (0, 0) to (200, -100).
      const Vec2 p = sub(local, centre);
      local = {p.x * c - p.y * s + centre.x, p.x * s + p.y * c + centre.y};
    }
    corners[i] = {uniform.world_pos[0] + local.x, uniform.world_pos[1] + local.y};
  }
  return corners;
}

std::array<float, 4> audio_card_colour(const AudioUniform& uniform, Vec2 p, float pixel) {
  const float w = uniform.world_size[0];
  const Vec2 size{uniform.world_size[0], uniform.world_size[1]};
  const AudioCardShapes s = audio_card_shapes(uniform);

  const float d_card = round_box(p, scaled(size, 0.5f), scaled(size, 0.5f), CARD_CORNER * w);
  const float hairline = std::max(HAIRLINE * w, HAIRLINE_MIN);
  // Keeps a band just inside the card's edge. At width 300 the hairline is 1.5: a d_card of -1
  // gives -0.5, inside the band, and -2 gives 0.5, outside it.
  const float d_hairline = std::max(d_card, -(d_card + hairline));
  const float d_button = length(sub(p, s.button)) - s.radius;
  // The icon is defined in units of the button's radius; its distances are multiplied by the
  // radius again so that coverage sees card units. The width must not be zero here.
  const Vec2 q = scaled(sub(p, s.button), 1.0f / s.radius);
  const float d_icon =
      uniform.is_playing > 0.5f
          ? std::min(round_box(q, {-icon_bar_x, 0.0f}, icon_bar_half, icon_bar_radius),
                     round_box(q, {icon_bar_x, 0.0f}, icon_bar_half, icon_bar_radius)) * s.radius
          : triangle(q, play_a, play_b, play_c) * s.radius;
  const float track_length = w - 2.0f * s.pad;
  const float d_track =
      round_box(p, {s.pad + track_length * 0.5f, s.bar_y}, {track_length * 0.5f, s.bar_half}, s.bar_half);
  const float d_fill = round_box(p, {(s.pad + s.fill_end) * 0.5f, s.bar_y}, {(s.fill_end - s.pad) * 0.5f, s.bar_half},
                                 s.bar_half);
  const float d_thumb = length(sub(p, {s.fill_end, s.bar_y})) - s.thumb_radius;
  const float d_ring = std::fabs(d_thumb) - s.ring_half;

  std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 0.0f};
  // The order of these calls is the stacking order. The thumb does not depend on has_fill, so at
  // progress 0 it still shows at the start of the track.
  over(colour, uniform.bg, coverage(d_card, pixel));
  over(colour, HAIRLINE_COLOR, coverage(d_hairline, pixel));
  over(colour, uniform.accent, coverage(d_button, pixel));
  over(colour, ICON_COLOR, coverage(d_icon, pixel));
  if (s.has_track) {
    over(colour, TRACK_COLOR, coverage(d_track, pixel));
    if (s.has_fill) over(colour, uniform.accent, coverage(d_fill, pixel));
    over(colour, ICON_COLOR, coverage(d_thumb, pixel));
    over(colour, uniform.accent, coverage(d_ring, pixel));
  }
  return colour;
}

}  // namespace quillmere::plugins::audio_element
