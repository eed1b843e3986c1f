#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/overlay/render/laser_beams.hpp"
#include "quillmere/plugins/overlay/render/overlay_geometry.hpp"
#include "quillmere/plugins/overlay/render/overlay_instance.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::utils {
class Clock;
}

namespace quillmere::plugins::overlay {

// What the overlay reads of the interaction state each frame.
struct OverlayInteraction {
  std::span<const core::PreviewItem> previews;
  std::span<const core::Entity> selection;
};

// What the overlay needs of a frame.
struct OverlayFrame {
  const renderer::GpuState* gpu = nullptr;
  const OverlayInteraction* interaction = nullptr;  // none: nothing is drawn, the laser included
  renderer::Camera camera;
  std::span<const core::Entity> visible_entities;
  const core::WorldContext* world = nullptr;  // entity outlines and laser trails
  double now_ms = 0.0;                        // wall clock, as the laser points are stamped
};

// The draw item of one of the overlay's two parts: `group_key_b` 1 is the normal-layer part (insertion
// lines, drop zones), 2 the overlay-layer part (everything else). group_key_a, bounds, z value and sub-order
// are always 0.
struct OverlayDrawItem {
  core::Entity entity;
  std::uint64_t group_key_b = 0;
  std::uint32_t z_order = 0;
  std::uint8_t layer = 0;
  friend bool operator==(const OverlayDrawItem&, const OverlayDrawItem&) = default;
};

inline constexpr std::uint64_t lower_group_key = 1;
inline constexpr std::uint64_t upper_group_key = 2;
inline constexpr std::uint32_t lower_z_order = 4294967294u;
inline constexpr std::uint32_t upper_z_order = 4294967295u;

// Draws the editor's chrome over the board: selection frames, handles and the rotate icon, outlines, guides,
// drop zones, tool-requested lines, rings and dots, and the laser beams. Sizes are in screen pixels so the
// chrome keeps its size at every zoom. It owns no elements: its draw items ride on the first selected
// entity (or the first outlined or visible one), and the runtime draws them whatever the spatial index says.
class OverlayRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "overlay";
  static constexpr std::uint32_t initial_instance_capacity = 64;
  static constexpr std::uint32_t initial_icon_capacity = 16;

  // Laser points are stamped with the wall clock, so the beams' ages are read from the process's clock.
  OverlayRenderer();
  // The same with another clock (tests drive the laser's fading with a manual one); it must outlive the
  // renderer.
  explicit OverlayRenderer(const utils::Clock& clock);
  ~OverlayRenderer() override;
  OverlayRenderer(const OverlayRenderer&) = delete;
  OverlayRenderer& operator=(const OverlayRenderer&) = delete;

  // ---- The element renderer's side, as the render runtime drives it. ----
  std::string_view name() const override { return renderer_name; }
  // Builds the GPU objects through init_gpu; a failure is logged, and draws whose objects are missing are
  // skipped.
  void init(const renderer::GpuState& gpu) override;
  // The chrome follows the interaction state and the camera, not components.
  std::span<const core::TypeId> watched_components() const override { return {}; }
  // Reads the previews and the selection of the frame's interaction state, the world's laser trails and the
  // clock; appends the overlay's draw items (none, one or two). Upload failures are logged.
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  // Draws the part the group's second key names, counting the draw calls in the context's counter.
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;
  // A laser trail had a point younger than the trail lifetime at the last prepare.
  bool keep_animating() const override { return animating_; }
  // The overlay keeps its own layers and z keys: its items sort over everything of their layer.
  bool assigns_z_keys() const override { return false; }
  // A prepare without items drops what the chrome drew before.
  bool clears_when_empty() const override { return true; }
  // Chrome is sized in screen pixels, so every camera change rebuilds it.
  bool redraws_on_camera_change() const override { return true; }
  bool redraws_on_interaction() const override { return true; }

  // ---- The same work on plain inputs. ----
  // Builds pipelines, buffers, the rotate icon texture and bind groups. A failure leaves what was built
  // before it; draws whose objects are missing are skipped.
  gpu::Result<void> init_gpu(const renderer::GpuState& gpu);

  // Rebuilds the lists from the frame, uploads them and appends the overlay's draw items (none, one or two).
  // A failed upload is returned after the items were appended.
  gpu::Result<void> prepare(const OverlayFrame& frame, std::vector<OverlayDrawItem>& items);

  // Records the draw calls of one part into an open pass; returns how many draw calls it recorded.
  std::uint32_t draw(gpu::RenderPass& pass, std::uint64_t group_key_b) const;

  const OverlayLists& lists() const { return lists_; }
  const std::vector<LaserVertex>& laser_vertices() const { return beams_.vertices; }
  std::uint32_t instance_capacity() const { return instance_capacity_; }
  std::uint32_t icon_capacity() const { return icon_capacity_; }
  std::uint32_t laser_capacity() const { return laser_capacity_; }

 private:
  struct Gpu;
  // The steps of `init_gpu`, each filling its part of the GPU objects.
  static gpu::Result<void> init_overlay_pipeline(Gpu& g, const renderer::GpuState& state,
                                                 std::shared_ptr<gpu::BindGroupLayout>& camera_layout);
  static gpu::Result<void> init_laser_pipeline(Gpu& g, const renderer::GpuState& state,
                                               const std::shared_ptr<gpu::BindGroupLayout>& camera_layout);
  gpu::Result<void> init_instance_buffers(Gpu& g) const;
  static gpu::Result<void> init_icon_texture(Gpu& g);
  gpu::Result<void> init_icon_pipeline(Gpu& g, const renderer::GpuState& state) const;

  gpu::Result<void> upload_camera(const OverlayCamera& camera);
  gpu::Result<void> upload_lists();
  gpu::Result<void> ensure_instance_capacity(std::uint32_t count);
  gpu::Result<void> ensure_icon_capacity(std::uint32_t count);
  gpu::Result<void> ensure_laser_capacity(std::uint32_t count);
  void append_draw_items(const OverlayFrame& frame, std::vector<OverlayDrawItem>& items) const;

  const utils::Clock* clock_;
  std::unique_ptr<Gpu> gpu_;
  OverlayLists lists_;
  LaserBeams beams_;
  std::vector<OverlayDrawItem> draw_items_;  // scratch of the element-renderer prepare
  std::uint32_t instance_capacity_ = initial_instance_capacity;
  std::uint32_t icon_capacity_ = initial_icon_capacity;
  std::uint32_t laser_capacity_ = 0;
  std::optional<OverlayCamera> last_camera_;
  bool animating_ = false;
  bool upload_failing_ = false;
};

}  // namespace quillmere::plugins::overlay
