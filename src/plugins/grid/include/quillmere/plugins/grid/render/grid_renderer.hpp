#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/grid/render/grid_params.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::grid {

// Paints the board's background: the fill colour over the whole target and, over it, the adaptive grid of
// lines or dots, evaluated per pixel over one full-screen triangle. Uploads happen only when the camera or
// the settings differ from what the buffers last received. Built in its default state (lines on light
// grey) by the plug-in list; settings may arrive before or after init.
class GridRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "grid";
  // Opaque light grey.
  static constexpr std::array<float, 4> default_background = {245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f,
                                                              1.0f};

  GridRenderer();
  ~GridRenderer() override;
  GridRenderer(const GridRenderer&) = delete;
  GridRenderer& operator=(const GridRenderer&) = delete;

  std::string_view name() const override { return renderer_name; }

  // Builds the pipeline, both uniform buffers and the bind group (see build_gpu_objects); a failure is
  // logged and leaves the renderer as it was, so it keeps drawing nothing (or what it had).
  void init(const renderer::GpuState& gpu) override;

  // Reads "gridType" and "backgroundColor"; anything unreadable leaves the current value.
  void configure(const nlohmann::json& settings) override;

  // True when the entity carries Grid.
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  std::span<const core::TypeId> watched_components() const override;

  // Brings the buffers up to date from the frame's camera and appends one item per entity that carries
  // Grid. Does nothing at all without GPU state in the frame or before init. A failed upload is logged;
  // the items are appended all the same and the upload is tried again on the next prepare.
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;

  // Records the one full-screen triangle into the draw context's pass when the group has any item, and
  // counts it in the frame's draw counter.
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  // The grid's spacings follow the zoom, so every camera change re-prepares it.
  bool redraws_on_camera_change() const override { return true; }
  // The board-sized background entity must never enlarge the content bounds the view is fitted to.
  bool counts_as_content() const override { return false; }

  // What init does, with its failure as a value. Earlier objects are released only once the new ones
  // exist; the records of the last upload are left alone, so the next prepare uploads both buffers.
  gpu::Result<void> build_gpu_objects(const renderer::GpuState& gpu);

  // The item of one grid entity: its local bounds (all zero without a bounds component), group keys, z keys
  // and sub-order 0, layer 1 until the frame gives the entity its own draw order.
  static renderer::DrawItem draw_item_for(const core::WorldContext& world, core::Entity entity);

  GridType grid_type() const { return grid_type_; }
  const std::array<float, 4>& background_color() const { return background_color_; }
  bool initialised() const;

 private:
  struct Gpu;

  gpu::Result<void> upload(gpu::Queue& queue, const renderer::Camera& camera);
  gpu::Result<void> upload_camera(gpu::Queue& queue, const renderer::Camera& camera);
  gpu::Result<void> upload_settings(gpu::Queue& queue, const GridParams& params);

  std::unique_ptr<Gpu> gpu_;
  std::array<float, 4> background_color_ = default_background;
  GridType grid_type_ = GridType::lines;
  std::optional<renderer::CameraUniform> last_camera_;
  std::optional<std::array<float, 4>> last_background_;
  std::optional<GridParams> last_params_;
  std::uint8_t last_grid_type_ = 255;  // never written
  bool upload_failing_ = false;        // logs a failing upload once, not every frame
};

}  // namespace quillmere::plugins::grid
