/*
 * Drives the frame loop on a null GPU device and a hand-moved clock, then judges it by the
 * recorded device calls, by what a probe renderer logged and by a late system's run counter. A
 * fixture frame empties the device's record, goes through the host's entry and derives from pass
 * names whether the cached drag background was used or redrawn. World, interaction state and
 * runtime persist between the frames of one test, so the number of warm-up frames matters: during
 * a drag the first three draw plainly, the fourth fills the cache and the fifth reuses it. Further
 * tests cover attachment closure, the drag threshold and the view resource without the fixture.
 */
#include "quillmere/renderer/frame/frame_loop.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <unordered_set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/frame/select_drag.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/log_capture.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Owns the entities with a BoundingBox (all of them, or only those `accepts` lets through), gives each one
// item and records every call the frame loop makes.
// The behaviour of kinds whose drags change other elements' looks.
class RedrawsOnDrag final : public core::ElementBehavior {
 public:
  // A dragged entity with this behaviour keeps the frame loop off the cached background, because
  // elements outside the moving set may change their looks too.
  bool drag_redraws_board() const override { return true; }
};

// Behaviours that give the drag redraw to the elements of the named types.
core::ElementBehaviors kinds_redrawing_on_drag(std::vector<std::string> types) {
  core::ElementBehaviors behaviors;
  behaviors.push_back(
      [types = std::move(types)](const core::WorldContext& world, Entity entity) {
        // An entity without an EntityType matches no name, so its drag may still use the cache.
        const auto type = world.get<core::EntityType>(entity);
        return type && std::ranges::find(types, type->name) != types.end();
      },
      std::make_shared<const RedrawsOnDrag>());
  return behaviors;
}

// A scripted renderer: tests set its public fields to choose its answers before a frame, and read
// its logs afterwards. Calls, prepared and drawn grow from frame to frame until a test clears
// them, while updated_with holds just the latest update.
class ProbeRenderer final : public ElementRenderer {
 public:
  // Stores a view and not a copy, so the name must outlive the renderer; the tests pass string
  // literals.
  explicit ProbeRenderer(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  std::span<const core::TypeId> watched_components() const override {
    // Static, because the returned span points into this array after the call. EntityType is left
    // out, and the update gate test uses it as its unwatched component.
    static const core::TypeId types[] = {core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>()};
    return types;
  }
  bool owns(const core::WorldContext& world, Entity entity) const override {
    // An empty accepts means no filter, so a fresh probe owns each entity that has a BoundingBox,
    // and two unfiltered probes own the same entities.
    return static_cast<bool>(world.get<core::BoundingBox>(entity)) && (accepts.empty() || accepts.contains(entity));
  }
  // The flag alone is not enough: an entity this probe does not own is never reported as live.
  bool is_live(const core::WorldContext& world, Entity entity) const override { return live && owns(world, entity); }
  void init_world(core::WorldContext&) override { calls.push_back("init_world"); }
  void update_world(core::WorldContext&, std::span<const Entity> owned) override {
    calls.push_back("update_world");
    // Copied in the order given, since one test compares the order as well as the members.
    updated_with = std::vector<Entity>(owned.begin(), owned.end());
    // Moving the manual clock makes the update seem slow: a cost of 5 ms is logged as exactly
    // 5.00ms, with no real waiting.
    if (clock && update_cost.count() > 0) clock->advance(update_cost);
  }
  bool updates_on_view_change() const override { return follows_view; }
  bool updates_on_hover_change() const override { return follows_hover; }
  bool keep_animating() const override { return animating; }
  std::optional<double> redraw_delay_ms() const override { return pace_ms; }
  void configure(const nlohmann::json&) override {}
  // Tied to the name, so new settings force full frames for a probe called "sticker", while
  // "shape" and "text" just get their own update.
  bool configure_needs_full_update() const override { return name_ == "sticker"; }
  // Also tied to the name: a hovered element moves to the live pass only if a probe called "svg"
  // owns it.
  bool live_on_hover() const override { return name_ == "svg"; }
  void prepare(core::WorldContext& world, std::span<const Entity> entities, FrameContext&,
               std::vector<DrawItem>& out) override {
    // One entry per call, so the size of prepared tells how often the loop prepared, and an empty
    // list that it reused everything.
    prepared.emplace_back(entities.begin(), entities.end());
    for (const Entity entity : entities) {
      DrawItem item;
      item.entity = entity;
      item.renderer = name_;
      // An entity without world bounds keeps the item's default bounds and is still put out.
      if (const auto r = entity_world_bounds(world, entity)) item.bounds = {r->min_x, r->min_y, r->max_x, r->max_y};
      out.push_back(item);
    }
  }
  void draw(RenderContext&, const DrawGroup& group, DrawContext& context) override {
    for (const DrawItem& item : group.items) drawn.push_back(item.entity);
    // Counts draw calls and not items: a group of several elements adds 1.
    ++*context.draw_counter;
  }

  std::vector<std::string> calls;
  std::vector<Entity> updated_with;
  std::vector<std::vector<Entity>> prepared;
  std::vector<Entity> drawn;
  std::unordered_set<Entity> accepts;
  utils::ManualClock* clock = nullptr;
  // Zero leaves the clock alone, so a probe takes no measurable time unless a test asks for it.
  std::chrono::nanoseconds update_cost{0};
  bool follows_view = false;
  bool follows_hover = false;
  bool animating = false;
  // Reported whether or not animating is set; it is up to the frame loop to ignore a pace without
  // an animation.
  std::optional<double> pace_ms;
  bool live = false;

  int updates() const { return static_cast<int>(std::count(calls.begin(), calls.end(), "update_world")); }

 private:
  std::string_view name_;
};

// Counts its runs and keeps the interaction state of the last one.
class CountingSystem final : public core::WorldSystem {
 public:
  // The runtime owns the system, so the results go out through references to the caller's
  // variables, which must stay alive for as long as the system may run.
  CountingSystem(int& runs, core::InteractionState*& seen) : runs_(runs), seen_(seen) {}
  void run(core::WorldContext&, core::InteractionState* interaction) override {
    ++runs_;
    seen_ = interaction;
  }

 private:
  int& runs_;
  core::InteractionState*& seen_;
};

// The common setup: one "shape" probe, one counting late system and an 800 × 600 target. Tests add
// renderers, elements and interaction state, then call frame() as often as their scenario needs.
struct FrameLoop : ::testing::Test {
  void SetUp() override {
    device = std::make_shared<gpu::null::NullDevice>();
    shapes = add_renderer("shape");
    runtime.late_systems.push_back(std::make_unique<CountingSystem>(late_runs, late_state));
    // The runtime measures with the same clock the probes advance, so durations in logs and
    // statistics are exact.
    runtime.clock = &clock;
    runtime.attach_gpu(headless_gpu_state(device));
    auto texture = device->create_texture({"board_target", {800, 600, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm_srgb,
                                           gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    target = *(*texture)->create_view();
  }

  ProbeRenderer* add_renderer(std::string_view name) {
    auto renderer = std::make_unique<ProbeRenderer>(name);
    // Taken before the move below hands the renderer to the runtime; the pointer is good for as
    // long as the runtime keeps the renderer.
    ProbeRenderer* raw = renderer.get();
    raw->clock = &clock;
    runtime.register_renderer(std::move(renderer));
    return raw;
  }

  Entity element(float x, float y) {
    // The spawn and both inserts are recorded as world changes, so the next frame has an update to
    // do. The box reaches from (x, y) to (x + 10, y + 10) in the world.
    const Entity e = world.spawn();
    (void)world.insert_component(e, core::BoundingBox{{0, 0}, {10, 10}});
    (void)world.insert_component(e, core::Transform{{x, y}, {1, 1}, 0, 0});
    return e;
  }

  // One frame through the host's entry; remembers whether the cached background was used and redrawn.
  FrameRenderOutput frame() {
    // The counts below must describe this frame alone, so the calls of earlier frames and of the
    // setup go first.
    device->clear();
    auto out = host_frame(runtime, world, camera, interaction, 1.0f, target, 800, 600);
    used_cache = device->count_calls("begin_render_pass drag_cache_blit_pass") == 1;
    // A clear pass of this size means a redrawn background only together with the blit, hence the
    // second condition.
    redrew_background = device->count_calls("begin_render_pass texture_clear_pass 800x600") == 1 && used_cache;
    return out;
  }

  void start_drag(std::vector<Entity> selected) {
    interaction.selection = std::move(selected);
    for (const Entity e : interaction.selection) {
      // The override lives in the interaction state and not in the world, so starting a drag
      // leaves the world's change tracker clean.
      interaction.set_transform_override(e, core::Transform{{1, 1}, {1, 1}, 0, 0});
    }
    interaction.dragging = true;
  }

  std::shared_ptr<gpu::null::NullDevice> device;
  // Stands still unless a test or a probe advances it.
  utils::ManualClock clock;
  RenderRuntime runtime;
  core::WorldContext world;
  core::InteractionState interaction;
  // Centred on the origin at zoom 1, so x from -400 to 400 and y from -300 to 300 are in view,
  // which holds all elements the tests place.
  Camera camera{800, 600, 0, 0, 1};
  std::shared_ptr<gpu::TextureView> target;
  ProbeRenderer* shapes = nullptr;
  int late_runs = 0;
  core::InteractionState* late_state = nullptr;
  bool used_cache = false;
  bool redrew_background = false;
};

TEST_F(FrameLoop, FirstThreeFramesNeverUseTheDragCache) {
  const Entity dragged = element(0, 0);
  element(100, 0);
  start_drag({dragged});
  for (int n = 1; n <= 3; ++n) {
    frame();
    EXPECT_FALSE(used_cache) << "frame " << n;
    // The move goes on without the cache: every frame after the drag start lets it apply.
    ASSERT_NE(nullptr, interaction.tool_state<bool>(drag_texture_ready_state)) << "frame " << n;
    // Removed so that the check on the next frame proves that frame set it again, and not an
    // earlier one.
    interaction.remove_tool_state(drag_texture_ready_state);
  }
  EXPECT_EQ("init_world", shapes->calls.front());
  EXPECT_EQ(1, std::count(shapes->calls.begin(), shapes->calls.end(), "init_world"));

  // The fourth frame is the first to use the cache. It has no background yet, so it draws one and
  // copies it in the same frame.
  frame();
  EXPECT_TRUE(used_cache);
  EXPECT_TRUE(redrew_background);
  ASSERT_NE(nullptr, interaction.tool_state<bool>(drag_texture_ready_state));
  EXPECT_TRUE(*interaction.tool_state<bool>(drag_texture_ready_state));
  // The background leaves the dragged element out; the moving pass draws it over the copy.
  EXPECT_EQ(1u, device->count_calls("create_render_pipeline drag_cache_blit_pipeline"));
}

TEST_F(FrameLoop, RunningDragWithNothingMovingStillLetsTheMoveApply) {
  element(0, 0);
  // A drag under way whose moving set is empty: nothing selected, no overrides.
  interaction.dragging = true;
  // One frame is enough: the ready state must not wait for the cache, or a drag without a moving
  // set would never be let through.
  frame();
  ASSERT_NE(nullptr, interaction.tool_state<bool>(drag_texture_ready_state));
  EXPECT_TRUE(*interaction.tool_state<bool>(drag_texture_ready_state));
  EXPECT_FALSE(used_cache);
}

TEST_F(FrameLoop, CameraMoveKeepsTheCacheAwayForThatFrameAndTwoMore) {
  const Entity dragged = element(0, 0);
  start_drag({dragged});
  // Three plain frames and one that fills the cache, so the camera moves while a valid background
  // exists.
  for (int n = 0; n < 4; ++n) frame();
  ASSERT_TRUE(used_cache);
  camera.x = 40;
  // The frame that sees the new camera and the two after it draw plainly; the fourth may use the
  // cache again.
  const bool expected[] = {false, false, false, true};
  for (const bool cached : expected) {
    frame();
    EXPECT_EQ(cached, used_cache);
  }
  EXPECT_TRUE(redrew_background);  // the camera is part of what the background shows
}

TEST_F(FrameLoop, ReusedBackgroundPreparesOnlyTheMovingEntities) {
  const Entity dragged = element(0, 0);
  // Neither selected nor overridden: it belongs to the moving set just through the Parent inserted
  // next.
  const Entity child = element(5, 5);
  (void)world.insert_component(child, core::Parent{dragged});
  const Entity still = element(200, 0);
  start_drag({dragged});
  // The fourth frame draws the background, so the frame under test is the first that can reuse it.
  for (int n = 0; n < 4; ++n) frame();
  ASSERT_TRUE(redrew_background);
  shapes->prepared.clear();
  shapes->drawn.clear();

  frame();
  EXPECT_TRUE(used_cache);
  EXPECT_FALSE(redrew_background);
  // A single call for the moving set; a second one would mean the still element was prepared too.
  ASSERT_EQ(1u, shapes->prepared.size());
  EXPECT_THAT(shapes->prepared[0], UnorderedElementsAreArray({dragged, child}));
  // Only the moving pass draws: the still element comes from the copy.
  EXPECT_THAT(shapes->drawn, UnorderedElementsAreArray({dragged, child}));
  // The copy and the moving pass go to the GPU in one submission.
  EXPECT_EQ(1u, device->count_calls("submit"));
  (void)still;
}

TEST_F(FrameLoop, RemoteDespawnOutsideTheDragRedrawsTheBackgroundOnce) {
  const Entity dragged = element(0, 0);
  const Entity other = element(200, 0);
  start_drag({dragged});
  // One frame more than the cache needs, so the last already reuses the background and a later
  // redraw can only come from the despawn.
  for (int n = 0; n < 5; ++n) frame();
  ASSERT_FALSE(redrew_background);
  // The despawned element is part of the cached picture, so a reused background would go on
  // showing it.
  ASSERT_TRUE(world.despawn(other));
  frame();
  EXPECT_TRUE(used_cache);
  EXPECT_TRUE(redrew_background);
  // The new background is valid again, so the despawn costs one redraw and not one per frame.
  frame();
  EXPECT_FALSE(redrew_background);
}

TEST_F(FrameLoop, ChangesOfTheMovingEntitiesKeepTheBackground) {
  const Entity dragged = element(0, 0);
  element(200, 0);
  start_drag({dragged});
  for (int n = 0; n < 5; ++n) frame();
  (void)world.insert_component(dragged, core::Transform{{3, 3}, {1, 1}, 0, 0});
  // The dragged element is not in the background, so its new transform cannot make that picture
  // stale.
  frame();
  EXPECT_TRUE(used_cache);
  EXPECT_FALSE(redrew_background);
}

TEST_F(FrameLoop, DraggedKindsThatChangeOthersNeverUseTheCache) {
  struct Case {
    const char* type;
    bool cached;
  };
  // A kind known only here ("toy-pinwheel") redraws the board as the built-in kinds do, by its behaviour.
  for (const Case c :
       {Case{"sticker", false}, Case{"mindmap-node", false}, Case{"toy-pinwheel", false}, Case{"shape", true}}) {
    SCOPED_TRACE(c.type);
    // A new runtime and board for each case: warm-up and cache belong to the runtime, so a shared
    // one would let one case decide the next.
    RenderRuntime fresh;
    fresh.register_renderer(std::make_unique<ProbeRenderer>("shape"));
    fresh.attach_gpu(headless_gpu_state(device));
    core::WorldContext board;
    board.insert_resource(kinds_redrawing_on_drag({"sticker", "mindmap-node", "toy-pinwheel"}));
    const Entity dragged = board.spawn();
    (void)board.insert_component(dragged, core::BoundingBox{{0, 0}, {10, 10}});
    (void)board.insert_component(dragged, core::EntityType{c.type});
    core::InteractionState state;
    state.selection = {dragged};
    state.set_transform_override(dragged, core::Transform{});
    state.dragging = true;
    for (int n = 0; n < 4; ++n) {
      // Cleared before each frame, so the count after the loop is that of the fourth frame, the
      // first that could use the cache.
      device->clear();
      host_frame(fresh, board, camera, state, 1.0f, target, 800, 600);
    }
    EXPECT_EQ(c.cached ? 1u : 0u, device->count_calls("begin_render_pass drag_cache_blit_pass"));
  }
}

TEST_F(FrameLoop, EditingInPlaceDrawsPlainFrames) {
  const Entity dragged = element(0, 0);
  start_drag({dragged});
  // The drag is otherwise ready for the cache, so only the editing entity can keep it away through
  // all five frames.
  interaction.push_editing_entity(dragged);
  for (int n = 0; n < 5; ++n) frame();
  EXPECT_FALSE(used_cache);
  EXPECT_EQ(1u, device->count_calls("begin_render_pass merged_board_pass"));
}

TEST_F(FrameLoop, OverridesWithoutDragMoveTheOverriddenEntities) {
  const Entity resized = element(0, 0);
  element(100, 0);
  // No selection and no dragging flag: the override by itself puts the element into the moving
  // set, as when it is resized.
  interaction.set_transform_override(resized, core::Transform{{2, 2}, {2, 2}, 0, 0});
  for (int n = 0; n < 5; ++n) frame();
  EXPECT_TRUE(used_cache);
  shapes->prepared.clear();
  frame();
  ASSERT_EQ(1u, shapes->prepared.size());
  EXPECT_THAT(shapes->prepared[0], ElementsAre(resized));
}

TEST_F(FrameLoop, HoveredSvgElementIsDrawnLiveWithNothingSelected) {
  ProbeRenderer* svg = add_renderer("svg");
  const Entity icon = element(0, 0);
  const Entity shape = element(100, 0);
  // Split so that each element has one owner; unfiltered, both probes would own both and the svg
  // probe would make the second hover live too.
  svg->accepts = {icon};
  shapes->accepts = {shape};
  world.insert_resource(HoverState{icon, {}, 1.0f});
  for (int n = 0; n < 5; ++n) frame();
  EXPECT_TRUE(used_cache);
  svg->prepared.clear();
  shapes->prepared.clear();
  frame();
  ASSERT_EQ(1u, svg->prepared.size());
  EXPECT_THAT(svg->prepared[0], ElementsAre(icon));
  // The shape is in the reused background, so its renderer has nothing to prepare.
  EXPECT_THAT(shapes->prepared, IsEmpty());

  // A hovered element that no svg renderer owns, or a hover of generation 0, moves nothing.
  world.insert_resource(HoverState{shape, {}, 1.0f});
  frame();
  EXPECT_FALSE(used_cache);
  // The index is that of the icon but the generation is not, so this hover must not be taken for
  // the icon.
  world.insert_resource(HoverState{Entity{icon.index, 0}, {}, 1.0f});
  frame();
  EXPECT_FALSE(used_cache);
}

TEST_F(FrameLoop, ElementHeldByAnotherUserIsLiveOnlyWhenARendererSaysSo) {
  const Entity held = element(0, 0);
  element(100, 0);
  RemoteLocks locks;
  // A lock alone does not make an element live. With the probe's flag off, five frames pass
  // without the cache although the warm-up is long over.
  locks.holders[held] = "user-7";
  world.insert_resource(std::move(locks));
  for (int n = 0; n < 5; ++n) frame();
  EXPECT_FALSE(used_cache);
  // The flag takes effect on the very next frame, as the warm-up frames have already passed.
  shapes->live = true;
  frame();
  EXPECT_TRUE(used_cache);
}

TEST(CloseUnderAttachment, TakesChildrenFollowersAndTheirAttachments) {
  core::WorldContext world;
  const Entity frame_element = world.spawn();
  std::vector<Entity> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(world.spawn());
    (void)world.insert_component(children.back(), core::Parent{frame_element});
  }
  // Reached in two steps, from the frame element to its child and from there to the label, so a
  // single look at direct children would miss it.
  const Entity label = world.spawn();  // follows a child
  (void)world.insert_component(label, core::Follower{children[1]});
  const Entity unrelated = world.spawn();
  (void)world.insert_component(unrelated, core::Parent{world.spawn()});

  core::EntitySet moving{frame_element};
  close_under_attachment(world, moving);
  // The starting element stays in the set: 1 + 3 children + 1 label = 5.
  EXPECT_EQ(5u, moving.size());
  for (const Entity child : children) EXPECT_TRUE(moving.contains(child));
  EXPECT_TRUE(moving.contains(label));
  EXPECT_FALSE(moving.contains(unrelated));
}

TEST(CloseUnderAttachment, StopsAfterSixteenPasses) {
  // The deepest entity gets its Parent first, so every pass reaches exactly one level further.
  core::WorldContext world;
  std::vector<Entity> chain;
  for (int i = 0; i < 30; ++i) chain.push_back(world.spawn());
  for (int i = 29; i > 0; --i) (void)world.insert_component(chain[i], core::Parent{chain[i - 1]});
  core::EntitySet moving{chain[0]};
  close_under_attachment(world, moving);
  // The start plus one level for each pass, 1 + 16 = 17, so the 13 deepest of the 30 stay out. The
  // limit also ends the walk on a chain that never closes.
  EXPECT_EQ(17u, moving.size());
}

TEST_F(FrameLoop, CleanFrameRunsNoUpdate) {
  element(0, 0);
  frame();
  frame();  // the first frame's spawns are gone now
  const int before = shapes->updates();
  const int late_before = late_runs;
  kavelo::testing::LogCapture log("debug");
  // Time passing is no reason for an update by itself, so neither the renderer nor the late system
  // may run.
  clock.advance(std::chrono::milliseconds(10));
  frame();
  EXPECT_EQ(before, shapes->updates());
  EXPECT_EQ(late_before, late_runs);
  EXPECT_THAT(log.messages(), IsEmpty());
}

TEST_F(FrameLoop, LateSystemsGetTheFramesInteractionState) {
  element(0, 0);
  frame();
  // Compares addresses: the late system gets the host's own state and not a copy, so what it
  // writes there is kept.
  EXPECT_EQ(&interaction, late_state);
}

TEST_F(FrameLoop, ADragFrameWithACleanWorldRunsTheLateSystemsButNoRenderer) {
  element(0, 0);
  frame();
  // The second frame uses up what the spawn left behind; from here only the drag can start the
  // update phase.
  frame();
  const int before = shapes->updates();
  const int late_before = late_runs;
  // A drag moves only overrides: the world itself records nothing.
  interaction.dragging = true;
  frame();
  EXPECT_EQ(before, shapes->updates());
  EXPECT_EQ(1, late_runs - late_before);
  EXPECT_EQ(&interaction, late_state);
  interaction.dragging = false;
  frame();
  // Still 1 in total, so the frame after the drag ended added no run.
  EXPECT_EQ(1, late_runs - late_before);
}

TEST_F(FrameLoop, UpdateGateLetsThroughOnlyTheRenderersConcerned) {
  ProbeRenderer* text = add_renderer("text");
  const Entity e = element(0, 0);
  frame();
  frame();
  // The three numbers are the updates and late runs expected from the one frame that follows act.
  // Late systems may run while no renderer updates, as for an unwatched component.
  struct Case {
    const char* name;
    std::function<void()> act;
    int shape_updates;
    int text_updates;
    int late;
  };
  // The cases run in order and build on each other: animating stays on until the next case turns
  // it off, the camera goes from x 0 to 50 to 90, and the last cases need the HoverState that an
  // earlier one inserted. Moving or removing a case can change the results of those after it.
  const Case cases[] = {
      {"watched component changed", [&] { (void)world.insert_component(e, core::Transform{{1, 0}, {1, 1}, 0, 0}); }, 1, 1, 1},
      {"unwatched component changed", [&] { (void)world.insert_component(e, core::EntityType{"shape"}); }, 0, 0, 1},
      {"settings of one renderer", [&] { runtime.configure_renderer("text", nlohmann::json::object()); }, 0, 1, 1},
      {"an animating renderer", [&] { text->animating = true; }, 0, 1, 1},
      {"view change seen by a follower of the view", [&] { text->animating = false; text->follows_view = true; camera.x = 50; }, 0, 1, 1},
      {"view change nobody follows", [&] { text->follows_view = false; camera.x = 90; }, 0, 0, 0},
      {"hovered entity changed, seen by a follower of the hover",
       [&] {
         // From here on text follows the hover, so it must stay quiet when just the pointer moves
         // and update when the hovered entity changes.
         text->follows_hover = true;
         world.insert_resource(HoverState{e, {0, 0}, 1});
       },
       0, 1, 1},
      {"pointer moved over the same entity", [&] { world.resource_mut<HoverState>()->pointer = {3, 3}; }, 0, 0, 1},
      {"hovered entity changed, nobody follows the hover",
       [&] {
         // With no follower left, losing the hovered entity is just a changed resource: the late
         // systems run and no renderer does.
         text->follows_hover = false;
         world.resource_mut<HoverState>()->hovered = std::nullopt;
       },
       0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counters are compared by difference, because they go on counting through all cases.
    const int shape_before = shapes->updates();
    const int text_before = text->updates();
    const int late_before = late_runs;
    c.act();
    frame();
    EXPECT_EQ(c.shape_updates, shapes->updates() - shape_before);
    EXPECT_EQ(c.text_updates, text->updates() - text_before);
    EXPECT_EQ(c.late, late_runs - late_before);
    runtime.changed_renderers.clear();  // render_frame consumed the name already when it re-prepared
  }
}

TEST_F(FrameLoop, DespawnUpdatesEveryRenderer) {
  ProbeRenderer* text = add_renderer("text");
  const Entity owned = element(0, 0);
  // Has no BoundingBox, so no probe owned it; its despawn still has to reach both renderers.
  const Entity gone = world.spawn();
  frame();
  frame();
  ASSERT_TRUE(world.despawn(gone));
  frame();
  // Nothing it watches changed, but a despawn concerns every renderer: one update on the spawning frame,
  // one now, with the entities it owns.
  EXPECT_EQ(2, text->updates());
  EXPECT_THAT(text->updated_with, ElementsAre(owned));
}

// A world update gets the renderer's owned entities as the last frame left them, in entity order, after
// every kind of change to that set and on frames that leave it alone.
TEST_F(FrameLoop, WorldUpdateSeesTheOwnedEntitiesInOrderAfterEachChange) {
  // Holds five elements at first; the spawn step adds the sixth, index 5, which the later steps
  // name.
  std::vector<Entity> elements;
  for (int i = 0; i < 5; ++i) elements.push_back(element(float(i) * 20, 0));
  frame();
  const auto move = [&](Entity e) { (void)world.insert_component(e, core::Transform{{3, 3}, {1, 1}, 0, 0}); };
  // Each act makes at least one change that the renderer watches, so each frame brings exactly one
  // update to compare.
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"first change", [&] { move(elements[0]); }},
      {"a move keeps the set", [&] { move(elements[1]); }},
      {"a spawn", [&] { elements.push_back(element(200, 0)); }},
      {"the frame after the spawn", [&] { move(elements[2]); }},
      {"a despawn", [&] { ASSERT_TRUE(world.despawn(elements[3])); }},
      {"the frame after the despawn", [&] { move(elements[0]); }},
      {"more changes in one frame than are edited in place", [&] {
         // These 80 are not kept in elements, as only their number matters. With the despawn they
         // are too many for the path that edits the owned set entry by entry.
         for (int i = 0; i < 80; ++i) (void)element(float(i), 40);
         ASSERT_TRUE(world.despawn(elements[2]));
       }},
      {"the frame after those", [&] { move(elements[0]); }},
      {"an element the renderer gives up", [&] {
         // Narrowing accepts records no change in the world, so elements[4] is moved as well to
         // have the loop look at its ownership again.
         shapes->accepts = {elements[0], elements[1], elements[5]};
         move(elements[4]);
       }},
      {"the frame after giving it up", [&] { move(elements[1]); }},
      {"a full rebuild", [&] {
         // Makes the loop gather owners from scratch, which also drops the 80 extra elements that
         // accepts no longer lets through.
         world.changes.structure_changed = true;
         move(elements[0]);
       }},
      {"the frame after the rebuild", [&] { move(elements[5]); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    std::vector<Entity> expected;
    // Read before the frame runs: an update works on the set the previous frame left, so a new
    // element shows up in the update one frame after its spawn. With no entry the expected list
    // stays empty.
    if (const auto owned = runtime.owned_by_renderer.find("shape"); owned != runtime.owned_by_renderer.end()) {
      expected.assign(owned->second.begin(), owned->second.end());
    }
    // The runtime's set is put into entity order here, which is the order the update must deliver.
    std::sort(expected.begin(), expected.end(),
              [](Entity a, Entity b) { return entity_order_key(a) < entity_order_key(b); });
    const int before = shapes->updates();
    frame();
    ASSERT_EQ(before + 1, shapes->updates());
    EXPECT_EQ(expected, shapes->updated_with);
  }
  // After the rebuild only the accepted elements remain, in order.
  EXPECT_THAT(shapes->updated_with, ElementsAre(elements[0], elements[1], elements[5]));
}

TEST_F(FrameLoop, StickerSettingsForceTwoFullFrames) {
  ProbeRenderer* sticker = add_renderer("sticker");
  element(0, 0);
  frame();
  frame();
  runtime.configure_renderer("sticker", nlohmann::json::object());
  const int sticker_before = sticker->updates();
  // Settings of this kind ask for two full frames, and each must run the update phase and prepare
  // everything again, although the world did not change.
  for (int n = 0; n < 2; ++n) {
    const int late_before = late_runs;
    const int shape_before = shapes->updates();
    shapes->prepared.clear();
    frame();
    EXPECT_EQ(1, late_runs - late_before) << "frame " << n;  // the update phase ran
    EXPECT_EQ(shape_before, shapes->updates()) << "frame " << n;  // nothing of its own changed
    EXPECT_EQ(1u, shapes->prepared.size()) << "frame " << n;  // but everything is rebuilt
  }
  EXPECT_EQ(1, sticker->updates() - sticker_before);  // for its changed settings
  // Both frames are used up, so the third below must be an ordinary clean frame that prepares
  // nothing.
  EXPECT_EQ(0u, runtime.full_update_frames);
  const int late_before = late_runs;
  shapes->prepared.clear();
  frame();
  EXPECT_EQ(late_before, late_runs);
  EXPECT_TRUE(shapes->prepared.empty());
}

TEST_F(FrameLoop, SlowUpdateIsLoggedWithItsRendererAndEntityCount) {
  ProbeRenderer* text = add_renderer("text");
  for (int i = 0; i < 12; ++i) element(float(i) * 20, 0);
  frame();
  frame();
  // Set after the warm-up, so that the frame caused by the new settings is the only slow one.
  text->update_cost = std::chrono::milliseconds(5);
  kavelo::testing::LogCapture log("debug");
  runtime.configure_renderer("text", nlohmann::json::object());
  frame();
  // One line names the slow renderer and the 12 elements it owns, the other gives the whole phase.
  // The phase counts both registered renderers, though only text had a reason to update; the clock
  // stood still for shape, so both times are 5.00ms.
  EXPECT_THAT(log.lines(),
              ElementsAre("debug quillmere_renderer::runtime: perf plugin.update_world took 5.00ms plugin=text entities=12",
                          "debug quillmere_renderer::runtime: perf update_plugins_world took 5.00ms plugins=2"));
}

TEST_F(FrameLoop, SlowPhasesStayQuietWithoutDebugLogging) {
  ProbeRenderer* text = add_renderer("text");
  element(0, 0);
  frame();
  text->update_cost = std::chrono::milliseconds(5);
  // The update is as slow as in the test above; only the log level differs.
  kavelo::testing::LogCapture log("info");
  runtime.configure_renderer("text", nlohmann::json::object());
  frame();
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(FrameLoop, TrackerIsEmptiedOnlyWhenTheContextHadGpuState) {
  // Never gets attach_gpu, so its frame draws nothing and must leave the recorded spawn for a
  // later one.
  RenderRuntime headless_without_gpu;
  headless_without_gpu.register_renderer(std::make_unique<ProbeRenderer>("shape"));
  element(0, 0);
  auto out = host_frame(headless_without_gpu, world, camera, interaction, 1.0f, target, 800, 600);
  EXPECT_FALSE(world.changes.is_clean());
  EXPECT_EQ(0u, out.draw_count);
  EXPECT_TRUE(out.group_list().empty());

  // The same world on a runtime with a GPU: the change kept so far is handled now, the element is
  // drawn in one call, and only then is the tracker emptied.
  out = frame();
  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_EQ(1u, out.draw_count);
}

TEST_F(FrameLoop, CompositionTimeCoversTheDrawing) {
  class SlowDraw final : public ElementRenderer {
   public:
    explicit SlowDraw(utils::ManualClock& clock) : clock_(clock) {}
    std::string_view name() const override { return "slow"; }
    std::span<const core::TypeId> watched_components() const override { return {}; }
    // Moves the clock during drawing: 2500 microseconds must come out as 2.5 ms. Nothing else
    // advances it, so the exact comparison holds.
    void draw_preview(RenderContext&, DrawContext&) override { clock_.advance(std::chrono::microseconds(2500)); }

   private:
    utils::ManualClock& clock_;
  };
  runtime.register_renderer(std::make_unique<SlowDraw>(clock));
  const auto out = frame();
  EXPECT_DOUBLE_EQ(2.5, out.stats.composition_ms);
}

TEST_F(FrameLoop, DragCacheTexturesFollowTheTargetSize) {
  const Entity dragged = element(0, 0);
  start_drag({dragged});
  for (int n = 0; n < 4; ++n) frame();
  ASSERT_TRUE(runtime.drag_cache.color);
  EXPECT_EQ(800u, runtime.drag_cache.color->width);
  // Kept to show below that this texture is still the same object after the size changed.
  const auto moving_texture = runtime.drag_cache.moving_color->texture;

  auto texture = device->create_texture({"smaller_target", {400, 300, 1}, 1, 1, gpu::TextureDimension::d2,
                                         gpu::TextureFormat::rgba8unorm_srgb, gpu::TextureUsage::render_attachment});
  target = *(*texture)->create_view();
  device->clear();
  // Calls the host's entry directly, because frame() is fixed to 800 × 600.
  host_frame(runtime, world, camera, interaction, 1.0f, target, 400, 300);
  EXPECT_EQ(400u, runtime.drag_cache.color->width);
  EXPECT_EQ(1u, device->count_calls("create_texture drag_cache_color 400x300x1"));
  // The blit pipeline does not depend on the size, so a resize makes new textures and no new
  // pipeline.
  EXPECT_EQ(0u, device->count_calls("create_render_pipeline"));
  EXPECT_EQ(moving_texture, runtime.drag_cache.moving_color->texture);  // never drawn into, never resized
  EXPECT_EQ(1u, device->count_calls("begin_render_pass texture_clear_pass 400x300"));  // a fresh background

  // Once the drag ends the objects stay, but the next drag starts from a fresh background.
  end_select_drag(interaction);
  frame();
  EXPECT_FALSE(used_cache);
  // Only the picture is given up; the pipeline checked next is kept, so the next drag need not
  // build it again.
  EXPECT_FALSE(runtime.drag_cache.background_valid);
  EXPECT_TRUE(runtime.drag_cache.pipeline);
}

TEST_F(FrameLoop, HostKeepsFramesComingWhileSomethingIsPending) {
  element(0, 0);
  frame();
  EXPECT_FALSE(runtime_needs_redraw(runtime));
  runtime.configure_renderer("shape", nlohmann::json::object());  // settings alone draw one frame, no more
  EXPECT_FALSE(runtime_needs_redraw(runtime));
  // One full frame left to draw counts as pending work until the next frame uses it up.
  runtime.full_update_frames = 1;
  EXPECT_TRUE(runtime_needs_redraw(runtime));
  frame();
  EXPECT_FALSE(runtime_needs_redraw(runtime));
  // A request to prepare an entity again keeps the host drawing, and one frame empties the list.
  runtime.reprepare_requests.push_back(Entity{0, 1});
  EXPECT_TRUE(runtime_needs_redraw(runtime));
  frame();
  EXPECT_FALSE(runtime_needs_redraw(runtime));
  shapes->animating = true;
  EXPECT_TRUE(runtime_needs_redraw(runtime));
  // No delay is given, since the renderer set no pace and wants each frame.
  EXPECT_EQ(runtime_redraw_delay_ms(runtime), std::nullopt) << "animating on every frame";
}

// A renderer that animates at a pace of its own (a GIF's frame delays) does not keep frames coming: the
// host draws it when its delay is up, and the least delay of such renderers is the one to wait for.
TEST_F(FrameLoop, APacedAnimationGivesItsDelayInsteadOfEveryFrame) {
  element(0, 0);
  frame();
  shapes->animating = true;
  shapes->pace_ms = 100.0;
  // The pace takes this renderer out of the every-frame answer; the host learns of it through the
  // delay alone.
  EXPECT_FALSE(runtime_needs_redraw(runtime));
  EXPECT_EQ(runtime_redraw_delay_ms(runtime), 100.0);
  shapes->animating = false;
  EXPECT_EQ(runtime_redraw_delay_ms(runtime), std::nullopt) << "a delay without an animation is no pace";
}

TEST_F(FrameLoop, NewTargetFormatRemakesTheBlitAndBothTextures) {
  const Entity dragged = element(0, 0);
  start_drag({dragged});
  for (int n = 0; n < 5; ++n) frame();
  ASSERT_FALSE(redrew_background);
  // Changes the format in the middle of a drag whose background is valid, so whatever is made anew
  // comes from the format.
  runtime.render_context->gpu_mut()->config.format = gpu::TextureFormat::bgra8unorm;
  frame();
  EXPECT_EQ(1u, device->count_calls("create_render_pipeline drag_cache_blit_pipeline"));
  EXPECT_EQ(1u, device->count_calls("create_texture drag_cache_color 800x600x1 bgra8unorm"));
  // Unlike a new size, a new format remakes the moving texture as well.
  EXPECT_EQ(1u, device->count_calls("create_texture drag_cache_moving_color 800x600x1 bgra8unorm"));
  EXPECT_TRUE(redrew_background);
  EXPECT_EQ(gpu::TextureFormat::bgra8unorm, runtime.drag_cache.format);
}

TEST(SelectDrag, BecomesADragAtSixUnitsAndStaysOne) {
  struct Case {
    core::Vec2 pointer;
    bool dragging;
  };
  // The limit is inclusive and measured as a straight distance from the press point: (3.6, 4.8) is
  // 6 units long and starts a drag, (4, 4) is about 5.66 and does not, though 4 + 4 is more than
  // 6.
  const Case cases[] = {{{5.99f, 0}, false}, {{0, -6}, true}, {{3.6f, 4.8f}, true}, {{4, 4}, false}};
  for (const Case& c : cases) {
    core::InteractionState state;
    EXPECT_EQ(c.dragging, note_select_drag_motion(state, {10, 10}, {10 + c.pointer.x, 10 + c.pointer.y}))
        << c.pointer.x << ", " << c.pointer.y;
  }
  core::InteractionState state;
  // Ten units make it a drag, and the state remembers that, so the return to distance 0 below
  // cannot undo it.
  note_select_drag_motion(state, {0, 0}, {10, 0});
  EXPECT_TRUE(note_select_drag_motion(state, {0, 0}, {0, 0}));  // back at the press point
}

TEST(SelectDrag, EndingClearsOverridesFlagAndTextureState) {
  core::InteractionState state;
  state.dragging = true;
  state.set_transform_override(Entity{1, 1}, core::Transform{});
  state.set_tool_state(drag_texture_ready_state, true);
  // Belongs to something else: ending the drag must remove its own key and not empty the whole
  // tool state.
  state.set_tool_state("select.other", 3);
  end_select_drag(state);
  EXPECT_FALSE(state.dragging);
  EXPECT_TRUE(state.transform_overrides.empty());
  EXPECT_EQ(nullptr, state.tool_state<bool>(drag_texture_ready_state));
  EXPECT_NE(nullptr, state.tool_state<int>("select.other"));
}

TEST(ViewResource, HalfSizesInWorldUnitsWithAFloorUnderTheZoom) {
  // The half sizes are 800 / 2 / 2 = 200 and 600 / 2 / 2 = 150.
  const auto view = ViewResource::from_camera(Camera{800, 600, 10, -20, 2});
  EXPECT_THAT(view.values(), ElementsAre(10.0f, -20.0f, 200.0f, 150.0f, 2.0f));
  // Zoom 0 would divide by zero. Half of 2 is 1, and 1 / 0.0001 gives the 10000 below, so the
  // floor is 0.0001; the zoom itself is still passed on as 0.
  const auto flat = ViewResource::from_camera(Camera{2, 2, 0, 0, 0});
  EXPECT_THAT(flat.values(), ElementsAre(0.0f, 0.0f, 10000.0f, 10000.0f, 0.0f));
}

}  // namespace
}  // namespace quillmere::renderer
