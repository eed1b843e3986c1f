/*
 * Turns video cards into textured quads in two stages. update_world removes labels whose card is
 * gone and refreshes the click action and labels of cards that have a Transform. prepare polls the
 * loader, moves its results into the poster cache through collect_results, then has prepare_card
 * start a load, wait for one, or make or update the card's GPU record and queue a draw item; draw
 * looks up the bind groups kept in cards_. The poster address is the key that ties loader, cache
 * and cards together. Drawing needs a successful set_up first.
 */
#include "render/video_renderer.hpp"

#include <algorithm>
#include <unordered_set>
#include <ranges>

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
#include "quillmere/renderer/runtime/picture_texture.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/text.hpp"
#include "quillmere/renderer/runtime/visible_count.hpp"
#include "render/video_card_watch.hpp"
#include "render/video_labels.hpp"
#include "render/video_shader.hpp"

namespace quillmere::plugins::video_element {
namespace {

spdlog::logger& video_log() { return utils::logger(std::string(video_renderer_log_target)); }

// A poster without pixels cannot be a texture at all.
std::expected<std::shared_ptr<gpu::TextureView>, std::string> make_poster_texture(gpu::Device& device,
                                                                                  gpu::Queue& queue,
                                                                                  PendingTextureUpload upload) {
  if (upload.width == 0 || upload.height == 0) return std::unexpected("Decode error: empty image");
  // Four bytes per pixel, so 2 × 3 pixels need 24. The product is formed in std::size_t to keep
  // large sizes from wrapping, and the check comes before the pixels are moved away.
  if (upload.pixels.size() != std::size_t{upload.width} * upload.height * 4) {
    return std::unexpected("Decode error: pixel data does not match the image size");
  }
  const utils::RgbaImage base{upload.width, upload.height, std::move(upload.pixels)};
  auto view = renderer::make_picture_texture(device, queue, "video_texture", base, max_poster_mip_levels);
  if (!view) return std::unexpected(view.error().message);
  return std::move(*view);
}

// Blank: empty or nothing but white space. A printable ASCII first byte settles it without decoding the
// whole address, which prepare asks for every card every frame.
bool blank_address(std::string_view address) {
  // Bytes from 0x80 up fail this test whether char is signed or not, so an address starting with a
  // non-ASCII character goes to the full check.
  if (!address.empty() && address.front() > ' ' && address.front() < '\x7f') return false;
  return utils::is_blank(address);
}

// Every card's label entities by (owner, role), from one pass over the labels.
struct LabelIndex {
  // Slot 0 holds the title label and slot 1 the duration label; an empty slot means that the card
  // has no such label yet.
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
  // A negative scale gives a negative size and moves the start to the opposite edge, so start plus
  // half the size stays the centre: x = 100, scale −2 and width 40 give a size of −80 and a start
  // of 140.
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

// Defined here, where poster_loader.hpp is included, because destroying the unique_ptr needs the
// complete PosterLoads type that the header only declares.
VideoRenderer::~VideoRenderer() = default;

void VideoRenderer::init(const renderer::GpuState& state) {
  if (auto made = set_up(state); !made) video_log().error("video renderer set-up failed: {}", made.error().message);
}

gpu::Result<void> VideoRenderer::set_up(const renderer::GpuState& state) {
  // A placeholder camera until the first real one arrives.
  const renderer::Camera placeholder{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  // Nothing is assigned to the members until both the quad resources and the sampler exist, so a
  // failure returns with earlier resources and cards untouched.
  auto made = renderer::make_card_quad_gpu(state, "video", video_shader_descriptor(),
                                           renderer::card_layout_entries(true), placeholder);
  if (!made) return std::unexpected(made.error());
  auto sampler = state.device->create_sampler(renderer::trilinear_sampler_descriptor("video_sampler"));
  if (!sampler) return std::unexpected(sampler.error());

  // Cards made with the earlier layout and sampler go with them; the next prepare makes them again.
  cards_.clear();
  gpu_ = std::move(*made);
  sampler_ = std::move(*sampler);
  return {};
}

void VideoRenderer::update_world(core::WorldContext& world, std::span<const core::Entity> owned) {
  (void)owned;  // every card is visited, whether the runtime counts it as owned yet or not
  // Orphans are gathered first and despawned after the loop, so that the world does not change
  // under the running query. A label with an unknown role is neither indexed nor removed while its
  // owner lives.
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

  // Copies, because the loop below spawns labels and inserts components, which must not happen
  // while the query is running or while references into the world are held.
  std::vector<std::pair<core::Entity, VideoSource>> cards;
  for (auto [entity, source] : world.query<const VideoSource>()) cards.emplace_back(entity, source);
  for (const auto& [entity, source] : cards) {
    auto transform = world.get<core::Transform>(entity);
    if (!transform) continue;
    // The values are copied and the lookup result released before any write to the world; `held`
    // below is released before its insert for the same reason.
    const core::Transform placed = *transform;
    transform.reset();
    core::ZIndex stacking;
    if (const auto z = world.get<core::ZIndex>(entity)) stacking = *z;

    core::ClickAction action{std::string(video_play_event), video_play_payload(world, entity, source, placed)};
    auto held = world.get<core::ClickAction>(entity);
    // Inserting an equal action would record a change on the card at each update, although nothing
    // about it had moved.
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
  // Comes last, so that media_ready answers for the cards as this update leaves them.
  update_settled(world);
}

bool VideoRenderer::media_ready() const { return posters_.settled() && loads_->pending_uploads().borrow()->empty(); }

// Waiting results reach the cache only through collect_results, which prepare calls. Without
// further frames a decoded poster would stay in the list and never be shown.
bool VideoRenderer::keep_animating() const {
  if (!loads_->pending_uploads().borrow()->empty() || !loads_->failed_loads().borrow()->empty()) return true;
  return posters_.any_loading();
}

void VideoRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (gpu.queue) gpu_.follow_camera(camera, *gpu.queue);
}

bool VideoRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return owns_video_card(world, entity);
}

std::span<const core::TypeId> VideoRenderer::owned_with() const {
  // Names VideoSource alone, while owns also asks for a Transform: an entity that matches this
  // list can still be refused there. Static, since the span points into it.
  static const core::TypeId types[] = {core::TypeId::of<VideoSource>()};
  return types;
}

std::span<const core::TypeId> VideoRenderer::watched_components() const { return video_card_watched_components(); }

// The pointer leads into cards_ and stays valid until that card is erased or set_up clears the
// map; adding other cards does not move it.
const VideoCard* VideoRenderer::card(core::Entity entity) const {
  const auto found = cards_.find(entity);
  return found == cards_.end() ? nullptr : &found->second;
}

void VideoRenderer::collect_results(gpu::Device& device, gpu::Queue& queue) {
  std::vector<PendingTextureUpload> uploads;
  // The swap empties the shared list in one statement, so the borrow ends before the slower
  // texture work starts and no result is handled twice.
  std::swap(uploads, *loads_->pending_uploads().borrow_mut());
  for (PendingTextureUpload& upload : uploads) {
    // Copied before the upload is moved into make_poster_texture, because both outcomes are stored
    // under this address.
    std::string key = upload.key;
    auto view = make_poster_texture(device, queue, std::move(upload));
    if (!view) {
      video_log().error("Video poster load failed: {} ({})", utils::url_for_log(key), view.error());
      posters_.put(std::move(key), FailedPoster{std::move(view.error())});
      continue;
    }
    posters_.put(std::move(key), ReadyPoster{std::move(*view)});
  }
  std::vector<PosterLoadFailure> failures;
  std::swap(failures, *loads_->failed_loads().borrow_mut());
  for (PosterLoadFailure& failure : failures) {
    video_log().error("Video poster load failed: {} ({})", utils::url_for_log(failure.key), failure.message);
    posters_.put(std::move(failure.key), FailedPoster{std::move(failure.message)});
  }
}

void VideoRenderer::drop_unused_posters(const core::WorldContext& world) {
  // The views point into the strings of the VideoSource components, so the world must not change
  // before keep_only returns. Cards out of view count as users too, so their posters stay cached.
  std::unordered_set<std::string_view> used;
  for (auto [entity, source] : world.query<const VideoSource>()) {
    (void)entity;
    if (!blank_address(source.poster_url)) used.insert(source.poster_url);
  }
  posters_.keep_only(used);
}

void VideoRenderer::update_settled(const core::WorldContext& world) {
  posters_.update_settled(world.change_counter, [&world](const auto& covered) {
    for (auto [entity, source] : world.query<const VideoSource>()) {
      (void)entity;
      // One uncovered address settles the answer, so the scan stops there. Cards without a poster
      // address have nothing to wait for.
      if (!blank_address(source.poster_url) && !covered(source.poster_url)) return false;
    }
    return true;
  });
}

void VideoRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                            renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  // Leaves before polling, so without a device or queue finished loads are not taken from the
  // loader's lists.
  if (!frame.gpu || !frame.gpu->device || !frame.gpu->queue) return;
  gpu::Device& device = *frame.gpu->device;
  gpu::Queue& queue = *frame.gpu->queue;

  // Loads advance only here, on the engine's thread: what finished since the last frame lands in the lists.
  loads_->poll();
  on_camera_changed(frame.camera, *frame.gpu);
  // Results are collected before the cards are prepared, so a poster that has just finished can be
  // drawn in this same frame.
  collect_results(device, queue);
  std::erase_if(cards_, [&](const auto& entry) { return !world.world.contains(entry.first); });
  // The clean-up visits every card, so it is limited to full rebuilds and frames with removals. An
  // address that a card merely stopped using stays cached until then.
  if (!posters_.empty() && (frame.rebuild_all || !world.changes.despawned.empty())) drop_unused_posters(world);

  for (const core::Entity entity : entities) prepare_card(world, entity, frame, device, queue, out);

  // Counted after the loop, which both adds and erases cards; update_settled follows it too, so
  // that loads started in this frame are seen.
  card_count_ = static_cast<std::uint32_t>(cards_.size());
  visible_card_count_ = renderer::count_visible(frame.visible, std::views::keys(cards_),
                                                [&](core::Entity entity) { return cards_.contains(entity); });
  update_settled(world);
}

void VideoRenderer::prepare_card(core::WorldContext& world, core::Entity entity, renderer::FrameContext& frame,
                                 gpu::Device& device, gpu::Queue& queue, std::vector<renderer::DrawItem>& out) {
  const auto transform = world.get<core::Transform>(entity);
  const auto source = world.get<VideoSource>(entity);
  if (!transform || !source) {
    // An entity that lost either component gives up its buffer and bind group.
    cards_.erase(entity);
    return;
  }
  if (blank_address(source->poster_url)) return;
  auto held = cards_.find(entity);
  // The bind group refers to the old poster's texture and cannot serve the new address. Erasing
  // invalidates the iterator, so `held` is set to the end and a new card is made once the new
  // poster is ready.
  if (held != cards_.end() && held->second.poster_url != source->poster_url) {
    cards_.erase(held);
    held = cards_.end();
  }

  const PosterState* poster = posters_.find(source->poster_url);
  if (poster == nullptr) {
    // The cache entry is made before the load is asked for. Another card with the same address
    // then finds it and waits instead of starting a second load.
    posters_.start_loading(source->poster_url);
    loads_->load_poster(source->poster_url);
    // The arrival of a poster changes no component of the card, so the card has to ask for another
    // prepare itself.
    frame.reprepare_requests.push_back(entity);
    return;
  }
  if (std::holds_alternative<LoadingPoster>(*poster)) {
    frame.reprepare_requests.push_back(entity);
    return;
  }
  const auto* ready = std::get_if<ReadyPoster>(poster);
  // A failed poster ends here without a request to prepare again, so the card neither retries nor
  // keeps frames running.
  if (!ready || !gpu_.card_layout || !sampler_) return;

  const std::optional<core::Transform> placed =
      renderer::shown_card_transform(world, entity, frame.interaction, *transform);
  if (!placed) return;
  const float width = source->width;
  const float height = source->height;
  const VideoUniform uniform = video_uniform_for(placed->position.x, placed->position.y, placed->scale.x,
                                                 placed->scale.y, placed->rotation, width, height);
  if (held != cards_.end()) {
    VideoCard& card = held->second;
    // The buffer is kept and at most its contents change, so the bind group stays valid while the
    // card moves, turns or is resized.
    renderer::rewrite_card_uniform(queue, video_log(), "video", *card.uniform_buffer, uniform, card.written);
  } else {
    auto binding = renderer::make_card_binding(device, video_log(), "video", gpu_.card_layout,
                                               gpu::as_bytes_of(uniform), ready->view, sampler_);
    // Without a binding no card is stored and no item queued; the next prepare of this entity
    // tries again.
    if (!binding) return;
    // `uniform` is stored as what the buffer holds, which is what the next frame's record is
    // compared with.
    cards_.insert_or_assign(entity, VideoCard{source->poster_url, std::move(binding->uniform_buffer),
                                              std::move(binding->bind_group), uniform});
  }
  // Reached only with an entry in cards_, so draw can find the bind group. The item takes the same
  // `placed` transform as the uniform, so both describe one placement.
  out.push_back(renderer::card_draw_item(world, entity, renderer_name, width, height, *placed));
}

void VideoRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                         renderer::DrawContext& draw_context) {
  (void)context;
  // The lookup gives a pointer to the stored bind group, or null for an entity whose card is no
  // longer held.
  gpu_.draw(group, draw_context, [this](core::Entity entity) {
    const auto found = cards_.find(entity);
    return found == cards_.end() ? nullptr : &found->second.bind_group;
  });
}

}  // namespace quillmere::plugins::video_element
