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
#include "render/audio_card_upkeep.hpp"
#include "render/audio_shader.hpp"

namespace quillmere::plugins::audio_element {
namespace {

spdlog::logger& audio_log() { return utils::logger("quillmere_plugin_audio_element::renderer"); }

constexpr auto both_stages = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;
// A duration this short (or none) shows no progress at all.
constexpr float shortest_duration = 0.01f;

}  // namespace

AudioUniform audio_uniform_for(float x, float y, float scale_x, float scale_y, float rotation, float width,
                               float height, bool playing, float position, float duration) {
  const float world_width = width * scale_x;
  const float world_height = height * scale_y;
  AudioUniform uniform;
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

AudioCardGpu& AudioCardStore::insert(core::Entity entity, AudioCardGpu record) {
  if (const std::uint32_t slot = slot_of(entity); slot != no_slot) {
    records_[slot] = std::move(record);
    return records_[slot];
  }
  if (entity.index >= slots_.size()) slots_.resize(std::size_t{entity.index} + 1, no_slot);
  slots_[entity.index] = static_cast<std::uint32_t>(records_.size());
  owners_.push_back(entity);
  records_.push_back(std::move(record));
  return records_.back();
}

void AudioCardStore::erase(core::Entity entity) {
  const std::uint32_t slot = slot_of(entity);
  if (slot == no_slot) return;
  const std::size_t last = records_.size() - 1;
  if (slot != last) {
    records_[slot] = std::move(records_[last]);
    owners_[slot] = owners_[last];
    slots_[owners_[slot].index] = slot;
  }
  records_.pop_back();
  owners_.pop_back();
  slots_[entity.index] = no_slot;
}

void AudioCardStore::clear() {
  records_.clear();
  owners_.clear();
  slots_.clear();
}

AudioElementRenderer::AudioElementRenderer() : upkeep_(std::make_unique<AudioCardUpkeep>()) {}

AudioElementRenderer::~AudioElementRenderer() = default;

void AudioElementRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) audio_log().error("audio renderer set-up failed: {}", made.error().message);
}

gpu::Result<void> AudioElementRenderer::set_up(const renderer::GpuState& state) {
  if (!state.device) return gpu::gpu_error("no device");
  gpu::Device& device = *state.device;
  auto camera_layout = device.create_bind_group_layout(
      {"audio_camera_bind_group_layout",
       {{.binding = 0, .visibility = both_stages, .type = gpu::BindingType::uniform_buffer}}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  auto card_layout = device.create_bind_group_layout(
      {"audio_bind_group_layout", {{.binding = 0, .visibility = both_stages, .type = gpu::BindingType::uniform_buffer}}});
  if (!card_layout) return std::unexpected(card_layout.error());
  auto module = device.create_shader_module(audio_shader_descriptor());
  if (!module) return std::unexpected(module.error());
  auto pipeline_layout = device.create_pipeline_layout({"audio_pipeline_layout", {*camera_layout, *card_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto pipeline = device.create_render_pipeline(renderer::card_quad_pipeline_descriptor(
      "audio_pipeline", *pipeline_layout, *module, state.config.format, state.sample_count));
  if (!pipeline) return std::unexpected(pipeline.error());
  auto quad = renderer::make_card_quad_resources(device, "audio", *camera_layout, renderer::Camera{});
  if (!quad) return std::unexpected(quad.error());

  // Cards bound with an earlier layout go with it.
  cards_.clear();
  pipeline_ = std::move(*pipeline);
  camera_bind_group_layout_ = std::move(*camera_layout);
  card_bind_group_layout_ = std::move(*card_layout);
  camera_buffer_ = std::move(quad->camera_buffer);
  camera_bind_group_ = std::move(quad->camera_bind_group);
  vertex_buffer_ = std::move(quad->vertex_buffer);
  index_buffer_ = std::move(quad->index_buffer);
  written_camera_ = renderer::Camera{};
  return {};
}

void AudioElementRenderer::update_world(core::WorldContext& world, std::span<const core::Entity> owned) {
  (void)owned;  // every card is laid out: one without a Transform is not the renderer's, but still counts
  any_playing_ = upkeep_->run(world);
}

std::optional<double> AudioElementRenderer::redraw_delay_ms() const {
  if (!any_playing_) return std::nullopt;
  return playing_redraw_delay_ms;
}

void AudioElementRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (!gpu.queue || written_camera_ == camera) return;
  write_camera(camera, *gpu.queue);
}

void AudioElementRenderer::write_camera(const renderer::Camera& camera, gpu::Queue& queue) {
  if (!camera_buffer_) return;
  const auto bytes = renderer::CameraUniform::from_camera(camera).to_bytes();
  if (queue.write_buffer(*camera_buffer_, 0, bytes)) written_camera_ = camera;
}

bool AudioElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<AudioSource>(entity);
}

std::span<const core::TypeId> AudioElementRenderer::watched_components() const {
  static const core::TypeId watched[] = {core::TypeId::of<core::Transform>(),   core::TypeId::of<AudioSource>(),
                                         core::TypeId::of<AudioPlayback>(),     core::TypeId::of<core::BoundingBox>(),
                                         core::TypeId::of<core::ZIndex>(),      core::TypeId::of<core::ZOrder>(),
                                         core::TypeId::of<core::Parent>()};
  return watched;
}

void AudioElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                   renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  gpu::Device& device = *frame.gpu->device;
  gpu::Queue& queue = *frame.gpu->queue;
  if (frame.rebuild_all || written_camera_ != frame.camera) write_camera(frame.camera, queue);
  cards_.erase_if([&world](core::Entity entity) { return !world.world.contains(entity); });
  if (card_bind_group_layout_) {
    out.reserve(out.size() + entities.size());
    for (const core::Entity entity : entities) prepare_card(world, entity, frame, device, queue, out);
  }
  card_count_ = cards_.size();
  visible_card_count_ = 0;
  if (frame.visible) {
    // Whichever of the two is smaller is walked, the other asked.
    if (frame.visible->size() < cards_.size()) {
      for (const core::Entity entity : *frame.visible) visible_card_count_ += cards_.contains(entity) ? 1 : 0;
    } else {
      for (const core::Entity entity : cards_.entities()) visible_card_count_ += frame.visible->contains(entity) ? 1 : 0;
    }
  }
}

void AudioElementRenderer::prepare_card(core::WorldContext& world, core::Entity entity,
                                        const renderer::FrameContext& frame, gpu::Device& device, gpu::Queue& queue,
                                        std::vector<renderer::DrawItem>& out) {
  std::optional<core::Transform> placed;
  float width = 0.0f;
  float height = 0.0f;
  float duration = 0.0f;
  {
    const auto transform = world.get<core::Transform>(entity);
    const auto source = world.get<AudioSource>(entity);
    if (!transform || !source) {
      cards_.erase(entity);
      return;
    }
    width = source->width;
    height = source->height;
    duration = source->duration;
    placed = *transform;
  }
  if (frame.interaction) {
    placed = core::world_transform(*frame.interaction, world, entity);
  } else if (world.world.has<core::Parent>(entity)) {
    placed = core::resolve_world_transform(world, entity);
  }
  if (!placed) return;

  bool playing = false;
  float position = 0.0f;
  if (const auto playback = world.get<AudioPlayback>(entity)) {
    playing = playback->playing != 0;
    position = playback->position;
  }
  const AudioUniform uniform = audio_uniform_for(placed->position.x, placed->position.y, placed->scale.x,
                                                 placed->scale.y, placed->rotation, width, height, playing, position,
                                                 duration);

  if (AudioCardGpu* found = cards_.find(entity)) {
    AudioCardGpu& card = *found;
    if (card.written != uniform) {
      if (auto written = queue.write_buffer(*card.uniform_buffer, 0, gpu::as_bytes_of(uniform)); written) {
        card.written = uniform;
      } else {
        audio_log().error("audio uniform could not be written: {}", written.error().message);
      }
    }
  } else {
    auto buffer = device.create_buffer_init("audio_uniform_buffer",
                                            gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                            gpu::as_bytes_of(uniform));
    if (!buffer) {
      audio_log().error("audio uniform buffer could not be made: {}", buffer.error().message);
      return;
    }
    auto group = device.create_bind_group(
        {"audio_bind_group", card_bind_group_layout_, {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
    if (!group) {
      audio_log().error("audio bind group could not be made: {}", group.error().message);
      return;
    }
    cards_.insert(entity, AudioCardGpu{std::move(*buffer), std::move(*group), uniform});
  }

  core::BoundingBox local{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  if (const auto box = world.get<core::BoundingBox>(entity)) local = *box;
  const core::Rect bounds = core::transformed_aabb(local, *placed);
  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = renderer_name;
  item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
  item.layer = 1;
  out.push_back(item);
}

void AudioElementRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                                renderer::DrawContext& draw_context) {
  (void)context;
  if (group.items.empty() || !draw_context.pass) return;
  if (!pipeline_ || !camera_bind_group_ || !vertex_buffer_ || !index_buffer_) return;
  gpu::RenderPass& pass = *draw_context.pass;
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(0, camera_bind_group_);
  pass.set_vertex_buffer(0, vertex_buffer_, 0, vertex_buffer_->size());
  pass.set_index_buffer(index_buffer_, gpu::IndexFormat::uint32, 0, index_buffer_->size());
  std::uint32_t draws = 0;
  for (const renderer::DrawItem& item : group.items) {
    const AudioCardGpu* found = cards_.find(item.entity);
    if (found == nullptr) continue;
    pass.set_bind_group(1, found->bind_group);
    pass.draw_indexed(6, 1, 0, 0, 0);
    ++draws;
  }
  if (draw_context.draw_counter) *draw_context.draw_counter += draws;
}

}  // namespace quillmere::plugins::audio_element
