#pragma once

// The renderer of "video-element": every video card is its poster on one quad at the card's world
// rectangle, turned about its centre, with the play button and the duration pill painted over it by the
// shader. Posters are cached by address, one texture for every card that shows it; each card keeps one
// 32-byte uniform buffer and one bind group, made once and then only rewritten. A poster is loaded the first
// time a card showing it is prepared (prepare sees only cards in view). The world update keeps each card's
// title and duration labels and its "video_play" click action in step.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/card_quad.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/media_cache.hpp"

namespace quillmere::plugins::video_element {

class PosterLoads;

inline constexpr std::string_view video_renderer_log_target = "quillmere_plugin_video_element::renderer";
inline constexpr std::uint32_t max_poster_mip_levels = 3;

// The per-card record at group 1, binding 0: std140 in the shader gives these offsets.
struct VideoUniform {
  std::array<float, 2> world_pos{};   // 0: top-left corner of the unturned card, world units
  std::array<float, 2> world_size{};  // 8: negative on a mirrored axis
  float rotation = 0.0f;              // 16: radians, about the centre
  float is_playing = 0.0f;            // 20: always 0, so the overlay is always drawn
  std::array<float, 2> padding{};     // 24

  friend bool operator==(const VideoUniform&, const VideoUniform&) = default;
};
static_assert(sizeof(VideoUniform) == 32);

// (x − sx·W/2, y − sy·H/2), (sx·W, sy·H) for a card of W × H centred at (x, y) with scale (sx, sy).
VideoUniform video_uniform_for(float x, float y, float scale_x, float scale_y, float rotation, float width,
                               float height);

// A load is running for the address.
struct LoadingPoster {};
// The poster's texture, all levels in one view.
struct ReadyPoster {
  std::shared_ptr<gpu::TextureView> view;
};
// The load or the upload failed; the address is not tried again until the clean-up drops the entry.
struct FailedPoster {
  std::string message;
};
using PosterCache = renderer::MediaCache<LoadingPoster, ReadyPoster, FailedPoster>;
using PosterState = PosterCache::State;

// What one drawn card holds.
struct VideoCard {
  std::string poster_url;  // the address the bind group was made for
  std::shared_ptr<gpu::Buffer> uniform_buffer;
  std::shared_ptr<gpu::BindGroup> bind_group;
  VideoUniform written{};  // what the buffer holds: an unchanged record is not written again
};

class VideoRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "video-element";

  // Posters through the shared cached fetch.
  VideoRenderer();
  explicit VideoRenderer(std::unique_ptr<PosterLoads> loads);
  ~VideoRenderer() override;
  VideoRenderer(const VideoRenderer&) = delete;
  VideoRenderer& operator=(const VideoRenderer&) = delete;

  std::string_view name() const override { return renderer_name; }

  // Builds the layouts, shader, pipeline, camera, quad and sampler, replacing earlier ones. A GPU failure is
  // logged and leaves the renderer without them: it then loads and uploads posters but draws nothing.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);

  // Drops labels of vanished cards; gives every card with a Transform its click action and its labels.
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override;
  // Posters settled: no decoded poster waits and every card with a non-blank poster address, in view or not,
  // has an entry that is not loading. As of the last world update or prepare.
  bool media_ready() const override;
  // (cards among the visible entities, cards)
  std::pair<std::uint32_t, std::uint32_t> counters() const override { return {visible_card_count_, card_count_}; }
  // A decoded poster or a failure waits, or a load runs.
  bool keep_animating() const override;
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  std::span<const core::TypeId> watched_components() const override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  const std::unordered_map<std::string, PosterState>& posters() const { return posters_.entries(); }
  const VideoCard* card(core::Entity entity) const;
  PosterLoads& loads() { return *loads_; }
  const std::shared_ptr<gpu::RenderPipeline>& pipeline() const { return gpu_.pipeline; }

 private:
  void collect_results(gpu::Device& device, gpu::Queue& queue);
  void drop_unused_posters(const core::WorldContext& world);
  void prepare_card(core::WorldContext& world, core::Entity entity, renderer::FrameContext& frame,
                    gpu::Device& device, gpu::Queue& queue, std::vector<renderer::DrawItem>& out);
  void update_settled(const core::WorldContext& world);

  std::unique_ptr<PosterLoads> loads_;
  PosterCache posters_;
  std::unordered_map<core::Entity, VideoCard> cards_;
  std::uint32_t card_count_ = 0;
  std::uint32_t visible_card_count_ = 0;

  renderer::CardQuadGpu gpu_;
  std::shared_ptr<gpu::Sampler> sampler_;
};

}  // namespace quillmere::plugins::video_element
