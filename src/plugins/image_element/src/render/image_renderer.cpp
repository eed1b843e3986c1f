/*
 * Draws image elements as textured quads. prepare polls the loads, moves finished pictures into
 * the texture cache, then gives an entity whose picture is ready a GPU instance and a draw item;
 * draw later looks up the bind groups prepare left in instances_. An address without a cache entry
 * starts a load and yields no item until its picture arrives. Instances keep a pointer into the
 * cache that counts only while its generation matches. The animation state is rebuilt by prepare
 * and read between frames by keep_animating and redraw_delay_ms.
 */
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
#include "quillmere/renderer/runtime/picture_texture.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/clock.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/renderer/runtime/visible_count.hpp"
#include "render/image_mips.hpp"
#include "render/image_shader.hpp"

namespace quillmere::plugins::image_element {
namespace {

spdlog::logger& image_log() { return utils::logger(std::string(image_renderer_log_target)); }

// A picture without pixels cannot be a texture at all.
gpu::Result<std::shared_ptr<gpu::TextureView>> make_image_texture(gpu::Device& device, gpu::Queue& queue,
                                                                  const RgbaBitmap& bitmap) {
  // Tested first because 0 × height × 4 equals the size of an empty pixel buffer, so the size
  // check below would let such a picture through.
  if (bitmap.width == 0 || bitmap.height == 0) return gpu::gpu_error("empty picture");
  // The product is formed in std::size_t from the first factor on: 40000 × 40000 × 4 is 6.4
  // billion, which would wrap in 32 bits.
  if (bitmap.pixels.size() != std::size_t{bitmap.width} * bitmap.height * 4) {
    return gpu::gpu_error("picture bytes do not match its size");
  }
  return renderer::make_picture_texture(device, queue, "image_texture", bitmap, max_image_mip_levels);
}

// Uploads an animation completely, one texture per frame, so playing it later only swaps bind
// groups. The first frame that fails makes the whole picture fail, and the views already made are
// dropped with the local result.
gpu::Result<ReadyImage> make_ready_image(gpu::Device& device, gpu::Queue& queue, const ImageContent& content) {
  ReadyImage ready;
  if (const auto* still = std::get_if<StillImage>(&content)) {
    auto view = make_image_texture(device, queue, still->bitmap);
    if (!view) return std::unexpected(view.error());
    ready.first_view = std::move(*view);
    // The natural size comes from the decoded bitmap, not from the texture, so a texture made
    // smaller than the bitmap does not change the element's size.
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
    // Frame 0 lives in first_view as a still picture does, so three frames leave two entries in
    // frame_views.
    if (i == 0) {
      ready.first_view = std::move(*view);
    } else {
      ready.frame_views.push_back(std::move(*view));
    }
  }
  ready.frame_ends_ms = cumulative_frame_ends(animation.delays_ms);
  return ready;
}

// Undoes the shift made by make_ready_image: frame 2 is frame_views[1]. A frame number past the
// end falls back to the first picture instead of reading out of range. The reference points into
// `ready` and lives no longer than it.
const std::shared_ptr<gpu::TextureView>& frame_view(const ReadyImage& ready, std::uint32_t frame) {
  if (frame == 0 || frame > ready.frame_views.size()) return ready.first_view;
  return ready.frame_views[frame - 1];
}

// Null unless the address is in the cache, ready and animated, so callers need no separate test
// for loading, failed or still pictures. The pointer refers to the cache entry itself.
const ReadyImage* ready_animation(const ImageTextureCache& textures, const std::string& url) {
  const ImageTextureState* state = textures.find(url);
  if (state == nullptr) return nullptr;
  const auto* ready = std::get_if<ReadyImage>(state);
  return ready && ready->animated ? ready : nullptr;
}

}  // namespace

// Turns display times into running end times: delays of 100, 50 and 100 ms give 100, 150 and 250.
// The last entry is thus the length of one loop, which the two functions below rely on.
std::vector<std::uint32_t> cumulative_frame_ends(std::span<const std::uint32_t> delays_ms) {
  std::vector<std::uint32_t> ends;
  ends.reserve(delays_ms.size());
  std::uint32_t total = 0;
  for (const std::uint32_t delay : delays_ms) {
    // Sums stop at the largest 32-bit value. A wrapped sum would make a later end smaller than an
    // earlier one, and the binary searches below need ends that do not decrease. Comparing with
    // max − total keeps the test itself from overflowing.
    total = delay > std::numeric_limits<std::uint32_t>::max() - total ? std::numeric_limits<std::uint32_t>::max()
                                                                       : total + delay;
    ends.push_back(total);
  }
  return ends;
}

// Loops by taking the time modulo the last end, then picks the first end greater than it. With
// ends 100, 150, 250 and now 1130, the remainder is 130 and the answer is frame 1. A remainder of
// exactly 100 also gives frame 1, because a frame's end belongs to the next one. The remainder is
// below the last end, so the search finds an entry. An empty list or a zero total gives frame 0
// and avoids dividing by zero.
std::uint32_t animation_frame_at(std::span<const std::uint32_t> frame_ends_ms, std::uint64_t now_ms) {
  if (frame_ends_ms.empty() || frame_ends_ms.back() == 0) return 0;
  const std::uint64_t t = now_ms % frame_ends_ms.back();
  const auto found = std::upper_bound(frame_ends_ms.begin(), frame_ends_ms.end(), t);
  return static_cast<std::uint32_t>(found - frame_ends_ms.begin());
}

// Uses the same search as animation_frame_at, so both agree on the current frame: with ends 100,
// 150, 250 and now 1130, 150 − 130 leaves 20 ms. No value means that the picture does not change
// with time, which callers use to leave it out of the redraw schedule.
std::optional<std::uint32_t> animation_frame_left_ms(std::span<const std::uint32_t> frame_ends_ms,
                                                     std::uint64_t now_ms) {
  if (frame_ends_ms.empty() || frame_ends_ms.back() == 0) return std::nullopt;
  const std::uint64_t t = now_ms % frame_ends_ms.back();
  const auto found = std::upper_bound(frame_ends_ms.begin(), frame_ends_ms.end(), t);
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(*found - t, 1));
}

// Takes the centre and gives the minimum corner, before rotation. Centre (100, 50), size 80 × 40
// and scale (2, 1) give a world size of 160 × 40 at (20, 30). The radius grows by the mean of the
// absolute scales, here 10 to 15, and is capped at half the shorter side, here 20.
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

ImageRenderer::ImageRenderer() : ImageRenderer(std::make_unique<ImageLoads>(), utils::system_clock()) {}

// The clock is kept as a pointer and not owned, so it must outlive the renderer.
ImageRenderer::ImageRenderer(std::unique_ptr<ImageLoads> loads, const utils::Clock& clock)
    : loads_(std::move(loads)), clock_(&clock) {}

// Deleting through the unique_ptr needs the complete ImageLoads type, which this file gets from
// loader/image_loader.hpp.
ImageRenderer::~ImageRenderer() = default;

// A failure is logged and goes no further. While the card layout or the sampler is unset,
// prepare_entity stops before it makes instances or draw items.
void ImageRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) image_log().error("image renderer set-up failed: {}", made.error().message);
}

// Both GPU objects are made before a member is touched, so a failed repeat leaves the earlier
// set-up and its instances as they were.
gpu::Result<void> ImageRenderer::set_up(const renderer::GpuState& state) {
  auto made = renderer::make_card_quad_gpu(state, "image", image_shader_descriptor(),
                                           renderer::card_layout_entries(true), renderer::Camera{});
  if (!made) return std::unexpected(made.error());
  auto sampler = state.device->create_sampler(renderer::trilinear_sampler_descriptor("image_sampler"));
  if (!sampler) return std::unexpected(sampler.error());

  // A later set-up replaces the objects of an earlier one; instances made with the old layout go too.
  instances_.clear();
  gpu_ = std::move(*made);
  sampler_ = std::move(*sampler);
  return {};
}

// The queue test covers pictures that are decoded but not yet moved into the cache by
// drain_results.
bool ImageRenderer::media_ready() const { return textures_.settled() && loads_->decoded_queue().borrow()->empty(); }

// Running loads ask for frames too, because they are polled only from prepare: without another
// frame a finished download would stay unnoticed.
bool ImageRenderer::keep_animating() const {
  if (animating_ || !loads_->decoded_queue().borrow()->empty()) return true;
  return textures_.any_loading();
}

// Gives a delay only when the next animation frame is the sole reason to redraw. During a load, or
// with decoded pictures waiting, it has no value while keep_animating stays true. The same holds
// just after on_camera_changed sets animating_, since next_frame_ms_ is filled by the next
// prepare.
std::optional<double> ImageRenderer::redraw_delay_ms() const {
  if (!animating_ || !next_frame_ms_ || !loads_->decoded_queue().borrow()->empty() || textures_.any_loading()) {
    return std::nullopt;
  }
  return static_cast<double>(*next_frame_ms_);
}

void ImageRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (gpu.queue) gpu_.follow_camera(camera, *gpu.queue);
  // An animated picture the view comes to starts playing: the runtime prepares what enters the view only
  // when it has no items yet, and a picture prepared out of view (a full rebuild prepares every element)
  // has them, so the renderer asks for its own prepare, in which the picture is found in view.
  if (!animating_) animating_ = animation_in_view(camera);
}

// Works from the uniforms held by the instances, so it needs no world access and sees elements
// where they were last prepared. Animations whose delays sum to 0 are skipped, as in
// prepare_entity; otherwise moving the camera onto one would ask for frames that change nothing.
bool ImageRenderer::animation_in_view(const renderer::Camera& camera) const {
  const core::Rect shown = camera.visible_world_rect();
  const std::uint64_t now = clock_->now_unix_ms();
  for (std::size_t slot = 0; slot < instances_.size(); ++slot) {
    const ImageInstance& instance = instances_.at(slot);
    // Looked up by address and not through instance.ready, which is usable only while its
    // generation matches the cache.
    const ReadyImage* ready = ready_animation(textures_, instance.url);
    if (!ready || !animation_frame_left_ms(ready->frame_ends_ms, now)) continue;
    const float x0 = instance.written.world_pos[0];
    const float y0 = instance.written.world_pos[1];
    const float w = instance.written.world_size[0];
    const float h = instance.written.world_size[1];
    // Touching edges count as in view, matching the test in prepare_entity.
    if (x0 + w >= shown.min_x && x0 <= shown.max_x && y0 + h >= shown.min_y && y0 <= shown.max_y) return true;
  }
  return false;
}

bool ImageRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return world.world.has<core::Transform>(entity) && world.world.has<ImageSource>(entity);
}

std::span<const core::TypeId> ImageRenderer::owned_with() const {
  // Static because the returned span does not own its elements.
  static const core::TypeId types[] = {core::TypeId::of<ImageSource>()};
  return types;
}

std::span<const core::TypeId> ImageRenderer::watched_components() const {
  static const core::TypeId watched[] = {core::TypeId::of<core::Transform>(),   core::TypeId::of<ImageSource>(),
                                         core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::ZIndex>(),
                                         core::TypeId::of<core::ZOrder>(),      core::TypeId::of<core::Parent>()};
  return watched;
}

// Moves the loader's results into the texture cache. Each queue is emptied by a swap, so its
// borrow ends with that statement and is not held while textures are made.
void ImageRenderer::drain_results(gpu::Device& device, gpu::Queue& queue) {
  std::vector<DecodedImage> decoded;
  std::swap(decoded, *loads_->decoded_queue().borrow_mut());
  for (DecodedImage& result : decoded) {
    auto ready = make_ready_image(device, queue, result.content);
    if (!ready) {
      image_log().error("Image load failed: {} ({})", utils::url_for_log(result.url), ready.error().message);
      // The failure is stored under the address, so prepare_entity finds an entry and does not
      // start the same load again. The log line comes first because put takes the address by move.
      textures_.put(std::move(result.url), FailedImage{ready.error().message});
      continue;
    }
    textures_.put(std::move(result.url), std::move(*ready));
  }
  std::vector<ImageLoadFailure> failed;
  std::swap(failed, *loads_->failed_queue().borrow_mut());
  for (ImageLoadFailure& failure : failed) {
    image_log().error("Image load failed: {} ({})", utils::url_for_log(failure.url), failure.error);
    textures_.put(std::move(failure.url), FailedImage{std::move(failure.error)});
  }
}

// Drops cached pictures whose address no image source uses any more. The set holds views of the
// addresses, not copies, so the sources must stay unchanged until keep_only returns.
void ImageRenderer::sweep_textures(const core::WorldContext& world) {
  std::unordered_set<std::string_view> used;
  for (auto [entity, source] : world.query<const ImageSource>()) {
    (void)entity;
    if (!source.url.empty()) used.insert(source.url);
  }
  textures_.keep_only(used);
}

// The callback stops at the first address the cache does not cover. Empty addresses are passed
// over, so an element without a picture does not hold back the settled state.
void ImageRenderer::update_settled(const core::WorldContext& world) {
  textures_.update_settled(world.change_counter, [&world](const auto& covered) {
    for (auto [entity, source] : world.query<const ImageSource>()) {
      (void)entity;
      if (!source.url.empty() && !covered(source.url)) return false;
    }
    return true;
  });
}

void ImageRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                            renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  // Without a device and a queue nothing advances: loads are not polled and their results stay
  // queued.
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  gpu::Device& device = *frame.gpu->device;
  gpu::Queue& queue = *frame.gpu->queue;

  // Loads advance only here, on the engine's thread: what finished since the last frame lands in the queues.
  loads_->poll();
  // Called here to bring the GPU side to this frame's camera. An animating_ it sets is cleared
  // just below and worked out afresh from the entities.
  on_camera_changed(frame.camera, *frame.gpu);
  drain_results(device, queue);
  // These three describe one frame and are refilled by prepare_entity, so they must be cleared
  // before its first call.
  animating_ = false;
  next_frame_ms_.reset();
  animated_visible_.clear();
  instances_.erase_if([&](core::Entity entity) { return !world.world.contains(entity); });
  // The sweep walks every image source, so it runs only on a full rebuild or after a despawn. A
  // picture left behind by a changed address therefore stays cached until one of those happens.
  if (!textures_.empty() && (frame.rebuild_all || !world.changes.despawned.empty())) sweep_textures(world);

  const core::Rect shown = frame.camera.visible_world_rect();
  const std::array<float, 4> view{shown.min_x, shown.min_y, shown.max_x, shown.max_y};
  // Read once, so elements sharing an animation show the same frame.
  const std::uint64_t now = clock_->now_unix_ms();
  for (const core::Entity entity : entities) prepare_entity(world, entity, frame, device, queue, view, now, out);

  // Animations keep their frame going while visible even when the runtime hands over nothing else.
  const bool any_animation = std::ranges::any_of(textures_.entries(), [](const auto& entry) {
    const auto* ready = std::get_if<ReadyImage>(&entry.second);
    return ready && ready->animated;
  });
  if (any_animation) {
    // Entities already handled above are left out; preparing one twice would push two draw items
    // for it.
    const std::unordered_set<core::Entity> given(entities.begin(), entities.end());
    // Collected first and prepared afterwards, because prepare_entity can erase from instances_,
    // which `owners` looks into.
    std::vector<core::Entity> extra;
    const std::span<const core::Entity> owners = instances_.entities();
    for (std::size_t slot = 0; slot < owners.size(); ++slot) {
      if (!given.contains(owners[slot]) && ready_animation(textures_, instances_.at(slot).url)) {
        extra.push_back(owners[slot]);
      }
    }
    // Sorting by entity bits makes the order of the added items independent of the slots the
    // instances occupy.
    std::ranges::sort(extra, [](core::Entity a, core::Entity b) { return a.to_bits() < b.to_bits(); });
    for (const core::Entity entity : extra) prepare_entity(world, entity, frame, device, queue, view, now, out);
  }

  instance_count_ = static_cast<std::uint32_t>(instances_.size());
  visible_instance_count_ = renderer::count_visible(frame.visible, instances_.entities(),
                                                    [&](core::Entity entity) { return instances_.contains(entity); });
  // Runs last so that it sees the pictures drained and the loads started in this frame.
  update_settled(world);
}

// Brings one entity up to date: placement, picture, uniform, animation frame, then a draw item.
// The early returns push no item, so an element whose picture is loading or failed is not drawn.
// It adds to animating_, next_frame_ms_ and animated_visible_, which prepare has to reset
// beforehand.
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
  // The bind group still refers to the old address's texture, so the instance is dropped and
  // rebuilt. The pointer is cleared as well, since the erase ends what it pointed to.
  if (instance != nullptr && instance->url != source->url) {
    instances_.erase(entity);
    instance = nullptr;
  }

  // The interaction state is asked first, then the parent chain, and the element's own transform
  // is the last resort.
  std::optional<core::Transform> placed;
  if (frame.interaction) placed = core::world_transform(*frame.interaction, world, entity);
  // Without a parent the world placement is the element's own; the chain walk is for children.
  if (!placed && world.world.has<core::Parent>(entity)) placed = core::resolve_world_transform(world, entity);
  const core::Transform place = placed ? *placed : *transform;

  const ReadyImage* ready = nullptr;
  // Saves the lookup by address. The generation has to match because the stored pointer leads into
  // the cache, whose entries may have changed since.
  if (instance != nullptr && instance->ready != nullptr && instance->ready_generation == textures_.generation()) {
    ready = instance->ready;
  } else {
    const ImageTextureState* cached = textures_.find(source->url);
    if (cached == nullptr) {
      // Marked as loading before the load starts, so another element with the same address finds
      // an entry and does not start a second load.
      textures_.start_loading(source->url);
      loads_->load_image(source->url);
      return;
    }
    ready = std::get_if<ReadyImage>(cached);
    // Loading or failed. A failed address is not tried again while its entry stays in the cache.
    if (!ready) return;
    if (instance != nullptr) {
      instance->ready = ready;
      instance->ready_generation = textures_.generation();
    }
  }

  float width = source->width;
  float height = source->height;
  // One side of zero or less replaces both: 200 × 0 with a 640 × 480 picture is drawn at 640 ×
  // 480, not stretched to the given width.
  if (width <= 0.0f || height <= 0.0f) {
    width = ready->natural_width;
    height = ready->natural_height;
  }
  const ImageUniform uniform = image_uniform_for(place.position.x, place.position.y, place.scale.x, place.scale.y,
                                                 place.rotation, width, height, source->corner_radius);
  // Tested only after the picture lookup, so downloads start even when the GPU objects are not set
  // up.
  if (!gpu_.card_layout || !sampler_) return;

  if (instance != nullptr) {
    renderer::rewrite_card_uniform(queue, image_log(), "image", *instance->uniform_buffer, uniform, instance->written);
  } else {
    auto binding = renderer::make_card_binding(device, image_log(), "image", gpu_.card_layout,
                                               gpu::as_bytes_of(uniform), ready->first_view, sampler_);
    if (!binding) return;
    // The binding was made with first_view, so the frame is recorded as 0. If an animation is
    // further along by now, the block below swaps in the right frame in the same pass.
    instance = &instances_.insert_or_assign(entity, ImageInstance{source->url, std::move(binding->uniform_buffer),
                                                                  std::move(binding->bind_group), 0, uniform, ready,
                                                                  textures_.generation()});
  }

  const float x0 = uniform.world_pos[0];
  const float y0 = uniform.world_pos[1];
  const float w = uniform.world_size[0];
  const float h = uniform.world_size[1];
  const bool visible = x0 + w >= view[0] && x0 <= view[2] && y0 + h >= view[1] && y0 <= view[3];
  // A picture whose delays sum to 0 never changes: it does not keep the board drawing.
  const std::optional<std::uint32_t> frame_left = animation_frame_left_ms(ready->frame_ends_ms, now);
  if (visible && ready->animated && frame_left) {
    animating_ = true;
    // Keeps the earliest change among visible animations: with 40 ms and 15 ms left, the next
    // redraw is due in 15.
    next_frame_ms_ = next_frame_ms_ ? std::min(*next_frame_ms_, *frame_left) : *frame_left;
    animated_visible_.push_back(entity);
    const std::uint32_t frame_index = animation_frame_at(ready->frame_ends_ms, now);
    ImageInstance& held = *instance;
    // A bind group is made only when the frame changes. If that fails, the old group and frame
    // number stay, so the previous picture is still drawn and the next prepare tries again.
    if (held.frame != frame_index) {
      auto group = renderer::make_card_bind_group(device, "image", gpu_.card_layout, held.uniform_buffer,
                                                  frame_view(*ready, frame_index), sampler_);
      if (group) {
        held.bind_group = std::move(*group);
        held.frame = frame_index;
      } else {
        image_log().error("image frame bind group could not be made: {}", group.error().message);
      }
    }
  }

  // Takes the unscaled size, since the scale travels in `place`. The item is pushed for elements
  // outside the view too.
  renderer::DrawItem item = renderer::card_draw_item(world, entity, renderer_name, width, height, place);
  if (const auto local_z = world.get<core::LocalZ>(entity)) item.sub_order = static_cast<std::uint32_t>(local_z->value);
  out.push_back(item);
}

void ImageRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                         renderer::DrawContext& draw_context) {
  (void)context;
  // Depends on what the last prepare left behind. An entity without an instance gives null, and
  // the other pointers lead into instances_, which must not change while the group is drawn.
  gpu_.draw(group, draw_context, [this](core::Entity entity) {
    const ImageInstance* instance = instances_.find(entity);
    return instance == nullptr ? nullptr : &instance->bind_group;
  });
}

}  // namespace quillmere::plugins::image_element
