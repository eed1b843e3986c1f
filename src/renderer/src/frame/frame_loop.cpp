/*
 * Runs one frame of the board: works out which entities move, lets the renderers and late systems
 * update the world, prepares the draws and records them. With nothing moving, the whole board is
 * drawn in one pass; otherwise everything else comes from a cached background texture, with the
 * moving entities drawn over it. The choice between reusing and redrawing that background rests on
 * world.changes and on a key of the moving set, camera and target size, and is taken before the
 * update phase. The change tracker is cleared at the very end, after its contents have been noted
 * for later readers.
 */
#include "quillmere/renderer/frame/frame_loop.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/frame/select_drag.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/utils/clock_ms.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {

namespace {

using core::Entity;
using core::EntitySet;

constexpr double slow_phase_ms = 4.0;
constexpr int max_attachment_passes = 16;
// How many unchanged frames after a camera move still count as moving.
constexpr std::uint8_t settle_frames = 2;
// The system's name for a late world system in timing lines; the line format is shared with other tools.
constexpr std::string_view late_system_type = "alloc::boxed::Box<dyn quillmere_core::systems::WorldSystem>";

spdlog::logger& runtime_log() { return utils::logger("quillmere_renderer::runtime"); }

// Reads the steady clock, so setting the wall clock does not distort a measured duration. It keeps
// only a reference; the clock must outlive the frame.
class PhaseClock {
 public:
  explicit PhaseClock(const utils::Clock& clock) : clock_(clock) {}
  double now_ms() const { return utils::steady_now_ms(clock_); }

 private:
  const utils::Clock& clock_;
};

// One line per piece of work that took 4 ms or more, only when someone listens at debug level.
void log_slow_phase(std::string_view phase, double ms, const std::string& details) {
  if (ms < slow_phase_ms) return;
  auto& log = runtime_log();
  if (!log.should_log(spdlog::level::debug)) return;
  log.debug("perf {} took {:.2f}ms {}", phase, ms, details);
}

bool differs(float a, float b) { return !(a == b); }  // a NaN always differs

// ---- Camera settle ----

// Whether the camera moved on this frame or on one of the two before it.
bool settle_camera(RenderRuntime& rt, const Camera& camera) {
  // Trace: a move on frame 1 sets the countdown to 2, frames 2 and 3 lower it to 1 and 0 and still
  // report moving, and frame 4 is the first to report rest. The very first frame counts as moving,
  // and so does each frame with a NaN in the camera, because differs never finds it equal.
  const std::array<float, 3> now{camera.x, camera.y, camera.zoom};
  bool moving = true;
  if (!rt.settle_camera || differs((*rt.settle_camera)[0], now[0]) || differs((*rt.settle_camera)[1], now[1]) ||
      differs((*rt.settle_camera)[2], now[2])) {
    rt.settle_countdown = settle_frames;
  } else if (rt.settle_countdown == 0) {
    moving = false;
  } else {
    --rt.settle_countdown;
  }
  rt.settle_camera = now;
  return moving;
}

// ---- The moving set ----

bool is_live_somewhere(const RenderRuntime& rt, const core::WorldContext& world, Entity entity) {
  for (const auto& renderer : rt.renderers) {
    if (renderer->is_live(world, entity)) return true;
  }
  return false;
}

// Dragging an element whose behaviour says its drags change other elements' looks redraws the whole board.
bool drag_needs_whole_board(const core::WorldContext& world, const core::InteractionState& interaction) {
  const auto* behaviors = world.resource<core::ElementBehaviors>();
  if (behaviors == nullptr) return false;
  for (const auto& [entity, override_transform] : interaction.transform_overrides) {
    const core::ElementBehavior* behavior = behaviors->find(world, entity);
    if (behavior != nullptr && behavior->drag_redraws_board()) return true;
  }
  return false;
}

// The renderer that owns the entity and draws it live while it is hovered, or null.
const ElementRenderer* hover_live_renderer(const RenderRuntime& rt, const core::WorldContext& world, Entity entity) {
  for (const auto& renderer : rt.renderers) {
    if (renderer->live_on_hover() && renderer->owns(world, entity)) return renderer.get();
  }
  return nullptr;
}

// Collects the entities to be drawn on top of the cached background. An empty result means a plain
// frame that draws the whole board. Attached entities are added after each source, so a child or
// follower is not left behind in the background while its parent or leader moves.
EntitySet moving_set(const RenderRuntime& rt, const core::WorldContext& world,
                     const core::InteractionState& interaction, bool camera_moving) {
  EntitySet moving;
  if (interaction.dragging && !interaction.selection.empty()) {
    moving.insert(interaction.selection.begin(), interaction.selection.end());
  } else {
    // Outside a selection drag, entities whose transform is overridden are the ones shown away
    // from their stored place.
    for (const auto& [entity, override_transform] : interaction.transform_overrides) moving.insert(entity);
  }
  close_under_attachment(world, moving);

  // With nothing selected, an element under the pointer whose look follows the hover is drawn live.
  if (moving.empty() && interaction.selection.empty()) {
    const auto* hover = world.resource<HoverState>();
    const auto hovered = hover ? hover->hovered_entity() : std::nullopt;
    if (hovered && hover_live_renderer(rt, world, *hovered) != nullptr) {
      moving.insert(*hovered);
      close_under_attachment(world, moving);
    }
  }

  // Entities that change during a drag, such as ones a late system rewrites, are treated as
  // moving. Left out, they would fail the all_within test in background_needs_redraw and force a
  // new background on each frame they change. Joining or leaving the set alters the cache key,
  // which costs one redraw each time.
  if (interaction.dragging) {
    moving.insert(world.changes.changed.begin(), world.changes.changed.end());
    close_under_attachment(world, moving);
  }

  EntitySet live(interaction.editing_entities.begin(), interaction.editing_entities.end());
  if (const auto* locks = world.resource<RemoteLocks>()) {
    // An element held by a remote user joins only if some renderer draws it live; the others stay
    // in the background.
    for (const auto& [entity, holder] : locks->holders) {
      if (is_live_somewhere(rt, world, entity)) live.insert(entity);
    }
  }
  if (!live.empty()) {
    close_under_attachment(world, live);
    moving.insert(live.begin(), live.end());
  }

  // The cache key holds the camera, so a moving camera would invalidate the background on every
  // frame, and drawing the board plainly is the cheaper path. Editing switches the cache off too.
  // These clears come last because they override all the sources above.
  if (camera_moving || !interaction.editing_entities.empty()) moving.clear();
  if (interaction.dragging && !moving.empty() && drag_needs_whole_board(world, interaction)) moving.clear();
  return moving;
}

// ---- Background decision ----

DragCacheKey cache_key_of(const EntitySet& moving, const Camera& camera, std::uint32_t width, std::uint32_t height) {
  // The entity keys are sorted so that two equal sets compare equal whatever order the set
  // iterates in. The size is raised to at least 1, as for the cache texture: a target of 0 by 600
  // is keyed as 1 by 600.
  DragCacheKey key;
  key.entities.reserve(moving.size());
  for (const Entity entity : moving) key.entities.push_back(entity_order_key(entity));
  std::sort(key.entities.begin(), key.entities.end());
  key.x = camera.x;
  key.y = camera.y;
  key.width = std::max(1u, width);
  key.height = std::max(1u, height);
  key.zoom = camera.zoom;
  return key;
}

// True for an empty first set, so a frame without changes or despawned entities does not ask for a
// redraw.
bool all_within(const EntitySet& entities, const EntitySet& moving) {
  for (const Entity entity : entities) {
    if (!moving.contains(entity)) return false;
  }
  return true;
}

bool background_needs_redraw(const RenderRuntime& rt, const core::WorldContext& world, const EntitySet& moving,
                             const DragCacheKey& key) {
  const auto& cache = rt.drag_cache;
  const auto& changes = world.changes;
  // A change to a moving entity does not matter here, since the background does not show it. Any
  // change outside the set, a different key or a lost texture makes the cached picture stale.
  return changes.structure_changed || !all_within(changes.despawned, moving) || !all_within(changes.changed, moving) ||
         !(key == cache.key) || !cache.background_valid || !cache.color;
}

// ---- Update phase ----

bool renderer_watches_a_change(const ElementRenderer& renderer, const core::ChangeTracker& changes) {
  // A new entity may belong to any renderer, so a creation makes all of them due without looking
  // at the types they watch.
  if (!changes.created.empty()) return true;
  for (const core::TypeId type : renderer.watched_components()) {
    const auto found = changes.changed_by_type.find(type);
    if (found != changes.changed_by_type.end() && !found->second.empty()) return true;
  }
  return false;
}

// The renderer's owned entities in entity order: the kept list, sorted again only when it was dropped.
const std::vector<Entity>& owned_entities(RenderRuntime& rt, std::string_view name) {
  // Returned by reference when the renderer owns nothing, hence static. In the other case the
  // reference points into rt.owned_in_order and is good only as long as that entry stays.
  static const std::vector<Entity> none;
  const auto owned = rt.owned_by_renderer.find(name);
  if (owned == rt.owned_by_renderer.end()) return none;
  auto ordered = rt.owned_in_order.find(name);
  if (ordered == rt.owned_in_order.end()) {
    OwnedOrder order;
    order.entities.assign(owned->second.begin(), owned->second.end());
    sort_by_entity_order(order.entities);
    ordered = rt.owned_in_order.emplace(std::string(name), std::move(order)).first;
  }
  ordered->second.edits = 0;
  return ordered->second.entities;
}

// Renderers update only on frames that changed something they watch. The late systems run on every such
// frame and also through a drag, whose frames may change nothing in the world while the dragged elements'
// overrides move: the systems that keep bound elements attached must follow the overrides.
void update_phase(RenderRuntime& rt, core::WorldContext& world, core::InteractionState& interaction,
                  const PhaseClock& clock) {
  const double t0 = clock.now_ms();
  // Runs once per runtime, ahead of any update_world, and even on a frame that then turns out to
  // have nothing to update.
  if (!rt.world_initialised) {
    for (auto& renderer : rt.renderers) renderer->init_world(world);
    rt.world_initialised = true;
  }
  // Each counted frame is marked as a structural change. With a GPU present, keep_cleared_changes
  // sees the flag at the end of the frame and records that everything changed.
  if (rt.full_update_frames > 0) {
    --rt.full_update_frames;
    world.changes.structure_changed = true;
  }

  std::optional<std::array<float, 5>> view;
  if (const auto* resource = world.resource<ViewResource>()) view = resource->values();
  // A view that appears or disappears counts as changed. The values are compared before last_view
  // is overwritten; swapping the two would hide every change.
  bool view_changed = view.has_value() != rt.last_view.has_value();
  if (view && rt.last_view) {
    for (std::size_t i = 0; i < view->size(); ++i) view_changed = view_changed || differs((*view)[i], (*rt.last_view)[i]);
  }
  rt.last_view = view;
  std::optional<std::array<double, 3>> hover;
  if (const auto* resource = world.resource<HoverState>()) {
    // Hover is packed as entity bits, pointer x and pointer y, with 0 for no entity. Moving the
    // pointer from (10, 5) to (11, 5) over the same element sets hover_changed but not
    // hovered_changed: the phase runs, yet renderers that update on hover changes are not due for
    // that alone.
    const auto hovered = resource->hovered_entity();
    hover = std::array<double, 3>{hovered ? static_cast<double>(hovered->to_bits()) : 0.0, resource->pointer.x,
                                  resource->pointer.y};
  }
  const bool hover_changed = hover != rt.last_hover;
  // The pointer moves far more often than the entity under it changes.
  const bool hovered_changed = (hover ? (*hover)[0] : 0.0) != (rt.last_hover ? (*rt.last_hover)[0] : 0.0);
  rt.last_hover = hover;

  const auto any = [&](auto&& ask) {
    return std::any_of(rt.renderers.begin(), rt.renderers.end(), [&](const auto& renderer) { return ask(*renderer); });
  };
  const bool runs = (view_changed && any([](const ElementRenderer& r) { return r.updates_on_view_change(); })) ||
                    hover_changed || !world.changes.is_clean() || !rt.changed_renderers.empty() ||
                    any([](const ElementRenderer& r) { return r.keep_animating(); });
  // On a quiet frame outside a drag neither the renderers nor the late systems run.
  if (!runs && !interaction.dragging) return;

  // On a drag frame that changed nothing no renderer is due.
  for (auto& renderer_ptr : rt.renderers) {
    ElementRenderer& renderer = *renderer_ptr;
    const std::string_view name = renderer.name();
    // A despawned entity makes every renderer due, like a creation does. The view and hover tests
    // count only for renderers that ask for them.
    const bool due = (view_changed && renderer.updates_on_view_change()) ||
                     (hovered_changed && renderer.updates_on_hover_change()) || rt.changed_renderers.contains(name) ||
                     !world.changes.despawned.empty() || renderer.keep_animating() ||
                     renderer_watches_a_change(renderer, world.changes);
    if (!due) continue;
    // The list is read again for the log line after update_world, so its entry in
    // rt.owned_in_order must survive that call.
    const std::vector<Entity>& owned = owned_entities(rt, name);
    const double start = clock.now_ms();
    renderer.update_world(world, owned);
    log_slow_phase("plugin.update_world", clock.now_ms() - start,
                   fmt::format("plugin={} entities={}", name, owned.size()));
  }
  // After the renderers, so a late system works on what they have just written, and in list order,
  // so a later system sees the results of an earlier one.
  for (std::size_t index = 0; index < rt.late_systems.size(); ++index) {
    const double start = clock.now_ms();
    rt.late_systems[index]->run(world, &interaction);
    log_slow_phase("late_world_system", clock.now_ms() - start,
                   fmt::format("index={} type={}", index, late_system_type));
  }
  log_slow_phase("update_plugins_world", clock.now_ms() - t0, fmt::format("plugins={}", rt.renderers.size()));
}

// ---- Drawing ----

void report_failure(std::string_view what, const std::string& message) {
  runtime_log().warn("{}: {}", what, message);
}

// The whole board in one pass. Returns the draw counter.
std::uint32_t draw_plain_frame(RenderRuntime& rt, HeadlessRenderContext& context, const FrameRenderOutput& output,
                               const Camera& camera, core::InteractionState& interaction, float scale_factor,
                               const std::shared_ptr<gpu::TextureView>& target, std::uint32_t width,
                               std::uint32_t height) {
  // Without an encoder nothing is recorded and the frame reports 0 draws. A failure to finish,
  // further down, is only logged, and the count of recorded draws is still returned.
  auto frame = texture_frame_encoder(context, target, width, height);
  if (!frame) return 0;
  const std::uint32_t draws =
      merged_board_pass(rt, context, *frame, output.group_list(), camera, &interaction, scale_factor, true);
  const GpuState* gpu = context.gpu();
  if (auto finished = finish_texture_frame(gpu ? gpu->queue.get() : nullptr, std::move(*frame)); !finished) {
    report_failure("board frame", finished.error().message);
  }
  return draws;
}

// Records the copy of the cached background onto the target, which it clears first.
void record_blit(gpu::CommandEncoder& encoder, const DragCache& cache, const HeadlessRenderContext& context,
                 const std::shared_ptr<gpu::TextureView>& target, const DepthTarget& depth) {
  const ClearColor& clear = context.clear_color();
  gpu::RenderPassDescriptor descriptor;
  descriptor.label = "drag_cache_blit_pass";
  // The clear is needed for load semantics only in name: the triangle covers the whole target and
  // replaces each pixel.
  descriptor.color_attachments.push_back(
      {target, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {clear[0], clear[1], clear[2], clear[3]}});
  gpu::RenderPassDepthStencilAttachment depth_attachment;
  depth_attachment.view = depth.view;
  depth_attachment.depth_clear_value = 1.0f;
  depth_attachment.stencil_clear_value = 0;
  descriptor.depth_stencil_attachment = depth_attachment;
  gpu::RenderPass pass = encoder.begin_render_pass(descriptor);
  pass.set_pipeline(cache.pipeline);
  pass.set_bind_group(0, cache.bind_group);
  // Three vertices and no vertex buffer: the shader derives the corners from the vertex id.
  pass.draw(3, 1, 0, 0);
  // The pass has to end before the moving pass can begin on the same encoder.
  pass.end();
}

// What run_frame decided for this drag frame. It refers to that function's locals, so it must not
// be kept beyond the call.
struct DragFrame {
  const EntitySet& moving;
  bool rebuild = false;
  const DragCacheKey& key;
};

// The cached background (redrawn first when it must be), then the moving entities and the overlay on top.
// Returns the draw counter of the moving pass.
std::uint32_t draw_drag_frame(RenderRuntime& rt, HeadlessRenderContext& context, const FrameRenderOutput& output,
                              const DragFrame& drag, const Camera& camera, core::InteractionState& interaction,
                              float scale_factor, const std::shared_ptr<gpu::TextureView>& target,
                              std::uint32_t width, std::uint32_t height) {
  DragCache& cache = rt.drag_cache;
  const GpuState* gpu = context.gpu();
  // ensure_drag_cache_resources may have failed earlier in the frame, and its result is not looked
  // at there, so the pieces are checked here. Nothing is drawn if one is missing.
  if (!gpu || !cache.pipeline || !cache.bind_group || !cache.color || !cache.color->view) return 0;
  // The same groups are split by membership: true picks the moving entities, false the rest, so
  // each entity lands on one side of the blit.
  const auto moving_groups = select_pass_groups(output.group_list(), drag.moving, true);

  std::unique_ptr<gpu::CommandEncoder> encoder;
  if (drag.rebuild) {
    const auto background_groups = select_pass_groups(output.group_list(), drag.moving, false);
    auto background = texture_frame_encoder(context, cache.color->view, width, height);
    if (background) {
      merged_board_pass(rt, context, *background, background_groups, camera, &interaction, scale_factor, false);
      // The background is marked valid with the key decided before the update, and its encoder is
      // carried on. Background pass, blit and moving pass then go out in one submission in that
      // order, so the blit samples the picture just drawn.
      cache.background_valid = true;
      cache.key = drag.key;
      encoder = std::move(background->encoder);
    }
  }
  if (!encoder) encoder = gpu->device->create_command_encoder("composite_frame_encoder");

  auto depth = create_export_depth_texture(*gpu->device, width, height);
  if (!depth) {
    report_failure("drag frame", depth.error().message);
    return 0;
  }
  record_blit(*encoder, cache, context, target, *depth);

  // Put together by hand because the encoder already holds the blit, and perhaps the background
  // pass. The depth texture is moved in only after record_blit has used it.
  TextureFrame frame;
  frame.encoder = std::move(encoder);
  frame.target = target;
  frame.depth = std::move(*depth);
  frame.width = width;
  frame.height = height;
  const std::uint32_t draws =
      merged_board_pass(rt, context, frame, moving_groups, camera, &interaction, scale_factor, true);
  // A renderer's draw may not swap the context, but the frame is only submitted to the context it was made on.
  if (!dynamic_cast<HeadlessRenderContext*>(rt.render_context.get())) {
    drop_texture_frame(std::move(frame));
    return draws;
  }
  if (auto finished = finish_texture_frame(gpu->queue.get(), std::move(frame)); !finished) {
    report_failure("drag frame", finished.error().message);
  }
  return draws;
}


// Collects the changes that world.changes.clear() is about to drop. Once the list would grow past
// its limit, or the structure changed, it gives up on single entities and only says that
// everything changed. The sum counts repeats: with a limit of 5, three kept entities that change
// again make 6 and tip it over.
void keep_cleared_changes(RenderRuntime::ClearedChanges& kept, const core::ChangeTracker& changes) {
  if (kept.everything) return;
  if (changes.structure_changed || kept.entities.size() + changes.changed.size() > kept.kept_entities) {
    kept.everything = true;
    kept.entities.clear();
    return;
  }
  for (const core::Entity entity : changes.changed) kept.entities.insert(entity);
}

}  // namespace

// Adds children of the set's members and followers of its leaders, in place, until a pass adds
// nothing. For A with child B and follower C of B, the first pass adds B and then C, and the
// second finds nothing new. Each pass reaches at least one level further, so chains of up to 16
// levels are fully covered; a cycle ends because an entity is inserted once. Each pass walks all
// parents and followers in the world.
void close_under_attachment(const core::WorldContext& world, core::EntitySet& entities) {
  if (entities.empty()) return;
  for (int pass = 0; pass < max_attachment_passes; ++pass) {
    bool added = false;
    for (auto [entity, parent] : world.query<const core::Parent>()) {
      if (entities.contains(parent.entity) && entities.insert(entity).second) added = true;
    }
    for (auto [entity, follower] : world.query<const core::Follower>()) {
      if (entities.contains(follower.leader) && entities.insert(entity).second) added = true;
    }
    if (!added) return;
  }
}

// Requires a render context in the runtime. With a context that is not headless, the update and
// the preparation still run, but no draws are recorded and draw_count stays 0.
FrameRenderOutput run_frame(RenderRuntime& rt, core::WorldContext& world, const Camera& camera,
                            core::InteractionState& interaction, float scale_factor,
                            const std::shared_ptr<gpu::TextureView>& target, std::uint32_t target_width,
                            std::uint32_t target_height) {
  const PhaseClock clock(rt.clock ? *rt.clock : utils::system_clock());
  const GpuState* gpu_at_start = rt.render_context->gpu();
  // Remembered from the start because it decides at the end whether the changes are cleared.
  // Without a GPU they stay in the tracker for a later frame that can draw them.
  const bool had_gpu = gpu_at_start != nullptr;

  // What moves this frame.
  const bool camera_moving = settle_camera(rt, camera);
  EntitySet moving = moving_set(rt, world, interaction, camera_moving);
  // Entities the renderers draw live join a moving set that already exists; on their own they do
  // not start the cached path.
  if (!moving.empty()) {
    for (const auto& renderer : rt.renderers) {
      for (const Entity entity : renderer->live_entities()) moving.insert(entity);
    }
  }
  // The select tool applies a move only once a frame has followed its start. The moving set may be empty
  // for a running drag (nothing to draw from the cache), and the move must go on all the same.
  if (!moving.empty() || interaction.dragging) interaction.set_tool_state(drag_texture_ready_state, true);

  // The drag cache's objects, made or remade for the target.
  if (!moving.empty() && gpu_at_start) {
    // Must precede the redraw decision: a new texture clears background_valid, which
    // background_needs_redraw reads.
    ensure_drag_cache_resources(rt.drag_cache, *gpu_at_start->device, gpu_at_start->config.format,
                                std::max(1u, target_width), std::max(1u, target_height));
  }

  // Whether the cached background still shows everything that does not move.
  bool rebuild = false;
  DragCacheKey key;
  rt.refresh_set.reset();
  if (!moving.empty()) {
    key = cache_key_of(moving, camera, target_width, target_height);
    rebuild = background_needs_redraw(rt, world, moving, key);
    // Set only while the background is reused, for the length of the update and render_frame, and
    // reset right after. On a rebuild it stays empty, since the rest of the board is drawn too.
    if (!rebuild) rt.refresh_set = moving;
  }

  update_phase(rt, world, interaction, clock);

  FrameRenderOutput output;
  render_frame(output, rt, world, camera, rt.render_context->gpu(), &interaction, scale_factor);
  rt.refresh_set.reset();
  const double composition_start = clock.now_ms();

  std::uint32_t draws = 0;
  auto* headless = dynamic_cast<HeadlessRenderContext*>(rt.render_context.get());
  if (moving.empty()) {
    // Plain frames clear the change tracker without touching the cache, so an older background
    // could miss what changed meanwhile. The next drag frame therefore draws a new one.
    rt.drag_cache.background_valid = false;
    if (headless) {
      draws = draw_plain_frame(rt, *headless, output, camera, interaction, scale_factor, target, target_width,
                               target_height);
    }
  } else if (headless) {
    draws = draw_drag_frame(rt, *headless, output, {moving, rebuild, key}, camera, interaction, scale_factor, target,
                            target_width, target_height);
  }

  output.stats.composition_ms = clock.now_ms() - composition_start;
  output.draw_count = draws;
  if (had_gpu) {
    // Both calls read the tracker and have to come before the clear.
    keep_cleared_changes(rt.cleared_changes, world.changes);
    core::note_cleared_changes(rt.z_order_layers, world.changes);
    world.changes.clear();
  }
  return output;
}

bool runtime_needs_redraw(const RenderRuntime& runtime) {
  // An animating renderer that names a delay does not ask for a frame at once;
  // runtime_redraw_delay_ms reports it instead.
  if (runtime.full_update_frames != 0 || !runtime.reprepare_requests.empty()) return true;
  return std::any_of(runtime.renderers.begin(), runtime.renderers.end(), [](const auto& renderer) {
    return renderer->keep_animating() && !renderer->redraw_delay_ms();
  });
}

std::optional<double> runtime_redraw_delay_ms(const RenderRuntime& runtime) {
  // The shortest delay among the animating renderers wins: with 500, none and 120 the result is
  // 120. Empty when no animating renderer names a delay.
  std::optional<double> least;
  for (const auto& renderer : runtime.renderers) {
    if (!renderer->keep_animating()) continue;
    const std::optional<double> delay = renderer->redraw_delay_ms();
    if (delay && (!least || *delay < *least)) least = delay;
  }
  return least;
}

FrameRenderOutput host_frame(RenderRuntime& runtime, core::WorldContext& world, const Camera& camera,
                             core::InteractionState& interaction, float scale_factor,
                             const std::shared_ptr<gpu::TextureView>& target, std::uint32_t target_width,
                             std::uint32_t target_height) {
  // Written first because update_phase compares this resource with the view of the previous frame.
  // The size is raised to at least 1 by 1, so an empty target still gives valid texture sizes.
  write_view_resource(world, camera);
  return run_frame(runtime, world, camera, interaction, scale_factor, target, std::max(1u, target_width),
                   std::max(1u, target_height));
}

}  // namespace quillmere::renderer
