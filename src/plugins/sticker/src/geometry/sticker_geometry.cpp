/*
 * Works out where the parts of notes and stacks lie and whether a point falls on them. The hit
 * tests turn the point back by the entity's rotation and then compare it with an upright
 * rectangle; notes turn about the centre of their placed bounds, stacks about their transform's
 * position. The stack's frame and its title both build on the fractions 0.11, 0.3 and 0.14 of the
 * card, so a change to one must be made in the other. No function keeps state.
 */
#include "geometry/sticker_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::plugins::sticker {

namespace {

// Each max or min falls back on the note's own value when the comparison is undefined.
float larger_or_own(float own, float other) { return other > own ? other : own; }
float smaller_or_own(float own, float other) { return other < own ? other : own; }

}  // namespace

core::Rect note_rect(const core::Transform& transform, const core::BoundingBox& bounds) {
  return core::placed_bounds(bounds, transform);
}

float smaller_side(float width, float height) { return height < width ? height : width; }

// In world units; 3 percent exceeds the minimum of 4 once the smaller side passes about 133.
float note_edge_margin(const core::Rect& rect) {
  return std::max(0.03f * smaller_side(rect.width(), rect.height()), 4.0f);
}

// Rotates by the negative angle about the rectangle's centre. At a quarter turn, a point 10 below
// the centre comes out 10 to its right.
core::Vec2 note_local_point(const core::Rect& rect, float angle, core::Vec2 point) {
  const core::Vec2 centre = core::rect_center(rect);
  const float dx = point.x - centre.x;
  const float dy = point.y - centre.y;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return core::Vec2{centre.x + c * dx + s * dy, centre.y - s * dx + c * dy};
}

// The top and sides grow by the edge margin, the bottom by the reaction strip instead. Dividing
// the strip by the zoom keeps its height constant on screen.
bool note_contains(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds, float zoom) {
  const core::Rect rect = note_rect(transform, bounds);
  const float margin = note_edge_margin(rect);
  const core::Vec2 local = note_local_point(rect, transform.rotation, point);
  return local.y >= rect.min_y - margin && local.x >= rect.min_x - margin && local.x <= rect.max_x + margin &&
         local.y <= rect.max_y + reaction_strip_pixels / zoom;
}

// Stretches the note's rectangle left, right and down to take in the buttons, with no extra
// margin; the top stays the note's own. The span is compared in the note's unrotated frame.
bool note_or_buttons_contain(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                             const ButtonSpan& buttons) {
  const core::Rect rect = note_rect(transform, bounds);
  const core::Vec2 local = note_local_point(rect, transform.rotation, point);
  const float bottom = larger_or_own(rect.max_y, buttons.bottom);
  const float left = smaller_or_own(rect.min_x, buttons.left);
  const float right = larger_or_own(rect.max_x, buttons.right);
  return local.y >= rect.min_y && local.y <= bottom && local.x >= left && local.x <= right;
}

// Relative to the stack's centre. A 100 × 100 card gives a height of 155 and a shift of −13.5, so
// the frame runs from −91 to 64 vertically, 41 above the card and 14 below, and from −64 to 64
// across.
core::BoundingBox stack_frame_rect(const core::BoundingBox& bounds) {
  const float w = std::max(bounds.max.x - bounds.min.x, 1.0f);
  const float h = std::max(bounds.max.y - bounds.min.y, 1.0f);
  const float total_width = w + 2.0f * (0.14f * w);
  const float total_height = h + 0.11f * h + 0.3f * h + 0.14f * h;
  const float shift = -(0.3f * h + 0.11f * h - 0.14f * h) / 2.0f;
  return core::BoundingBox{{-total_width / 2.0f, shift - total_height / 2.0f},
                           {total_width / 2.0f, shift + total_height / 2.0f}};
}

// Left and top are relative to the stack's centre. For a 100 × 100 card the title starts at
// (−49.72, −77.6) and is 27.6 tall, so it ends at −50, the card's top edge.
StackTitleRect stack_title_rect(float card_width, float card_height) {
  const float band = 0.3f * card_height;
  const float side = 0.14f * card_width;
  const float frame_height = card_height + 0.11f * card_height + band + 0.14f * card_height;
  const float frame_shift = (0.11f * card_height + band - 0.14f * card_height) / 2.0f;
  return StackTitleRect{
      .width = std::max(card_width, 1.0f),
      .height = std::max(0.92f * band, 1.0f),
      .left = 1.02f * side - (card_width + 2.0f * side) / 2.0f,
      .top = 0.08f * band + (-frame_height / 2.0f - frame_shift + 0.11f * card_height),
  };
}

// Takes a point measured from the card's top left corner and returns it measured from the title's.
// On a 100 × 100 card, (10.28, −20) becomes (10, 7.6).
std::optional<core::Vec2> card_point_to_title(float card_width, float card_height, core::Vec2 point) {
  const StackTitleRect title = stack_title_rect(card_width, card_height);
  const float top = card_height / 2.0f + title.top;
  const float left = card_width / 2.0f + title.left;
  // Negating the whole test, rather than testing for outside, also rejects NaN coordinates.
  if (!(point.y >= top && point.y <= top + title.height && point.x >= left && point.x <= left + title.width)) {
    return std::nullopt;
  }
  return core::Vec2{point.x - left, point.y - top};
}

float note_text_inset(float width, float height) {
  return std::max(0.07f * smaller_side(width, height), 8.0f);
}

// On a note narrower than two insets the edges cross over, and min and max put them back in order:
// width 10 with inset 8 gives 3 and −3, stored as −3 to 3. Rotation is not applied.
core::Rect note_text_world_rect(core::Vec2 position, float width, float height) {
  const float inset = note_text_inset(width, height);
  const float x_a = inset - width / 2.0f;
  const float x_b = width / 2.0f - inset;
  const float y_a = inset - height / 2.0f;
  const float y_b = height / 2.0f - inset;
  return core::Rect{position.x + std::min(x_a, x_b), position.y + std::min(y_a, y_b),
                    position.x + std::max(x_a, x_b), position.y + std::max(y_a, y_b)};
}

// The height check comes first to keep a zero height out of the division; such a note counts as
// Normal.
StickerSizeType sticker_size_type(float width, float height) {
  return height > 0.0f && width / height >= 1.35f ? StickerSizeType::Wide : StickerSizeType::Normal;
}

// Uses only the size of the bounds, not their offset, so the card is taken as centred on the
// position. Each side counts as at least 1, and the edges belong to the card.
bool stack_card_contains(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds) {
  const float dx = point.x - transform.position.x;
  const float dy = point.y - transform.position.y;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  const float u = dx * c + dy * s;
  const float v = dy * c - dx * s;
  const float half_width = std::max(bounds.max.x - bounds.min.x, 1.0f) / 2.0f;
  const float half_height = std::max(bounds.max.y - bounds.min.y, 1.0f) / 2.0f;
  return std::fabs(u) <= half_width && std::fabs(v) <= half_height;
}

// The offsets are fractions of the new note's size, not the card's: a 100 × 100 card at the origin
// gives a 90 × 86 note centred at (16.2, −5.16), right of and above the middle. The stack's
// rotation plays no part.
NoteOffStack note_off_stack(core::Vec2 position, float card_width, float card_height) {
  const float width = 0.9f * card_width;
  const float height = 0.86f * card_height;
  return NoteOffStack{{position.x + 0.18f * width, position.y + -0.06f * height}, width, height};
}

}  // namespace quillmere::plugins::sticker
