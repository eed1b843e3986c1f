#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/plugins/overlay/render/overlay_instance.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::core {
struct BoundingBox;
struct Transform;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::overlay {

struct ScreenPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// Dash pattern lengths in screen pixels: guides and lasso paths use short dashes, boxes long ones.
inline constexpr float guide_dash_px = 6.0f;
inline constexpr float box_dash_px = 8.0f;
inline constexpr float dash_gap_px = 4.0f;

// Dashes a polyline of screen points into screen-line instances of the given colour and width. The pattern
// starts inside a dash and runs on across the corners; segments of length at most 0.001 are skipped.
void dash_polyline(std::span<const ScreenPoint> points, float dash_length, const Rgba& color, float width,
                   std::vector<OverlayInstance>& out);

// The axis-aligned world box of an element: its local bounds after its own scale, rotation about the bounds'
// centre (below 0.001 rad ignored) and translation. Parents are not applied.
core::Rect entity_outline_box(const core::BoundingBox& bounds, const core::Transform& transform);

// Looks up the outline box of an entity; none when it is gone or lacks bounds or transform.
using EntityBoxLookup = std::function<std::optional<core::Rect>(core::Entity)>;
// The lookup through a world's components.
EntityBoxLookup world_entity_boxes(const core::WorldContext& world);

struct OverlayLists {
  std::vector<OverlayInstance> lower;  // normal layer: insertion lines and drop zones
  std::vector<OverlayInstance> upper;  // overlay layer: the rest of the chrome, then the laser head dots
  std::vector<OverlayInstance> icons;  // rotate icon rectangles in screen pixels (p0 min, p1 max)

  void clear() {
    lower.clear();
    upper.clear();
    icons.clear();
  }
  bool empty() const { return lower.empty() && upper.empty() && icons.empty(); }
};

// Appends the instances of each preview item, in list order. `entity_boxes` may be empty (no world).
void build_preview_instances(std::span<const core::PreviewItem> items, const renderer::Camera& camera,
                             const EntityBoxLookup& entity_boxes, OverlayLists& out);

// Circle instances of the laser head dots, appended to the overlay-layer list after every preview item.
struct HeadDot;
void append_head_dots(std::span<const HeadDot> dots, std::vector<OverlayInstance>& out);

}  // namespace quillmere::plugins::overlay
