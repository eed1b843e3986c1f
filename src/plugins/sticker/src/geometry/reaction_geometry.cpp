/*
 * Computes the reaction bar of a note from plain numbers. A caller first decides compactness, then
 * gets the bar scale, then lays out the badges with that scale and passes their rectangles on to
 * place the button. The same groups, zoom, scale and compact flag must run through all steps, or
 * the widths that the scale was fitted to differ from those laid out. Nothing is kept between
 * calls.
 */
#include "geometry/reaction_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::sticker {

namespace {

constexpr float badge_gap_pixels = 8.0f;
constexpr float bar_margin_pixels = 6.0f;
// The first row's top edge lies this far above the note's bottom edge.
constexpr float bar_overlap_pixels = 10.0f;
constexpr float compact_side_pixels = 200.0f;
constexpr float row_room_pixels = 12.0f;
constexpr float bar_height_pixels = 96.0f;
constexpr float content_gap_pixels = 4.0f;
constexpr float label_width_per_character = 0.62f;

// Shared by the scale and the layout so that both reckon with the same widths.
float badge_width_pixels(const ReactionGroup& group, bool compact) {
  if (compact) return reaction_badge_height_pixels;
  return group.count >= 10 ? 70.0f : 62.0f;
}

}  // namespace

// The relative margin takes over once the icon exceeds about 16.7 screen pixels. At zoom 1 an icon
// of 10 gets the minimum of 2 on each side, so the result is 7.
float reaction_icon_half_extent(float icon_size, float zoom) {
  return (std::max(2.0f / zoom, 0.12f * icon_size) * 2.0f + icon_size) / 2.0f;
}

bool reaction_bar_compact(float width, float height, float zoom) {
  return std::min(width, height) * zoom < compact_side_pixels;
}

// Example: a compact 100 × 100 note at zoom 1 with three groups needs 4 × 40 + 3 × 8 = 184 pixels
// and has 100 − 12 = 88, so the scale is 88 / 184, about 0.48, below both the height limit and the
// cap.
float reaction_bar_scale(float width, float height, float zoom, std::span<const ReactionGroup> groups, bool compact,
                         float cap) {
  float content = reaction_button_pixels;
  for (const ReactionGroup& group : groups) content += badge_width_pixels(group, compact);
  const float total = badge_gap_pixels * static_cast<float>(groups.size()) + content;
  const float available = std::max(width * zoom - row_room_pixels, 0.0f);
  const float tallest = std::min(std::min(height * zoom, available) / bar_height_pixels, cap);
  const float scale = std::min({available / total, tallest, cap});
  // The test also turns a NaN or infinite scale into 0, the answer for a bar that cannot be shown.
  return std::isfinite(scale) && scale > 0.0f ? scale : 0.0f;
}

std::vector<BadgeRect> layout_reaction_badges(std::span<const ReactionGroup> groups, float width, float height,
                                              float zoom, float scale, bool compact) {
  const auto px = [&](float pixels) { return reaction_pixels(pixels, zoom, scale); };
  const float row_height = px(reaction_badge_height_pixels);
  const float gap = px(badge_gap_pixels);
  const float margin = px(bar_margin_pixels);
  const float limit = width - 2.0f * margin;
  const float left = margin - width / 2.0f;
  const float first_row_y = height / 2.0f - px(bar_overlap_pixels) + row_height / 2.0f;

  std::vector<BadgeRect> rects;
  rects.reserve(groups.size());
  float x = 0.0f;
  float row_y = 0.0f;
  for (const ReactionGroup& group : groups) {
    const float badge_width = px(badge_width_pixels(group, compact));
    // x runs from the left margin and already includes the gap after the previous badge. Width
    // 100, zoom 1 and scale 0.5 give a limit of 94 and badges of 31 with gaps of 4: the third
    // would end at 70 + 31 = 101 and wraps. A scale fitted by reaction_bar_scale with a cap of at
    // most 0.8 leaves room for a single row.
    if (x > 0.0f && x + badge_width > limit) {
      row_y += row_height + gap;
      x = 0.0f;
    }
    rects.push_back(BadgeRect{left + x + badge_width / 2.0f, first_row_y + row_y, badge_width, row_height});
    x += badge_width + gap;
  }
  return rects;
}

core::Vec2 reaction_button_offset(std::span<const BadgeRect> badges, float width, float height, float zoom,
                                  float scale) {
  const auto px = [&](float pixels) { return reaction_pixels(pixels, zoom, scale); };
  const float side = px(reaction_button_pixels);
  const float margin = px(bar_margin_pixels);
  const float gap = px(badge_gap_pixels);
  const float row_start = -width / 2.0f + margin + side / 2.0f;
  if (badges.empty()) return {row_start, height / 2.0f - px(bar_overlap_pixels) + side / 2.0f};
  const BadgeRect& last = badges.back();
  const float next = last.center_x + last.width / 2.0f + gap;
  // The button is as tall as a badge, so sharing the last badge's centre line aligns the two.
  if (width / 2.0f - margin >= next + side) return {next + side / 2.0f, last.center_y};
  return {row_start, last.center_y + last.height / 2.0f + gap + side / 2.0f};
}

BadgeContentLayout layout_badge_content(std::string_view text, float icon_size, float font_size, float zoom,
                                        float scale, bool hide_label) {
  // Counts code points, not bytes, so a multi-byte character is not taken for several.
  const float text_width =
      static_cast<float>(utils::utf8_code_point_count(text)) * font_size * label_width_per_character;
  BadgeContentLayout layout;
  if (!hide_label && !text.empty()) {
    const float gap = reaction_pixels(content_gap_pixels, zoom, scale);
    const float start = -(icon_size + gap + text_width) / 2.0f;
    layout.icon_x = start + icon_size / 2.0f;
    layout.label_x = start + icon_size + gap;
    layout.label_y = 0.36f * font_size;
  }
  // The label box is sized even when the label is hidden, and is at least one font size wide.
  layout.label_width = std::max(text_width, font_size);
  layout.label_height = 1.2f * font_size;
  return layout;
}

}  // namespace quillmere::plugins::sticker
