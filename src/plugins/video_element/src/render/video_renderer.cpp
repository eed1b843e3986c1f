#include "render/video_renderer.hpp"

#include <algorithm>
#include <unordered_set>

#include "loader/poster_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/renderer/runtime/card_quad.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/rgba_mips.hpp"
#include "quillmere/utils/text.hpp"
#include "render/video_card_watch.hpp"
#include "render/video_labels.hpp"
#include "render/video_shader.hpp"

namespace quillmere::plugins::video_element {
namespace {

spdlog::logger& video_log() { return utils::logger(std::string(video_renderer_log_target)); }

constexpr auto video_both_stages = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;

gpu::Result<void> write_poster_level(gpu::Queue& queue, const std::shared_ptr<gpu::Texture>& texture,
                                     std::uint32_t level, const utils::RgbaImage& image) {
  return queue.write_texture({texture, level, {}, gpu::TextureAspect::all}, std::as_bytes(std::span(image.pixels)),
                             {0, image.width * 4, image.height}, {image.width, image.height, 1});
}

// One texture of up to three levels, each halved from the one above on the CPU. A poster larger than the
// device takes is halved until it fits first; one without pixels cannot be a texture at all.
std::expected<std::shared_ptr<gpu::TextureView>, std::string> make_poster_texture(gpu::Device& device,
                                                                                  gpu::Queue& queue,
                                                                                  PendingTextureUpload upload) {
  if (upload.width == 0 || upload.height == 0) return std::unexpected("Decode error: empty image");
  if (upload.pixels.size() != std::size_t{upload.width} * upload.height * 4) {
    return std::unexpected("Decode error: pixel data does not match the image size");
  }
  utils::RgbaImage base{upload.width, upload.height, std::move(upload.pixels)};
  base = utils::fit_bitmap_within(std::move(base), device.max_texture_dimension_2d());
  const std::uint32_t levels = utils::mip_level_count(base.width, base.height, max_poster_mip_levels);
  auto texture = device.create_texture({"video_texture",
                                        {base.width, base.height, 1},
                                        levels,
                                        1,
                                        gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba8unorm,
                                        gpu::TextureUsage::copy_dst | gpu::TextureUsage::texture_binding |
                                            gpu::TextureUsage::render_attachment});
  if (!texture) return std::unexpected(texture.error().message);
  if (auto written = write_poster_level(queue, *texture, 0, base); !written) {
    return std::unexpected(written.error().message);
  }
  utils::RgbaImage level_image;
  const utils::RgbaImage* previous = &base;
  for (std::uint32_t level = 1; level < levels; ++level) {
    level_image = utils::halve_bitmap(*previous);
    if (auto written = write_poster_level(queue, *texture, level, level_image); !written) {
      return std::unexpected(written.error().message);
    }
    previous = &level_image;
  }
  auto view = (*texture)->create_view();
  if (!view) return std::unexpected(view.error().message);
  return std::move(*view);
}

// Blank: empty or nothing but white space. A printable ASCII first byte settles it without decoding the
// whole address, which prepare asks for every card every frame.
bool blank_address(std::string_view address) {
  if (!address.empty() && address.front() > ' ' && address.front() < '\x7f') return false;
  return utils::is_blank(address);
}

// The placement the card is shown with: a drag's override, else its Transform under its parents.
std::optional<core::Transform> shown_transform(const core::WorldContext& world, core::Entity entity,
                                               const core::InteractionState* interaction,
                                               const core::Transform& own) {
  if (interaction) return core::world_transform(*interaction, world, entity);
  // Without a parent the world placement is the card's own; the chain walk is for children.
  if (world.world.has<core::Parent>(entity)) return core::resolve_world_transform(world, entity);
  return own;
}

// Every card's label entities by (owner, role), from one pass over the labels.
struct LabelIndex {
  std::unordered_map<core::Entity, std::array<std::optional<core::Entity>, 2>> by_owner;

  std::optional<core::Entity> find(core::Entity owner, std::uint8_t role) const {
    const auto found = by_owner.find(owner);
    if (found == by_owner.end()) return std::nullopt;
    return found->second[role == VideoOwned::title_role ? 0 : 1];
  }
};

}  // namespace

VideoUniform video_uniform_for(float x, float y, float scale_x, float scale_y, float rotation, float width,
                               float height) {
  const float world_width = scale_x * width;
  const float world_height = scale_y * height;
  VideoUniform uniform;
  uniform.world_pos = {x - world_width / 2.0f, y - world_height / 2.0f};
  uniform.world_size = {world_width, world_height};
  uniform.rotation = rotation;
  return uniform;
}

VideoRenderer::VideoRenderer() : VideoRenderer(std::make_unique<PosterLoads>()) {}

VideoRenderer::VideoRenderer(std::unique_ptr<PosterLoads> loads) : loads_(std::move(loads)) {}

VideoRenderer::~VideoRenderer() = default;

void VideoRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) video_log().error("video renderer set-up failed: {}", made.error().message);
}

gpu::Result<void> VideoRenderer::set_up(const renderer::GpuState& state) {
  if (!state.device) return gpu::gpu_error("no device");
  gpu::Device& device = *state.device;
  auto card_layout = device.create_bind_group_layout(
      {"video_bind_group_layout",
       {{.binding = 0, .visibility = video_both_stages, .type = gpu::BindingType::uniform_buffer},
        {.binding = 1,
         .visibility = gpu::ShaderStage::fragment,
         .type = gpu::BindingType::texture,
         .sample_type = gpu::TextureSampleType::float_filterable,
         .view_dimension = gpu::TextureViewDimension::d2,
         .multisampled = false},
        {.binding = 2,
         .visibility = gpu::ShaderStage::fragment,
         .type = gpu::BindingType::sampler,
         .sampler_type = gpu::SamplerBindingType::filtering}}});
  if (!card_layout) return std::unexpected(card_layout.error());
  auto camera_layout = device.create_bind_group_layout(
      {"video_camera_bind_group_layout",
       {{.binding = 0, .visibility = video_both_stages, .type = gpu::BindingType::uniform_buffer}}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  auto module = device.create_shader_module(video_shader_descriptor());
  if (!module) return std::unexpected(module.error());
  auto pipeline_layout = device.create_pipeline_layout({"video_pipeline_layout", {*camera_layout, *card_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto pipeline = device.create_render_pipeline(renderer::card_quad_pipeline_descriptor(
      "video_pipeline", *pipeline_layout, *module, state.config.format, state.sample_count));
  if (!pipeline) return std::unexpected(pipeline.error());
  // A placeholder camera until the first real one arrives.
  const renderer::Camera placeholder{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  auto quad = renderer::make_card_quad_resources(device, "video", *camera_layout, placeholder);
  if (!quad) return std::unexpected(quad.error());
  auto sampler = device.create_sampler(renderer::trilinear_sampler_descriptor("video_sampler"));
  if (!sampler) return std::unexpected(sampler.error());

  // Cards made with the earlier layout and sampler go with them; the next prepare makes them again.
  cards_.clear();
  pipeline_ = std::move(*pipeline);
  card_bind_group_layout_ = std::move(*card_layout);
  camera_buffer_ = std::move(quad->camera_buffer);
  camera_bind_group_ = std::move(quad->camera_bind_group);
  vertex_buffer_ = std::move(quad->vertex_buffer);
  index_buffer_ = std::move(quad->index_buffer);
  sampler_ = std::move(*sampler);
  written_camera_ = placeholder;
  return {};
}

void VideoRenderer::update_world(core::WorldContext& world, std::span<const core::Entity> owned) {
  (void)owned;  // every card is visited, whether the runtime counts it as owned yet or not
  std::vector<core::Entity> orphans;
  LabelIndex labels;
  for (auto [label, mark] : world.query<const VideoOwned>()) {
    if (!world.world.contains(mark.owner)) {
      orphans.push_back(label);
    } else if (mark.role == VideoOwned::title_role || mark.role == VideoOwned::duration_role) {
      labels.by_owner[mark.owner][mark.role == VideoOwned::title_role ? 0 : 1] = label;
    }
  }
  for (const core::Entity orphan : orphans) (void)world.despawn(orphan);

  std::vector<std::pair<core::Entity, VideoSource>> cards;
  for (auto [entity, source] : world.query<const VideoSource>()) cards.emplace_back(entity, source);
  for (const auto& [entity, source] : cards) {
    auto transform = world.get<core::Transform>(entity);
    if (!transform) continue;
    const core::Transform placed = *transform;
    transform.reset();
    core::ZIndex stacking;
    if (const auto z = world.get<core::ZIndex>(entity)) stacking = *z;

    core::ClickAction action{std::string(video_play_event), video_play_payload(world, entity, source, placed)};
    auto held = world.get<core::ClickAction>(entity);
    const bool same_action = held && *held == action;
    held.reset();
    if (!same_action) (void)world.insert_component(entity, std::move(action));

    (void)ensure_video_label(world, labels.find(entity, VideoOwned::title_role), entity, VideoOwned::title_role,
                             video_title(source),
                             title_label_layout(source.width, source.height, stacking.value, stacking.layer));
    (void)ensure_video_label(world, labels.find(entity, VideoOwned::duration_role), entity,
                             VideoOwned::duration_role, video_duration_text(source.duration),
                             duration_label_layout(source.width, source.height, stacking.value));
  }
  update_settled(world);
}

bool VideoRenderer::media_ready() const { return settled_ && loads_->pending_uploads().borrow()->empty(); }

bool VideoRenderer::keep_animating() const {
  if (!loads_->pending_uploads().borrow()->empty() || !loads_->failed_loads().borrow()->empty()) return true;
  return std::ranges::any_of(posters_, [](const auto& entry) {
    return std::holds_alternative<LoadingPoster>(entry.second);
  });
}

void VideoRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (!gpu.queue || !camera_buffer_ || written_camera_ == camera) return;
  const auto bytes = renderer::CameraUniform::from_camera(camera).to_bytes();
  if (gpu.queue->write_buffer(*camera_buffer_, 0, bytes)) written_camera_ = camera;
}

bool VideoRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return owns_video_card(world, entity);
}

std::span<const core::TypeId> VideoRenderer::watched_components() const { return video_card_watched_components(); }

const VideoCard* VideoRenderer::card(core::Entity entity) const {
  const auto found = cards_.find(entity);
  return found == cards_.end() ? nullptr : &found->second;
}

void VideoRenderer::collect_results(gpu::Device& device, gpu::Queue& queue) {
  std::vector<PendingTextureUpload> uploads;
  std::swap(uploads, *loads_->pending_uploads().borrow_mut());
  for (PendingTextureUpload& upload : uploads) {
    std::string key = upload.key;
    auto view = make_poster_texture(device, queue, std::move(upload));
    ++poster_generation_;
    if (!view) {
      video_log().error("Video poster load failed: {} ({})", utils::url_for_log(key), view.error());
      posters_.insert_or_assign(std::move(key), FailedPoster{std::move(view.error())});
      continue;
    }
    posters_.insert_or_assign(std::move(key), ReadyPoster{std::move(*view)});
  }
  std::vector<PosterLoadFailure> failures;
  std::swap(failures, *loads_->failed_loads().borrow_mut());
  for (PosterLoadFailure& failure : failures) {
    ++poster_generation_;
    video_log().error("Video poster load failed: {} ({})", utils::url_for_log(failure.key), failure.message);
    posters_.insert_or_assign(std::move(failure.key), FailedPoster{std::move(failure.message)});
  }
}

void VideoRenderer::drop_unused_posters(const core::WorldContext& world) {
  std::unordered_set<std::string_view> used;
  for (auto [entity, source] : world.query<const VideoSource>()) {
    (void)entity;
    if (!blank_address(source.poster_url)) used.insert(source.poster_url);
  }
  const std::size_t before = posters_.size();
  std::erase_if(posters_, [&](const auto& entry) { return !used.contains(entry.first); });
  if (posters_.size() != before) ++poster_generation_;
}

void VideoRenderer::update_settled(const core::WorldContext& world) {
  if (settled_world_counter_ == world.change_counter && settled_generation_ == poster_generation_) return;
  settled_world_counter_ = world.change_counter;
  settled_generation_ = poster_generation_;
  settled_ = true;
  for (auto [entity, source] : world.query<const VideoSource>()) {
    (void)entity;
    if (blank_address(source.poster_url)) continue;
    const auto found = posters_.find(source.poster_url);
    if (found == posters_.end() || std::holds_alternative<LoadingPoster>(found->second)) {
      settled_ = false;
      return;
    }
  }
}

void VideoRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                            renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  gpu::Device& device = *frame.gpu->device;
  gpu::Queue& queue = *frame.gpu->queue;

  // Loads advance only here, on the engine's thread: what finished since the last frame lands in the lists.
  loads_->poll();
  on_camera_changed(frame.camera, *frame.gpu);
  collect_results(device, queue);
  std::erase_if(cards_, [&](const auto& entry) { return !world.world.contains(entry.first); });
  if (!posters_.empty() && (frame.rebuild_all || !world.changes.despawned.empty())) drop_unused_posters(world);

  for (const core::Entity entity : entities) prepare_card(world, entity, frame, device, queue, out);

  card_count_ = static_cast<std::uint32_t>(cards_.size());
  visible_card_count_ = 0;
  if (frame.visible) {
    for (const core::Entity entity : *frame.visible) visible_card_count_ += cards_.contains(entity) ? 1 : 0;
  }
  update_settled(world);
}

void VideoRenderer::prepare_card(core::WorldContext& world, core::Entity entity, renderer::FrameContext& frame,
                                 gpu::Device& device, gpu::Queue& queue, std::vector<renderer::DrawItem>& out) {
  const auto transform = world.get<core::Transform>(entity);
  const auto source = world.get<VideoSource>(entity);
  if (!transform || !source) {
    cards_.erase(entity);
    return;
  }
  if (blank_address(source->poster_url)) return;
  auto held = cards_.find(entity);
  if (held != cards_.end() && held->second.poster_url != source->poster_url) {
    cards_.erase(held);
    held = cards_.end();
  }

  const auto poster = posters_.find(source->poster_url);
  if (poster == posters_.end()) {
    posters_.emplace(source->poster_url, LoadingPoster{});
    ++poster_generation_;
    loads_->load_poster(source->poster_url);
    frame.reprepare_requests.push_back(entity);
    return;
  }
  if (std::holds_alternative<LoadingPoster>(poster->second)) {
    frame.reprepare_requests.push_back(entity);
    return;
  }
  const auto* ready = std::get_if<ReadyPoster>(&poster->second);
  if (!ready || !card_bind_group_layout_ || !sampler_) return;

  const std::optional<core::Transform> placed = shown_transform(world, entity, frame.interaction, *transform);
  if (!placed) return;
  const float width = source->width;
  const float height = source->height;
  const VideoUniform uniform = video_uniform_for(placed->position.x, placed->position.y, placed->scale.x,
                                                 placed->scale.y, placed->rotation, width, height);
  if (held != cards_.end()) {
    VideoCard& card = held->second;
    if (card.written != uniform) {
      if (auto written = queue.write_buffer(*card.uniform_buffer, 0, gpu::as_bytes_of(uniform)); written) {
        card.written = uniform;
      } else {
        video_log().error("video uniform could not be written: {}", written.error().message);
      }
    }
  } else {
    auto buffer = device.create_buffer_init("video_uniform_buffer",
                                            gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                            gpu::as_bytes_of(uniform));
    if (!buffer) {
      video_log().error("video uniform buffer could not be made: {}", buffer.error().message);
      return;
    }
    auto group = device.create_bind_group({"video_bind_group",
                                           card_bind_group_layout_,
                                           {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}},
                                            {1, ready->view},
                                            {2, sampler_}}});
    if (!group) {
      video_log().error("video bind group could not be made: {}", group.error().message);
      return;
    }
    cards_.insert_or_assign(entity, VideoCard{source->poster_url, std::move(*buffer), std::move(*group), uniform});
  }

  core::BoundingBox local{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  if (const auto box = world.get<core::BoundingBox>(entity)) local = *box;
  const core::Rect bounds = core::transformed_aabb(local, *placed);
  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = renderer_name;
  item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
  item.layer = 1;  // the runtime orders the item by the card's own stacking
  out.push_back(item);
}

void VideoRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                         renderer::DrawContext& draw_context) {
  (void)context;
  if (group.items.empty() || !draw_context.pass) return;
  if (!pipeline_ || !vertex_buffer_ || !index_buffer_ || !camera_bind_group_) return;
  gpu::RenderPass& pass = *draw_context.pass;
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(0, camera_bind_group_);
  pass.set_vertex_buffer(0, vertex_buffer_, 0, vertex_buffer_->size());
  pass.set_index_buffer(index_buffer_, gpu::IndexFormat::uint32, 0, index_buffer_->size());
  std::uint32_t draws = 0;
  for (const renderer::DrawItem& item : group.items) {
    const auto found = cards_.find(item.entity);
    if (found == cards_.end()) continue;
    pass.set_bind_group(1, found->second.bind_group);
    pass.draw_indexed(6, 1, 0, 0, 0);
    ++draws;
  }
  if (draw_context.draw_counter) *draw_context.draw_counter += draws;
}

}  // namespace quillmere::plugins::video_element
