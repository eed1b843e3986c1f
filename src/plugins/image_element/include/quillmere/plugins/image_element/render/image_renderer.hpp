#pragma once

// The renderer of "image-element": every image element is one textured quad at its world rectangle,
// turned about its centre. Textures are cached by URL, one per distinct URL whatever the number of elements
// showing it; each element keeps one 48-byte uniform buffer and one bind group, made once and then only
// rewritten. Loads start the first time an element needs a URL and report through the loads' two queues,
// which prepare empties first. Animated GIFs hold one texture per frame and follow the wall clock, so all
// elements of one URL show the same frame; only visible ones advance.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/card_quad.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/entity_slot_store.hpp"
#include "quillmere/renderer/runtime/media_cache.hpp"

namespace quillmere::utils {
class Clock;
}

namespace quillmere::plugins::image_element {

class ImageLoads;

inline constexpr std::string_view image_renderer_log_target = "quillmere_plugin_image_element::renderer";

// The per-element record at group 1, binding 0: std140 in the shader gives these offsets.
struct ImageUniform {
  std::array<float, 2> world_pos{};   // 0: top-left corner of the unturned rectangle, world units
  std::array<float, 2> world_size{};  // 8
  float rotation = 0.0f;              // 16: radians, about the centre
  float corner_radius = 0.0f;         // 20: world units, 0 for a sharp rectangle
  std::array<float, 6> padding{};     // 24..47, written as zeros

  friend bool operator==(const ImageUniform&, const ImageUniform&) = default;
};
static_assert(sizeof(ImageUniform) == 48);

// A load was started and has not reported yet.
struct LoadingImage {};

// The decoded picture on the GPU. A still has no frame list; an animation has the views of frames 2…n and
// the cumulative end time of every frame.
struct ReadyImage {
  std::shared_ptr<gpu::TextureView> first_view;
  float natural_width = 0.0f;  // the decoded bitmap's, even when its texture had to be halved
  float natural_height = 0.0f;
  bool animated = false;
  std::vector<std::shared_ptr<gpu::TextureView>> frame_views;
  std::vector<std::uint32_t> frame_ends_ms;
};

// The load failed; the URL is not tried again until a sweep removes the entry.
struct FailedImage {
  std::string error;
};

using ImageTextureCache = renderer::MediaCache<LoadingImage, ReadyImage, FailedImage>;
using ImageTextureState = ImageTextureCache::State;

// What one element holds: made the first time it is prepared with a ready texture.
struct ImageInstance {
  std::string url;  // the URL the bind group was made for
  std::shared_ptr<gpu::Buffer> uniform_buffer;
  std::shared_ptr<gpu::BindGroup> bind_group;
  std::uint32_t frame = 0;  // the animation frame the bind group shows
  ImageUniform written{};   // what the uniform buffer holds: an unchanged record is not written again
  // The cache entry of `url` as it was in cache generation `ready_generation`; a steady frame reuses it
  // instead of hashing the URL, and any change of the cache makes it be looked up again.
  const ReadyImage* ready = nullptr;
  std::uint64_t ready_generation = 0;
};

// The instances by entity (a pointer to one lasts only until the store next changes).
using ImageInstanceStore = renderer::EntitySlotStore<ImageInstance>;

// e[k] = d[0] + … + d[k], saturating at the largest 32-bit value.
std::vector<std::uint32_t> cumulative_frame_ends(std::span<const std::uint32_t> delays_ms);

// The frame shown at wall-clock time `now_ms`: with T the last end time, the first k with now mod T < e[k];
// frame 0 when the list is empty or T is 0.
std::uint32_t animation_frame_at(std::span<const std::uint32_t> frame_ends_ms, std::uint64_t now_ms);

// Milliseconds from `now_ms` until the frame shown changes (at least 1); none when the list is empty or T is
// 0, as such a picture never changes.
std::optional<std::uint32_t> animation_frame_left_ms(std::span<const std::uint32_t> frame_ends_ms,
                                                     std::uint64_t now_ms);

// The image's rectangle and draw box for one placement: size is the element's, or the bitmap's natural size
// when either side of the element is 0 or less, times the scale.
ImageUniform image_uniform_for(float x, float y, float scale_x, float scale_y, float rotation, float width,
                               float height, float corner_radius);

class ImageRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "image-element";

  // Loads through the shared cached fetch, frames by the system clock.
  ImageRenderer();
  ImageRenderer(std::unique_ptr<ImageLoads> loads, const utils::Clock& clock);
  ~ImageRenderer() override;
  ImageRenderer(const ImageRenderer&) = delete;
  ImageRenderer& operator=(const ImageRenderer&) = delete;

  std::string_view name() const override { return renderer_name; }

  // Builds the layouts, shader, pipeline, camera, quad and sampler. A GPU failure is logged and leaves the
  // renderer without them: it then loads and makes textures but draws nothing.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);

  // All images settled: no decoded result waits and every image element with a URL has an entry that is
  // not loading (one without an entry is not settled). As of the last prepare.
  bool media_ready() const override;
  // (visible instances, instances)
  std::pair<std::uint32_t, std::uint32_t> counters() const override {
    return {visible_instance_count_, instance_count_};
  }
  // A decoded result waits, a load runs, the last prepare found a visible animation, or the view has since
  // come to one.
  bool keep_animating() const override;
  // While only visible animations keep it going: the time from the last prepare until the first of them
  // shows its next frame, so that the board draws at the pictures' own frame delays and no faster. None
  // (a frame every tick) while a load or a decoded result waits.
  std::optional<double> redraw_delay_ms() const override;
  // The animated images found visible by the last prepare.
  std::vector<core::Entity> live_entities() const override { return animated_visible_; }
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  std::span<const core::TypeId> watched_components() const override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  const std::unordered_map<std::string, ImageTextureState>& textures() const { return textures_.entries(); }
  const ImageInstanceStore& instances() const { return instances_; }
  ImageLoads& loads() { return *loads_; }
  bool animating() const { return animating_; }
  const std::shared_ptr<gpu::RenderPipeline>& pipeline() const { return gpu_.pipeline; }

 private:
  void drain_results(gpu::Device& device, gpu::Queue& queue);
  void sweep_textures(const core::WorldContext& world);
  void prepare_entity(core::WorldContext& world, core::Entity entity, renderer::FrameContext& frame,
                      gpu::Device& device, gpu::Queue& queue, const std::array<float, 4>& view, std::uint64_t now,
                      std::vector<renderer::DrawItem>& out);
  void update_settled(const core::WorldContext& world);
  // Whether a ready picture that moves (its delays sum to more than 0) meets the camera's view.
  bool animation_in_view(const renderer::Camera& camera) const;

  std::unique_ptr<ImageLoads> loads_;
  const utils::Clock* clock_;
  std::vector<core::Entity> animated_visible_;
  ImageTextureCache textures_;
  ImageInstanceStore instances_;
  std::uint32_t instance_count_ = 0;
  std::uint32_t visible_instance_count_ = 0;
  bool animating_ = false;
  // Of the visible animations, the least time until one changes frame, as of the last prepare.
  std::optional<std::uint32_t> next_frame_ms_;

  renderer::CardQuadGpu gpu_;
  std::shared_ptr<gpu::Sampler> sampler_;
};

}  // namespace quillmere::plugins::image_element
