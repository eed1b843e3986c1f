#pragma once

#include <string_view>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// Where a vote badge and its label go and how large they are, in world units for a zoom: the badge keeps
// 26 screen pixels across, its centre 7 pixels left of and below the candidate's top-right corner.
namespace quillmere::plugins::voting {

inline constexpr float badge_diameter_pixels = 26.0f;
inline constexpr float badge_inset_pixels = 7.0f;

// The parts of the badge that follow the anchor and the zoom; its fill and click action follow the vote.
struct BadgeGeometry {
  core::Vec2 position;  // the badge's centre
  core::Geometry geometry;
  core::Stroke stroke;
  core::Shadow shadow;
  core::BoundingBox bounds;
};

// The label's parts that follow its text and the zoom, relative to the badge's centre.
struct LabelGeometry {
  core::Vec2 position;
  float font_size = 0.0f;
  core::BoundingBox bounds;
};

// `zoom` is already held at its minimum by the caller.
BadgeGeometry badge_geometry(core::Vec2 anchor, float zoom);

// The base font is 20 pixels for the "+" alone and 14 for a number; the width is estimated from the number
// of characters.
LabelGeometry label_geometry(std::string_view text, float zoom);

}  // namespace quillmere::plugins::voting
