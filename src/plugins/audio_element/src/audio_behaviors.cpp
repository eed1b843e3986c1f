/*
 * Reduces a resize to one factor returned for both axes: a corner pulled to 1.5 by 1.2 scales both
 * by 1.2.
 */
#include "audio_behaviors.hpp"

namespace quillmere::plugins::audio_element {

core::Vec2 AudioElementBehavior::adjust_resize_scale(float scale_x, float scale_y, bool corner,
                                                     bool horizontal) const {
  float factor = scale_y;
  if (corner) {
    factor = scale_y < scale_x ? scale_y : scale_x;
  } else if (horizontal) {
    factor = scale_x;
  }
  return {factor, factor};
}

}  // namespace quillmere::plugins::audio_element
