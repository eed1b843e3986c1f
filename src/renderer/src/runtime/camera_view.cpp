/*
 * Repeats the arithmetic of Camera::visible_world_rect as a free function, so a change to one
 * belongs in both.
 */
#include "quillmere/renderer/runtime/camera_view.hpp"

namespace quillmere::renderer {

core::Rect visible_world_rect(const Camera& camera) {
  const float half_width = camera.width / (camera.zoom + camera.zoom);
  const float half_height = camera.height / (camera.zoom + camera.zoom);
  return {camera.x - half_width, camera.y - half_height, camera.x + half_width, camera.y + half_height};
}

}  // namespace quillmere::renderer
