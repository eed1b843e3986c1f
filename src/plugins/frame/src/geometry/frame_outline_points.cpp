/*
 * Turns a width and a height into five centred points by halving both; 400 by 300 gives corners at
 * ±200 and ±150.
 */
#include "geometry/frame_outline_points.hpp"

namespace quillmere::plugins::frame {

std::array<core::Vec2, 5> frame_outline_points(float width, float height) {
  const float half_width = width / 2.0f;
  const float half_height = height / 2.0f;
  return {{{-half_width, -half_height},
           {half_width, -half_height},
           {half_width, half_height},
           {-half_width, half_height},
           {-half_width, -half_height}}};
}

}  // namespace quillmere::plugins::frame
