/*
 * Answers which entities the connector renderer draws and which component types concern it, and
 * carries camera changes into the renderer's own copy and the board store's zoom between
 * preparations.
 */
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::line_element {

// Either geometry is enough, the same test the frame preparation uses to pick connectors out of
// the visible set.
bool LineElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<core::LineGeometry>(entity) || world.world.has<core::PolylineGeometry>(entity);
}

std::span<const core::TypeId> LineElementRenderer::owned_with() const {
  // Static because the returned span only points at the array, which must outlive the call; keep
  // the types in step with the test in owns().
  static const core::TypeId types[] = {core::TypeId::of<core::LineGeometry>(), core::TypeId::of<core::PolylineGeometry>()};
  return types;
}

std::span<const core::TypeId> LineElementRenderer::watched_components() const {
  static const core::TypeId watched[] = {
      core::TypeId::of<core::LineGeometry>(),  core::TypeId::of<core::PolylineGeometry>(),
      core::TypeId::of<core::LocalZ>(),        core::TypeId::of<core::NonSelectable>(),
      core::TypeId::of<core::Transform>(),     core::TypeId::of<core::BoundingBox>(),
      core::TypeId::of<core::ZIndex>(),        core::TypeId::of<core::ZOrder>(),
      core::TypeId::of<core::Parent>()};
  return watched;
}

void LineElementRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  set_camera(camera);
  write_own_camera(camera, gpu);
}

void LineElementRenderer::set_camera(const renderer::Camera& camera) {
  camera_ = camera;
  // The store does not exist before set-up, and prepare() sets this zoom again from the frame's
  // camera just before it uploads.
  if (board_store) board_store->zoom = camera.zoom;
}

}  // namespace quillmere::plugins::line_element
