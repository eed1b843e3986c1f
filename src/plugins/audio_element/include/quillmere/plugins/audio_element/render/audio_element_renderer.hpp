#pragma once

// The renderer of "audio-element": lays every audio card out in the world (its height, its click areas and
// its two texts, which the text element draws) and draws the card bodies, one quad each, computed per pixel
// from one 64-byte uniform per card: the white card with its hairline, the play or pause button, and the
// progress track with its fill and thumb.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/card_quad.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/entity_slot_store.hpp"

namespace quillmere::plugins::audio_element {

class AudioCardUpkeep;

// The per-card record at group 1, binding 0: std140 in the shader gives these offsets.
struct AudioUniform {
  std::array<float, 2> world_pos{};   // 0: top-left corner of the unturned card, world units
  std::array<float, 2> world_size{};  // 8: width and height in world units
  float rotation = 0.0f;              // 16: radians, about the card's centre
  float is_playing = 0.0f;            // 20: 1.0 shows the pause icon, 0.0 the play triangle
  float progress = 0.0f;              // 24: 0..1
  float _pad0 = 0.0f;                 // 28: aligns the colours to 16 bytes
  std::array<float, 4> accent{};      // 32: button, fill and thumb ring
  std::array<float, 4> bg{};          // 48: the card

  friend bool operator==(const AudioUniform&, const AudioUniform&) = default;
};
static_assert(sizeof(AudioUniform) == 64);
static_assert(offsetof(AudioUniform, world_size) == 8);
static_assert(offsetof(AudioUniform, rotation) == 16);
static_assert(offsetof(AudioUniform, is_playing) == 20);
static_assert(offsetof(AudioUniform, progress) == 24);
static_assert(offsetof(AudioUniform, accent) == 32);
static_assert(offsetof(AudioUniform, bg) == 48);

// A card's uniform at its world placement (x, y) the centre, scaled and turned, with its playback: the
// progress is 0 for a duration of 0.01 s or less, else position ÷ duration within 0..1.
AudioUniform audio_uniform_for(float x, float y, float scale_x, float scale_y, float rotation, float width,
                               float height, bool playing, float position, float duration);

// What one card holds on the GPU: made by its first prepare after init, then only rewritten.
struct AudioCardGpu {
  std::shared_ptr<gpu::Buffer> uniform_buffer;  // "audio_uniform_buffer", 64 bytes
  std::shared_ptr<gpu::BindGroup> bind_group;   // "audio_bind_group"
  AudioUniform written{};  // what the buffer holds: an unchanged uniform is not written again
};

// The cards' GPU records by entity (a pointer to one lasts only until the store next changes).
using AudioCardStore = renderer::EntitySlotStore<AudioCardGpu>;

class AudioElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "audio-element";
  // How soon the runtime should draw again while a card plays, in milliseconds.
  static constexpr double playing_redraw_delay_ms = 80.0;

  AudioElementRenderer();
  ~AudioElementRenderer() override;
  AudioElementRenderer(const AudioElementRenderer&) = delete;
  AudioElementRenderer& operator=(const AudioElementRenderer&) = delete;

  std::string_view name() const override { return renderer_name; }

  // Builds the layouts, shader, pipeline, camera and quad. A GPU failure is logged and leaves the renderer
  // without them: it then lays cards out but draws nothing. A later call replaces what an earlier one made.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);

  // Orphaned owned entities go, then every card with a Transform is laid out.
  void update_world(core::WorldContext& world, std::span<const core::Entity> owned) override;
  // (visible cards, cards) as the last prepare left them.
  std::pair<std::uint32_t, std::uint32_t> counters() const override {
    return {visible_card_count_, static_cast<std::uint32_t>(card_count_)};
  }
  // While a card plays, its time and progress move without any other change.
  bool keep_animating() const override { return any_playing_; }
  std::optional<double> redraw_delay_ms() const override;
  // Writes the camera uniform when it differs from the one written last.
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  // Transform, AudioSource, AudioPlayback, BoundingBox, ZIndex, ZOrder, Parent.
  std::span<const core::TypeId> watched_components() const override;
  // One uniform and one draw item (layer 1, local z 0) per listed card with a Transform.
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  // One draw of six indices per item that has its card's GPU record.
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;

  bool any_playing() const { return any_playing_; }
  const AudioCardStore& cards() const { return cards_; }
  const std::shared_ptr<gpu::RenderPipeline>& pipeline() const { return gpu_.pipeline; }

 private:
  void prepare_card(core::WorldContext& world, core::Entity entity, const renderer::FrameContext& frame,
                    gpu::Device& device, gpu::Queue& queue, std::vector<renderer::DrawItem>& out);

  std::unique_ptr<AudioCardUpkeep> upkeep_;
  bool any_playing_ = false;

  AudioCardStore cards_;
  std::size_t card_count_ = 0;
  std::uint32_t visible_card_count_ = 0;
  renderer::CardQuadGpu gpu_;
};

}  // namespace quillmere::plugins::audio_element
