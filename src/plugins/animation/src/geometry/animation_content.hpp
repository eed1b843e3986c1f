#pragma once

#include <optional>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::animation {

// A document's composition size: its "w" and "h", as read, unchecked.
struct CompositionSize {
  float width = 0.0f;
  float height = 0.0f;

  friend constexpr bool operator==(const CompositionSize&, const CompositionSize&) = default;
};

// The rectangle an animation's composition fills in its element, before rotation: the largest rectangle of
// the composition's aspect ratio inside the bounds scaled by the transform, centred on the transform's
// position (world units). None for a composition whose width or height is not finite and positive: a
// document with "h": 0 has no aspect ratio, and the rectangle it gave would be empty or NaN.
std::optional<core::Rect> animation_content_rect(const core::Transform& transform, const core::BoundingBox& bounds,
                                                 CompositionSize composition);

// Whether the world point lies in the content rectangle turned by the transform's rotation about the
// transform's position; edges count as inside.
bool animation_content_contains(const core::Rect& content, const core::Transform& transform, core::Vec2 point);

}  // namespace quillmere::plugins::animation
