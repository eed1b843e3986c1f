/*
 * Decides by area which frame holds an element. The linear search over a list of boxes defines the
 * answer; FrameBoxes reaches it with fewer comparisons by filing box indices in grid cells. A pass
 * calls clear(), add() for its frames, index(), then asks as often as needed; a box added later is
 * missing from the grid until index() runs again. Both searches try the current frame first and
 * only then look for the largest overlap.
 */
#include "geometry/frame_membership.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/frame/frame_world.hpp"

namespace quillmere::plugins::frame {

namespace {

// An element belongs to a frame only when strictly more than half of it lies inside.
constexpr float member_threshold = 0.5f;
// A box over more cells than this is not filed: frames are asked about it whole, elements look at every frame.
constexpr double most_cells = 64;

}  // namespace

// An element of 10 by 10 at the origin and a frame from x 4 to 20 that spans its height share 6 by
// 10, so the result is 60 / 100 = 0.6.
float frame_overlap(const core::Rect& element, const core::Rect& frame) {
  const float w = std::min(element.max_x, frame.max_x) - std::max(element.min_x, frame.min_x);
  // Negated so that a NaN width returns 0 too, as do boxes that merely touch.
  if (!(w > 0.0f)) return 0.0f;
  const float h = std::min(element.max_y, frame.max_y) - std::max(element.min_y, frame.min_y);
  if (!(h > 0.0f)) return 0.0f;
  const float area = std::max(element.max_x - element.min_x, 0.0f) * std::max(element.max_y - element.min_y, 0.0f);
  if (!(area > 0.0f)) return 0.0f;
  return w * h / area;
}

std::optional<core::Entity> find_frame_for_bounds(const core::BoundingBox& bounds, const core::Transform& transform,
                                                  std::span<const FrameBox> frames,
                                                  std::optional<core::Entity> current) {
  return find_frame_for_box(core::transformed_aabb(bounds, transform), frames, current);
}

std::optional<core::Entity> find_frame_for_box(const core::Rect& box, std::span<const FrameBox> frames,
                                               std::optional<core::Entity> current) {
  // The current frame wins before any comparison: at 0.6 it keeps the element even if another
  // frame covers 0.9, which stops elements from hopping between overlapping frames.
  if (current) {
    const auto kept = std::find_if(frames.begin(), frames.end(), [&](const FrameBox& f) { return f.frame == *current; });
    if (kept != frames.end() && frame_overlap(box, kept->box) > member_threshold) return current;
  }
  std::optional<core::Entity> candidate;
  // Starting at the threshold with a strict comparison refuses exactly half and keeps the earlier
  // frame on a tie: overlaps of 0.5, 0.7 and 0.7 pick the second.
  float best = member_threshold;
  for (const FrameBox& f : frames) {
    const float overlap = frame_overlap(box, f.box);
    if (overlap > best) {
      best = overlap;
      candidate = f.frame;
    }
  }
  return candidate;
}

void FrameBoxes::clear() {
  boxes_.clear();
  cells_.clear();
  unfiled_.clear();
}

bool FrameBoxes::cell_range(const core::Rect& box, std::int32_t& x0, std::int32_t& y0, std::int32_t& x1,
                            std::int32_t& y1) const {
  // With cells of 100, a box from -50 to 150 covers cells -1 to 1; floor, unlike a cast, rounds
  // negative coordinates down.
  const double fx0 = std::floor(double(box.min_x) / cell_size_);
  const double fy0 = std::floor(double(box.min_y) / cell_size_);
  const double fx1 = std::floor(double(box.max_x) / cell_size_);
  const double fy1 = std::floor(double(box.max_y) / cell_size_);
  if (!std::isfinite(fx0) || !std::isfinite(fy0) || !std::isfinite(fx1) || !std::isfinite(fy1)) return false;
  // Inverted boxes are refused too. A box over 8 by 8 cells is still filed, one over 9 by 8 is
  // not.
  if (fx1 < fx0 || fy1 < fy0 || (fx1 - fx0 + 1) * (fy1 - fy0 + 1) > most_cells) return false;
  // Keeps the casts below within the range of a 32-bit integer.
  if (std::fabs(fx0) > 1e9 || std::fabs(fy0) > 1e9 || std::fabs(fx1) > 1e9 || std::fabs(fy1) > 1e9) return false;
  x0 = static_cast<std::int32_t>(fx0);
  y0 = static_cast<std::int32_t>(fy0);
  x1 = static_cast<std::int32_t>(fx1);
  y1 = static_cast<std::int32_t>(fy1);
  return true;
}

void FrameBoxes::index() {
  cells_.clear();
  unfiled_.clear();
  // Cells the size of a typical frame: each frame covers a few, and an element a frame holds one or two.
  double sides = 0;
  std::size_t measured = 0;
  for (const FrameBox& f : boxes_) {
    // A frame of 400 by 300 counts as 350; empty or infinite ones would distort the mean and are
    // left out.
    const double side = 0.5 * (double(f.box.max_x - f.box.min_x) + double(f.box.max_y - f.box.min_y));
    if (std::isfinite(side) && side > 0) {
      sides += side;
      ++measured;
    }
  }
  // At least 1, so that cell_range never divides by zero.
  cell_size_ = measured == 0 ? 1.0f : static_cast<float>(std::max(sides / double(measured), 1.0));
  for (std::uint32_t i = 0; i < boxes_.size(); ++i) {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!cell_range(boxes_[i].box, x0, y0, x1, y1)) {
      unfiled_.push_back(i);
      continue;
    }
    for (std::int32_t x = x0; x <= x1; ++x) {
      for (std::int32_t y = y0; y <= y1; ++y) cells_[cell_key(x, y)].push_back(i);
    }
  }
}

std::optional<core::Entity> FrameBoxes::frame_for(const core::Rect& box, std::optional<core::Entity> current) const {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!cell_range(box, x0, y0, x1, y1)) {
    return find_frame_for_box(box, boxes_, current);
  }
  // Each list is in the boxes' order; one list alone (the common case: an element within one cell, no
  // unfiled frame) is read as it is, several are merged.
  std::array<const std::vector<std::uint32_t>*, static_cast<std::size_t>(most_cells) + 1> lists{};
  std::size_t list_count = 0;
  // The unfiled list takes the extra slot beside the at most 64 cell lists, so the array cannot
  // overflow.
  if (!unfiled_.empty()) lists[list_count++] = &unfiled_;
  for (std::int32_t x = x0; x <= x1; ++x) {
    for (std::int32_t y = y0; y <= y1; ++y) {
      if (const auto found = cells_.find(cell_key(x, y)); found != cells_.end()) lists[list_count++] = &found->second;
    }
  }
  // No frame shares a cell with the box, so none overlaps it, the current one included.
  if (list_count == 0) return std::nullopt;
  const std::vector<std::uint32_t>* only = lists[0];
  if (list_count > 1) {
    // A const call writes this buffer, which is kept to reuse its storage, so calls on one object
    // must not overlap in time.
    candidates_.clear();
    for (std::size_t l = 0; l < list_count; ++l) {
      candidates_.insert(candidates_.end(), lists[l]->begin(), lists[l]->end());
    }
    // In the boxes' order, so that a tie goes to the earlier frame as over all of them.
    std::sort(candidates_.begin(), candidates_.end());
    // A frame lying over several of the element's cells is found once per cell.
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
    only = &candidates_;
  }
  const std::vector<std::uint32_t>& candidates = *only;
  if (current) {
    for (const std::uint32_t i : candidates) {
      if (boxes_[i].frame != *current) continue;
      if (frame_overlap(box, boxes_[i].box) > member_threshold) return current;
      break;
    }
  }
  std::optional<core::Entity> candidate;
  float best = member_threshold;
  for (const std::uint32_t i : candidates) {
    const float overlap = frame_overlap(box, boxes_[i].box);
    if (overlap > best) {
      best = overlap;
      candidate = boxes_[i].frame;
    }
  }
  return candidate;
}

std::optional<core::Entity> frame_of_element(const core::WorldContext& world, core::Entity entity,
                                             const FrameBoxes& frames) {
  std::optional<core::BoundingBox> bounds;
  std::optional<core::Transform> transform;
  if (const auto stored = world.get<core::BoundingBox>(entity)) bounds = *stored;
  if (const auto stored = world.get<core::Transform>(entity)) transform = *stored;
  if (!bounds || !transform) return std::nullopt;
  std::optional<core::Entity> current;
  // The stored membership only favours its frame; once that covers half or less, the answer is
  // another frame or none.
  if (const auto content = world_get_frame_content(world, entity)) current = content->frame;
  return frames.frame_for(core::transformed_aabb(*bounds, *transform), current);
}

}  // namespace quillmere::plugins::frame
