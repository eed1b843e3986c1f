/*
 * Makes the random rectangles that the spatial benchmarks use as elements; within one build, equal
 * arguments give an equal list, so separate benchmarks can work on the same data.
 */
#pragma once

#include <random>
#include <vector>

#include "quillmere/core/spatial/rect.hpp"

namespace spatial_bench {

// Element-like rectangles spread over a square board.
inline std::vector<quillmere::core::Rect> board_rects(int count, float board_size, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(0.0f, board_size);
  std::uniform_real_distribution<float> extent(40.0f, 320.0f);
  std::vector<quillmere::core::Rect> rects;
  rects.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float x = coordinate(random);
    const float y = coordinate(random);
    // Braces evaluate left to right, so width is drawn before height. A rectangle may reach past
    // the board's edge.
    rects.push_back({x, y, x + extent(random), y + extent(random)});
  }
  return rects;
}

}  // namespace spatial_bench
