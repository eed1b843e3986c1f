#include "quillmere/plugins/image_element/render/image_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "loader/image_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/image_element/components.hpp"
#include "quillmere/renderer/runtime/card_quad.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "render/image_mips.hpp"
#include "render/image_shader.hpp"

namespace quillmere::plugins::image_element {
namespace {

spdlog::logger& image_log() { return utils::logger(std::string(image_renderer_log_target)); }

constexpr auto both_stages = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;


gpu::Result<void> write_level(gpu::Queue& queue, const std::shared_ptr<gpu::Texture>& texture, std::uint32_t level,
                              const RgbaBitmap& bitmap) {
  return queue.write_texture({texture, level, {}, gpu::TextureAspect::all}, std::as_bytes(std::span(bitmap.pixels)),
                             {0, bitmap.width * 4, bitmap.height}, {bitmap.width, bitmap.height, 1});
}

// One texture with up to three levels, each halved from the one above on the CPU. A bitmap larger than the
// device takes is halved until it fits first: the GPU never receives it whole.
gpu::Result<std::shared_ptr<gpu::TextureView>> make_image_texture(gpu::Device& device, gpu::Queue& queue,
                                                                  const RgbaBitmap& bitmap) {
  if (bitmap.width == 0 || bitmap.height == 0) return gpu::gpu_error("empty picture");
  if (bitmap.pixels.size() != std::size_t{bitmap.width} * bitmap.height * 4) {
    return gpu::gpu_error("picture bytes do not match its size");
  }
  const std::uint32_t max_side = device.max_texture_dimension_2d();
  std::optional<RgbaBitmap> fitted;
  if (bitmap.width > max_side || bitmap.height > max_side) fitted = fit_bitmap_within(bitmap, max_side);
  const RgbaBitmap& base = fitted ? *fitted : bitmap;
  const std::uint32_t levels = image_mip_level_count(base.width, base.height);
  auto texture = device.create_texture({"image_texture",
                                        {base.width, base.height, 1},
                                        levels,
                                        1,
                                        gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba8unorm,
                                        gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst |
                                            gpu::TextureUsage::render_attachment});
  if (!texture) return std::unexpected(texture.error());
  if (auto written = write_level(queue, *texture, 0, base); !written) return std::unexpected(written.error());
  RgbaBitmap level_bitmap;
  const RgbaBitmap* previous = &base;
  for (std::uint32_t level = 1; level < levels; ++level) {
    level_bitmap = halve_bitmap(*previous);
    if (auto written = write_level(queue, *texture, level, level_bitmap); !written) {
      return std::unexpected(written.error());
    }
    previous = &level_bitmap;
  }
  return (*texture)->create_view();
}

gpu::Result<ReadyImage> make_ready_image(gpu::Device& device, gpu::Queue& queue, const ImageContent& content) {
  ReadyImage ready;
  if (const auto* still = std::get_if<StillImage>(&content)) {
    auto view = make_image_texture(device, queue, still->bitmap);
    if (!view) return std::unexpected(view.error());
    ready.first_view = std::move(*view);
    ready.natural_width = static_cast<float>(still->bitmap.width);
    ready.natural_height = static_cast<float>(still->bitmap.height);
    return ready;
  }
  const auto& animation = std::get<AnimatedImage>(content);
  if (animation.frames.empty()) return gpu::gpu_error("animation without frames");
  ready.animated = true;
  ready.natural_width = static_cast<float>(animation.frames.front().width);
  ready.natural_height = static_cast<float>(animation.frames.front().height);
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    auto view = make_image_texture(device, queue, animation.frames[i]);
    if (!view) return std::unexpected(view.error());
    if (i == 0) {
      ready.first_view = std::move(*view);
    } else {
      ready.frame_views.push_back(std::move(*view));
    }
  }
  ready.frame_ends_ms = cumulative_frame_ends(animation.delays_ms);
  return ready;
}

const std::shared_ptr<gpu::TextureView>& frame_view(const ReadyImage& ready, std::uint32_t frame) {
  if (frame == 0 || frame > ready.frame_views.size()) return ready.first_view;
  return ready.frame_views[frame - 1];
}

const ReadyImage* ready_animation(const std::unordered_map<std::string, ImageTextureState>& textures,
                                  const std::string& url) {
  const auto found = textures.find(url);
  if (found == textures.end()) return nullptr;
  const auto* ready = std::get_if<ReadyImage>(&found->second);
  return ready && ready->animated ? ready : nullptr;
}

}  // namespace

std::vector<std::uint32_t> cumulative_frame_ends(std::span<const std::uint32_t> delays_ms) {
  std::vector<std::uint32_t> ends;
  ends.reserve(delays_ms.size());
  std::uint32_t total = 0;
  for (const std::uint32_t delay : delays_ms) {
    total = delay > std::numeric_limits<std::uint32_t>::max() - total ? std::numeric_limits<std::uint32_t>::max()
                                                                       : total + delay;
    ends.push_back(total);
  }
  return ends;
}

std::uint32_t animation_frame_at(std::span<const std::uint32_t> frame_ends_ms, std::uint64_t now_ms) {
  if (frame_ends_ms.empty() || frame_ends_ms.back() == 0) return 0;
  const std::uint64_t t = now_ms % frame_ends_ms.back();
  const auto found = std::upper_bound(frame_ends_ms.begin(), frame_ends_ms.end(), t);
  return static_cast<std::uint32_t>(found - frame_ends_ms.begin());
}

ImageUniform image_uniform_for(float x, float y, float scale_x, float scale_y, float rotation, float width,
                               float height, float corner_radius) {
  const float world_width = width * scale_x;
  const float world_height = height * scale_y;
  ImageUniform uniform;
  uniform.world_pos = {x - world_width / 2.0f, y - world_height / 2.0f};
  uniform.world_size = {world_width, world_height};
  uniform.rotation = rotation;
  // fmin hands back the other operand when one is not a number.
  uniform.corner_radius = std::fmin(corner_radius * (std::fabs(scale_x) + std::fabs(scale_y)) / 2.0f,
                                    std::fmin(world_width, world_height) / 2.0f);
  return uniform;
}

ImageInstance& ImageInstanceStore::insert_or_assign(core::Entity entity, ImageInstance instance) {
  if (const std::uint32_t slot = slot_of(entity); slot != no_slot) {
    records_[slot] = std::move(instance);
    return records_[slot];
  }
  if (entity.index >= slots_.size()) slots_.resize(std::size_t{entity.index} + 1, no_slot);
  slots_[entity.index] = static_cast<std::uint32_t>(records_.size());
  owners_.push_back(entity);
  records_.push_back(std::move(instance));
  return records_.back();
}

void ImageInstanceStore::erase(core::Entity entity) {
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

void ImageInstanceStore::clear() {
  records_.clear();
  owners_.clear();
  slots_.clear();
}

ImageRenderer::ImageRenderer() : ImageRenderer(std::make_unique<ImageLoads>(), utils::system_clock()) {}

ImageRenderer::ImageRenderer(std::unique_ptr<ImageLoads> loads, const utils::Clock& clock)
    : loads_(std::move(loads)), clock_(&clock) {}

ImageRenderer::~ImageRenderer() = default;

void ImageRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) image_log().error("image renderer set-up failed: {}", made.error().message);
}

gpu::Result<void> ImageRenderer::set_up(const renderer::GpuState& state) {
  if (!state.device) return gpu::gpu_error("no device");
  gpu::Device& device = *state.device;
  auto camera_layout = device.create_bind_group_layout(
      {"image_camera_bind_group_layout",
       {{.binding = 0, .visibility = both_stages, .type = gpu::BindingType::uniform_buffer}}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  auto module = device.create_shader_module(image_shader_descriptor());
  if (!module) return std::unexpected(module.error());
  auto image_layout = device.create_bind_group_layout(
      {"image_bind_group_layout",
       {{.binding = 0, .visibility = both_stages, .type = gpu::BindingType::uniform_buffer},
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
  if (!image_layout) return std::unexpected(image_layout.error());
  auto pipeline_layout = device.create_pipeline_layout({"image_pipeline_layout", {*camera_layout, *image_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto pipeline = device.create_render_pipeline(renderer::card_quad_pipeline_descriptor(
      "image_pipeline", *pipeline_layout, *module, state.config.format, state.sample_count));
  if (!pipeline) return std::unexpected(pipeline.error());
  auto quad = renderer::make_card_quad_resources(device, "image", *camera_layout, renderer::Camera{});
  if (!quad) return std::unexpected(quad.error());
  auto sampler = device.create_sampler(renderer::trilinear_sampler_descriptor("image_sampler"));
  if (!sampler) return std::unexpected(sampler.error());

  // A later set-up replaces the objects of an earlier one; instances made with the old layout go too.
  instances_.clear();
  pipeline_ = std::move(*pipeline);
  camera_layout_ = std::move(*camera_layout);
  image_layout_ = std::move(*image_layout);
  camera_buffer_ = std::move(quad->camera_buffer);
  camera_bind_group_ = std::move(quad->camera_bind_group);
  vertex_buffer_ = std::move(quad->vertex_buffer);
  index_buffer_ = std::move(quad->index_buffer);
  sampler_ = std::move(*sampler);
  written_camera_ = renderer::Camera{};
  return {};
}

bool ImageRenderer::media_ready() const { return settled_ && loads_->decoded_queue().borrow()->empty(); }

bool ImageRenderer::keep_animating() const {
  if (animating_ || !loads_->decoded_queue().borrow()->empty()) return true;
  return std::ranges::any_of(textures_, [](const auto& entry) {
    return std::holds_alternative<LoadingImage>(entry.second);
  });
}

void ImageRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (!gpu.queue || !camera_buffer_ || written_camera_ == camera) return;
  const auto bytes = renderer::CameraUniform::from_camera(camera).to_bytes();
  if (gpu.queue->write_buffer(*camera_buffer_, 0, bytes)) written_camera_ = camera;
}

bool ImageRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<core::Transform>(entity) && world.world.has<ImageSource>(entity);
}

std::span<const core::TypeId> ImageRenderer::watched_components() const {
  static const core::TypeId watched[] = {core::TypeId::of<core::Transform>(),   core::TypeId::of<ImageSource>(),
                                         core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>(),
                                         core::TypeId::of<core::ZOrder>(),      core::TypeId::of<core::Parent>()};
  return watched;
}

void ImageRenderer::drain_results(gpu::Device& device, gpu::Queue& queue) {
  std::vector<DecodedImage> decoded;
  std::swap(decoded, *loads_->decoded_queue().borrow_mut());
  for (DecodedImage& result : decoded) {
    auto ready = make_ready_image(device, queue, result.content);
    ++texture_generation_;
    if (!ready) {
      image_log().error("Image load failed: {} ({})", utils::url_for_log(result.url), ready.error().message);
      textures_.insert_or_assign(std::move(result.url), FailedImage{ready.error().message});
      continue;
    }
    textures_.insert_or_assign(std::move(result.url), std::move(*ready));
  }
  std::vector<ImageLoadFailure> failed;
  std::swap(failed, *loads_->failed_queue().borrow_mut());
  for (ImageLoadFailure& failure : failed) {
    ++texture_generation_;
    image_log().error("Image load failed: {} ({})", utils::url_for_log(failure.url), failure.error);
    textures_.insert_or_assign(std::move(failure.url), FailedImage{std::move(failure.error)});
  }
}

void ImageRenderer::sweep_textures(const core::WorldContext& world) {
  std::unordered_set<std::string_view> used;
  for (auto [entity, source] : world.query<const ImageSource>()) {
    (void)entity;
    if (!source.url.empty()) used.insert(source.url);
  }
  const std::size_t before = textures_.size();
  std::erase_if(textures_, [&](const auto& entry) { return !used.contains(entry.first); });
  if (textures_.size() != before) ++texture_generation_;
}

void ImageRenderer::update_settled(const core::WorldContext& world) {
  if (settled_world_counter_ == world.change_counter && settled_generation_ == texture_generation_) return;
  settled_world_counter_ = world.change_counter;
  settled_generation_ = texture_generation_;
  settled_ = true;
  for (auto [entity, source] : world.query<const ImageSource>()) {
    (void)entity;
    if (source.url.empty()) continue;
    const auto found = textures_.find(source.url);
    if (found == textures_.end() || std::holds_alternative<LoadingImage>(found->second)) {
      settled_ = false;
      return;
    }
  }
}

void ImageRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                            renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  gpu::Device& device = *frame.gpu->device;
  gpu::Queue& queue = *frame.gpu->queue;

  // Loads advance only here, on the engine's thread: what finished since the last frame lands in the queues.
  loads_->poll();
  on_camera_changed(frame.camera, *frame.gpu);
  drain_results(device, queue);
  animating_ = false;
  animated_visible_.clear();
  instances_.erase_if([&](core::Entity entity) { return !world.world.contains(entity); });
  if (!textures_.empty() && (frame.rebuild_all || !world.changes.despawned.empty())) sweep_textures(world);

  const core::Rect shown = frame.camera.visible_world_rect();
  const std::array<float, 4> view{shown.min_x, shown.min_y, shown.max_x, shown.max_y};
  const std::uint64_t now = clock_->now_unix_ms();
  for (const core::Entity entity : entities) prepare_entity(world, entity, frame, device, queue, view, now, out);

  // Animations keep their frame going while visible even when the runtime hands over nothing else.
  const bool any_animation = std::ranges::any_of(textures_, [](const auto& entry) {
    const auto* ready = std::get_if<ReadyImage>(&entry.second);
    return ready && ready->animated;
  });
  if (any_animation) {
    const std::unordered_set<core::Entity> given(entities.begin(), entities.end());
    std::vector<core::Entity> extra;
    const std::span<const core::Entity> owners = instances_.entities();
    for (std::size_t slot = 0; slot < owners.size(); ++slot) {
      if (!given.contains(owners[slot]) && ready_animation(textures_, instances_.at(slot).url)) {
        extra.push_back(owners[slot]);
      }
    }
    std::ranges::sort(extra, [](core::Entity a, core::Entity b) { return a.to_bits() < b.to_bits(); });
    for (const core::Entity entity : extra) prepare_entity(world, entity, frame, device, queue, view, now, out);
  }

  instance_count_ = static_cast<std::uint32_t>(instances_.size());
  visible_instance_count_ = 0;
  if (frame.visible) {
    for (const core::Entity entity : *frame.visible) visible_instance_count_ += instances_.contains(entity) ? 1 : 0;
  }
  update_settled(world);
}

void ImageRenderer::prepare_entity(core::WorldContext& world, core::Entity entity, renderer::FrameContext& frame,
                                   gpu::Device& device, gpu::Queue& queue, const std::array<float, 4>& view,
                                   std::uint64_t now, std::vector<renderer::DrawItem>& out) {
  const auto transform = world.get<core::Transform>(entity);
  const auto source = world.get<ImageSource>(entity);
  if (!transform || !source) {
    instances_.erase(entity);
    return;
  }
  ImageInstance* instance = instances_.find(entity);
  if (instance != nullptr && instance->url != source->url) {
    instances_.erase(entity);
    instance = nullptr;
  }

  std::optional<core::Transform> placed;
  if (frame.interaction) placed = core::world_transform(*frame.interaction, world, entity);
  // Without a parent the world placement is the element's own; the chain walk is for children.
  if (!placed && world.world.has<core::Parent>(entity)) placed = core::resolve_world_transform(world, entity);
  const core::Transform place = placed ? *placed : *transform;

  const ReadyImage* ready = nullptr;
  if (instance != nullptr && instance->ready != nullptr && instance->ready_generation == texture_generation_) {
    ready = instance->ready;
  } else {
    const auto cached = textures_.find(source->url);
    if (cached == textures_.end()) {
      textures_.emplace(source->url, LoadingImage{});
      ++texture_generation_;
      loads_->load_image(source->url);
      return;
    }
    ready = std::get_if<ReadyImage>(&cached->second);
    if (!ready) return;
    if (instance != nullptr) {
      instance->ready = ready;
      instance->ready_generation = texture_generation_;
    }
  }

  float width = source->width;
  float height = source->height;
  if (width <= 0.0f || height <= 0.0f) {
    width = ready->natural_width;
    height = ready->natural_height;
  }
  const ImageUniform uniform = image_uniform_for(place.position.x, place.position.y, place.scale.x, place.scale.y,
                                                 place.rotation, width, height, source->corner_radius);
  if (!image_layout_ || !sampler_) return;

  if (instance != nullptr) {
    if (instance->written != uniform) {
      if (auto written = queue.write_buffer(*instance->uniform_buffer, 0, gpu::as_bytes_of(uniform)); written) {
        instance->written = uniform;
      } else {
        image_log().error("image uniform could not be written: {}", written.error().message);
      }
    }
  } else {
    auto buffer = device.create_buffer_init("image_uniform_buffer",
                                            gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                            gpu::as_bytes_of(uniform));
    if (!buffer) {
      image_log().error("image uniform buffer could not be made: {}", buffer.error().message);
      return;
    }
    auto group = device.create_bind_group({"image_bind_group",
                                           image_layout_,
                                           {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}},
                                            {1, ready->first_view},
                                            {2, sampler_}}});
    if (!group) {
      image_log().error("image bind group could not be made: {}", group.error().message);
      return;
    }
    instance = &instances_.insert_or_assign(
        entity, ImageInstance{source->url, std::move(*buffer), std::move(*group), 0, uniform, ready, texture_generation_});
  }

  const float x0 = uniform.world_pos[0];
  const float y0 = uniform.world_pos[1];
  const float w = uniform.world_size[0];
  const float h = uniform.world_size[1];
  const bool visible = x0 + w >= view[0] && x0 <= view[2] && y0 + h >= view[1] && y0 <= view[3];
  if (visible && ready->animated) {
    animating_ = true;
    animated_visible_.push_back(entity);
    const std::uint32_t frame_index = animation_frame_at(ready->frame_ends_ms, now);
    ImageInstance& held = *instance;
    if (held.frame != frame_index) {
      auto group = device.create_bind_group({"image_bind_group",
                                             image_layout_,
                                             {{0, gpu::BufferBinding{held.uniform_buffer, 0, std::nullopt}},
                                              {1, frame_view(*ready, frame_index)},
                                              {2, sampler_}}});
      if (group) {
        held.bind_group = std::move(*group);
        held.frame = frame_index;
      } else {
        image_log().error("image frame bind group could not be made: {}", group.error().message);
      }
    }
  }

  core::BoundingBox local{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  if (const auto box = world.get<core::BoundingBox>(entity)) local = *box;
  const core::Rect bounds = core::transformed_aabb(local, place);
  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = renderer_name;
  item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
  if (const auto local_z = world.get<core::LocalZ>(entity)) item.sub_order = static_cast<std::uint32_t>(local_z->value);
  item.layer = 1;
  out.push_back(item);
}

void ImageRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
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
    const ImageInstance* instance = instances_.find(item.entity);
    if (instance == nullptr) continue;
    pass.set_bind_group(1, instance->bind_group);
    pass.draw_indexed(6, 1, 0, 0, 0);
    ++draws;
  }
  if (draw_context.draw_counter) *draw_context.draw_counter += draws;
}

}  // namespace quillmere::plugins::image_element
