/*
 * Turns entities that carry an icon source into instanced stroke draws and manages the atlases
 * those icons need. An atlas URL enters the table as loading; its result arrives through one of
 * two shared lists, and prepare moves it into the table, builds its GPU data and asks for the
 * waiting entities to be prepared again. Prepare also keeps one instance record per drawable icon
 * and emits the draw items, while draw looks the records up by entity and appends them to the
 * atlas's instance buffer. The order matters: init must have made the camera buffer before the
 * stroke pass can work, and begin_frame must run before a frame's draws because it rewinds the
 * write positions that draw advances.
 */
#include "render/svg_renderer.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/text_present.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/icon_atlas_requests.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/svg/components.hpp"
#include "quillmere/plugins/svg/svg_plugin.hpp"
#include "quillmere/plugins/text/layout/emoji_map.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/siphash.hpp"
#include "tool/svg_tool.hpp"

namespace quillmere::plugins::svg {

namespace {

// Stands in for both sides of an icon when either of its own sides is unusable.
constexpr float fallback_icon_side = 24.0f;

// Null for an atlas that is loading or has failed. The pointer leads into the entry itself, so it
// must not be kept once the entry's state is replaced.
const IconAtlas* loaded_atlas(const AtlasEntry& entry) { return std::get_if<IconAtlas>(&entry.state); }

// The icon's glyph when its atlas can draw it: named in the atlas and inside both the atlas's glyph list and
// the GPU glyph list, which the shader indexes without a range check.
std::optional<std::uint32_t> drawable_glyph(const AtlasEntry& entry, const IconAtlas& atlas, std::string_view name) {
  const auto glyph = atlas.glyph_index(name);
  if (!glyph || *glyph >= atlas.glyph_names.size()) return std::nullopt;
  // Before the GPU data exists this check passes, so callers that go on to build the atlas have to
  // ask again afterwards.
  if (entry.gpu && *glyph >= entry.gpu->glyph_count) return std::nullopt;
  return glyph;
}

// Opacity scales only the alpha: a colour with alpha 0.5 at opacity 0.5 gives 0.25. Without a
// colour the instance is white, which leaves the atlas's own colours as they are.
std::array<float, 4> instance_color(const SvgIconSource& icon) {
  if (icon.color) return {icon.color->r, icon.color->g, icon.color->b, icon.color->a * icon.opacity};
  return {1.0f, 1.0f, 1.0f, icon.opacity};
}

}  // namespace

std::uint64_t atlas_batch_key(std::string_view url) { return utils::siphash13(url); }

SvgElementRenderer::SvgElementRenderer(text::TaskSpawner spawner, text::AsyncFetch fetch)
    : spawner_(std::move(spawner)), fetch_(std::move(fetch)) {}

// The initialisers rely on the members' declaration order: own_tasks_ is declared before spawner_
// and fetch_, so it already exists when both are made from it.
SvgElementRenderer::SvgElementRenderer()
    : own_tasks_(std::make_unique<text::OwnTaskSet>()),
      spawner_(own_tasks_->spawner()),
      fetch_(own_tasks_->fetch_for_tasks(text::cached_async_fetch(own_tasks_->cancel_token()))) {}

SvgElementRenderer::~SvgElementRenderer() = default;

// The three camera objects are built as locals and stored only when all of them exist, so a
// failure part way leaves no half-made camera. A failing stroke pass keeps the camera; the draw
// methods then stop at their check of the stroke mode.
void SvgElementRenderer::init(const renderer::GpuState& gpu) {
  auto& log = utils::logger(svg_log_target);
  if (!gpu.device) return;
  gpu::Device& device = *gpu.device;
  auto layout = device.create_bind_group_layout(
      {"svg_camera_bind_group_layout",
       {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BindingType::uniform_buffer}}});
  if (!layout) {
    log.warn("svg_camera_bind_group_layout: {}", layout.error().message);
    return;
  }
  const auto camera_bytes = renderer::CameraUniform::from_camera(renderer::Camera{}).to_bytes();
  auto buffer = device.create_buffer_init("svg_camera_buffer", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                          camera_bytes);
  if (!buffer) {
    log.warn("svg_camera_buffer: {}", buffer.error().message);
    return;
  }
  auto group = device.create_bind_group(
      {"svg_camera_bind_group", *layout, {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
  if (!group) {
    log.warn("svg_camera_bind_group: {}", group.error().message);
    return;
  }
  camera_layout_ = std::move(*layout);
  camera_buffer_ = std::move(*buffer);
  camera_bind_group_ = std::move(*group);
  if (auto stroke = stroke_.init(gpu, camera_layout_); !stroke) {
    log.warn("svg stroke pass not initialised: {}", stroke.error().message);
  }
}

void SvgElementRenderer::begin_frame() {
  // Polling comes ahead of prepare in a frame, so a load that finishes here can be taken in that
  // same frame. A renderer given its own spawner has no task set, and its caller does the
  // advancing.
  if (own_tasks_) own_tasks_->poll();
  reset_upload_counters();
}

// Within a frame draw appends after write_position, which keeps a later draw from overwriting the
// instances of an earlier one. Rewinding between frames lets the same buffer be filled again
// instead of growing without end.
void SvgElementRenderer::reset_upload_counters() {
  for (auto& [url, entry] : atlases_) {
    (void)url;
    if (entry.gpu && loaded_atlas(entry)) entry.gpu->write_position = 0;
  }
}

void SvgElementRenderer::request_atlas(const std::string& url) {
  if (atlases_.contains(url)) return;
  // The entry goes in as loading before the load starts, so a second request for the same URL,
  // even in the same frame, finds it and returns.
  atlases_.emplace(url, AtlasEntry{AtlasLoading{}, std::nullopt, false});
  ++loads_started_;
  start_icon_atlas_load(spawner_, fetch_, url, loaded_, failed_);
}

void SvgElementRenderer::preload_entities(const core::WorldContext& world, std::span<const core::Entity> entities) {
  // Set on every call, even for entities without icons. Their empty set of URLs then counts as
  // ready, since there is nothing to wait for.
  preload_.entities_requested = true;
  std::set<std::string> urls;
  for (const core::Entity entity : entities) {
    if (const auto icon = world.get<SvgIconSource>(entity)) urls.insert(icon->atlas);
  }
  // The requests must come before the set is moved into preload_ below, because the move takes the
  // strings away. Later calls still request their atlases but do not change what readiness waits
  // for.
  for (const std::string& url : urls) request_atlas(url);
  if (!preload_.set_taken) {
    preload_.urls = std::move(urls);
    preload_.set_taken = true;
  }
}

void SvgElementRenderer::request_resources(const core::WorldContext& world) {
  if (world.has_resource<core::TextPresent>()) request_atlas(std::string(system_emoji_atlas_url));
  if (const auto* requests = world.resource<core::IconAtlasRequests>()) {
    for (const std::string& url : requests->urls) request_atlas(url);
  }
  // Taking the set without storing any URLs makes assets_ready answer true at once. It also means
  // that icons preloaded afterwards load without holding readiness back.
  if (!any_icon_entity(world)) {
    preload_.set_taken = true;
    preload_.entities_requested = true;
  }
}

// Cheap to call on every world update: it returns until the emoji atlas is loaded, and again once
// the world has the names.
void SvgElementRenderer::publish_system_emoji(core::WorldContext& world) {
  const auto found = atlases_.find(std::string(system_emoji_atlas_url));
  if (found == atlases_.end()) return;
  const IconAtlas* atlas = loaded_atlas(found->second);
  if (!atlas) return;
  // Cleared before the check for an existing resource, so that the debt also ends when the world
  // already has the names. Otherwise keep_animating would go on asking for frames.
  emoji_names_owed_ = false;
  if (world.has_resource<text::EmojiAtlasGlyphNames>()) return;
  world.insert_resource(text::EmojiAtlasGlyphNames(atlas->glyph_names));
  // Texts laid out before the names came have no emoji entities yet: they are laid out again.
  std::vector<core::Entity> texts;
  // The entities are collected first so that marking their content as changed does not happen
  // while the query is being walked.
  for (auto [entity, content] : world.query<const core::text::TextBoxContent>()) {
    (void)content;
    texts.push_back(entity);
  }
  for (const core::Entity entity : texts) {
    if (auto content = core::text::text_box_content_mut(world, entity)) {
      content->layout_dirty = true;
      core::text::mark_text_box_content_changed(world, entity);
    }
  }
}

// Before a preload set is taken, only a world without icons is ready. After that the preload
// request must have been made, and every URL in the set must have a loaded atlas; an entry that is
// loading or failed does not count.
bool SvgElementRenderer::assets_ready(const core::WorldContext& world) const {
  if (!preload_.set_taken) return !any_icon_entity(world);
  if (!preload_.entities_requested) return false;
  if (!preload_.urls) return true;
  return std::ranges::all_of(*preload_.urls, [&](const std::string& url) {
    const auto found = atlases_.find(url);
    return found != atlases_.end() && loaded_atlas(found->second) != nullptr;
  });
}

// Counts within the preload set, not the whole table: an emoji or settings atlas adds to the
// number only if a preloaded icon named it too.
std::uint32_t SvgElementRenderer::loaded_atlas_count() const {
  if (!preload_.urls) return 0;
  return static_cast<std::uint32_t>(std::ranges::count_if(*preload_.urls, [&](const std::string& url) {
    const auto found = atlases_.find(url);
    return found != atlases_.end() && loaded_atlas(found->second) != nullptr;
  }));
}

void SvgElementRenderer::apply_settings(const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  const auto found = settings.find("preloadAtlas");
  if (found == settings.end() || !found->is_string()) return;
  // The request goes around the preload set, so readiness does not wait for this atlas on its own
  // account.
  request_atlas(found->get<std::string>());
}

// Failed results need no check of their own: until prepare takes them, their table entries still
// read as loading, which keeps frames coming.
bool SvgElementRenderer::keep_animating() const {
  if (emoji_names_owed_ || !loaded_.borrow()->empty()) return true;
  return std::ranges::any_of(atlases_, [](const auto& entry) {
    return std::holds_alternative<AtlasLoading>(entry.second.state);
  });
}

bool SvgElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return owns_icon_source(world, entity);
}

std::span<const core::TypeId> SvgElementRenderer::owned_with() const {
  // Static, because the returned span only points at the array and has to stay valid after the
  // call.
  static const core::TypeId types[] = {core::TypeId::of<SvgIconSource>()};
  return types;
}

std::span<const core::TypeId> SvgElementRenderer::watched_components() const {
  static const std::array<core::TypeId, 4> watched = {
      core::TypeId::of<core::Transform>(), core::TypeId::of<SvgIconSource>(), core::TypeId::of<core::BoundingBox>(),
      core::TypeId::of<core::ZIndex>()};
  return watched;
}

void SvgElementRenderer::take_load_results(const core::WorldContext& world, const renderer::GpuState& gpu,
                                           renderer::FrameContext& frame) {
  new_atlases_.clear();
  std::vector<LoadedIconAtlas> loaded;
  std::vector<FailedIconAtlas> failed;
  // Swapping with empty local lists takes each result exactly once and leaves the shared lists
  // free for further loads while these are handled.
  std::swap(loaded, *loaded_.borrow_mut());
  std::swap(failed, *failed_.borrow_mut());
  for (LoadedIconAtlas& result : loaded) {
    if (result.url == system_emoji_atlas_url) emoji_names_owed_ = true;
    new_atlases_.push_back(result.url);
    // Replaces the loading entry with one that has no GPU data and no build attempt, so the build
    // below starts from nothing.
    atlases_.insert_or_assign(result.url, AtlasEntry{std::move(result.atlas), std::nullopt, false});
  }
  for (FailedIconAtlas& result : failed) {
    // The query of an asset URL may hold a signature.
    utils::logger(svg_log_target).warn("SVG atlas load failed for {}: {}", utils::url_for_log(result.url), result.error);
    atlases_.insert_or_assign(result.url, AtlasEntry{AtlasFailed{std::move(result.error)}, std::nullopt, false});
  }
  if (new_atlases_.empty()) return;
  // All new atlases are built before any waiting entity is queued. The build result is dropped
  // here because prepare_entity asks for the build again when an icon needs it.
  for (const std::string& url : new_atlases_) (void)stroke_.build_atlas(atlases_, gpu, url);
  for (const std::string& url : new_atlases_) {
    const auto waiting = atlas_waiters_.find(url);
    if (waiting == atlas_waiters_.end()) continue;
    for (const core::Entity entity : waiting->second) {
      // These entities were prepared while the atlas was missing and got no instance. Its arrival
      // changes none of their components, so they have to be asked for explicitly.
      frame.reprepare_requests.push_back(entity);
      // A parent may size or place itself by its icon (a button): it is prepared again too.
      if (const auto parent = world.get<core::Parent>(entity)) frame.reprepare_requests.push_back(parent->entity);
    }
    atlas_waiters_.erase(waiting);
  }
  new_atlases_.clear();
}

void SvgElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                 renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (!frame.gpu) return;
  const renderer::GpuState& gpu = *frame.gpu;
  // The layout comes first because adopting one discards the atlases' GPU data; results taken
  // before it would be built for the old pipeline and thrown away. Results come before the
  // entities, so that icons prepared below already find the new atlases.
  adopt_camera_layout(gpu, frame.camera_bind_group_layout);
  take_load_results(world, gpu, frame);
  // Records outlive a call, and a destroyed entity need not appear in the given span, so the store
  // is swept against the world before the count is taken.
  icon_instances_.erase_if([&](core::Entity entity) { return !world.world.contains(entity); });
  out.reserve(out.size() + entities.size());
  for (const core::Entity entity : entities) prepare_entity(world, entity, gpu, frame, out);
  instance_count_ = static_cast<std::uint32_t>(icon_instances_.size());
}

// Emits a draw item even when the icon cannot be drawn yet; draw skips items that have no instance
// record. An entity without a transform or an icon source loses its record and gets no item.
void SvgElementRenderer::prepare_entity(core::WorldContext& world, core::Entity entity, const renderer::GpuState& gpu,
                                        renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  const auto own = world.get<core::Transform>(entity);
  const auto icon = world.get<SvgIconSource>(entity);
  if (!own || !icon) {
    icon_instances_.erase(entity);
    return;
  }
  core::Transform transform = *own;
  if (frame.interaction) {
    // The resolved transform replaces the stored one for the instance and the bounds alike, so
    // both describe the same place.
    if (auto shown = core::world_transform(*frame.interaction, world, entity)) transform = *shown;
  }
  float w = icon->width;
  float h = icon->height;
  // One bad side replaces both: 40 by 0 becomes 24 by 24, not 40 by 24. The negated comparisons
  // also catch NaN, which a plain test for zero or less would let through.
  if (!(w > 0.0f) || !(h > 0.0f)) w = h = fallback_icon_side;

  const std::string& url = icon->atlas;
  const auto found = atlases_.find(url);
  if (found == atlases_.end()) {
    request_atlas(url);
    // Joining the waiters is what gets the icon prepared again: take_load_results goes through
    // this set when the atlas arrives.
    atlas_waiters_[url].insert(entity);
  } else if (std::holds_alternative<AtlasLoading>(found->second.state)) {
    atlas_waiters_[url].insert(entity);
  } else if (const IconAtlas* atlas = loaded_atlas(found->second)) {
    const auto glyph = drawable_glyph(found->second, *atlas, icon->icon);
    if (glyph && stroke_.build_atlas(atlases_, gpu, url)) {
      AtlasEntry& entry = found->second;
      // A build may have made the GPU glyph list: the glyph must lie inside it too.
      if (drawable_glyph(entry, *atlas, icon->icon)) {
        // Grids are requested just for the glyph this icon shows, not for the whole atlas.
        if (stroke_.mode() != StrokeGeometryMode::not_initialised && entry.gpu && gpu.device && gpu.queue) {
          const std::uint32_t one[] = {*glyph};
          stroke_.build_glyph_grids(*gpu.device, *gpu.queue, *entry.gpu, one);
        }
        const float sx = transform.scale.x;
        const float sy = transform.scale.y;
        StrokeIconInstance instance;
        // The transform's position is the icon's centre, while the instance wants the corner of
        // the unrotated box. At position (100, 50), 24 by 24 with scale 2, the size is 48 by 48
        // and the offset (76, 26). Rotation is passed on separately.
        instance.offset = {transform.position.x - sx * w / 2.0f, transform.position.y - sy * h / 2.0f};
        instance.size = {sx * w, sy * h};
        instance.glyph_index = *glyph;
        instance.rotation = transform.rotation;
        instance.color = instance_color(*icon);
        icon_instances_.insert_or_assign(entity, IconInstanceRecord{atlas_number(url), instance});
      }
    }
  }

  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = renderer_name;
  // Icons of one atlas share this key, which matters because draw binds a single atlas for a whole
  // group.
  item.group_key_a = atlas_batch_key(url);
  item.group_key_b = 0;
  // The default box is centred on the origin and unscaled, for example (-12, -12) to (12, 12) for
  // a 24 by 24 icon; transformed_aabb applies the transform. An entity's own BoundingBox takes its
  // place.
  core::BoundingBox local{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  if (const auto bounds = world.get<core::BoundingBox>(entity)) local = *bounds;
  const core::Rect box = core::transformed_aabb(local, transform);
  item.bounds = {box.min_x, box.min_y, box.max_x, box.max_y};
  item.sub_order = 0;
  if (const auto z = world.get<core::LocalZ>(entity)) item.z_value = z->value;
  item.layer = 1;
  out.push_back(item);
}

std::uint32_t SvgElementRenderer::atlas_number(const std::string& url) {
  // The next number is the current length of atlas_urls_, so the first URL gets 0 and the second
  // 1, and each number is also the URL's index there. Entries must not be removed or reordered,
  // since instance records hold these numbers.
  const auto [found, added] = atlas_numbers_.try_emplace(url, static_cast<std::uint32_t>(atlas_urls_.size()));
  if (added) atlas_urls_.push_back(url);
  return found->second;
}

void SvgElementRenderer::adopt_camera_layout(const renderer::GpuState& gpu,
                                             const std::shared_ptr<gpu::BindGroupLayout>& layout) {
  // Compares the layout objects by identity, not by content. After the first adoption this returns
  // early until a frame brings a different layout.
  if (!layout || layout == camera_layout_ || !camera_buffer_ || !gpu.device) return;
  auto& log = utils::logger(svg_log_target);
  auto group = gpu.device->create_bind_group(
      {"svg_camera_bind_group", layout, {{0, gpu::BufferBinding{camera_buffer_, 0, std::nullopt}}}});
  // On failure the members are untouched, so the old camera stays in use and the next prepare
  // tries again.
  if (!group) {
    log.warn("svg_camera_bind_group: {}", group.error().message);
    return;
  }
  camera_layout_ = layout;
  camera_bind_group_ = std::move(*group);
  if (auto stroke = stroke_.init(gpu, camera_layout_); !stroke) {
    log.warn("svg stroke pass not initialised: {}", stroke.error().message);
  }
  for (auto& [url, entry] : atlases_) {
    (void)url;
    // The GPU data belonged to the earlier pipeline. Clearing the attempt flag along with it lets
    // build_atlas make it again; the loaded atlas itself is kept, so nothing is fetched twice.
    entry.gpu.reset();
    entry.build_attempted = false;
  }
}

// Prefers the frame's own camera group, but only if it was made with the layout the stroke
// pipeline uses; otherwise the fallback is taken. The result points into the draw context or this
// renderer and must not outlive either. Null means that nothing can be drawn.
const std::shared_ptr<gpu::BindGroup>* SvgElementRenderer::camera_for(const renderer::DrawContext& draw_context) const {
  if (draw_context.camera_bind_group && draw_context.camera_bind_group->layout() == camera_layout_) {
    return &draw_context.camera_bind_group;
  }
  if (camera_bind_group_) return &camera_bind_group_;
  return nullptr;
}

// Wraps the item in a group of one, so a single item takes the same path as a batch, including its
// place in the instance buffer.
void SvgElementRenderer::draw_item(renderer::RenderContext& context, const renderer::DrawItem& item,
                                   renderer::DrawContext& draw_context) {
  renderer::DrawGroup group;
  group.items.push_back(item);
  group.renderer = renderer_name;
  group.group_key_a = item.group_key_a;
  group.layer = item.layer;
  draw(context, group, draw_context);
}

void SvgElementRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                              renderer::DrawContext& draw_context) {
  if (group.items.empty()) return;
  const auto* camera = camera_for(draw_context);
  const renderer::GpuState* gpu = context.gpu();
  if (!camera || !gpu || !gpu->device || !gpu->queue || !draw_context.pass) return;

  batch_.clear();
  batch_.reserve(group.items.size());
  std::optional<std::uint32_t> batch_atlas;
  for (const renderer::DrawItem& item : group.items) {
    const IconInstanceRecord* record = icon_instances_.find(item.entity);
    // An icon whose atlas is still loading, or whose glyph was never found, has no record. It
    // drops out without stopping the rest of the group.
    if (!record) continue;
    if (!batch_atlas) batch_atlas = record->atlas;
    batch_.push_back(record->instance);
  }
  if (!batch_atlas) return;
  if (stroke_.mode() == StrokeGeometryMode::not_initialised) return;
  const auto entry = atlases_.find(atlas_urls_[*batch_atlas]);
  if (entry == atlases_.end() || !loaded_atlas(entry->second) || !entry->second.gpu) return;
  StrokeAtlasGpu& atlas = *entry->second.gpu;

  const auto n = static_cast<std::uint32_t>(batch_.size());
  std::uint32_t p = atlas.write_position;
  // The sum is taken in 64 bits so that it cannot wrap. With position 60, 10 new instances and
  // capacity 64, 70 does not fit, and the new buffer holds 140 or the initial capacity, whichever
  // is larger. Nothing is copied across: writing restarts at 0, because draws already recorded
  // named the old buffer.
  if (std::uint64_t{p} + n > atlas.instance_capacity || !atlas.instance_buffer) {
    const std::uint64_t wanted = std::max<std::uint64_t>(stroke_initial_instance_capacity, 2 * (std::uint64_t{p} + n));
    auto buffer = gpu->device->create_buffer({"svg-stroke-instance-buffer", wanted * sizeof(StrokeIconInstance),
                                              gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
    if (!buffer) {
      utils::logger(svg_log_target).warn("svg-stroke-instance-buffer: {}", buffer.error().message);
      return;
    }
    atlas.instance_buffer = std::move(*buffer);
    atlas.instance_capacity = static_cast<std::uint32_t>(wanted);
    p = 0;
  }
  const std::uint64_t offset = std::uint64_t{p} * sizeof(StrokeIconInstance);
  const std::uint64_t bytes = std::uint64_t{n} * sizeof(StrokeIconInstance);
  (void)gpu->queue->write_buffer(*atlas.instance_buffer, offset, std::as_bytes(std::span(batch_)));
  atlas.last_batch_offset = offset;
  atlas.last_batch_count = n;
  // The next batch of this atlas in the same frame starts behind this one.
  atlas.write_position = p + n;
  // With an empty GPU glyph list no instance has a glyph to refer to, and the shader does not
  // check the index.
  if (atlas.glyph_count != 0) {
    gpu::RenderPass& pass = *draw_context.pass;
    pass.set_pipeline(stroke_.pipeline());
    pass.set_bind_group(0, *camera);
    pass.set_bind_group(1, atlas.bind_group);
    // Binding only this batch's byte range lets the draw count its instances from 0, wherever the
    // batch lies in the buffer.
    pass.set_vertex_buffer(0, atlas.instance_buffer, offset, bytes);
    pass.draw(6, n, 0, 0);
  }
  if (draw_context.draw_counter) *draw_context.draw_counter += 1;
}

// Shows the tool's icon only when its atlas is already loaded. It draws from a buffer of its own,
// so it neither uses up nor disturbs the instance range that draw fills.
void SvgElementRenderer::draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) {
  if (!draw_context.interaction) return;
  const auto* preview = draw_context.interaction->tool_state<SvgPreview>(svg_preview_state);
  const renderer::GpuState* gpu = context.gpu();
  if (!preview || !gpu || !gpu->device || !gpu->queue) return;
  const auto entry = atlases_.find(preview->atlas);
  if (entry == atlases_.end()) return;
  const IconAtlas* atlas = loaded_atlas(entry->second);
  if (!atlas) return;
  const auto glyph = drawable_glyph(entry->second, *atlas, preview->icon);
  if (!glyph || !stroke_.build_atlas(atlases_, *gpu, preview->atlas)) return;
  const auto* camera = camera_for(draw_context);
  // The build just above may have created the GPU glyph list, so the glyph is checked against it a
  // second time.
  if (!camera || !drawable_glyph(entry->second, *atlas, preview->icon)) return;

  StrokeIconInstance instance;
  // The preview position is the centre: a 24 by 24 preview at (100, 50) starts at (88, 38).
  instance.offset = {preview->x - preview->width / 2.0f, preview->y - preview->height / 2.0f};
  instance.size = {preview->width, preview->height};
  instance.glyph_index = *glyph;
  instance.rotation = 0.0f;
  instance.color = {1.0f, 1.0f, 1.0f, 1.0f};
  if (stroke_.mode() == StrokeGeometryMode::not_initialised) return;
  // The buffer is made with the first preview and rewritten in place afterwards; it holds exactly
  // one instance, so it never has to grow.
  if (!preview_buffer_) {
    auto buffer = gpu->device->create_buffer_init("svg-stroke-preview-instance",
                                                  gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst,
                                                  gpu::as_bytes_of(instance));
    if (!buffer) return;
    preview_buffer_ = std::move(*buffer);
  } else {
    (void)gpu->queue->write_buffer(*preview_buffer_, 0, gpu::as_bytes_of(instance));
  }
  if (!entry->second.gpu) return;
  StrokeAtlasGpu& atlas_gpu = *entry->second.gpu;
  const std::uint32_t one[] = {*glyph};
  // The previewed glyph may not be used by any icon on the board, so its grid cannot be assumed to
  // exist from prepare.
  stroke_.build_glyph_grids(*gpu->device, *gpu->queue, atlas_gpu, one);
  if (atlas_gpu.glyph_count != 0 && draw_context.pass) {
    gpu::RenderPass& pass = *draw_context.pass;
    pass.set_pipeline(stroke_.pipeline());
    pass.set_bind_group(0, *camera);
    pass.set_bind_group(1, atlas_gpu.bind_group);
    pass.set_vertex_buffer(0, preview_buffer_, 0, sizeof(StrokeIconInstance));
    pass.draw(6, 1, 0, 0);
  }
  if (draw_context.draw_counter) *draw_context.draw_counter += 1;
}

}  // namespace quillmere::plugins::svg
