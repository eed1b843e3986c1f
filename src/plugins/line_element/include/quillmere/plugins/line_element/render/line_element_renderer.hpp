#pragma once

// The renderer of "line-element": every connector (an entity with a LineGeometry or a PolylineGeometry),
// and the outline polylines that shapes and frames keep, are drawn by it.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::line_element {

class LineElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "line-element";

  std::string_view name() const override { return renderer_name; }

  // An entity with a LineGeometry or a PolylineGeometry, an outline polyline included.
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  // The geometry of both kinds, the outline marker, and what places and orders a connector: LocalZ,
  // NonSelectable, Transform, BoundingBox, ZIndex, ZOrder and Parent.
  std::span<const core::TypeId> watched_components() const override;

  // The runtime calls it when the camera differs from the previous frame's.
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  // Follows the camera's zoom in the board's GPU store once that store exists; until then the renderer
  // keeps nothing that depends on the camera.
  void set_camera(const renderer::Camera& camera);

  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  // The camera last handed to set_camera, if any.
  const std::optional<renderer::Camera>& camera() const { return camera_; }

 private:
  std::optional<renderer::Camera> camera_;
};

}  // namespace quillmere::plugins::line_element
