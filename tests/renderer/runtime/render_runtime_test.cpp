#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/components/z_layer.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"

namespace quillmere::renderer {
namespace {

using core::Entity;

// Owns every entity with a BoundingBox (or none, for the chrome-like variant) and records what it prepares.
class TestRenderer final : public ElementRenderer {
 public:
  explicit TestRenderer(std::string_view name, bool owns_elements = true, bool watches = true)
      : name_(name), owns_elements_(owns_elements), watches_(watches) {}
  std::string_view name() const override { return name_; }
  std::span<const core::TypeId> watched_components() const override {
    static const core::TypeId types[] = {core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>()};
    if (!watches_) return {};
    return types;
  }
  bool owns(const core::WorldContext& world, Entity entity) const override {
    return owns_elements_ && static_cast<bool>(world.get<core::BoundingBox>(entity)) &&
           !(ignored && ignored->contains(entity));
  }
  void prepare(core::WorldContext& world, std::span<const Entity> entities, FrameContext& frame,
               std::vector<DrawItem>& out) override {
    prepared.emplace_back(entities.begin(), entities.end());
    if (!owns_elements_) {
      // Chrome over the first selected entity, as the editor overlay draws it.
      if (frame.interaction && !frame.interaction->selection.empty()) {
        DrawItem chrome;
        chrome.entity = frame.interaction->selection.front();
        chrome.renderer = name_;
        chrome.layer = 2;
        out.push_back(chrome);
      }
      return;
    }
    for (const Entity entity : entities) {
      if (withheld.contains(entity)) continue;
      DrawItem d;
      d.entity = entity;
      d.renderer = name_;
      if (const auto rect = entity_world_bounds(world, entity)) d.bounds = {rect->min_x, rect->min_y, rect->max_x, rect->max_y};
      out.push_back(d);
    }
  }
  bool assigns_z_keys() const override { return owns_elements_; }
  bool redraws_on_interaction() const override { return interaction_redraws; }
  bool redraws_on_camera_change() const override { return !owns_elements_; }
  bool clears_when_empty() const override { return !owns_elements_; }
  void configure(const nlohmann::json&) override { ++configured; }
  bool configure_needs_full_update() const override { return name_ == "sticker"; }
  bool empty_entry_waits(const core::WorldContext&, Entity entity) const override {
    return !settled.contains(entity);
  }

  std::vector<std::vector<Entity>> prepared;
  std::unordered_set<Entity> withheld;  // prepared without items
  std::unordered_set<Entity> settled;   // empty for good when withheld (drawn by another renderer)
  const std::unordered_set<Entity>* ignored = nullptr;  // another renderer's, boxes or not
  int configured = 0;
  bool interaction_redraws = true;

 private:
  std::string_view name_;
  bool owns_elements_;
  bool watches_;
};

// Owns the entities without a BoundingBox that have a Transform (a shape's label), or the listed ones with a
// Transform whatever their boxes: the spatial index holds only those with a box, and the others are drawn
// while their item, a box around their world position, meets the view.
class LabelRenderer final : public ElementRenderer {
 public:
  explicit LabelRenderer(const std::unordered_set<Entity>* listed = nullptr) : listed_(listed) {}
  std::string_view name() const override { return "label"; }
  std::span<const core::TypeId> watched_components() const override {
    static const core::TypeId types[] = {core::TypeId::of<core::Transform>(), core::TypeId::of<core::BoundingBox>()};
    // A listed label's box concerns only the index.
    return listed_ ? std::span<const core::TypeId>(types, 1) : std::span<const core::TypeId>(types);
  }
  bool owns(const core::WorldContext& world, Entity entity) const override {
    if (!world.get<core::Transform>(entity)) return false;
    return listed_ ? listed_->contains(entity) : !world.get<core::BoundingBox>(entity);
  }
  void prepare(core::WorldContext& world, std::span<const Entity> entities, FrameContext&,
               std::vector<DrawItem>& out) override {
    prepared.insert(prepared.end(), entities.begin(), entities.end());
    for (const Entity entity : entities) {
      const auto placed = core::resolve_world_transform(world, entity);
      // Nothing is laid out at a place that is not a number (a NaN item would never compare equal either).
      if (!placed || std::isnan(placed->position.x) || std::isnan(placed->position.y)) continue;
      DrawItem d;
      d.entity = entity;
      d.renderer = "label";
      const float x = placed->position.x;
      const float y = placed->position.y;
      // A wide label stands for text set without a width limit: its bounds reach the whole line.
      const float half = placed->scale.x > 50.0f ? std::numeric_limits<float>::infinity() : 6.0f * placed->scale.x;
      d.bounds = {x - half, y - 3.0f, x + half, y + 3.0f};
      out.push_back(d);
    }
  }
  std::vector<Entity> prepared;

 private:
  const std::unordered_set<Entity>* listed_;
};

struct RuntimeFixture : ::testing::Test {
  void SetUp() override {
    device = std::make_shared<gpu::null::NullDevice>();
    auto r = std::make_unique<TestRenderer>("shape");
    shapes = r.get();
    runtime.register_renderer(std::move(r));
    runtime.attach_gpu(headless_gpu_state(device));
  }
  Entity element(float x, float y, float w = 10, float h = 10) {
    const Entity e = world.spawn();
    (void)world.insert_component(e, core::BoundingBox{{0, 0}, {w, h}});
    (void)world.insert_component(e, core::Transform{{x, y}, {1, 1}, 0, 0});
    return e;
  }
  FrameRenderOutput frame() {
    FrameRenderOutput out;
    render_frame(out, runtime, world, camera, runtime.render_context->gpu(), &interaction, 1.0f);
    world.changes.clear();
    return out;
  }
  std::size_t drawn_items() const {
    std::size_t n = 0;
    for (const auto& g : last.group_list()) n += g.items.size();
    return n;
  }

  std::shared_ptr<gpu::null::NullDevice> device;
  RenderRuntime runtime;
  core::WorldContext world;
  core::InteractionState interaction;
  Camera camera{800, 600, 0, 0, 1};
  TestRenderer* shapes = nullptr;
  FrameRenderOutput last;
};

TEST_F(RuntimeFixture, FirstFramePreparesEveryOwnedEntity) {
  for (int i = 0; i < 5; ++i) element(i * 20.0f, 0);
  const Entity offscreen = element(5000, 5000);
  last = frame();
  ASSERT_EQ(1u, shapes->prepared.size());
  EXPECT_EQ(6u, shapes->prepared[0].size());
  EXPECT_EQ(5u, drawn_items());
  EXPECT_FALSE(last.visible_set().contains(offscreen));
}

TEST_F(RuntimeFixture, MovingOneElementReprepairesItAndItsOwnedChildrenOnly) {
  const Entity parent = element(0, 0);
  const Entity child = element(1, 1);
  (void)world.insert_component(child, core::Parent{parent});
  const Entity grandchild = element(2, 2);
  (void)world.insert_component(grandchild, core::Parent{child});
  element(50, 50);
  frame();
  shapes->prepared.clear();
  world.get_mut<core::Transform>(parent)->position = {5, 5};
  world.changes.mark_changed<core::Transform>(parent);
  last = frame();
  ASSERT_EQ(1u, shapes->prepared.size());
  EXPECT_EQ((std::vector<Entity>{parent, child}), shapes->prepared[0]);
  // The index follows the whole subtree.
  EXPECT_EQ(*entity_world_bounds(world, grandchild), *runtime.spatial_index.rect_of(grandchild));
  EXPECT_EQ(4u, drawn_items());
}

// A parent that this renderer does not draw still places the children it draws: moving it prepares them
// again in the same frame (a mind-map node, drawn by its own renderer, carries its title's text runs).
TEST_F(RuntimeFixture, MovingAParentOfAnotherRendererReprepairesTheChildrenThisOneOwns) {
  const Entity parent = world.spawn();
  (void)world.insert_component(parent, core::Transform{{0, 0}, {1, 1}, 0, 0});
  const Entity child = element(1, 1);
  (void)world.insert_component(child, core::Parent{parent});
  element(50, 50);
  frame();
  shapes->prepared.clear();
  world.get_mut<core::Transform>(parent)->position = {30, 5};
  world.changes.mark_changed<core::Transform>(parent);
  last = frame();
  ASSERT_EQ(1u, shapes->prepared.size());
  EXPECT_EQ((std::vector<Entity>{child}), shapes->prepared[0]);
  EXPECT_EQ(*entity_world_bounds(world, child), *runtime.spatial_index.rect_of(child));
}

// A drag asks for a redraw every move: only what the move shows elsewhere is prepared again (the moved
// element and its whole subtree, beside this frame's own changes), not every visible element; an element
// that stops moving is prepared once more at its own transform, a hovered one when the hover comes and
// goes; the chrome renderer, which owns nothing, still draws from the interaction state every time.
TEST_F(RuntimeFixture, AnInteractionRedrawPreparesOnlyWhatMovedOrStoppedMoving) {
  auto chrome_renderer = std::make_unique<TestRenderer>("overlay", false);
  TestRenderer* chrome = chrome_renderer.get();
  runtime.register_renderer(std::move(chrome_renderer));
  const Entity parent = element(0, 0);
  const Entity child = element(1, 1);
  (void)world.insert_component(child, core::Parent{parent});
  const Entity grandchild = element(2, 2);
  (void)world.insert_component(grandchild, core::Parent{child});
  std::vector<Entity> others;
  for (int i = 0; i < 20; ++i) others.push_back(element(40.0f + 15.0f * static_cast<float>(i), 100));
  frame();

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<Entity> prepared;
  };
  const std::vector<Step> steps = {
      {"a drag move",
       [&] {
         interaction.selection = {parent};
         interaction.set_transform_override(parent, core::Transform{{5, 5}, {1, 1}, 0, 0});
       },
       {parent, child, grandchild}},
      {"a move beside an edit of another element",
       [&] {
         interaction.set_transform_override(parent, core::Transform{{6, 6}, {1, 1}, 0, 0});
         world.changes.mark_changed<core::Transform>(others[3]);
       },
       {parent, child, grandchild, others[3]}},
      {"the drag cancelled",
       [&] {
         interaction.selection.clear();
         interaction.clear_transform_overrides();
       },
       {parent, child, grandchild}},
      {"a hover", [&] { world.insert_resource(HoverState{others[5], {}, 1.0f}); }, {others[5]}},
      {"the hover gone", [&] { world.resource_mut<HoverState>()->hovered.reset(); }, {others[5]}},
      {"a redraw with nothing moving", [] {}, {}},
  };
  for (const Step& step : steps) {
    shapes->prepared.clear();
    chrome->prepared.clear();
    step.act();
    interaction.needs_redraw = true;
    last = frame();
    std::vector<Entity> prepared;
    for (const auto& list : shapes->prepared) prepared.insert(prepared.end(), list.begin(), list.end());
    std::vector<Entity> expected = step.prepared;
    std::sort(expected.begin(), expected.end(), [](Entity a, Entity b) { return entity_order_key(a) < entity_order_key(b); });
    EXPECT_EQ(expected, prepared) << step.what;
    EXPECT_EQ(1u, chrome->prepared.size()) << step.what;
    EXPECT_EQ(23u, drawn_items() - (interaction.selection.empty() ? 0u : 1u)) << step.what;
  }
}

// A renderer that does not redraw on interaction is handed, while entities move, the moving entities it owns
// and their own children (those of other moving entities among them), not the rest of its entities.
TEST_F(RuntimeFixture, ARedrawWhileEntitiesMovePreparesThemAndTheirChildrenOnly) {
  shapes->interaction_redraws = false;
  const Entity dragged = element(0, 0);
  const Entity shown = element(100, 0);
  const Entity child = element(1, 1);
  (void)world.insert_component(child, core::Parent{dragged});
  const Entity grandchild = element(2, 2);
  (void)world.insert_component(grandchild, core::Parent{child});
  const Entity shown_child = element(101, 1);
  (void)world.insert_component(shown_child, core::Parent{shown});
  const Entity still = element(200, 0);
  const Entity still_child = element(201, 1);
  (void)world.insert_component(still_child, core::Parent{still});
  frame();
  shapes->prepared.clear();
  interaction.selection = {dragged};
  interaction.set_transform_override(shown, core::Transform{{110, 5}, {1, 1}, 0, 0});
  interaction.needs_redraw = true;
  last = frame();
  std::vector<Entity> prepared;
  for (const auto& list : shapes->prepared) prepared.insert(prepared.end(), list.begin(), list.end());
  std::vector<Entity> expected{dragged, shown, child, shown_child};
  std::sort(expected.begin(), expected.end(), [](Entity a, Entity b) { return entity_order_key(a) < entity_order_key(b); });
  EXPECT_EQ(expected, prepared);
}

// The renderer is handed the despawned entity and, like many, answers with an item for every entity it gets:
// the item must not outlive the entity (kept, it was drawn and held frame after frame).
TEST_F(RuntimeFixture, DespawnedEntityKeepsNoItemsEvenWhenTheRendererMakesSome) {
  const Entity kept = element(0, 0);
  const Entity gone = element(20, 0);
  last = frame();
  (void)world.despawn(gone);
  last = frame();
  ASSERT_FALSE(shapes->prepared.empty());
  EXPECT_NE(shapes->prepared.back().end(), std::find(shapes->prepared.back().begin(), shapes->prepared.back().end(), gone));
  for (int n = 0; n < 2; ++n) {
    EXPECT_FALSE(last.visible_set().contains(gone));
    EXPECT_TRUE(last.visible_set().contains(kept));
    EXPECT_EQ(1u, drawn_items());
    EXPECT_EQ(nullptr, runtime.cached_items(gone, "shape"));
    EXPECT_FALSE(runtime.drawn_outside_index.contains(gone));
    last = frame();
  }
}

TEST_F(RuntimeFixture, SteadyFrameCallsNoPrepareAndKeepsTheGroups) {
  for (int i = 0; i < 5; ++i) element(i * 20.0f, 0);
  const auto first = frame();
  shapes->prepared.clear();
  const auto second = frame();
  EXPECT_TRUE(shapes->prepared.empty());
  EXPECT_EQ(first.groups, second.groups);
  EXPECT_EQ(2u, runtime.frame_counter);
}

TEST_F(RuntimeFixture, FrameWithoutGpuStateChangesNothing) {
  element(0, 0);
  FrameRenderOutput out;
  render_frame(out, runtime, world, camera, nullptr, &interaction, 1.0f);
  EXPECT_EQ(0u, runtime.frame_counter);
  EXPECT_FALSE(runtime.camera_gpu.has_value());
  EXPECT_TRUE(runtime.item_cache.empty());
  EXPECT_TRUE(out.group_list().empty());
}

TEST_F(RuntimeFixture, CameraPanDrawsCachedItemsAndPreparesOnlyUncachedNewlyVisibleOnes) {
  element(0, 0);
  const Entity far = element(2000, 0);
  const Entity empty = element(2020, 0);
  shapes->withheld = {empty};  // its entry stays an empty list
  frame();
  shapes->prepared.clear();
  shapes->withheld.clear();
  camera.x = 2000;
  last = frame();
  // The first frame prepared every owned entity; only the one without items is prepared again.
  ASSERT_EQ(1u, shapes->prepared.size());
  EXPECT_EQ((std::vector<Entity>{empty}), shapes->prepared[0]);
  EXPECT_EQ(2u, drawn_items());
  EXPECT_TRUE(last.visible_set().contains(far));
  shapes->prepared.clear();
  camera.x = 2001;
  last = frame();
  EXPECT_TRUE(shapes->prepared.empty());  // now every visible entity has items
  EXPECT_EQ(2u, drawn_items());
}

// A pan by a drag redraws the interaction in the same frame: what comes into view without items (a picture
// whose texture arrived while it was out of view) is still prepared, and nothing else is.
TEST_F(RuntimeFixture, APanThatAlsoRedrawsTheInteractionPreparesNewlyVisibleEntitiesWithoutItems) {
  element(0, 0);
  const Entity far = element(2000, 0);
  const Entity waiting = element(2020, 0);
  shapes->withheld = {waiting};
  frame();
  shapes->prepared.clear();
  shapes->withheld.clear();
  camera.x = 2000;
  interaction.needs_redraw = true;
  last = frame();
  ASSERT_EQ(1u, shapes->prepared.size());
  EXPECT_EQ((std::vector<Entity>{waiting}), shapes->prepared[0]);
  EXPECT_EQ(2u, drawn_items());
  EXPECT_TRUE(last.visible_set().contains(far));
}

// An entity its renderer draws nothing for by nature (a sticker the card renderer draws) is not prepared by
// every pan that brings it into view; one that waits for something (a loading picture) still is, and a
// change of the settled one still reaches the renderer.
TEST_F(RuntimeFixture, APanLeavesEntitiesThatAreEmptyForGoodAlone) {
  const Entity waiting = element(2000, 0);
  const Entity settled = element(2020, 0);
  shapes->withheld = {waiting, settled};
  shapes->settled = {settled};
  frame();
  shapes->prepared.clear();
  for (const float x : {2000.0f, 0.0f, 2001.0f}) {
    camera.x = x;
    frame();
  }
  ASSERT_EQ(2u, shapes->prepared.size());
  for (const auto& prepared : shapes->prepared) EXPECT_EQ((std::vector<Entity>{waiting}), prepared);
  shapes->prepared.clear();
  shapes->withheld.clear();
  world.changes.mark_changed<core::Transform>(settled);
  last = frame();
  ASSERT_EQ(1u, shapes->prepared.size());
  EXPECT_EQ((std::vector<Entity>{settled}), shapes->prepared[0]);
  EXPECT_EQ(1u, drawn_items());  // the waiting one is still without items
}

// Labels are not in the spatial index: a pan draws those whose items meet the view and only those, without
// preparing them again, and a label that moves is found at its new place.
TEST_F(RuntimeFixture, LabelsOutsideTheIndexAreDrawnWhereTheirItemsMeetTheView) {
  auto labels_owned = std::make_unique<LabelRenderer>();
  LabelRenderer* labels = labels_owned.get();
  runtime.register_renderer(std::move(labels_owned));
  const Entity near_shape = element(0, 0);
  const Entity far_shape = element(3000, 0);
  const auto label = [&](Entity parent) {
    const Entity e = world.spawn();
    (void)world.insert_component(e, core::Transform{{5, 5}, {1, 1}, 0, 0});
    (void)world.insert_component(e, core::Parent{parent});
    return e;
  };
  const Entity near_label = label(near_shape);
  const Entity far_label = label(far_shape);
  const Entity free_label = world.spawn();
  (void)world.insert_component(free_label, core::Transform{{1500, 0}, {1, 1}, 0, 0});
  last = frame();
  EXPECT_TRUE(last.visible_set().contains(near_label));
  EXPECT_FALSE(last.visible_set().contains(far_label));
  EXPECT_FALSE(last.visible_set().contains(free_label));
  labels->prepared.clear();

  camera.x = 1500;  // only the free label meets this view
  last = frame();
  EXPECT_TRUE(last.visible_set().contains(free_label));
  EXPECT_FALSE(last.visible_set().contains(near_label));
  EXPECT_FALSE(last.visible_set().contains(far_label));
  EXPECT_EQ(1u, drawn_items());
  camera.x = 3000;
  last = frame();
  EXPECT_TRUE(last.visible_set().contains(far_label));
  EXPECT_FALSE(last.visible_set().contains(free_label));
  EXPECT_TRUE(labels->prepared.empty());

  // Two labels are taken to where the view is, one of them in its parent's frame.
  (void)world.insert_component(free_label, core::Transform{{3050, 20}, {1, 1}, 0, 0});
  (void)world.insert_component(near_label, core::Transform{{3100, 0}, {1, 1}, 0, 0});
  last = frame();
  for (const Entity e : {free_label, near_label, far_label}) EXPECT_TRUE(last.visible_set().contains(e));
  // Back at the near shape: its label is drawn with it (a child goes with its parent), the others are not.
  camera.x = 0;
  last = frame();
  for (const Entity e : {free_label, far_label}) EXPECT_FALSE(last.visible_set().contains(e));
  EXPECT_EQ(2u, drawn_items());

  // A label that gets a BoundingBox is the index's (and the shape renderer's) from then on.
  (void)world.insert_component(free_label, core::BoundingBox{{0, 0}, {10, 10}});
  (void)world.insert_component(free_label, core::Transform{{0, 0}, {1, 1}, 0, 0});
  last = frame();
  EXPECT_TRUE(last.visible_set().contains(free_label));
  EXPECT_EQ((std::vector<std::string_view>{"shape"}), runtime.renderers_of_entity(free_label));
  EXPECT_EQ(3u, drawn_items());
}

TEST_F(RuntimeFixture, ChromeOfAnOffscreenSelectionStaysDrawnOnSteadyFrames) {
  auto chrome = std::make_unique<TestRenderer>("overlay", false);
  runtime.register_renderer(std::move(chrome));
  const Entity selected = element(5000, 5000);
  element(0, 0);
  frame();
  interaction.selection = {selected};
  interaction.needs_redraw = true;
  // The carrier is drawn with the chrome: its own item, the visible element's and the chrome.
  last = frame();
  EXPECT_EQ(3u, drawn_items());
  last = frame();  // nothing changed
  EXPECT_EQ(3u, drawn_items());
  world.changes.mark_changed<core::Transform>(element(30, 30));
  last = frame();  // an unrelated edit patches the draw list in place
  EXPECT_EQ(4u, drawn_items());
  EXPECT_NE(nullptr, runtime.cached_items(selected, "overlay"));
}

TEST_F(RuntimeFixture, ChromeOfAPreviousSelectionGoesWhenTheSelectionChangesDuringAPan) {
  runtime.register_renderer(std::make_unique<TestRenderer>("overlay", false));
  const Entity a = element(0, 0);
  const Entity b = element(20, 0);
  interaction.selection = {a};
  frame();
  interaction.selection = {b};
  interaction.needs_redraw = true;
  camera.x = 1;
  last = frame();
  std::size_t chrome = 0;
  for (const auto& g : last.group_list()) {
    for (const auto& i : g.items) chrome += i.layer == 2 ? 1 : 0;
  }
  EXPECT_EQ(1u, chrome);
  EXPECT_EQ(nullptr, runtime.cached_items(a, "overlay"));
}

TEST_F(RuntimeFixture, ConfigureUnknownNameChangesNothingAndFullUpdateSaturatesAtTwo) {
  runtime.configure_renderer("link", nlohmann::json::object());
  EXPECT_TRUE(runtime.changed_renderers.empty());
  auto sticker = std::make_unique<TestRenderer>("sticker");
  runtime.register_renderer(std::move(sticker));
  runtime.configure_renderer("sticker", nlohmann::json::object());
  runtime.configure_renderer("sticker", nlohmann::json::object());
  EXPECT_EQ(2u, runtime.full_update_frames);
  runtime.full_update_frames = 5;
  runtime.configure_renderer("sticker", nlohmann::json::object());
  EXPECT_EQ(5u, runtime.full_update_frames);
  EXPECT_TRUE(runtime.changed_renderers.contains("sticker"));
}

TEST_F(RuntimeFixture, SettingsForEveryRendererReachEachOneAndMarkThemChanged) {
  auto first = std::make_unique<TestRenderer>("shape");
  auto second = std::make_unique<TestRenderer>("sticker");
  TestRenderer* first_ptr = first.get();
  TestRenderer* second_ptr = second.get();
  runtime.register_renderer(std::move(first));
  runtime.register_renderer(std::move(second));
  runtime.configure_every_renderer(nlohmann::json{{"windowFocused", false}});
  EXPECT_EQ(first_ptr->configured, 1);
  EXPECT_EQ(second_ptr->configured, 1);
  EXPECT_TRUE(runtime.changed_renderers.contains("shape"));
  EXPECT_TRUE(runtime.changed_renderers.contains("sticker"));
  EXPECT_EQ(2u, runtime.full_update_frames) << "a renderer that asks for a full update gets it";
}

TEST_F(RuntimeFixture, LaterRendererOfAnEqualNameTakesTheLookup) {
  auto second = std::make_unique<TestRenderer>("shape");
  TestRenderer* second_ptr = second.get();
  runtime.register_renderer(std::move(second));
  EXPECT_EQ(second_ptr, runtime.find_renderer("shape"));
  EXPECT_EQ(2u, runtime.renderers.size());
}

TEST_F(RuntimeFixture, ContentBoundsExamples) {
  EXPECT_FALSE(runtime.content_bounds(world).has_value());
  const Entity a = world.spawn();
  (void)world.insert_component(a, core::BoundingBox{{0, 0}, {10, 10}});
  const Entity b = world.spawn();
  (void)world.insert_component(b, core::BoundingBox{{20, -5}, {30, 5}});
  frame();
  const auto both = runtime.content_bounds(world);
  ASSERT_TRUE(both);
  EXPECT_EQ((core::Rect{0, -5, 30, 10}), *both);
}

// Owns what the test renderer owns (the entities with a BoundingBox) and says so through its owner type,
// counting the entities it is asked about.
class TypedOwnerRenderer final : public ElementRenderer {
 public:
  std::string_view name() const override { return "typed"; }
  std::span<const core::TypeId> watched_components() const override {
    static const core::TypeId types[] = {core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>()};
    return types;
  }
  bool owns(const core::WorldContext& world, Entity entity) const override {
    ++asked;
    return static_cast<bool>(world.get<core::BoundingBox>(entity)) && !(ignored && ignored->contains(entity));
  }
  std::span<const core::TypeId> owned_with() const override {
    static const core::TypeId types[] = {core::TypeId::of<core::BoundingBox>()};
    return types;
  }
  void prepare(core::WorldContext&, std::span<const Entity> entities, FrameContext&, std::vector<DrawItem>&) override {
    prepared.emplace_back(entities.begin(), entities.end());
  }

  mutable std::size_t asked = 0;
  const std::unordered_set<Entity>* ignored = nullptr;
  std::vector<std::vector<Entity>> prepared;
};

// A renderer that names its owner types is asked only about the entities carrying them, and owns, prepares
// and bounds the board's content exactly as one asked about every entity, in the same order.
TEST_F(RuntimeFixture, AnOwnerTypeSparesTheQuestionWithoutChangingTheAnswer) {
  std::vector<Entity> boxed;
  std::unordered_set<Entity> refused;
  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 1) {
      boxed.push_back(element(i * 7.0f, i * 3.0f));
      if (i % 8 == 1) refused.insert(boxed.back());  // carries the type, yet owns() refuses it
    } else {
      const Entity bare = world.spawn();
      (void)world.insert_component(bare, core::Transform{{float(i), 0}, {1, 1}, 0, 0});
    }
  }
  // Indices freed and taken again, so that the box storage's order is not the entities' order.
  (void)world.despawn(boxed[2]);
  refused.erase(boxed[2]);
  boxed.erase(boxed.begin() + 2);
  boxed.push_back(element(-30, -40, 5, 5));
  shapes->ignored = &refused;
  auto typed = std::make_unique<TypedOwnerRenderer>();
  TypedOwnerRenderer* typed_ptr = typed.get();
  typed_ptr->ignored = &refused;
  runtime.register_renderer(std::move(typed));

  const auto bounds_with_both = runtime.world_content_bounds(world);
  ASSERT_TRUE(bounds_with_both);
  EXPECT_EQ(typed_ptr->asked, boxed.size());

  typed_ptr->asked = 0;
  last = frame();
  EXPECT_EQ(typed_ptr->asked, boxed.size());
  ASSERT_EQ(shapes->prepared.size(), 1u);
  ASSERT_EQ(typed_ptr->prepared.size(), 1u);
  EXPECT_EQ(typed_ptr->prepared[0], shapes->prepared[0]);
  EXPECT_EQ(shapes->prepared[0].size(), boxed.size() - refused.size());

  // The bounds of the typed renderer's entities alone are those the test renderer's give alone.
  RenderRuntime asked_of_every;
  asked_of_every.register_renderer(std::make_unique<TestRenderer>("shape"));
  static_cast<TestRenderer*>(asked_of_every.renderers[0].get())->ignored = &refused;
  RenderRuntime typed_only;
  auto alone = std::make_unique<TypedOwnerRenderer>();
  alone->ignored = &refused;
  typed_only.register_renderer(std::move(alone));
  const auto every_bounds = asked_of_every.world_content_bounds(world);
  const auto typed_bounds = typed_only.world_content_bounds(world);
  ASSERT_TRUE(every_bounds);
  ASSERT_TRUE(typed_bounds);
  EXPECT_EQ(*typed_bounds, *every_bounds);
  EXPECT_EQ(*bounds_with_both, *every_bounds);
}

TEST_F(RuntimeFixture, ContentBoundsOfTurnedAndBarelyTurnedElements) {
  const Entity turned = world.spawn();
  (void)world.insert_component(turned, core::BoundingBox{{-50, -25}, {50, 25}});
  (void)world.insert_component(turned, core::Transform{{100, 0}, {1, 1}, std::numbers::pi_v<float> / 2, 0});
  frame();
  auto box = runtime.content_bounds(world);
  ASSERT_TRUE(box);
  EXPECT_NEAR(75, box->min_x, 1e-3);
  EXPECT_NEAR(-50, box->min_y, 1e-3);
  EXPECT_NEAR(125, box->max_x, 1e-3);
  EXPECT_NEAR(50, box->max_y, 1e-3);
  world.get_mut<core::Transform>(turned)->rotation = 0.0005f;
  box = runtime.content_bounds(world);
  EXPECT_EQ((core::Rect{50, -25, 150, 25}), *box);
}

// A runtime that looks only at the entities an edit can have changed draws exactly what one comparing whole
// sets draws, over random edits: moves into, out of and within the view, spawns (some as children), despawns
// (of elements with their children), regrouping, stacking changes, rectangles that are not finite, selection
// chrome, pans and idle frames.
TEST(RuntimeFollowingEdits, DrawsWhatComparingWholeSetsDrawsOverRandomEdits) {
  struct Runtime {
    Runtime(const std::shared_ptr<gpu::null::NullDevice>& device, bool follow_changes_only,
            const std::unordered_set<Entity>& labels) {
      runtime.follow_changes_only = follow_changes_only;
      auto shapes = std::make_unique<TestRenderer>("shape");
      shapes->ignored = &labels;
      runtime.register_renderer(std::move(shapes));
      runtime.register_renderer(std::make_unique<TestRenderer>("chrome", false));
      runtime.register_renderer(std::make_unique<LabelRenderer>(&labels));
      runtime.attach_gpu(headless_gpu_state(device));
    }
    FrameRenderOutput frame(core::WorldContext& world, const Camera& camera, core::InteractionState& interaction) {
      FrameRenderOutput out;
      render_frame(out, runtime, world, camera, runtime.render_context->gpu(), &interaction, 1.0f);
      return out;
    }
    RenderRuntime runtime;
  };
  const auto sorted = [](std::vector<DrawItem> items) {
    std::stable_sort(items.begin(), items.end(), draw_order_less);
    return items;
  };
  // The children index as parent → children, each list in entity order: the order of a list is not kept.
  const auto children_of = [](const RenderRuntime& runtime) {
    std::map<std::uint64_t, std::vector<std::uint64_t>> out;
    runtime.children_by_parent.for_each([&](Entity parent, const std::vector<Entity>& children) {
      auto& list = out[parent.to_bits()];
      for (const Entity child : children) list.push_back(child.to_bits());
      std::sort(list.begin(), list.end());
    });
    return out;
  };

  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto coordinate = [&](float extent) { return std::uniform_real_distribution<float>(-extent, extent)(random); };
    auto device = std::make_shared<gpu::null::NullDevice>();
    core::WorldContext world;
    core::InteractionState interaction;
    Camera camera{800, 600, 0, 0, 1};
    std::vector<Entity> alive;
    std::unordered_set<Entity> labels;
    const auto spawn = [&] {
      const Entity e = world.spawn();
      (void)world.insert_component(e, core::BoundingBox{{0, 0}, {float(1 + pick(60)), float(1 + pick(60))}});
      (void)world.insert_component(e, core::Transform{{coordinate(700), coordinate(500)}, {1, 1}, 0, 0});
      if (!alive.empty() && pick(4) == 0) (void)world.insert_component(e, core::Parent{alive[pick(alive.size())]});
      alive.push_back(e);
    };
    // A label: no BoundingBox, so outside the index; mostly a child, as a shape's label is; now and then one
    // whose bounds reach without end.
    const auto spawn_label = [&] {
      const Entity e = world.spawn();
      labels.insert(e);
      const float scale = pick(15) == 0 ? 100.0f : 1.0f;
      (void)world.insert_component(e, core::Transform{{coordinate(700), coordinate(500)}, {scale, 1}, 0, 0});
      if (!alive.empty() && pick(3) != 0) (void)world.insert_component(e, core::Parent{alive[pick(alive.size())]});
      alive.push_back(e);
    };
    // An element goes with its children, as the board deletes it.
    const std::function<void(Entity)> despawn = [&](Entity e) {
      std::vector<Entity> children;
      for (auto [child, parent] : world.query<const core::Parent>()) {
        if (parent.entity == e) children.push_back(child);
      }
      (void)world.despawn(e);
      std::erase(alive, e);
      std::erase(interaction.selection, e);
      for (const Entity child : children) {
        if (world.world.contains(child)) despawn(child);
      }
    };
    for (int i = 0; i < 120; ++i) spawn();
    for (int i = 0; i < 60; ++i) spawn_label();
    Runtime following(device, true, labels);
    Runtime comparing(device, false, labels);

    for (int frame = 0; frame < 150; ++frame) {
      SCOPED_TRACE(frame);
      const std::size_t edits = pick(4);  // none: an idle frame
      for (std::size_t n = 0; n < edits && !alive.empty(); ++n) {
        const Entity e = alive[pick(alive.size())];
        switch (pick(13)) {
          case 0:
          case 1:
          case 2:
            (void)world.insert_component(e, core::Transform{{coordinate(700), coordinate(500)}, {1, 1}, 0, 0});
            break;
          case 3:
            spawn();
            break;
          case 4:
            despawn(e);
            break;
          case 5:
            (void)world.insert_component(e, core::ZIndex{int(pick(5)) - 2, core::ZIndex::normal_layer});
            break;
          case 6:
            // Regrouping places the element anew in its new parent's frame.
            if (const Entity parent = alive[pick(alive.size())]; parent != e) {
              (void)world.insert_component(e, core::Parent{parent});
              (void)world.insert_component(e, core::Transform{{coordinate(300), coordinate(300)}, {1, 1}, 0, 0});
            }
            break;
          case 7:
            (void)world.insert_component(e, core::Transform{{std::nanf(""), 0}, {1, 1}, 0, 0});
            break;
          case 8:
            interaction.selection = {e};
            interaction.needs_redraw = true;
            break;
          case 10:
            spawn_label();
            break;
          case 11:
            // An element loses its box, or a label gains one: the index holds it from then on, while the
            // label renderer's entry stays as it was.
            if (world.get<core::BoundingBox>(e)) {
              (void)world.remove_component<core::BoundingBox>(e);
            } else {
              (void)world.insert_component(e, core::BoundingBox{{0, 0}, {float(1 + pick(60)), 12}});
            }
            break;
          case 12:
            // A long pan, now and then zoomed out over the whole board: what was far off comes into view.
            camera.x = coordinate(700);
            camera.y = coordinate(500);
            camera.zoom = pick(3) == 0 ? 0.2f : 1.0f;
            break;
          case 9:
            // Its children stay behind.
            (void)world.despawn(e);
            std::erase(alive, e);
            std::erase(interaction.selection, e);
            break;
        }
      }
      if (pick(12) == 0) camera.x = coordinate(300);
      core::InteractionState comparing_interaction;
      comparing_interaction.selection = interaction.selection;
      comparing_interaction.needs_redraw = interaction.needs_redraw;
      const FrameRenderOutput out = following.frame(world, camera, interaction);
      const FrameRenderOutput expected = comparing.frame(world, camera, comparing_interaction);
      world.changes.clear();

      // The children index followed through the edits is the one filled again from the whole world.
      ASSERT_EQ(children_of(comparing.runtime), children_of(following.runtime));
      ASSERT_EQ(expected.visible_set(), out.visible_set());
      ASSERT_EQ(sorted(comparing.runtime.draw_list), sorted(following.runtime.draw_list));
      ASSERT_EQ(expected.group_list(), out.group_list());
      // The fingerprint kept up to date edit by edit is the one of the whole list.
      ASSERT_TRUE(following.runtime.group_cache && comparing.runtime.group_cache);
      ASSERT_EQ(comparing.runtime.group_cache->sum, following.runtime.group_cache->sum);
      ASSERT_EQ(comparing.runtime.group_cache->xor_value, following.runtime.group_cache->xor_value);
      ASSERT_EQ(comparing.runtime.group_cache->count, following.runtime.group_cache->count);
    }
  }
}

// A drag over a background the frame loop keeps: the frame draws only the moving entities and the overlay,
// so only their items are grouped, at their new place, and they are what a runtime that groups the whole
// board hands the moving pass; the first frame after the drag groups the whole board again as that one does.
TEST(RuntimeDragFrames, OverAKeptBackgroundOnlyTheMovingAndTheOverlayAreGrouped) {
  struct Runtime {
    explicit Runtime(const std::shared_ptr<gpu::null::NullDevice>& device) {
      runtime.register_renderer(std::make_unique<TestRenderer>("shape"));
      // Chrome as the editor overlay draws it: it watches no component, so it redraws with every interaction.
      runtime.register_renderer(std::make_unique<TestRenderer>("chrome", false, false));
      runtime.attach_gpu(headless_gpu_state(device));
    }
    // Every frame is one of a drag of `dragged`: it asks for a redraw.
    FrameRenderOutput frame(core::WorldContext& world, Entity dragged) {
      interaction.selection = {dragged};
      interaction.needs_redraw = true;
      FrameRenderOutput out;
      render_frame(out, runtime, world, Camera{800, 600, 0, 0, 1}, runtime.render_context->gpu(), &interaction, 1.0f);
      return out;
    }
    RenderRuntime runtime;
    core::InteractionState interaction;
  };
  using Item = std::tuple<std::uint64_t, int, float>;
  const auto drawn = [](const std::vector<DrawGroup>& groups) {
    std::vector<Item> items;
    for (const DrawGroup& group : groups) {
      for (const DrawItem& item : group.items) items.emplace_back(item.entity.to_bits(), item.layer, item.bounds[0]);
    }
    std::sort(items.begin(), items.end());
    return items;
  };

  auto device = std::make_shared<gpu::null::NullDevice>();
  core::WorldContext world;
  const auto element = [&](float x) {
    const Entity e = world.spawn();
    (void)world.insert_component(e, core::BoundingBox{{0, 0}, {10, 10}});
    (void)world.insert_component(e, core::Transform{{x, 0}, {1, 1}, 0, 0});
    return e;
  };
  const Entity dragged = element(0);
  const Entity still = element(30);
  element(60);
  Runtime following(device);
  Runtime whole(device);
  ASSERT_EQ(drawn(following.frame(world, dragged).group_list()).size(), 4u);
  whole.frame(world, dragged);
  world.changes.clear();

  for (const float x : {5.0f, 12.0f}) {
    SCOPED_TRACE(x);
    (void)world.insert_component(dragged, core::Transform{{x, 0}, {1, 1}, 0, 0});
    following.runtime.refresh_set = core::EntitySet{dragged};
    const FrameRenderOutput out = following.frame(world, dragged);
    following.runtime.refresh_set.reset();
    const FrameRenderOutput all = whole.frame(world, dragged);
    world.changes.clear();
    EXPECT_EQ(drawn(out.group_list()), (std::vector<Item>{{dragged.to_bits(), 1, x}, {dragged.to_bits(), 2, 0.0f}}));
    EXPECT_EQ(drawn(out.group_list()), drawn(select_pass_groups(all.group_list(), core::EntitySet{dragged}, true)));
    EXPECT_EQ(all.visible_set(), out.visible_set());
    EXPECT_TRUE(out.visible_set().contains(still));
  }

  const FrameRenderOutput after = following.frame(world, dragged);
  const FrameRenderOutput expected = whole.frame(world, dragged);
  EXPECT_EQ(drawn(after.group_list()).size(), 4u);
  EXPECT_EQ(expected.group_list(), after.group_list());
  EXPECT_EQ(expected.visible_set(), after.visible_set());
}

TEST(DrawKey, ChildTakesItsParentsKeyUnlessItCarriesALayerMarker) {
  core::WorldContext world;
  const Entity parent = world.spawn();
  (void)world.insert_component(parent, core::ZIndex{5, 1});
  (void)world.insert_component(parent, core::ZOrder{3});
  const Entity child = world.spawn();
  (void)world.insert_component(child, core::Parent{parent});
  (void)world.insert_component(child, core::ZIndex{9, 1});
  EXPECT_EQ((DrawKey{1, 5, 3}), entity_draw_key(world, child, nullptr));
  (void)world.insert_component(child, core::OverlayLayer{});
  (void)world.insert_component(child, core::ZIndex{0, 2});
  EXPECT_EQ((DrawKey{2, 0, 3}), entity_draw_key(world, child, nullptr));
}

TEST(DrawKey, RaisedEntitiesSaturate) {
  core::WorldContext world;
  const Entity near_max = world.spawn();
  (void)world.insert_component(near_max, core::ZIndex{2147483647 - 999999, 1});
  const Entity zero = world.spawn();
  const Entity child = world.spawn();
  (void)world.insert_component(child, core::Parent{zero});
  const std::unordered_set<Entity> raised{near_max, zero};
  EXPECT_EQ((DrawKey{1, 2147483647, 4294967295u}), entity_draw_key(world, near_max, &raised));
  EXPECT_EQ((DrawKey{1, 1000000, 4294967295u}), entity_draw_key(world, zero, &raised));
  EXPECT_EQ((DrawKey{1, 1000000, 4294967295u}), entity_draw_key(world, child, &raised));
  EXPECT_EQ(2147483647, raised_z_value(2146483648));
  EXPECT_EQ(2147483647, raised_z_value(2146483647));
}


TEST(CachedEntries, OneEntryStaysInPlaceAndMoreKeepTheirOrderThroughErases) {
  const auto names = [](const CachedEntries& entries) {
    std::vector<std::string_view> list;
    for (const CachedItems& entry : entries) list.push_back(entry.renderer);
    return list;
  };
  CachedEntries entries;
  EXPECT_TRUE(entries.empty());
  entries.push_back({"shape", std::vector<DrawItem>(2)});
  EXPECT_EQ((std::vector<std::string_view>{"shape"}), names(entries));
  entries.push_back({"text", std::vector<DrawItem>(1)});
  entries.push_back({"chrome", {}});
  EXPECT_EQ((std::vector<std::string_view>{"shape", "text", "chrome"}), names(entries));
  EXPECT_EQ(2u, entries.begin()->items.size());  // the first entry's items moved along with it

  CachedItems* next = entries.erase(entries.begin() + 1);
  EXPECT_EQ("chrome", next->renderer);
  EXPECT_EQ((std::vector<std::string_view>{"shape", "chrome"}), names(entries));
  next = entries.erase(entries.begin() + 1);
  EXPECT_EQ(entries.end(), next);
  entries.erase(entries.begin());
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(entries.begin(), entries.end());
  entries.push_back({"shape", {}});
  entries.push_back({"text", {}});
  EXPECT_EQ((std::vector<std::string_view>{"shape", "text"}), names(entries));
  entries.erase(entries.begin());
  entries.erase(entries.begin());
  EXPECT_TRUE(entries.empty());
}

// Two renderers drawing the same entities: each entity keeps one entry per renderer in the order they were
// made, a renderer that stops making items keeps an empty entry beside the other's, and an entity whose
// index is taken by a new entity after a despawn starts with entries of its own.
TEST_F(RuntimeFixture, EntriesOfTwoRenderersFollowTheirEntityThroughChangesAndIndexReuse) {
  auto text = std::make_unique<TestRenderer>("text");
  TestRenderer* labels = text.get();
  runtime.register_renderer(std::move(text));
  const Entity a = element(0, 0);
  const Entity b = element(20, 0);
  last = frame();
  EXPECT_EQ((std::vector<std::string_view>{"shape", "text"}), runtime.renderers_of_entity(a));
  EXPECT_EQ(4u, drawn_items());

  shapes->withheld.insert(a);
  (void)world.insert_component(a, core::Transform{{1, 0}, {1, 1}, 0, 0});
  last = frame();
  ASSERT_NE(nullptr, runtime.cached_items(a, "shape"));
  EXPECT_TRUE(runtime.cached_items(a, "shape")->empty());
  ASSERT_NE(nullptr, runtime.cached_items(a, "text"));
  EXPECT_EQ(1u, runtime.cached_items(a, "text")->size());
  EXPECT_EQ((std::vector<std::string_view>{"shape", "text"}), runtime.renderers_of_entity(a));
  EXPECT_EQ(3u, drawn_items());

  (void)world.despawn(a);
  last = frame();
  EXPECT_TRUE(runtime.renderers_of_entity(a).empty());
  EXPECT_EQ(2u, drawn_items());
  const Entity c = element(40, 0);
  ASSERT_EQ(a.index, c.index);  // the store hands the freed index out again
  labels->withheld.insert(c);
  last = frame();
  EXPECT_TRUE(runtime.renderers_of_entity(a).empty());
  EXPECT_EQ((std::vector<std::string_view>{"shape", "text"}), runtime.renderers_of_entity(c));
  ASSERT_NE(nullptr, runtime.cached_items(c, "shape"));
  ASSERT_EQ(1u, runtime.cached_items(c, "shape")->size());
  EXPECT_EQ(c, runtime.cached_items(c, "shape")->front().entity);
  EXPECT_TRUE(runtime.cached_items(c, "text")->empty());
  EXPECT_EQ(1u, runtime.cached_items(b, "shape")->size());
  EXPECT_EQ(3u, drawn_items());
}

}  // namespace
}  // namespace quillmere::renderer
