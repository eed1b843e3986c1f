/*
 * Turns screen pixels into world units by dividing by the zoom, so that badges and labels keep
 * their size on screen. The badge's position is a world point, while the label's position and box
 * are relative to the badge's centre. Both functions need a zoom above zero.
 */
#include "geometry/vote_badge_geometry.hpp"

#include <algorithm>
#include <cstddef>

namespace quillmere::plugins::voting {
namespace {

constexpr utils::Color stroke_color{1.0f, 1.0f, 1.0f, 0.95f};
constexpr utils::Color shadow_color{0.0f, 0.0f, 0.0f, 0.22f};
// The shares are of the badge's diameter: at zoom 1 the stroke is 0.07 * 26 = 1.82 wide.
constexpr float stroke_share = 0.07f;
constexpr float shadow_offset_share = 0.04f;
constexpr float shadow_blur_share = 0.08f;

constexpr float plus_font_pixels = 20.0f;
constexpr float number_font_pixels = 14.0f;
constexpr float glyph_width_share = 0.62f;
constexpr float baseline_share = 0.36f;
constexpr float half_height_share = 0.6f;

}  // namespace

BadgeGeometry badge_geometry(core::Vec2 anchor, float zoom) {
  // At zoom 2 the diameter is 26 / 2 = 13 world units, the radius 6.5 and the inset 3.5.
  const float diameter = badge_diameter_pixels / zoom;
  const float radius = diameter / 2.0f;
  const float inset = badge_inset_pixels / zoom;
  BadgeGeometry badge;
  // World y grows downwards, so adding the inset moves the centre below the corner.
  badge.position = {anchor.x - inset, anchor.y + inset};
  // A corner radius of half the side makes the square a circle.
  badge.geometry = core::Geometry{core::Geometry::rounded_rect, {diameter, diameter, radius}};
  badge.stroke = core::Stroke{stroke_color, stroke_share * diameter};
  badge.shadow = core::Shadow{shadow_color,           0.0f, shadow_offset_share * diameter,
                              shadow_blur_share * diameter, 1.0f, 1.2f};
  badge.bounds = core::BoundingBox{{-radius, -radius}, {radius, radius}};
  return badge;
}

LabelGeometry label_geometry(std::string_view text, float zoom) {
  const float font_size = (text == "+" ? plus_font_pixels : number_font_pixels) / zoom;
  // Labels are "+" or decimal digits: one byte per character.
  const std::size_t characters = std::max<std::size_t>(text.size(), 1);
  const float width = static_cast<float>(characters) * font_size * glyph_width_share;
  // The box is at least as wide as the font size: "+" at zoom 1 is estimated at 12.4, so the half
  // width is 10, not 6.2.
  const float half_width = std::max(width, font_size) / 2.0f;
  LabelGeometry label;
  // Starting half the estimated width to the left centres the text; the baseline drops by 0.36 *
  // 20 = 7.2 for "+" at zoom 1.
  label.position = {-width / 2.0f, baseline_share * font_size};
  label.font_size = font_size;
  label.bounds = core::BoundingBox{{-half_width, -half_height_share * font_size},
                                   {half_width, half_height_share * font_size}};
  return label;
}

}  // namespace quillmere::plugins::voting
