#pragma once

// Where a linked element's badge sits on screen. The link renderer draws it there and the select tool answers
// a press there, so both read this one function and a click always lands on what is drawn.

#include <array>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::core {
struct Transform;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::renderer {

// Elements narrower or lower than this on screen carry no badge: it would cover them.
inline constexpr float link_badge_min_pixels = 32.0f;
inline constexpr float link_badge_pixels = 24.0f;
inline constexpr float link_badge_inset_pixels = 4.0f;

// The badge's square in screen pixels, or not shown.
struct LinkBadgeBox {
  bool shown = false;
  std::array<float, 2> rect_min{};
  std::array<float, 2> rect_max{};

  bool contains(Point2 screen) const {
    return shown && screen.x >= rect_min[0] && screen.x <= rect_max[0] && screen.y >= rect_min[1] &&
           screen.y <= rect_max[1];
  }
};

// The local box placed by the transform's scale and position; its top-right corner, snapped to the screen's
// pixel grid when unturned, else turned about the box's centre; the badge is the 24 × 24 pixel square 4
// pixels inside that corner on screen, on whole pixels.
LinkBadgeBox link_badge_box(const core::Rect& local, const core::Transform& placed, const Camera& camera);

// The badge of a linked entity: its world transform (or the one a drag shows in its place), its geometry's
// local box, else its bounding box. Not shown when the entity has neither.
LinkBadgeBox entity_link_badge(const core::WorldContext& world, core::Entity entity, const Camera& camera,
                               const core::Transform* placed_instead = nullptr);

}  // namespace quillmere::renderer
