#pragma once

#include <optional>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/sticker/components.hpp"

// Pure geometry of sticky notes and stacks: no world. Lengths are world units unless a name says screen
// pixels; y grows downwards, so "below" a note means larger y.
namespace quillmere::plugins::sticker {

// Screen pixels below a note that still hit it: the strip where its reaction badges sit.
inline constexpr float reaction_strip_pixels = 30.0f;

// The note's local bounds scaled and moved by the transform, not rotated (x0, y0, x1, y1).
core::Rect note_rect(const core::Transform& transform, const core::BoundingBox& bounds);

// min(w, h), taken as w when the comparison is undefined.
float smaller_side(float width, float height);

// The margin that grows a note on the left, right and top: max(0.03 × smaller side, 4).
float note_edge_margin(const core::Rect& rect);

// The point turned back by the transform's angle about the rectangle's centre.
core::Vec2 note_local_point(const core::Rect& rect, float angle, core::Vec2 point);

// The note grown by its margin on three sides and by 30 / zoom below (inclusive; NaN never hits).
bool note_contains(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds, float zoom);

// The span of a note's reaction buttons: smallest left, largest right, largest bottom.
struct ButtonSpan {
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// The note itself (top at its top, not grown) widened and lengthened to cover its buttons' span.
bool note_or_buttons_contain(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                             const ButtonSpan& buttons);

// The stack's frame: the card plus 0.14 w each side and 0.14 h below, a 0.3 h title band and a 0.11 h strip
// above; from the local bounds' width and height, each at least 1, about the origin.
core::BoundingBox stack_frame_rect(const core::BoundingBox& bounds);

// The title label's box relative to the card centre.
struct StackTitleRect {
  float width = 0.0f;
  float height = 0.0f;
  float left = 0.0f;
  float top = 0.0f;
};
StackTitleRect stack_title_rect(float card_width, float card_height);

// A point in card coordinates (from the card's top-left corner) in the title label's frame (from the label's
// top-left corner); none outside the label.
std::optional<core::Vec2> card_point_to_title(float card_width, float card_height, core::Vec2 point);

// The inset of a note's text area on every side: max(0.07 × smaller side, 8).
float note_text_inset(float width, float height);

// The note's text area in world units for a note of world size width × height centred on `position`;
// rotation is not applied. The inset is taken from both edges, so a note thinner than twice its inset
// gets the flipped (still ordered) span.
core::Rect note_text_world_rect(core::Vec2 position, float width, float height);

// The size type a note of this world size reports: wide when width / height >= 1.35 with a positive
// height, otherwise normal.
enum class StickerSizeType { Normal, Wide };
StickerSizeType sticker_size_type(float width, float height);

// Whether a world point lies on a stack's card: the point turned into the card's frame by the transform's
// position and rotation lies within half of each side of the local bounds (each side at least 1), scale
// ignored.
bool stack_card_contains(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds);

// The sticky note pulled off a card of this size centred on `position`: 0.9 × its width, 0.86 × its height,
// its centre moved right by 0.18 and up by 0.06 of its own size.
struct NoteOffStack {
  core::Vec2 center;
  float width = 0.0f;
  float height = 0.0f;
};
NoteOffStack note_off_stack(core::Vec2 position, float card_width, float card_height);

}  // namespace quillmere::plugins::sticker
