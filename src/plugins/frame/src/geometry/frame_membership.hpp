#pragma once

// Which frame an element belongs to: the frame that covers more than half of its world box. Pure geometry
// over boxes, plus the one world read that judges an element by its own components.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::plugins::frame {

// A frame and its world box (its local bounds after scale, rotation and position).
struct FrameBox {
  core::Entity frame;
  core::Rect box;
};

// The fraction of the element's box that lies inside the frame's box: 0 when they do not overlap on an axis
// or the element's box has no area, 1 when the element lies wholly inside.
float frame_overlap(const core::Rect& element, const core::Rect& frame);

// The frame the element belongs to: its current frame while that still covers more than half of it, else
// the frame covering the most of it beyond half (the earlier frame on a tie), else none.
std::optional<core::Entity> find_frame_for_bounds(const core::BoundingBox& bounds, const core::Transform& transform,
                                                  std::span<const FrameBox> frames,
                                                  std::optional<core::Entity> current);
// The same for an element's world box.
std::optional<core::Entity> find_frame_for_box(const core::Rect& box, std::span<const FrameBox> frames,
                                               std::optional<core::Entity> current);

// The frame boxes of a membership pass with a grid over them, so that judging an element looks only at the
// frames whose boxes can meet its box (a frame that does not meet it covers none of it) instead of at every
// frame of the board. Its answers are find_frame_for_bounds's over all the boxes, in their order.
class FrameBoxes {
 public:
  void clear();
  void add(core::Entity frame, const core::Rect& box) { boxes_.push_back(FrameBox{frame, box}); }
  // Files the boxes added since clear() in the grid; before any further question.
  void index();

  bool empty() const { return boxes_.empty(); }
  std::span<const FrameBox> boxes() const { return boxes_; }

  // find_frame_for_bounds of the element's world box over every box.
  std::optional<core::Entity> frame_for(const core::Rect& box, std::optional<core::Entity> current) const;

 private:
  static std::uint64_t cell_key(std::int32_t x, std::int32_t y) {
    return (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) | static_cast<std::uint32_t>(y);
  }
  // The cells the box covers, or false when it covers too many of them (or is not finite) to be filed.
  bool cell_range(const core::Rect& box, std::int32_t& x0, std::int32_t& y0, std::int32_t& x1, std::int32_t& y1) const;

  std::vector<FrameBox> boxes_;
  float cell_size_ = 1.0f;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;  // box indices by cell
  std::vector<std::uint32_t> unfiled_;  // boxes too large or not finite: asked about every element
  mutable std::vector<std::uint32_t> candidates_;
};

// find_frame_for_bounds for the entity's own BoundingBox and Transform, its FrameContent frame as the
// current one; none when it lacks bounds or transform.
std::optional<core::Entity> frame_of_element(const core::WorldContext& world, core::Entity entity,
                                             const FrameBoxes& frames);

}  // namespace quillmere::plugins::frame
