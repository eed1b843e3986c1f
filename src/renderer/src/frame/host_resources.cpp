/*
 * Turns a camera into the view area kept as a world resource, and reads the hovered entity.
 */
#include "quillmere/renderer/frame/host_resources.hpp"

#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::renderer {

ViewResource ViewResource::from_camera(const Camera& camera) {
  // Keeps the divisor above zero: at zoom 2 a width of 800 gives a half-width of 200, at zoom 0
  // the division is by 0.0001. The zoom passed on stays unclamped.
  const float zoom = camera.zoom > 0.0001f ? camera.zoom : 0.0001f;
  return {camera.x, camera.y, camera.width * 0.5f / zoom, camera.height * 0.5f / zoom, camera.zoom};
}

void write_view_resource(core::WorldContext& world, const Camera& camera) {
  world.insert_resource(ViewResource::from_camera(camera));
}

std::optional<core::Entity> HoverState::hovered_entity() const {
  // Generation 0 counts as no entity.
  if (!hovered || hovered->generation == 0) return std::nullopt;
  return hovered;
}

}  // namespace quillmere::renderer
