#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/sticker/components.hpp"

// The geometry of a note's reaction bar, with no world: the bar scale, the badge rectangles along the note's
// bottom edge, the place of the reaction button after them and the emoji and count inside one badge.
//
// Units: a size in pixels ("p px") is drawn p × s / z world units, where z is the zoom (screen pixels per
// world unit) and s the bar scale (0 < s ≤ 0.8), so the whole bar shrinks on notes that are small on screen;
// "screen pixels" are 1 / z world units without s. Positions are relative to the note's centre; y grows
// downwards, so the bar hangs over the note's bottom edge.
namespace quillmere::plugins::sticker {

// The largest bar scale of the bar itself; the note's selection frame reserves room for a smaller bar.
inline constexpr float reaction_bar_cap = 0.8f;
inline constexpr float selection_frame_bar_cap = 0.7f;

// Badge sizes in pixels.
inline constexpr float reaction_badge_height_pixels = 40.0f;
inline constexpr float reaction_badge_corner_pixels = 10.0f;
inline constexpr float reaction_icon_pixels = 0.92f * 32.0f;
inline constexpr float reaction_font_pixels = 20.0f;
// The reaction button: a square as tall as a badge, its smile icon 0.7 of a 22 px glyph.
inline constexpr float reaction_button_pixels = 40.0f;
inline constexpr float reaction_button_icon_pixels = 0.7f * 22.0f;

// Half the side of an icon's box: the glyph with room around it for the icon renderer's edge smoothing,
// at least two screen pixels on each side.
float reaction_icon_half_extent(float icon_size, float zoom);

// The note's size and centre as the bar sees them.
struct ReactionFrame {
  float width = 0.0f;
  float height = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
};

// One badge relative to the note's centre, in world units.
struct BadgeRect {
  float center_x = 0.0f;
  float center_y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  friend bool operator==(const BadgeRect&, const BadgeRect&) = default;
};

// Where a badge's emoji icon and count label sit relative to the badge's centre (the label by the start of
// its baseline), and the label's box size.
struct BadgeContentLayout {
  float icon_x = 0.0f;
  float icon_y = 0.0f;
  float label_x = 0.0f;
  float label_y = 0.0f;
  float label_width = 0.0f;
  float label_height = 0.0f;

  friend bool operator==(const BadgeContentLayout&, const BadgeContentLayout&) = default;
};

// p px in world units: p × s / z.
constexpr float reaction_pixels(float pixels, float zoom, float scale) { return pixels * scale / zoom; }

// The bar is compact (badges 40 px wide, no counts) when the note's smaller side is under 200 screen pixels.
bool reaction_bar_compact(float width, float height, float zoom);

// The bar scale of a W × H note at zoom z: the badges, their 8 px gaps and the 40 px button must fit in the
// note's width on screen less 12 screen pixels, and the bar is never taller than the note's height on screen
// (96 pixels at scale 1); at most `cap`. 0 when the bar cannot be shown (no room, or the answer is not a
// positive finite number).
float reaction_bar_scale(float width, float height, float zoom, std::span<const ReactionGroup> groups, bool compact,
                         float cap = reaction_bar_cap);

// One rectangle per group, in group order: 40 px tall, 40 px wide when compact, else 62 px (70 px for ten or
// more reactions), 8 px apart from 6 px inside the note's left edge, the first row's top 10 px above the
// note's bottom edge. A badge that would pass W − 12 px starts the next row, 48 px lower; the first badge of
// a row never does, however wide.
std::vector<BadgeRect> layout_reaction_badges(std::span<const ReactionGroup> groups, float width, float height,
                                              float zoom, float scale, bool compact);

// The centre of the 40 px reaction button relative to the note's centre: 8 px after the last badge on its
// row when it fits inside the note's right margin, else at the start of the next row; in the first badge's
// place when there are none.
core::Vec2 reaction_button_offset(std::span<const BadgeRect> badges, float width, float height, float zoom,
                                  float scale);

// Icon, a 4 px gap and the label centred together in the badge, the label's width estimated at 0.62 of the
// font size per character; a hidden or empty label leaves the icon alone in the centre. icon_size and
// font_size are in world units.
BadgeContentLayout layout_badge_content(std::string_view text, float icon_size, float font_size, float zoom,
                                        float scale, bool hide_label);

}  // namespace quillmere::plugins::sticker
