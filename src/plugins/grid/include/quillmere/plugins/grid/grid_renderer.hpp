#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/grid/grid_params.hpp"
#include "quillmere/renderer/camera.hpp"
#include "quillmere/renderer/render_context.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::grid {

// The draw item of one grid entity: its local bounds (all zero without a bounds component). Group keys,
// z keys and sub-order are 0 and the layer is 1 until the frame gives the entity its own draw order.
struct GridDrawItem {
  core::Entity entity;
  std::array<float, 4> bounds{};  // min x, min y, max x, max y
  std::uint8_t layer = 1;
  friend bool operator==(const GridDrawItem&, const GridDrawItem&) = default;
};

// Paints the board's background: the fill colour over the whole target and, over it, the adaptive grid of
// lines or dots, evaluated per pixel over one full-screen triangle. Uploads happen only when the camera or
// the settings differ from what the buffers last received.
class GridRenderer {
 public:
  static constexpr std::string_view name = "grid";
  // Opaque light grey.
  static constexpr std::array<float, 4> default_background = {245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f,
                                                              1.0f};

  GridRenderer();
  ~GridRenderer();
  GridRenderer(const GridRenderer&) = delete;
  GridRenderer& operator=(const GridRenderer&) = delete;

  // Builds the pipeline, both uniform buffers and the bind group. Earlier objects are released only once
  // the new ones exist; the records of the last upload are left alone, so the next prepare uploads both.
  gpu::Result<void> init(const renderer::GpuState& gpu);

  // Reads "gridType" and "backgroundColor"; anything unreadable leaves the current value.
  void configure(const nlohmann::json& settings);

  // Brings the buffers up to date and appends one item per entity that carries Grid. Does nothing at all
  // without GPU state or before init. A failed upload is returned after the items were appended.
  gpu::Result<void> prepare(const renderer::GpuState* gpu, const renderer::Camera& camera,
                            const core::WorldContext& world, std::span<const core::Entity> entities,
                            std::vector<GridDrawItem>& items);

  // Records the one full-screen triangle into an open pass when there is any item; returns the number of
  // draw calls recorded (0 or 1).
  std::uint32_t draw(gpu::RenderPass& pass, std::size_t item_count) const;

  bool owns(const core::WorldContext& world, core::Entity entity) const;

  GridType grid_type() const { return grid_type_; }
  const std::array<float, 4>& background_color() const { return background_color_; }
  bool initialised() const;

 private:
  struct Gpu;

  gpu::Result<void> upload_camera(gpu::Queue& queue, const renderer::Camera& camera);
  gpu::Result<void> upload_settings(gpu::Queue& queue, const GridParams& params);

  std::unique_ptr<Gpu> gpu_;
  std::array<float, 4> background_color_ = default_background;
  GridType grid_type_ = GridType::lines;
  std::optional<renderer::CameraUniform> last_camera_;
  std::optional<std::array<float, 4>> last_background_;
  std::optional<GridParams> last_params_;
  std::uint8_t last_grid_type_ = 255;  // never written
};

}  // namespace quillmere::plugins::grid
