#pragma once

// World resources that the engine host keeps for the renderers, tools and plug-ins of its board.

#include <array>
#include <optional>
#include <string>
#include <unordered_map>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::renderer {

// What part of the board the view shows, written by the host every frame before the frame loop runs.
struct ViewResource {
  float x = 0.0f;  // view centre, world units
  float y = 0.0f;
  float half_width = 0.0f;  // half the view in world units
  float half_height = 0.0f;
  float zoom = 1.0f;

  // A zoom of 0.0001 or less counts as 0.0001 for the half sizes, so a degenerate zoom never divides by 0.
  static ViewResource from_camera(const Camera& camera);
  std::array<float, 5> values() const { return {x, y, half_width, half_height, zoom}; }
};

// Stores the camera's view resource in the world, replacing the previous one.
void write_view_resource(core::WorldContext& world, const Camera& camera);

// The element under the pointer, the pointer's world position and the zoom; pointer routing and the select
// tool write it, renderers and systems read it. Absent until someone inserts it.
struct HoverState {
  std::optional<core::Entity> hovered;  // an entity of generation 0 counts as none
  core::Vec2 pointer;
  float zoom = 1.0f;

  std::optional<core::Entity> hovered_entity() const;
};

// Elements that other users hold, each with the key of its holder. Absent while nobody holds anything.
struct RemoteLocks {
  std::unordered_map<core::Entity, std::string> holders;
};

}  // namespace quillmere::renderer
