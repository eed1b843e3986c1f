#pragma once

#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::renderer {

// The world rectangle the camera shows: its centre ± half the viewport over the zoom.
core::Rect visible_world_rect(const Camera& camera);

}  // namespace quillmere::renderer
