#pragma once

#include "quillmere/core/components/transform.hpp"

namespace transform_test {

// A transform at (x, y) with the given scale and rotation, for tests that place elements.
inline quillmere::core::Transform at(float x, float y, float sx = 1, float sy = 1, float rotation = 0) {
  quillmere::core::Transform t;
  t.position = {x, y};
  t.scale = {sx, sy};
  t.rotation = rotation;
  return t;
}

}  // namespace transform_test
