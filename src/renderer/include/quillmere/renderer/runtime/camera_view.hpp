#pragma once

#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::renderer {

// Camera::visible_world_rect, for callers that hold the camera as a value to pass.
inline core::Rect visible_world_rect(const Camera& camera) { return camera.visible_world_rect(); }

}  // namespace quillmere::renderer
