#pragma once

#include "quillmere/core/spatial/vec2.hpp"

// The outline of a stack's top sheet as the sheet shader draws it, in the card's own frame: origin at the card
// centre, y growing downwards, H the half size of the scaled card. The shader holds the same formulas with the
// same constants; these copies let tests pin the shape without a GPU.
namespace quillmere::plugins::sticker {

// The anti-aliasing margin in world units by which the quad reaches past the card: 1.5 pixels at the zoom,
// the zoom taken as at least 0.001.
float sheet_margin(float zoom);

// Where along the card's width a local x lies, 0 at the left edge to 1 at the right, clamped.
float sheet_t(float x, core::Vec2 half);

// 0 until the curl passes 0.90, rising smoothly to 1 at a curl of 1: how far the corner flap is lifted.
float sheet_hover(float curl);

// The card's lower edge at t: 0.865 H below the centre on the left, bending up towards the right.
float sheet_body_curve(float t, core::Vec2 half, float curl);

// The seam between the peeling top sheet and the body, above the lower edge.
float sheet_fold_line(float t, core::Vec2 half, float curl);

// The upper edge of the lifted corner flap: the lower edge while the curl stays below 0.90; with the flap up,
// a line from t = 0.57 on the fold line to an apex near the right edge, 0.22 H above the fold line at a full
// curl, and down to the right edge.
float sheet_flap_top(float t, core::Vec2 half, float curl);

// Signed distance of a local point to the sheet: the card box (widening slightly towards the bottom) cut along
// its lower edge; negative inside.
float sheet_distance(core::Vec2 point, core::Vec2 half, float curl);

}  // namespace quillmere::plugins::sticker
