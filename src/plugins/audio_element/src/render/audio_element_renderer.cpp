/*
 * Draws each audio card as one quad, with a uniform buffer and bind group per entity kept in
 * cards_. init makes the shared GPU state in gpu_, which later frames depend on. update_world runs
 * the card upkeep and stores whether something plays, and redraw_delay_ms answers from that stored
 * flag. prepare then turns the components of each entity into an AudioUniform, creates or rewrites
 * its card and pushes a draw item. draw only looks up the bind groups that prepare left in cards_,
 * so prepare has to come first.
 */
#include "quillmere/plugins/audio_element/render/audio_element_renderer.hpp"

#include <algorithm>
#include <string>

#include "layout/audio_card_metrics.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "quillmere/renderer/runtime/card_quad.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/renderer/runtime/visible_count.hpp"
#include "render/audio_card_upkeep.hpp"
#include "render/audio_shader.hpp"

namespace quillmere::plugins::audio_element {
namespace {

spdlog::logger& audio_log() { return utils::logger("quillmere_plugin_audio_element::renderer"); }

// A duration this short (or none) shows no progress at all.
constexpr float shortest_duration = 0.01f;

}  // namespace

// Packs one card's placement and playback into the block the shader reads. At position 30 of a
// duration of 120 progress is 0.25; a position of 150 is held at 1, and a negative one at 0.
AudioUniform audio_uniform_for(float x, float y, float scale_x, float scale_y, float rotation, float width,
                               float height, bool playing, float position, float duration) {
  const float world_width = width * scale_x;
  const float world_height = height * scale_y;
  AudioUniform uniform;
  // x and y are the card's centre, while the shader takes the corner of the unturned card. A
  // centre x of 100 with width 200 and scale 1.5 gives a world width of 300 and a left edge of
  // -50.
  uniform.world_pos = {x - world_width / 2.0f, y - world_height / 2.0f};
  uniform.world_size = {world_width, world_height};
  uniform.rotation = rotation;
  uniform.is_playing = playing ? 1.0f : 0.0f;
  // min and max of the fraction as written: a NaN position shows no progress.
  uniform.progress = duration > shortest_duration ? std::min(1.0f, std::max(0.0f, position / duration)) : 0.0f;
  uniform.accent = ACCENT;
  uniform.bg = CARD_BG;
  return uniform;
}

// make_unique here and the deletion in the destructor below both need AudioCardUpkeep as a
// complete type, which its header gives in this file.
AudioElementRenderer::AudioElementRenderer() : upkeep_(std::make_unique<AudioCardUpkeep>()) {}

AudioElementRenderer::~AudioElementRenderer() = default;

// A failure ends in the log and is not passed on; prepare copes with it by checking
// gpu_.card_layout before it makes any card.
void AudioElementRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) audio_log().error("audio renderer set-up failed: {}", made.error().message);
}

gpu::Result<void> AudioElementRenderer::set_up(const renderer::GpuState& state) {
  auto made = renderer::make_card_quad_gpu(state, "audio", audio_shader_descriptor(),
                                           renderer::card_layout_entries(false), renderer::Camera{});
  // Returning before anything is assigned leaves cards_ and gpu_ as they were, still matching each
  // other.
  if (!made) return std::unexpected(made.error());
  // Cards bound with an earlier layout go with it.
  cards_.clear();
  gpu_ = std::move(*made);
  return {};
}

void AudioElementRenderer::update_world(core::WorldContext& world, std::span<const core::Entity> owned) {
  (void)owned;  // every card is laid out: one without a Transform is not the renderer's, but still counts
  any_playing_ = upkeep_->run(world);
}

// Empty while nothing plays, so that this renderer asks for timed redraws only when a progress bar
// has to move.
std::optional<double> AudioElementRenderer::redraw_delay_ms() const {
  if (!any_playing_) return std::nullopt;
  return playing_redraw_delay_ms;
}

void AudioElementRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (gpu.queue) gpu_.follow_camera(camera, *gpu.queue);
}

// AudioSource alone decides. An entity without a Transform is still owned, and prepare_card leaves
// it undrawn.
bool AudioElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<AudioSource>(entity);
}

// The array is static because the returned span only points at it.
std::span<const core::TypeId> AudioElementRenderer::owned_with() const {
  static const core::TypeId types[] = {core::TypeId::of<AudioSource>()};
  return types;
}

// prepare_card reads Transform, AudioSource and AudioPlayback itself; the others concern bounds,
// stacking and parentage. The span points at this static array.
std::span<const core::TypeId> AudioElementRenderer::watched_components() const {
  static const core::TypeId watched[] = {core::TypeId::of<core::Transform>(),   core::TypeId::of<AudioSource>(),
                                         core::TypeId::of<AudioPlayback>(),     core::TypeId::of<AudioNotice>(),
                                         core::TypeId::of<core::BoundingBox>(),
                                         core::TypeId::of<core::ZIndex>(),      core::TypeId::of<core::ZOrder>(),
                                         core::TypeId::of<core::Parent>()};
  return watched;
}

void AudioElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                   renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  gpu::Device& device = *frame.gpu->device;
  gpu::Queue& queue = *frame.gpu->queue;
  if (frame.rebuild_all) {
    gpu_.write_camera(frame.camera, queue);
  } else {
    gpu_.follow_camera(frame.camera, queue);
  }
  // Entities that have left the world give up their GPU objects here. One that lives on but lost
  // its AudioSource or Transform is dropped in prepare_card instead.
  cards_.erase_if([&world](core::Entity entity) { return !world.world.contains(entity); });
  // Without a layout no bind group can be made, so no card is drawn, but the counts below are
  // still brought up to date.
  if (gpu_.card_layout) {
    out.reserve(out.size() + entities.size());
    for (const core::Entity entity : entities) prepare_card(world, entity, frame, device, queue, out);
  }
  card_count_ = cards_.size();
  visible_card_count_ = renderer::count_visible(frame.visible, cards_.entities(),
                                                [&](core::Entity entity) { return cards_.contains(entity); });
}

void AudioElementRenderer::prepare_card(core::WorldContext& world, core::Entity entity,
                                        const renderer::FrameContext& frame, gpu::Device& device, gpu::Queue& queue,
                                        std::vector<renderer::DrawItem>& out) {
  core::Transform own;
  float width = 0.0f;
  float height = 0.0f;
  float duration = 0.0f;
  {
    // Plain values are copied out inside this block, so that what world.get returned is gone
    // before the world is handed to further calls.
    const auto transform = world.get<core::Transform>(entity);
    const auto source = world.get<AudioSource>(entity);
    if (!transform || !source) {
      cards_.erase(entity);
      return;
    }
    width = source->width;
    height = source->height;
    duration = source->duration;
    own = *transform;
  }
  const std::optional<core::Transform> placed = renderer::shown_card_transform(world, entity, frame.interaction, own);
  // No draw item this frame, but the entry in cards_ stays and can be used again when the card is
  // next shown.
  if (!placed) return;

  bool playing = false;
  float position = 0.0f;
  // Playback is optional: without it the card shows the play icon and no progress.
  if (const auto playback = world.get<AudioPlayback>(entity)) {
    playing = playback->playing != 0;
    position = playback->position;
  }
  const AudioUniform uniform = audio_uniform_for(placed->position.x, placed->position.y, placed->scale.x,
                                                 placed->scale.y, placed->rotation, width, height, playing, position,
                                                 duration);

  // A known card keeps its buffer and bind group; found->written goes along as the record of the
  // uniform the buffer holds.
  if (AudioCardGpu* found = cards_.find(entity)) {
    renderer::rewrite_card_uniform(queue, audio_log(), "audio", *found->uniform_buffer, uniform, found->written);
  } else {
    auto binding =
        renderer::make_card_binding(device, audio_log(), "audio", gpu_.card_layout, gpu::as_bytes_of(uniform));
    // Nothing was stored, so the next prepare that includes this entity tries again.
    if (!binding) return;
    cards_.insert_or_assign(entity,
                            AudioCardGpu{std::move(binding->uniform_buffer), std::move(binding->bind_group), uniform});
  }
  // Reached only once cards_ holds the entity, so draw can find a bind group for it. The size goes
  // in unscaled, since the scale is in placed.
  out.push_back(renderer::card_draw_item(world, entity, renderer_name, width, height, *placed));
}

void AudioElementRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                                renderer::DrawContext& draw_context) {
  (void)context;
  // A null answer stands for an entity without a card. The pointer refers into cards_, which must
  // not change while the group is drawn.
  gpu_.draw(group, draw_context, [this](core::Entity entity) {
    const AudioCardGpu* found = cards_.find(entity);
    return found == nullptr ? nullptr : &found->bind_group;
  });
}

}  // namespace quillmere::plugins::audio_element
