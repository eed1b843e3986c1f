#pragma once

// Where one composed frame's geometry goes, and how much of it the frame may still take. Documents can ask
// for far more work than they are large (a precomposition drawn twice on each of many levels, a star of a
// billion points, a tiny dash on a long path), so every frame gets a fixed budget; content past it is
// skipped, and the caller learns that it was.

#include <cstddef>
#include <string_view>
#include <vector>

#include "quillmere/core/spatial/vec2.hpp"
#include "render/compose/path_gpu.hpp"

namespace quillmere::plugins::animation {

using core::Vec2;

inline constexpr std::size_t frame_path_budget = 65'536;
inline constexpr std::size_t frame_curve_point_budget = 1'048'576;
// Layers drawn in one frame, precomposition layers included: bounds the work of layers that draw nothing.
inline constexpr std::size_t frame_layer_draw_budget = 65'536;
// Precompositions inside precompositions, the document's own layers not counted.
inline constexpr std::size_t max_precomposition_depth = 16;

class FrameSink {
 public:
  // Composes onto the ends of `curves` and `paths`; record and curve indices count from their sizes now.
  FrameSink(std::vector<Vec2>& curves, std::vector<PathGpu>& paths, float width, float height)
      : curves_(curves),
        paths_(paths),
        curve_base_(curves.size()),
        path_base_(paths.size()),
        width_(width),
        height_(height) {}

  std::vector<Vec2>& curves() { return curves_; }
  float width() const { return width_; }
  float height() const { return height_; }

  // Index of the next curve and of the next record, counted from the start of this frame.
  std::size_t next_curve() const { return (curves_.size() - curve_base_) / 3; }
  std::size_t next_path() const { return paths_.size() - path_base_; }
  PathGpu& path_at(std::size_t frame_index) { return paths_[path_base_ + frame_index]; }

  bool exhausted() const { return exhausted_; }

  // Keeps the points appended since `first_point` when they fit, else drops them and closes the frame.
  // Returns whether they were kept.
  bool keep_points_since(std::size_t first_point) {
    if (!exhausted_ && curves_.size() - curve_base_ <= frame_curve_point_budget) return true;
    curves_.resize(first_point);
    exhausted_ = true;
    return false;
  }

  void push_path(const PathGpu& path) {
    if (exhausted_ || paths_.size() - path_base_ >= frame_path_budget) {
      exhausted_ = true;
      return;
    }
    paths_.push_back(path);
  }

  // Counts one layer draw; false once the frame has no room left for it.
  bool take_layer_draw() {
    if (exhausted_ || ++layer_draws_ > frame_layer_draw_budget) exhausted_ = true;
    return !exhausted_;
  }

  // The precomposition assets being composed, outermost first.
  std::vector<std::string_view>& asset_stack() { return asset_stack_; }

 private:
  std::vector<Vec2>& curves_;
  std::vector<PathGpu>& paths_;
  std::size_t curve_base_;
  std::size_t path_base_;
  float width_;
  float height_;
  std::size_t layer_draws_ = 0;
  std::vector<std::string_view> asset_stack_;
  bool exhausted_ = false;
};

}  // namespace quillmere::plugins::animation
